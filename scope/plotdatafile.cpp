#include "plotdatafile.h"

#include <QTextStream>
#include <cmath>

namespace {
const QString kHeaderMark = QStringLiteral("PlotCH");
}

void WritePlotSection(
    QTextStream& stream, int nChannel, const QString& strName, const QVector<double>& values)
{
    QString strSafeName = strName;
    strSafeName.replace(QLatin1Char(','), QLatin1Char(';'));
    strSafeName.remove(QLatin1Char('\r'));
    strSafeName.remove(QLatin1Char('\n'));
    stream << kHeaderMark << ',' << nChannel << ',' << strSafeName << '\n';
    const int nCount = values.size();
    QString strLine;
    for (int i = 0; i < nCount; ++i) {
        strLine += QString::number(values.at(i), 'f', 2);
        if ((i + 1) % kPlotValuesPerLine == 0) {
            stream << strLine << '\n';
            strLine.clear();
        } else {
            strLine += QLatin1Char(',');
        }
    }
    if (!strLine.isEmpty())
        stream << strLine << '\n';
}

int ParsePlotDataFile(QTextStream& stream, STU_PLOT_FILE& out)
{
    out = STU_PLOT_FILE();
    const qint64 nStart = stream.pos();
    if (!stream.readLine().startsWith(kHeaderMark))
        return -1;
    stream.seek(nStart);

    STU_PLOT_FILE result;
    QStringList* pCurrent = nullptr;
    QString strLine;
    while (stream.readLineInto(&strLine)) {
        if (strLine.startsWith(kHeaderMark)) {
            const QStringList parts = strLine.split(QLatin1Char(','), Qt::SkipEmptyParts);
            if (parts.size() != 3)
                return -1;
            const int nChannel = parts.at(1).toInt(); // not a number reads as 0
            if (nChannel < 0 || nChannel > 3)
                return -1;
            result.mapNames[nChannel] = parts.at(2);
            result.mapLines[nChannel] = QStringList();
            pCurrent = &result.mapLines[nChannel];
        } else if (pCurrent) {
            pCurrent->append(strLine);
        }
    }
    out = result;
    return 0;
}

void ParsePlotLine(const QString& strLine, QVector<double>& values)
{
    const QVector<QStringRef> parts = strLine.splitRef(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QStringRef& part : parts) {
        bool bOk = false;
        double dbValue = part.toDouble(&bOk);
        if (!bOk || !std::isfinite(dbValue))
            dbValue = 0.0;
        values.append(dbValue);
    }
}

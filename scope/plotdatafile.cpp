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

namespace {

bool Refuse(STU_PLOT_FILE_ERROR* pError, int nLine, const QString& strLine, bool bDataRow)
{
    if (pError) {
        constexpr int kMaxShown = 40;
        pError->nLine = nLine;
        pError->strText
            = strLine.size() > kMaxShown ? strLine.left(kMaxShown) + QStringLiteral("…") : strLine;
        pError->bDataRow = bDataRow;
    }
    return false;
}

} // namespace

int ParsePlotDataFile(QTextStream& stream, STU_PLOT_FILE& out, STU_PLOT_FILE_ERROR* pError)
{
    out = STU_PLOT_FILE();
    const qint64 nStart = stream.pos();
    const QString strFirst = stream.readLine();
    if (!strFirst.startsWith(kHeaderMark)) {
        Refuse(pError, 1, strFirst, false);
        return -1;
    }
    stream.seek(nStart);

    STU_PLOT_FILE result;
    QStringList* pCurrent = nullptr;
    QString strLine;
    int nLine = 0;
    while (stream.readLineInto(&strLine)) {
        ++nLine;
        if (strLine.startsWith(kHeaderMark)) {
            const QStringList parts = strLine.split(QLatin1Char(','), Qt::SkipEmptyParts);
            const int nChannel = parts.size() == 3 ? parts.at(1).toInt() : -1; // text reads as 0
            if (nChannel < 0 || nChannel > 3) {
                Refuse(pError, nLine, strLine, false);
                return -1;
            }
            result.mapNames[nChannel] = parts.at(2);
            result.mapLines[nChannel] = QStringList();
            pCurrent = &result.mapLines[nChannel];
        } else if (pCurrent) {
            // A value that does not read would be drawn as 0 without a word.
            if (!IsPlotLineValid(strLine)) {
                Refuse(pError, nLine, strLine, true);
                return -1;
            }
            pCurrent->append(strLine);
        }
    }
    out = result;
    return 0;
}

// Calls fnField for every non-empty comma-separated field of strLine, without copying
// the fields; stops early when fnField returns false.
template <typename Fn> static bool ForEachPlotField(const QString& strLine, Fn fnField)
{
    const QStringView line(strLine);
    qsizetype nStart = 0;
    while (nStart <= line.size()) {
        qsizetype nEnd = line.indexOf(QLatin1Char(','), nStart);
        if (nEnd < 0)
            nEnd = line.size();
        const QStringView part = line.mid(nStart, nEnd - nStart);
        if (!part.isEmpty() && !fnField(part))
            return false;
        nStart = nEnd + 1;
    }
    return true;
}

bool IsPlotLineValid(const QString& strLine)
{
    return ForEachPlotField(strLine, [](QStringView part) {
        bool bOk = false;
        const double dbValue = part.toDouble(&bOk);
        return bOk && std::isfinite(dbValue);
    });
}

void ParsePlotLine(const QString& strLine, QVector<double>& values)
{
    ForEachPlotField(strLine, [&values](QStringView part) {
        bool bOk = false;
        double dbValue = part.toDouble(&bOk);
        if (!bOk || !std::isfinite(dbValue))
            dbValue = 0.0;
        values.append(dbValue);
        return true;
    });
}

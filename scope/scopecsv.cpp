#include "scopecsv.h"

#include <QIODevice>
#include <cmath>
#include <limits>

namespace {
const char kBom[] = "\xEF\xBB\xBF";

QString Cell(const QString& strText)
{
    QString str = strText;
    if (str.contains(QLatin1Char(',')) || str.contains(QLatin1Char('"'))) {
        str.replace(QLatin1String("\""), QLatin1String("\"\""));
        str = QLatin1Char('"') + str + QLatin1Char('"');
    }
    return str;
}

QString Number(double dbValue)
{
    return QString::number(dbValue, 'g', 15);
}
} // namespace

bool WriteScopeCsv(
    QIODevice& device, double dbSecondsPerKey, const QList<STU_SCOPE_CSV_COLUMN>& listColumns)
{
    QByteArray baOut(kBom);
    QStringList listHeader { QStringLiteral("时间(s)") };
    for (const STU_SCOPE_CSV_COLUMN& col : listColumns)
        listHeader.append(
            Cell(col.strUnit.isEmpty() ? col.strName
                                       : QStringLiteral("%1 (%2)").arg(col.strName, col.strUnit)));
    baOut += listHeader.join(QLatin1Char(',')).toUtf8() + "\r\n";

    // One line per sample position, merged over the channels.
    QVector<int> vecNext(listColumns.size(), 0);
    for (;;) {
        double dbKey = std::numeric_limits<double>::infinity();
        for (int c = 0; c < listColumns.size(); ++c) {
            if (vecNext[c] < listColumns[c].vecKeys.size())
                dbKey = qMin(dbKey, listColumns[c].vecKeys[vecNext[c]]);
        }
        if (std::isinf(dbKey))
            break;
        QString strLine = Number(dbKey * dbSecondsPerKey);
        for (int c = 0; c < listColumns.size(); ++c) {
            strLine += QLatin1Char(',');
            const STU_SCOPE_CSV_COLUMN& col = listColumns[c];
            if (vecNext[c] < col.vecKeys.size() && col.vecKeys[vecNext[c]] == dbKey)
                strLine += Number(col.vecValues.value(vecNext[c]++));
        }
        baOut += strLine.toUtf8() + "\r\n";
        if (baOut.size() > (1 << 20)) {
            if (device.write(baOut) != baOut.size())
                return false;
            baOut.clear();
        }
    }
    return device.write(baOut) == baOut.size();
}

bool ReadScopeCsv(QIODevice& device, QStringList& listHeaders, QVector<double>& vecTimes,
    QVector<QVector<double>>& vecColumns)
{
    listHeaders.clear();
    vecTimes.clear();
    vecColumns.clear();
    QByteArray baLine = device.readLine();
    if (baLine.startsWith(kBom))
        baLine.remove(0, 3);
    QStringList listHead = QString::fromUtf8(baLine).trimmed().split(QLatin1Char(','));
    if (listHead.isEmpty() || !listHead.first().startsWith(QStringLiteral("时间")))
        return false;
    listHead.removeFirst();
    listHeaders = listHead;
    vecColumns.resize(listHeaders.size());
    while (!device.atEnd()) {
        const QStringList listCells
            = QString::fromUtf8(device.readLine()).trimmed().split(QLatin1Char(','));
        if (listCells.size() != listHeaders.size() + 1)
            continue;
        vecTimes.append(listCells.first().toDouble());
        for (int c = 0; c < listHeaders.size(); ++c) {
            bool bOk = false;
            const double dbValue = listCells.at(c + 1).toDouble(&bOk);
            vecColumns[c].append(bOk ? dbValue : std::numeric_limits<double>::quiet_NaN());
        }
    }
    return true;
}

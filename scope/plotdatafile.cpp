/*
 * Writes and reads the sectioned plot data text format. Every writer goes through WriteValueLines,
 * which prints values with two decimals, breaks a line every kPlotValuesPerLine values and asks a
 * callback after each line whether to go on. Both readers go through VisitPlotFile, which sorts
 * lines into headers and data rows and stops at the first bad line with Refuse filling in the
 * error. ParsePlotDataFile keeps the rows as text, while ReadPlotDataFile appends their numbers to
 * channel buffers. Each reader builds into a local result and copies it to out only when the read
 * returned 0.
 */
#include "plotdatafile.h"

#include <QTextStream>
#include <cmath>

namespace {
const QString kHeaderMark = QStringLiteral("PlotCH");
}

namespace {

// Keeps the name from adding a field or a line to the header: "a,b" is written as "a;b" and line
// breaks are dropped.
QString SafeName(const QString& strName)
{
    QString strSafeName = strName;
    strSafeName.replace(QLatin1Char(','), QLatin1Char(';'));
    strSafeName.remove(QLatin1Char('\r'));
    strSafeName.remove(QLatin1Char('\n'));
    return strSafeName;
}

// Writes the values that fnNext hands out (false: no more) as data lines.
template <typename Next, typename Line>
bool WriteValueLines(QTextStream& stream, Next fnNext, Line fnLine)
{
    // With 250 values this writes two lines of 100 and one of 50, and calls fnLine with 100, 200
    // and 250. With exactly 200 values no trailing line is written.
    qint64 nCount = 0;
    double dbValue = 0.0;
    QString strLine;
    while (fnNext(dbValue)) {
        strLine += QString::number(dbValue, 'f', 2);
        ++nCount;
        if (nCount % kPlotValuesPerLine == 0) {
            stream << strLine << '\n';
            strLine.clear();
            if (!fnLine(nCount))
                return false;
        } else {
            strLine += QLatin1Char(',');
        }
    }
    // The shorter last line still ends in the comma added after its last value.
    if (!strLine.isEmpty()) {
        stream << strLine << '\n';
        return fnLine(nCount);
    }
    return true;
}

} // namespace

void WritePlotSection(
    QTextStream& stream, int nChannel, const QString& strName, const QVector<double>& values)
{
    stream << kHeaderMark << ',' << nChannel << ',' << SafeName(strName) << '\n';
    int i = 0;
    // Its result is not needed here, because the line callback never stops the writing.
    WriteValueLines(
        stream,
        [&](double& dbValue) {
            if (i >= values.size())
                return false;
            dbValue = values.at(i++);
            return true;
        },
        [](qint64) { return true; });
}

bool WritePlotSection(QTextStream& stream, int nChannel, const QString& strName,
    const ScopeChannelBuffer& buffer, const std::function<bool(qint64)>& fnLine)
{
    stream << kHeaderMark << ',' << nChannel << ',' << SafeName(strName) << '\n';
    qint64 i = 0;
    return WriteValueLines(
        stream,
        [&](double& dbValue) {
            // NaN entries are skipped without ending the section, so the values read back lose
            // their gaps and are renumbered.
            while (i < buffer.Size()) {
                dbValue = buffer.At(i++);
                if (!std::isnan(dbValue)) // a set that missed this channel
                    return true;
            }
            return false;
        },
        fnLine);
}

namespace {

// Always returns -1, so callers can return its result directly. At most 40 characters of the line
// are kept, followed by an ellipsis.
int Refuse(STU_PLOT_FILE_ERROR* pError, int nLine, const QString& strLine, bool bDataRow)
{
    if (pError) {
        constexpr int kMaxShown = 40;
        pError->nLine = nLine;
        pError->strText
            = strLine.size() > kMaxShown ? strLine.left(kMaxShown) + QStringLiteral("…") : strLine;
        pError->bDataRow = bDataRow;
    }
    return -1;
}

// The channel of a section header (its name to *pName), or -1 when the
// header does not split into exactly three parts or its channel is not 0..3.
int HeaderChannel(const QString& strLine, QString* pName)
{
    // Empty parts are dropped before counting. "PlotCH,2,Speed" gives 2 with the name "Speed",
    // while "PlotCH,,2,Speed" also counts three parts.
    const QStringList parts = strLine.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const int nChannel = parts.size() == 3 ? parts.at(1).toInt() : -1; // text reads as 0
    if (nChannel < 0 || nChannel > 3)
        return -1;
    *pName = parts.at(2);
    return nChannel;
}

// Calls fnField for every non-empty comma-separated field of strLine, without copying
// the fields; stops early when fnField returns false.
template <typename Fn> bool ForEachPlotField(const QString& strLine, Fn fnField)
{
    const QStringView line(strLine);
    qsizetype nStart = 0;
    // Running to size() inclusive lets the part after the last comma be looked at too. For
    // "1.5,,2," only "1.5" and "2" reach fnField.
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

// Reads a file line by line: fnHeader(channel, name) for each section header,
// fnData(line) for each data row (false: not numbers). The first line must be
// a header. fnGoOn is asked every 64 lines (false: stop, 1 returned).
template <typename Header, typename Data>
int VisitPlotFile(QTextStream& stream, STU_PLOT_FILE_ERROR* pError, Header fnHeader, Data fnData,
    const std::function<bool()>& fnGoOn)
{
    QString strLine;
    int nLine = 0;
    while (stream.readLineInto(&strLine)) {
        ++nLine;
        if (nLine % 64 == 0 && fnGoOn && !fnGoOn())
            return 1;
        // Any line beginning with the mark is taken as a header, so one that fails to split is
        // refused, not read as data.
        if (strLine.startsWith(kHeaderMark)) {
            QString strName;
            const int nChannel = HeaderChannel(strLine, &strName);
            if (nChannel < 0)
                return Refuse(pError, nLine, strLine, false);
            fnHeader(nChannel, strName);
        } else if (nLine == 1) {
            return Refuse(pError, 1, strLine, false);
        } else if (!fnData(strLine)) {
            // A value that does not read would be drawn as 0 without a word.
            return Refuse(pError, nLine, strLine, true);
        }
    }
    return nLine == 0 ? Refuse(pError, 1, QString(), false) : 0;
}

} // namespace

int ParsePlotDataFile(QTextStream& stream, STU_PLOT_FILE& out, STU_PLOT_FILE_ERROR* pError)
{
    // Cleared first, so out stays empty on any failure.
    out = STU_PLOT_FILE();
    STU_PLOT_FILE result;
    QStringList* pCurrent = nullptr;
    const int nResult = VisitPlotFile(
        stream, pError,
        [&](int nChannel, const QString& strName) {
            // A repeated header for a channel starts its list of lines over. The maps keep
            // channels in ascending order.
            result.mapNames[nChannel] = strName;
            result.mapLines[nChannel] = QStringList();
            pCurrent = &result.mapLines[nChannel];
        },
        [&](const QString& strLine) {
            if (!IsPlotLineValid(strLine))
                return false;
            pCurrent->append(strLine);
            return true;
        },
        {});
    if (nResult == 0)
        out = result;
    return nResult;
}

bool IsPlotLineValid(const QString& strLine)
{
    return ForEachPlotField(strLine, [](QStringView part) {
        bool bOk = false;
        const double dbValue = part.toDouble(&bOk);
        return bOk && std::isfinite(dbValue);
    });
}

// Never refuses a line, since bad fields become 0. Callers that need to reject bad lines check
// IsPlotLineValid first.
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

int ReadPlotDataFile(QTextStream& stream, STU_PLOT_FILE_DATA& out, STU_PLOT_FILE_ERROR* pError,
    const std::function<bool()>& fnGoOn)
{
    out = STU_PLOT_FILE_DATA();
    STU_PLOT_FILE_DATA result;
    ScopeChannelBuffer* pCurrent = nullptr;
    const int nResult = VisitPlotFile(
        stream, pError,
        [&](int nChannel, const QString& strName) {
            result.listNames[nChannel] = strName;
            result.abHas[size_t(nChannel)] = true;
            pCurrent = &result.aData[size_t(nChannel)];
            pCurrent->Clear(); // a second section of a channel replaces the first
        },
        [&](const QString& strLine) {
            // On a bad field the values before it are already in the buffer, but result is then
            // dropped, so out stays empty.
            return ForEachPlotField(strLine, [pCurrent](QStringView part) {
                bool bNumber = false;
                const double dbValue = part.toDouble(&bNumber);
                if (!bNumber || !std::isfinite(dbValue))
                    return false;
                pCurrent->Append(dbValue);
                return true;
            });
        },
        fnGoOn);
    if (nResult == 0)
        out = std::move(result);
    return nResult;
}

/*
 * Writes the comma-separated parameter file and checks a file's lines before they are downloaded
 * to the drive. ParamFileContent writes the header line, then rows from a callback, in the system
 * or locale encoding. Commas inside fields are written as full-width commas, so a plain split on
 * "," recovers the columns. For reading, ReadParamFileLines drops the header, and BuildParamModel
 * flattens the description's groups into a model with an id map and the protected registers.
 * CheckDownloadLines then checks every line against that model and keeps the good lines only when
 * no line failed. After writing, ReadBackMatches and CountReadBack compare the values read back
 * with the file's lines.
 */
#include "paramsfile.h"

#include "paramsgroupmodel.h"
#include "servoconv.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
#include <QTextCodec>
#endif
#include <algorithm>

namespace {

// Every ASCII comma inside a field is written as this character.
const QChar kFullWidthComma(0xFF0C);

} // namespace

// A "0x" text is read as a 32-bit unsigned hexadecimal value, so "0xFFFF" gives 65535; any other
// text is read as a 64-bit decimal.
bool ReadRawText(const QString& strRaw, qint64& nValue)
{
    bool bOk = false;
    if (strRaw.startsWith(QLatin1String("0x")))
        nValue = qint64(strRaw.mid(2).toUInt(&bOk, 16));
    else
        nValue = strRaw.toLongLong(&bOk);
    return bOk;
}

QStringList ParamFileHeader()
{
    // Column titles written as the first line. Reading drops the first line whatever it holds, so
    // these titles are never checked.
    return QStringList { QStringLiteral("标签"), QStringLiteral("说明"), QStringLiteral("地址"),
        QStringLiteral("类型"), QStringLiteral("最小值"), QStringLiteral("最大值"),
        QStringLiteral("系数"), QStringLiteral("单位"), QStringLiteral("真实值"),
        QStringLiteral("默认值") };
}

QString EscapeParamField(const QString& strField)
{
    QString strOut = strField;
    // The escape is one-way: reading never turns the full-width comma back, so model texts are
    // escaped before they are compared with file fields.
    strOut.replace(QLatin1Char(','), kFullWidthComma);
    return strOut;
}

QString FormatParamLine(const QStringList& listFields)
{
    QStringList listOut;
    listOut.reserve(listFields.size());
    for (const QString& strField : listFields)
        listOut.append(EscapeParamField(strField));
    return listOut.join(QLatin1Char(','));
}

QStringList SplitParamLine(const QString& strLine)
{
    // Empty parts are kept so that empty fields still count toward the exact column number.
    return strLine.split(QLatin1Char(','), Qt::KeepEmptyParts);
}

void SetParamFileCodec(QTextStream& stream)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Reading and writing share this setting, so a file reads back in the encoding it was written
    // in.
    stream.setCodec(QTextCodec::codecForLocale());
#else
    stream.setEncoding(QStringConverter::System);
#endif
    // No byte order mark, so nothing comes before the first header field.
    stream.setGenerateByteOrderMark(false);
}

void WriteParamFileHeader(QTextStream& stream)
{
    stream << ParamFileHeader().join(QLatin1Char(',')) << '\n';
}

QStringList ParamFileFields(const ParamsGroupModel& model, int nRow)
{
    const STU_SERVO_PARAMS& stuParam = model.Param(nRow);
    // Fields in header order; limits come through LimitText and the value is the shown text, not
    // the raw value.
    return { stuParam.strId, stuParam.strName, stuParam.strAddr, stuParam.strType.Text(),
        model.LimitText(nRow, stuParam.strMin), model.LimitText(nRow, stuParam.strMax),
        stuParam.strCoef, stuParam.strUnit, model.Shown(nRow), stuParam.strDef };
}

void WriteGroupRows(QTextStream& stream, const ParamsGroupModel& model, bool bTickedOnly)
{
    for (int nRow = 0; nRow < model.Count(); ++nRow) {
        // With bTickedOnly false, every row is written.
        if (!bTickedOnly || model.IsTicked(nRow))
            stream << FormatParamLine(ParamFileFields(model, nRow)) << '\n';
    }
}

QByteArray ParamFileContent(const std::function<void(QTextStream&)>& fnRows)
{
    QByteArray baContent;
    QBuffer buffer(&baContent);
    buffer.open(QIODevice::WriteOnly | QIODevice::Text);
    QTextStream stream(&buffer);
    SetParamFileCodec(stream);
    WriteParamFileHeader(stream);
    fnRows(stream);
    // The stream buffers its output, so it must be flushed before baContent is returned.
    stream.flush();
    return baContent;
}

bool ReadParamFileLines(
    const QString& strPath, QStringList& listLines, QString* pError, std::atomic<int>* pProgress)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (pError)
            *pError = file.errorString();
        return false;
    }
    const qint64 nSize = file.size();
    QTextStream stream(&file);
    SetParamFileCodec(stream);
    QStringList listRead;
    QString strLine;
    while (stream.readLineInto(&strLine)) {
        // Removes a carriage return that remains at the end of a line.
        if (strLine.endsWith(QLatin1Char('\r')))
            strLine.chop(1);
        listRead.append(strLine);
        // Every 4096 lines, progress is stored in thousandths of the file's bytes: position 500000
        // of 2000000 stores 250. The cap of 1000 covers a stream position that runs past the
        // file's size.
        if (pProgress && nSize > 0 && (listRead.size() & 0xFFF) == 0)
            pProgress->store(
                int(qMin<qint64>(1000, file.pos() * 1000 / nSize)), std::memory_order_relaxed);
    }
    file.close();
    if (!listRead.isEmpty())
        listRead.removeFirst(); // the header, whatever it holds
    listLines = listRead;
    return true;
}

bool ParseRegisterAddr(const QString& strAddr, quint32& nAddr)
{
    const QString strHex = StripHexMark(strAddr).trimmed();
    // One to four hexadecimal digits, so every valid address is at most 0xFFFF; "1A2B" gives 6699.
    if (strHex.isEmpty() || strHex.size() > 4)
        return false;
    // Digits only: the request is built from the same text pair by pair, and
    // "0x1" would pass a number parser but go out as register 0.
    for (const QChar c : strHex) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    bool bOk = false;
    nAddr = strHex.toUInt(&bOk, 16);
    return bOk;
}

bool LineRawValue(
    const QStringList& listFields, const QList<STU_PARAM_OPTION>* pOptions, qint32& nRaw)
{
    // A line must have exactly the file's column count.
    if (listFields.size() != PFILE_COLUMNS)
        return false;
    const QString& strValue = listFields.at(PFILE_VALUE);
    // Option rows are matched first by choice name, then as a plain decimal number; no coefficient
    // is applied. When two choices share a name, the first one wins.
    if (pOptions) {
        for (const STU_PARAM_OPTION& stuOption : *pOptions) {
            // Choice texts are written escaped like every other field.
            if (EscapeParamField(stuOption.strName) == strValue) {
                nRaw = stuOption.nVal;
                return true;
            }
        }
        bool bOk = false;
        const qint32 nPlain = strValue.toInt(&bOk, 10);
        if (bOk)
            nRaw = nPlain;
        return bOk;
    }
    // Other rows are converted with the line's own type, coefficient and unit.
    return DisplayToRawChecked(strValue, ParseRegType(listFields.at(PFILE_TYPE)),
        listFields.at(PFILE_COEF), listFields.at(PFILE_UNIT), nRaw);
}

STU_PARAM_MODEL BuildParamModel(
    const QList<STU_PARAM_GROUP>& listGroups, const QSet<quint32>& setProtected)
{
    STU_PARAM_MODEL stuModel;
    for (const STU_PARAM_GROUP& stuGroup : listGroups) {
        for (int i = 0; i < stuGroup.listParams.size(); ++i) {
            const STU_SERVO_PARAMS& stuParam = stuGroup.listParams.at(i);
            // A file writes the id escaped like every field.
            const QString strKey = EscapeParamField(stuParam.strId);
            if (!strKey.isEmpty() && !stuModel.mapById.contains(strKey))
                stuModel.mapById.insert(strKey, stuModel.listParams.size());
            stuModel.listParams.append(stuParam);
            // Gives an empty list when a group has fewer options entries than rows.
            stuModel.listOptions.append(stuGroup.listOptions.value(i));
        }
    }
    stuModel.setProtected = setProtected;
    return stuModel;
}

QSet<quint32> ReadProtectedRegisters(const QDomElement& adjust)
{
    QSet<quint32> setProtected;
    // Only PARAM elements in the PARAMGROUP elements of the adjust section are read. An element is
    // guarded only when its pas reads as "true" and its address parses.
    for (QDomElement group = adjust.firstChildElement(QStringLiteral("PARAMGROUP"));
         !group.isNull(); group = group.nextSiblingElement(QStringLiteral("PARAMGROUP"))) {
        for (QDomElement param = group.firstChildElement(QStringLiteral("PARAM")); !param.isNull();
             param = param.nextSiblingElement(QStringLiteral("PARAM"))) {
            quint32 nAddr = 0;
            // Read more widely than the debug page does: a guard spelt "True" still guards.
            if (param.attribute(QStringLiteral("pas"))
                        .trimmed()
                        .compare(QLatin1String("true"), Qt::CaseInsensitive)
                    == 0
                && ParseRegisterAddr(param.attribute(QStringLiteral("addr")), nAddr))
                setProtected.insert(nAddr);
        }
    }
    return setProtected;
}

namespace {

// A field as a reason quotes it: junk lines can be megabytes long.
QString Quoted(const QString& strField)
{
    // A field longer than 24 characters is cut to 24 plus "…", and control characters become "?".
    constexpr int kMaxShown = 24;
    QString strShown = strField.left(kMaxShown);
    for (QChar& c : strShown) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    }
    if (strField.size() > kMaxShown)
        strShown += QStringLiteral("…");
    return QCoreApplication::translate("ParamsFile", "“%1”").arg(strShown);
}

// A limit of the model in raw units: decimal text, "0x" hexadecimal for a
// hexadecimal type.
// An empty text sets no limit.
bool ParseLimit(const QString& strLimit, bool bHex, qint64& nLimit, bool& bPresent)
{
    // An empty limit sets no bound and is not a failure.
    QString strText = strLimit.trimmed();
    bPresent = !strText.isEmpty();
    if (!bPresent)
        return true;
    bool bOk = false;
    if (bHex) {
        if (strText.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            strText.remove(0, 2);
        // A limit that fails to parse returns false, and the caller refuses the line as out of
        // range.
        nLimit = strText.toLongLong(&bOk, 16);
    } else {
        nLimit = strText.toLongLong(&bOk, 10);
    }
    return bOk;
}

// The reason is put into words only when it is asked for: a file of junk
// fails millions of lines, and only the first few are shown.
template <typename Why> DownloadFault Fail(DownloadFault nFault, QString* pWhy, Why fnWhy)
{
    // The message lambda runs only when a reason is wanted.
    if (pWhy)
        *pWhy = fnWhy();
    return nFault;
}

} // namespace

DownloadFault CheckDownloadLine(const QStringList& listFields, const STU_PARAM_MODEL& stuModel,
    STU_DOWNLOAD_LINE& stuOut, QString* pWhy)
{
    // Checks run in a fixed order, and the first that fails decides the fault: columns, address,
    // protection, id, model address, type, coefficient, value, then choice or range.
    if (listFields.size() != PFILE_COLUMNS)
        return Fail(DownloadFault::Columns, pWhy, [&] {
            return QCoreApplication::translate("ParamsFile", "应有 %1 列，实有 %2 列")
                .arg(PFILE_COLUMNS)
                .arg(listFields.size());
        });
    const QString& strAddr = listFields.at(PFILE_ADDR);
    const QString& strType = listFields.at(PFILE_TYPE);
    const QString& strCoef = listFields.at(PFILE_COEF);
    const QString& strValue = listFields.at(PFILE_VALUE);
    quint32 nAddr = 0;
    if (!ParseRegisterAddr(strAddr, nAddr))
        return Fail(DownloadFault::Address, pWhy, [&] {
            return QCoreApplication::translate("ParamsFile", "地址%1无效").arg(Quoted(strAddr));
        });
    // Whatever the rest says: a 32-bit line writes the next register too.
    if (stuModel.setProtected.contains(nAddr)
        || (RegTypeInfoOf(ParseRegType(strType)).nRegisters > 1
            && stuModel.setProtected.contains(nAddr + 1)))
        return Fail(DownloadFault::Protected, pWhy, [&] {
            return QCoreApplication::translate(
                "ParamsFile", "地址 %1 是受访问密码保护的寄存器，不能从文件写入")
                .arg(StripHexMark(strAddr).trimmed());
        });
    // The file's id field is looked up as written, which matches the escaped keys of mapById.
    const int nParam = stuModel.mapById.value(listFields.at(PFILE_ID), -1);
    if (nParam < 0)
        return Fail(DownloadFault::NotInModel, pWhy, [&] {
            return QCoreApplication::translate("ParamsFile", "参数%1不是当前型号的参数")
                .arg(Quoted(listFields.at(PFILE_ID)));
        });
    const STU_SERVO_PARAMS& stuParam = stuModel.listParams.at(nParam);
    quint32 nModelAddr = 0;
    // The model's own address must parse and equal the line's address.
    if (!ParseRegisterAddr(stuParam.strAddr, nModelAddr) || nModelAddr != nAddr)
        return Fail(DownloadFault::AddressDiffers, pWhy, [&] {
            return QCoreApplication::translate("ParamsFile", "地址 %1 与当前型号的 %2 不符")
                .arg(StripHexMark(strAddr).trimmed(), stuParam.strAddr);
        });
    // Type and coefficient are compared as exact texts, so a coefficient of "0.10" does not match
    // "0.1".
    if (strType != stuParam.strType.Text())
        return Fail(DownloadFault::TypeDiffers, pWhy, [&] {
            return QCoreApplication::translate("ParamsFile", "类型%1与当前型号的 %2 不符")
                .arg(Quoted(strType), stuParam.strType.Text());
        });
    if (strCoef != stuParam.strCoef)
        return Fail(DownloadFault::CoefDiffers, pWhy, [&] {
            return QCoreApplication::translate("ParamsFile", "系数%1与当前型号的 %2 不符")
                .arg(Quoted(strCoef), stuParam.strCoef);
        });

    const QList<STU_PARAM_OPTION>& listOptions = stuModel.listOptions.at(nParam);
    // An option row with no choices is checked against its range, yet its value is still read as a
    // plain integer through the empty choice list.
    const bool bChoices = stuParam.bOption && !listOptions.isEmpty();
    // Type and coefficient are the model's now; the unit is the line's own
    // (taken off the value), as the read-back check reads the line too.
    qint32 nRaw = 0;
    const bool bConverted
        = LineRawValue(listFields, stuParam.bOption ? &listOptions : nullptr, nRaw);
    if (!bConverted)
        return Fail(DownloadFault::Value, pWhy, [&] {
            return QCoreApplication::translate("ParamsFile", "值%1无法换算").arg(Quoted(strValue));
        });

    if (bChoices) {
        const bool bKnown = std::any_of(listOptions.cbegin(), listOptions.cend(),
            [nRaw](const STU_PARAM_OPTION& stuOption) { return stuOption.nVal == nRaw; });
        if (!bKnown)
            return Fail(DownloadFault::Choice, pWhy, [&] {
                return QCoreApplication::translate("ParamsFile", "值%1不是可选的取值")
                    .arg(Quoted(strValue));
            });
    } else {
        const bool bHex = stuParam.strType.Info().bHex;
        // The register pattern as a number: U32 above 2^31 is positive.
        const qint64 nValue = RegPatternValue(stuParam.strType.Type(), nRaw);
        qint64 nMin = 0;
        qint64 nMax = 0;
        bool bMin = false;
        bool bMax = false;
        // Limits are in raw units and are compared with the register pattern's value.
        const bool bLimits = ParseLimit(stuParam.strMin, bHex, nMin, bMin)
            && ParseLimit(stuParam.strMax, bHex, nMax, bMax);
        if (!bLimits || (bMin && nValue < nMin) || (bMax && nValue > nMax))
            return Fail(DownloadFault::Range, pWhy, [&] {
                // The message shows the limits in display units.
                return QCoreApplication::translate("ParamsFile", "值%1超出范围 %2～%3")
                    .arg(Quoted(strValue),
                        RawToDisplay(stuParam.strMin, stuParam.strType.Type(), stuParam.strCoef),
                        RawToDisplay(stuParam.strMax, stuParam.strType.Type(), stuParam.strCoef));
            });
    }

    // The address and type come from the model. The fields are kept for the later read-back check.
    stuOut.strAddr = stuParam.strAddr;
    stuOut.strType = stuParam.strType;
    stuOut.nRaw = nRaw;
    stuOut.listFields = listFields;
    return DownloadFault::None;
}

void CheckDownloadLines(const QStringList& listLines, const STU_PARAM_MODEL& stuModel,
    STU_DOWNLOAD_CHECK& stuOut, std::atomic<int>* pProgress)
{
    // Resets the result, so nothing from an earlier check remains.
    stuOut = STU_DOWNLOAD_CHECK();
    QList<STU_DOWNLOAD_LINE> listGood;
    const int nLines = listLines.size();
    for (int i = 0; i < nLines; ++i) {
        STU_DOWNLOAD_LINE stuLine;
        QString strWhy;
        // Reasons are built only while fewer than kMaxListedFaults are listed; later faults are
        // only counted.
        const bool bListed = stuOut.listFirstFaults.size() < kMaxListedFaults;
        const DownloadFault nFault = CheckDownloadLine(
            SplitParamLine(listLines.at(i)), stuModel, stuLine, bListed ? &strWhy : nullptr);
        if (nFault != DownloadFault::None) {
            ++stuOut.nFaults;
            if (bListed)
                stuOut.listFirstFaults.append(
                    QCoreApplication::translate("ParamsFile", "第 %1 行：%2")
                        .arg(i + 2)
                        .arg(strWhy));
        } else if (stuOut.nFaults == 0) {
            // Good lines stop being collected after the first fault, since a single fault discards
            // them all.
            listGood.append(stuLine);
        }
        // The loop runs only when nLines is positive, so the division is never by zero.
        if (pProgress && (i & 0xFFF) == 0)
            pProgress->store(int(qint64(i) * 1000 / nLines), std::memory_order_relaxed);
    }
    // All or nothing: listLines is filled only when every line passed.
    if (stuOut.nFaults == 0)
        stuOut.listLines = listGood;
}

QString CappedListText(const QString& strHeadline, const QStringList& listFirst, int nTotal)
{
    QStringList listOut { strHeadline };
    listOut.append(listFirst);
    // A closing line with the total is added only when some faults were not listed, for example 5
    // listed of 37.
    if (nTotal > listFirst.size())
        listOut.append(QCoreApplication::translate("ParamsFile", "等 %1 行").arg(nTotal));
    return listOut.join(QLatin1Char('\n'));
}

QString DownloadRefusalText(const STU_DOWNLOAD_CHECK& stuCheck)
{
    return CappedListText(
        QCoreApplication::translate("ParamsFile", "参数文件有 %1 行有误，未下载任何参数!")
            .arg(stuCheck.nFaults),
        stuCheck.listFirstFaults, stuCheck.nFaults);
}

bool ReadBackMatches(const STU_SERVO_PARAMS& stuParam, const QList<STU_PARAM_OPTION>& listOptions,
    const QString& strRawRead, const QStringList& listFields)
{
    if (listFields.size() != PFILE_COLUMNS)
        return false;
    quint32 nLineAddr = 0;
    quint32 nParamAddr = 0;
    if (!ParseRegisterAddr(listFields.at(PFILE_ADDR), nLineAddr)
        || !ParseRegisterAddr(stuParam.strAddr, nParamAddr) || nLineAddr != nParamAddr)
        return false;
    qint32 nWritten = 0;
    if (!LineRawValue(listFields, stuParam.bOption ? &listOptions : nullptr, nWritten))
        return false;
    // The larger register count of the model type and the line type is used, so either side being
    // 32-bit compares 32 bits.
    const int nRegisters = qMax(stuParam.strType.Info().nRegisters,
        RegTypeInfoOf(ParseRegType(listFields.at(PFILE_TYPE))).nRegisters);
    return SameRegisterValue(nRegisters, strRawRead, nWritten);
}

bool SameRegisterValue(int nRegisters, const QString& strRawRead, qint32 nPattern)
{
    qint64 nRead = 0;
    if (!ReadRawText(strRawRead, nRead))
        return false;
    // 32-bit patterns: an unsigned value read back equals the wrapped value written.
    if (nRegisters > 1)
        return quint32(nRead) == quint32(nPattern);
    // Only the low 16 bits are compared, so a read of "65535" matches a written -1.
    return quint16(nRead) == quint16(nPattern);
}

int CountReadBack(const ParamsGroupModel& model, const QList<QStringList>& listSplitLines)
{
    int nVerified = 0;
    // Each row counts at most once, at the first matching line, so duplicate lines do not inflate
    // the count.
    for (int nRow = 0; nRow < model.Count(); ++nRow) {
        const QList<STU_PARAM_OPTION> listOptions = model.Options(nRow);
        for (const QStringList& listFields : listSplitLines) {
            if (ReadBackMatches(model.Param(nRow), listOptions, model.RawValue(nRow), listFields)) {
                ++nVerified;
                break;
            }
        }
    }
    return nVerified;
}

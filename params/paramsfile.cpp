#include "paramsfile.h"

#include "servoconv.h"

#include <QFile>
#include <QTextCodec>
#include <QTextStream>

namespace {

const QChar kFullWidthComma(0xFF0C);

bool RawTextToNumber(const QString& strRaw, qint64& nValue)
{
    bool bOk = false;
    if (strRaw.startsWith(QLatin1String("0x")))
        nValue = qint64(strRaw.mid(2).toUInt(&bOk, 16));
    else
        nValue = strRaw.toLongLong(&bOk);
    return bOk;
}

} // namespace

QStringList ParamFileHeader()
{
    return QStringList { QStringLiteral("标签"), QStringLiteral("说明"), QStringLiteral("地址"),
        QStringLiteral("类型"), QStringLiteral("最小值"), QStringLiteral("最大值"),
        QStringLiteral("系数"), QStringLiteral("单位"), QStringLiteral("真实值"),
        QStringLiteral("默认值") };
}

QString EscapeParamField(const QString& strField)
{
    QString strOut = strField;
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
    return strLine.split(QLatin1Char(','), Qt::KeepEmptyParts);
}

void SetParamFileCodec(QTextStream& stream)
{
    stream.setCodec(QTextCodec::codecForLocale());
    stream.setGenerateByteOrderMark(false);
}

void WriteParamFileHeader(QTextStream& stream)
{
    stream << ParamFileHeader().join(QLatin1Char(',')) << '\n';
}

bool ReadParamFileLines(const QString& strPath, QStringList& listLines)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    SetParamFileCodec(stream);
    QStringList listRead;
    while (!stream.atEnd()) {
        QString strLine = stream.readLine();
        if (strLine.endsWith(QLatin1Char('\r')))
            strLine.chop(1);
        listRead.append(strLine);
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
    if (listFields.size() != PFILE_COLUMNS)
        return false;
    const QString& strValue = listFields.at(PFILE_VALUE);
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
    return DisplayToRawChecked(strValue, listFields.at(PFILE_TYPE), listFields.at(PFILE_COEF),
        listFields.at(PFILE_UNIT), nRaw);
}

QList<int> CheckDownloadLines(const QStringList& listLines, const ParamOptionMap& mapOptions,
    QList<STU_DOWNLOAD_LINE>& listOut)
{
    QList<int> listBad;
    QList<STU_DOWNLOAD_LINE> listGood;
    for (int i = 0; i < listLines.size(); ++i) {
        const int nFileLine = i + 2;
        const QStringList listFields = SplitParamLine(listLines.at(i));
        quint32 nAddr = 0;
        if (listFields.size() != PFILE_COLUMNS
            || !ParseRegisterAddr(listFields.at(PFILE_ADDR), nAddr)
            || !IsKnownParamType(listFields.at(PFILE_TYPE))) {
            listBad.append(nFileLine);
            continue;
        }
        const auto it = mapOptions.constFind(nAddr);
        STU_DOWNLOAD_LINE stuLine;
        if (!LineRawValue(
                listFields, it == mapOptions.constEnd() ? nullptr : &it.value(), stuLine.nRaw)) {
            listBad.append(nFileLine);
            continue;
        }
        stuLine.strAddr = StripHexMark(listFields.at(PFILE_ADDR)).trimmed();
        stuLine.strType = listFields.at(PFILE_TYPE);
        stuLine.listFields = listFields;
        listGood.append(stuLine);
    }
    listOut = listBad.isEmpty() ? listGood : QList<STU_DOWNLOAD_LINE>();
    return listBad;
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
    qint64 nRead = 0;
    if (!RawTextToNumber(strRawRead, nRead))
        return false;
    qint32 nWritten = 0;
    if (!LineRawValue(listFields, stuParam.bOption ? &listOptions : nullptr, nWritten))
        return false;
    // 32-bit patterns: an unsigned value read back equals the wrapped value written.
    if (IsType32(stuParam.strType) || IsType32(listFields.at(PFILE_TYPE)))
        return quint32(nRead) == quint32(nWritten);
    return quint16(nRead) == quint16(nWritten);
}

/*
 * Compares the values last read from the drive with either a parameter file's lines or the model's
 * defaults, and turns the outcome into CSV or HTML. CompareWithLines and CompareWithDefaults each
 * turn every line or default into a register pattern and hand it to a Comparer. The Comparer
 * counts equal, different, unknown and set-aside entries, and remembers which line first compared
 * each parameter. RetextCompareResult, CompareCsv and CompareHtml read a result's rows by their
 * nParam index into the model's listParams (and, for RetextCompareResult, listOptions), so they
 * must be given the model that produced the result.
 */
#include "paramscompare.h"

#include <QCoreApplication>
#include <QVector>

namespace {

// The register bytes of a pattern as they travel: each register high byte
// first, the low register first.
QByteArray PatternBytes(int nRegisters, qint32 nPattern)
{
    // Each register takes the next 16 bits, starting with the low ones. For example, 2 registers
    // of 0x12345678 give the bytes 56 78 12 34.
    const auto nBits = quint32(nPattern);
    QByteArray baBytes;
    for (int i = 0; i < nRegisters; ++i) {
        const quint16 nWord = quint16(nBits >> (16 * i));
        baBytes.append(char(nWord >> 8)).append(char(nWord & 0xFF));
    }
    return baBytes;
}

// A register pattern in the units the table shows: a choice's text (the
// number when no choice has it), hexadecimal text, or the value scaled. The
// choice's text is the one a parameter file holds, or with bOnScreen the one
// of the interface's language.
QString ShownPattern(const STU_SERVO_PARAMS& stuParam, const QList<STU_PARAM_OPTION>& listOptions,
    qint32 nPattern, bool bOnScreen = true)
{
    const RegTypeInfo& info = stuParam.strType.Info();
    const qint64 nValue = RegPatternValue(stuParam.strType.Type(), nPattern);
    // An option is matched on its exact raw pattern, not on the converted value.
    if (stuParam.bOption && !listOptions.isEmpty()) {
        for (const STU_PARAM_OPTION& stuOption : listOptions) {
            if (stuOption.nVal == nPattern)
                return bOnScreen ? OptionText(stuOption) : stuOption.strName;
        }
        // A pattern that no choice has is shown as the plain number, with no coefficient applied.
        return QString::number(nValue);
    }
    if (info.bHex)
        return RegHexText(stuParam.strType.Type(), PatternBytes(info.nRegisters, nPattern));
    return RawToDisplay(QString::number(nValue), stuParam.strType.Type(), stuParam.strCoef);
}

// A default of the model as a register pattern.
bool DefaultPattern(const STU_SERVO_PARAMS& stuParam, qint32& nPattern)
{
    QString strText = stuParam.strDef.trimmed();
    bool bOk = false;
    qint64 nValue = 0;
    // For a hexadecimal type the "0x" prefix is optional, so "0x1F" and "1F" both give 31.
    if (stuParam.strType.Info().bHex) {
        if (strText.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            strText.remove(0, 2);
        nValue = strText.toLongLong(&bOk, 16);
    } else {
        nValue = strText.toLongLong(&bOk, 10);
    }
    if (!bOk)
        return false;
    // Only the low 32 bits are kept, so -1 and 4294967295 give the same pattern.
    nPattern = qint32(quint32(nValue));
    return true;
}

// Turns a download fault into a reason for setting a line apart. Any fault that is not listed is
// reported as NotInModel.
CompareApart ApartOf(DownloadFault eFault)
{
    switch (eFault) {
    case DownloadFault::Columns:
        return CompareApart::Columns;
    case DownloadFault::Address:
        return CompareApart::Address;
    case DownloadFault::AddressDiffers:
        return CompareApart::AddressDiffers;
    case DownloadFault::TypeDiffers:
        return CompareApart::TypeDiffers;
    case DownloadFault::CoefDiffers:
        return CompareApart::CoefDiffers;
    case DownloadFault::Value:
        return CompareApart::Value;
    default:
        return CompareApart::NotInModel;
    }
}

// Builds one STU_COMPARE_RESULT. It holds references to the model and to the drive values, so both
// must outlive it; CompareWithLines gives it a local copy of the model.
class Comparer
{
public:
    Comparer(const STU_PARAM_MODEL& stuModel, const QStringList& listDriveRaw)
        : m_stuModel(stuModel)
        , m_listDriveRaw(listDriveRaw)
        , m_vecCompared(stuModel.listParams.size(), 0)
    {
    }

    // Compares parameter nParam's drive value with the reference pattern.
    void AddRow(int nParam, int nLine, qint32 nRefRaw, const QString& strLine)
    {
        const STU_SERVO_PARAMS& stuParam = m_stuModel.listParams.at(nParam);
        const QList<STU_PARAM_OPTION>& listOptions = m_stuModel.listOptions.at(nParam);
        STU_COMPARE_ROW stuRow;
        stuRow.nParam = nParam;
        stuRow.nLine = nLine;
        stuRow.nRefRaw = nRefRaw;
        stuRow.strLine = strLine;
        stuRow.strRefShown = ShownPattern(stuParam, listOptions, nRefRaw);
        // value() gives an empty text when the drive list is shorter than the model, and that
        // reads as not read.
        stuRow.strDriveRaw = m_listDriveRaw.value(nParam);
        qint64 nDrive = 0;
        // An empty or unreadable drive value makes the row Unknown, and clearing the raw text
        // means RetextCompareResult later leaves its drive text empty.
        if (stuRow.strDriveRaw.isEmpty() || !ReadRawText(stuRow.strDriveRaw, nDrive)) {
            stuRow.eState = CompareState::Unknown;
            stuRow.strDriveRaw.clear();
            ++m_stuResult.nUnknown;
        } else {
            stuRow.strDriveShown = ShownPattern(stuParam, listOptions, qint32(quint32(nDrive)));
            // Equality is decided on the raw register value over the parameter's register count,
            // not on the shown texts.
            const bool bSame = SameRegisterValue(
                stuParam.strType.Info().nRegisters, stuRow.strDriveRaw, nRefRaw);
            stuRow.eState = bSame ? CompareState::Equal : CompareState::Different;
            ++(bSame ? m_stuResult.nEqual : m_stuResult.nDifferent);
        }
        m_vecCompared[nParam] = nLine > 0 ? nLine : 1;
        m_stuResult.listRows.append(stuRow);
    }

    void AddApart(int nLine, const QString& strId, const QString& strName, CompareApart eWhy,
        const QString& strWhy)
    {
        // Every set-aside line is counted, but only the first kMaxApartKept are stored.
        ++m_stuResult.nApart;
        if (m_stuResult.listApart.size() < kMaxApartKept)
            m_stuResult.listApart.append({ nLine, strId, strName, eWhy, strWhy });
    }

    // Once the stored list is full, callers stop asking for reason texts, because they would be
    // dropped anyway.
    bool WantsReason() const { return m_stuResult.listApart.size() < kMaxApartKept; }
    // The line that first compared parameter nParam, 0 when none did.
    int ComparedAt(int nParam) const { return m_vecCompared.at(nParam); }

    STU_COMPARE_RESULT Finish()
    {
        // A slot still at 0 is a model parameter that no line compared.
        for (int nLine : qAsConst(m_vecCompared)) {
            if (nLine == 0)
                ++m_stuResult.nNotInFile;
        }
        return m_stuResult;
    }

private:
    const STU_PARAM_MODEL& m_stuModel;
    const QStringList& m_listDriveRaw;
    QVector<int> m_vecCompared;
    STU_COMPARE_RESULT m_stuResult;
};

} // namespace

STU_COMPARE_RESULT CompareWithLines(
    const STU_PARAM_MODEL& stuModel, const QStringList& listDriveRaw, const QStringList& listLines)
{
    // A line is compared when a download would take it as the model's parameter;
    // its value need not be one the download accepts (a value out of range is
    // still a difference), and guarded registers are only read here.
    STU_PARAM_MODEL stuPlain = stuModel;
    // The protected set is cleared on a copy, so the caller's model is left unchanged.
    stuPlain.setProtected.clear();
    Comparer comparer(stuPlain, listDriveRaw);
    for (int i = 0; i < listLines.size(); ++i) {
        const int nLine = i + 2;
        const QStringList listFields = SplitParamLine(listLines.at(i));
        const QString strId = listFields.value(PFILE_ID);
        const QString strName = listFields.value(PFILE_NAME);
        STU_DOWNLOAD_LINE stuChecked;
        QString strWhy;
        const DownloadFault eFault = CheckDownloadLine(
            listFields, stuPlain, stuChecked, comparer.WantsReason() ? &strWhy : nullptr);
        // A Choice fault, like a Range fault, is still compared: the file's value is taken as it
        // stands.
        if (eFault != DownloadFault::None && eFault != DownloadFault::Range
            && eFault != DownloadFault::Choice) {
            comparer.AddApart(nLine, strId, strName, ApartOf(eFault), strWhy);
            continue;
        }
        const int nParam = stuPlain.mapById.value(strId, -1);
        if (nParam < 0) {
            comparer.AddApart(nLine, strId, strName, CompareApart::NotInModel, strWhy);
            continue;
        }
        // The first line naming a parameter wins; each later one is set aside and quotes the first
        // line's number.
        if (const int nFirst = comparer.ComparedAt(nParam)) {
            comparer.AddApart(nLine, strId, strName, CompareApart::Duplicate,
                QCoreApplication::translate("ParamsCompare", "与第 %1 行是同一参数").arg(nFirst));
            continue;
        }
        const STU_SERVO_PARAMS& stuParam = stuPlain.listParams.at(nParam);
        qint32 nRaw = 0;
        // The choices are passed only for an option parameter, so that a choice's text can be
        // turned into its pattern.
        if (!LineRawValue(
                listFields, stuParam.bOption ? &stuPlain.listOptions.at(nParam) : nullptr, nRaw)) {
            comparer.AddApart(nLine, strId, strName, CompareApart::Value,
                QCoreApplication::translate("ParamsCompare", "值“%1”无法换算")
                    .arg(listFields.value(PFILE_VALUE)));
            continue;
        }
        comparer.AddRow(nParam, nLine, nRaw, listLines.at(i));
    }
    return comparer.Finish();
}

STU_COMPARE_RESULT CompareWithDefaults(
    const STU_PARAM_MODEL& stuModel, const QStringList& listDriveRaw)
{
    Comparer comparer(stuModel, listDriveRaw);
    for (int nParam = 0; nParam < stuModel.listParams.size(); ++nParam) {
        const STU_SERVO_PARAMS& stuParam = stuModel.listParams.at(nParam);
        qint32 nDefault = 0;
        if (!DefaultPattern(stuParam, nDefault)) {
            comparer.AddApart(0, stuParam.strId, stuParam.strName, CompareApart::Value,
                QCoreApplication::translate("ParamsCompare", "默认值“%1”无法换算")
                    .arg(stuParam.strDef));
            continue;
        }
        // The file text of a choice (bOnScreen false) is used, because it goes into a line that a
        // download reads back.
        const QString strShown
            = ShownPattern(stuParam, stuModel.listOptions.at(nParam), nDefault, false);
        // The line a saved file would hold with the default as its value.
        const QString strLine = FormatParamLine(
            { stuParam.strId, stuParam.strName, stuParam.strAddr, stuParam.strType.Text(),
                RawToDisplay(stuParam.strMin, stuParam.strType.Type(), stuParam.strCoef),
                RawToDisplay(stuParam.strMax, stuParam.strType.Type(), stuParam.strCoef),
                stuParam.strCoef, stuParam.strUnit, strShown, stuParam.strDef });
        comparer.AddRow(nParam, 0, nDefault, strLine);
    }
    STU_COMPARE_RESULT stuResult = comparer.Finish();
    // There is no file here, so nothing can be missing from one; this also discards the slots that
    // unparsable defaults left at 0.
    stuResult.nNotInFile = 0;
    return stuResult;
}

QString CompareStateText(CompareState eState)
{
    switch (eState) {
    case CompareState::Equal:
        return QCoreApplication::translate("ParamsCompare", "相同");
    case CompareState::Different:
        return QCoreApplication::translate("ParamsCompare", "不同");
    default:
        return QCoreApplication::translate("ParamsCompare", "未知");
    }
}

void RetextCompareResult(STU_COMPARE_RESULT& stuResult, const STU_PARAM_MODEL& stuModel)
{
    for (STU_COMPARE_ROW& stuRow : stuResult.listRows) {
        // Rows whose index lies outside the model are left as they are.
        if (stuRow.nParam < 0 || stuRow.nParam >= stuModel.listParams.size())
            continue;
        const STU_SERVO_PARAMS& stuParam = stuModel.listParams.at(stuRow.nParam);
        const QList<STU_PARAM_OPTION>& listOptions = stuModel.listOptions.at(stuRow.nParam);
        stuRow.strRefShown = ShownPattern(stuParam, listOptions, stuRow.nRefRaw);
        qint64 nDrive = 0;
        // Rows whose drive value was not read keep an empty drive text.
        if (!stuRow.strDriveRaw.isEmpty() && ReadRawText(stuRow.strDriveRaw, nDrive))
            stuRow.strDriveShown = ShownPattern(stuParam, listOptions, qint32(quint32(nDrive)));
    }
}

namespace {

QString CsvField(const QString& strField)
{
    // A field is quoted only when it holds a comma, a quote or a line break; inner quotes are
    // doubled, so a"b,c becomes "a""b,c".
    if (!strField.contains(QLatin1Char(',')) && !strField.contains(QLatin1Char('"'))
        && !strField.contains(QLatin1Char('\n')) && !strField.contains(QLatin1Char('\r')))
        return strField;
    QString strQuoted = strField;
    strQuoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + strQuoted + QLatin1Char('"');
}

QString CsvLine(const QStringList& listFields)
{
    QStringList listOut;
    for (const QString& strField : listFields)
        listOut.append(CsvField(strField));
    // Each record ends with CR LF.
    return listOut.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

QString DriveShown(const STU_COMPARE_ROW& stuRow)
{
    // An Unknown row has an empty drive text, so the read-failure word is shown in its place.
    return stuRow.eState == CompareState::Unknown
        ? QCoreApplication::translate("ParamsCompare", "读取失败")
        : stuRow.strDriveShown;
}

QString LineText(int nLine)
{
    return nLine > 0 ? QString::number(nLine) : QString();
}

} // namespace

QByteArray CompareCsv(const STU_COMPARE_RESULT& stuResult, const STU_PARAM_MODEL& stuModel,
    const QString& strRefTitle)
{
    QString strOut = CsvLine({ QCoreApplication::translate("ParamsCompare", "ID"),
        QCoreApplication::translate("ParamsCompare", "名称"),
        QCoreApplication::translate("ParamsCompare", "驱动器值"), strRefTitle,
        QCoreApplication::translate("ParamsCompare", "单位"),
        QCoreApplication::translate("ParamsCompare", "结果"),
        QCoreApplication::translate("ParamsCompare", "行号") });
    for (const STU_COMPARE_ROW& stuRow : stuResult.listRows) {
        const STU_SERVO_PARAMS& stuParam = stuModel.listParams.at(stuRow.nParam);
        strOut += CsvLine(
            { stuParam.strId, ParamNameText(stuParam), DriveShown(stuRow), stuRow.strRefShown,
                ParamUnitText(stuParam), CompareStateText(stuRow.eState), LineText(stuRow.nLine) });
    }
    // Set-aside lines leave the value and unit columns empty and put their reason in the result
    // column. Only the stored ones are listed, not all nApart.
    for (const STU_COMPARE_LINE_APART& stuApart : stuResult.listApart) {
        strOut += CsvLine({ stuApart.strId, stuApart.strName, QString(), QString(), QString(),
            QCoreApplication::translate("ParamsCompare", "无法对比：%1").arg(stuApart.strWhy),
            LineText(stuApart.nLine) });
    }
    return QByteArray("\xEF\xBB\xBF") + strOut.toUtf8();
}

QString CompareHtml(const STU_COMPARE_RESULT& stuResult, const STU_PARAM_MODEL& stuModel,
    const QString& strRefTitle, const QString& strHeading)
{
    const auto cell = [](const QString& strText, const char* pszTag = "td") {
        // Every cell's text is HTML-escaped; pszTag picks td, th or p.
        return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(pszTag), strText.toHtmlEscaped());
    };
    QString strHtml = QStringLiteral("<html><body><h3>%1</h3>").arg(strHeading.toHtmlEscaped());
    strHtml += cell(QCoreApplication::translate("ParamsCompare", "不同 %1，相同 %2，未知 %3")
                        .arg(stuResult.nDifferent)
                        .arg(stuResult.nEqual)
                        .arg(stuResult.nUnknown),
        "p");
    strHtml += QStringLiteral(
        "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\"><tr>");
    for (const QString& strHead : { QCoreApplication::translate("ParamsCompare", "ID"),
             QCoreApplication::translate("ParamsCompare", "名称"),
             QCoreApplication::translate("ParamsCompare", "驱动器值"), strRefTitle,
             QCoreApplication::translate("ParamsCompare", "单位"),
             QCoreApplication::translate("ParamsCompare", "结果") })
        strHtml += cell(strHead, "th");
    strHtml += QStringLiteral("</tr>");
    for (const STU_COMPARE_ROW& stuRow : stuResult.listRows) {
        const STU_SERVO_PARAMS& stuParam = stuModel.listParams.at(stuRow.nParam);
        // Only rows that differ are highlighted.
        strHtml += stuRow.eState == CompareState::Different
            ? QStringLiteral("<tr style=\"background-color:#ffe0b2\">")
            : QStringLiteral("<tr>");
        strHtml += cell(stuParam.strId) + cell(ParamNameText(stuParam)) + cell(DriveShown(stuRow))
            + cell(stuRow.strRefShown) + cell(ParamUnitText(stuParam))
            + cell(CompareStateText(stuRow.eState)) + QStringLiteral("</tr>");
    }
    strHtml += QStringLiteral("</table>");
    // The set-aside table appears only when something was set aside. Its heading gives the full
    // count, while its rows are only the stored ones.
    if (stuResult.nApart > 0) {
        strHtml += QStringLiteral("<h4>%1</h4><table border=\"1\" cellspacing=\"0\" "
                                  "cellpadding=\"3\" width=\"100%\"><tr>")
                       .arg(QCoreApplication::translate("ParamsCompare", "无法对比的行（%1）")
                                .arg(stuResult.nApart)
                                .toHtmlEscaped());
        for (const QString& strHead : { QCoreApplication::translate("ParamsCompare", "行号"),
                 QCoreApplication::translate("ParamsCompare", "ID"),
                 QCoreApplication::translate("ParamsCompare", "名称"),
                 QCoreApplication::translate("ParamsCompare", "原因") })
            strHtml += cell(strHead, "th");
        strHtml += QStringLiteral("</tr>");
        for (const STU_COMPARE_LINE_APART& stuApart : stuResult.listApart)
            strHtml += QStringLiteral("<tr>") + cell(LineText(stuApart.nLine))
                + cell(stuApart.strId) + cell(stuApart.strName) + cell(stuApart.strWhy)
                + QStringLiteral("</tr>");
        strHtml += QStringLiteral("</table>");
    }
    return strHtml + QStringLiteral("</body></html>");
}

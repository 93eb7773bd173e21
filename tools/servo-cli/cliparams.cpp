// params get / set / save / load / compare.
#include "clidrive.h"
#include "clijobs.h"

#include "paramscompare.h"
#include "paramsdef.h"
#include "savefile.h"
#include "servodatactl.h"
#include "servomanagectl.h"

#include <QJsonArray>
#include <QTextStream>

namespace {

// The value a row shows for a raw value: a choice without a name shows the number.
QString Shown(const ParamsGroupModel& model, int nRow, const QString& strRaw)
{
    // ShownText gives an empty text when it has no name for the raw value. The raw number is shown
    // then, so a choice value 7 with no name shows "7".
    const QString strShown = model.ShownText(nRow, strRaw);
    return strShown.isEmpty() ? strRaw : strShown;
}

// Builds "id name = shown", plus the unit for a parameter that is not an option. For example, a
// row P0.05 with raw 100 and unit ms gives "P0.05 <name> = 100 ms". Options get no unit because
// their shown text is a choice.
QString ParamLine(const ParamsGroupModel& model, int nRow, const QString& strRaw)
{
    const STU_SERVO_PARAMS& stuParam = model.Param(nRow);
    QString strLine = QStringLiteral("%1 %2 = %3")
                          .arg(stuParam.strId, stuParam.strName, Shown(model, nRow, strRaw));
    if (!stuParam.strUnit.isEmpty() && !stuParam.bOption)
        strLine += QLatin1Char(' ') + stuParam.strUnit;
    return strLine;
}

// Carries both the shown text and the raw value, so a JSON reader can use the number even when a
// choice name is shown.
QJsonObject ParamJson(const ParamsGroupModel& model, int nRow, const QString& strRaw)
{
    const STU_SERVO_PARAMS& stuParam = model.Param(nRow);
    return QJsonObject { { QStringLiteral("id"), stuParam.strId },
        { QStringLiteral("name"), stuParam.strName },
        { QStringLiteral("value"), Shown(model, nRow, strRaw) }, { QStringLiteral("raw"), strRaw },
        { QStringLiteral("unit"), stuParam.strUnit } };
}

// The rows read (rows without a value are left out) as lines and as JSON.
void AppendParams(CliResult& result, const ParamsGroupModel& model, const QList<int>& listRows,
    const QStringList& listRaw)
{
    // listRows and listRaw are parallel by index. An empty raw value marks a row that was not
    // read, and it gets neither a text line nor a JSON entry.
    QJsonArray jsonParams;
    for (int i = 0; i < listRows.size(); ++i) {
        if (listRaw.at(i).isEmpty())
            continue;
        result.listLines.append(ParamLine(model, listRows.at(i), listRaw.at(i)));
        jsonParams.append(ParamJson(model, listRows.at(i), listRaw.at(i)));
    }
    result.jsonData.insert(QStringLiteral("params"), jsonParams);
}

// Rows of the ids; false with the unknown ids in strError.
bool RowsOf(
    const CliModel& stuModel, const QStringList& listIds, QList<int>& listRows, QString& strError)
{
    // Every id is looked up before failing, so the error names all unknown ids at once. For
    // example, ids P0.01 and P9.99 on a model without P9.99 give one error naming only P9.99.
    // Known rows are appended to listRows even when the call fails.
    QStringList listUnknown;
    for (const QString& strId : listIds) {
        const int nRow = stuModel.Row(strId);
        if (nRow < 0)
            listUnknown.append(strId);
        else
            listRows.append(nRow);
    }
    if (listUnknown.isEmpty())
        return true;
    strError
        = Tr("型号 %1 没有参数 %2").arg(stuModel.strName, listUnknown.join(QStringLiteral(", ")));
    return false;
}

CliResult ReadFailure(const QStringList& listFailures, const QString& strHeadline)
{
    // Lists at most kMaxListedFaults failures but passes the full count, so a long list is cut off
    // with its size still told.
    return CliResult::Fail(EXIT_DRIVE,
        CappedListText(strHeadline, listFailures.mid(0, kMaxListedFaults), listFailures.size()));
}

// Refuses a line the link cannot carry whole (a 32-bit value on CAN).
bool LinkRefusal(const CliDrive& drive, const STU_DOWNLOAD_LINE& stuLine, QString& strError)
{
    // WriteRefusal returns an empty reason when the link can carry the value whole.
    const QString strWhy
        = WriteRefusal(drive.CommMode(), ParamWriteFunc(stuLine.strType.Type()), stuLine.nRaw);
    if (strWhy.isEmpty())
        return false;
    strError = Tr("参数 %1 的值无法经此链路写入：%2").arg(stuLine.listFields.at(PFILE_ID), strWhy);
    return true;
}

// Writes the lines in order; every write must be answered by its echo. The
// failures ("P0.05：reason") come back.
QStringList WriteLines(CliDrive& drive, const QList<STU_DOWNLOAD_LINE>& listLines)
{
    // All writes go to the drive as one batch in file order. Each reply is matched to its request
    // by index, so Run is relied on to return one reply per request in the same order.
    QList<CliRequest> listWrites;
    for (const STU_DOWNLOAD_LINE& stuLine : listLines)
        listWrites.append(
            CliRequest { stuLine.strAddr, stuLine.nRaw, ParamWriteFunc(stuLine.strType.Type()) });
    const QList<ServoReply> listReplies = drive.Run(listWrites);
    QStringList listFailures;
    for (int i = 0; i < listLines.size(); ++i) {
        const ServoReply& stuReply = listReplies.at(i);
        // A write counts as failed when no proper answer came or when the reply's function code
        // differs from the one sent.
        if (!stuReply.IsAnswer() || stuReply.nFunc != listWrites.at(i).nFunc)
            listFailures.append(QStringLiteral("%1：%2").arg(
                listLines.at(i).listFields.at(PFILE_ID), stuReply.FailureText()));
    }
    return listFailures;
}

// Reads back the rows of the written lines; lines whose value the drive does
// not hold now are returned ("P0.05：reason").
QStringList ReadBack(CliDrive& drive, const CliModel& stuModel,
    const QList<STU_DOWNLOAD_LINE>& listLines, const QList<int>& listRows, QStringList& listRaw)
{
    // The read-back values are handed to the caller through listRaw, so the result can show what
    // the drive holds even when some lines failed.
    const CliDrive::ReadOutcome read = drive.ReadRows(stuModel.params, listRows);
    listRaw = read.listRaw;
    QStringList listFailures;
    for (int i = 0; i < listLines.size(); ++i) {
        const int nRow = listRows.at(i);
        const QString& strRaw = read.listRaw.at(i);
        const QString strId = listLines.at(i).listFields.at(PFILE_ID);
        // An empty value means the row could not be read back. Otherwise ReadBackMatches compares
        // the drive's value with the fields of the written line.
        if (strRaw.isEmpty())
            listFailures.append(QStringLiteral("%1：%2").arg(strId, Tr("读回失败")));
        else if (!ReadBackMatches(stuModel.params.Param(nRow), stuModel.params.Options(nRow),
                     strRaw, listLines.at(i).listFields))
            listFailures.append(QStringLiteral("%1：%2").arg(
                strId, Tr("读回值 %1 与写入值不符").arg(Shown(stuModel.params, nRow, strRaw))));
    }
    return listFailures;
}

CliResult ParamsGet(const CliOptions& stuOpts, const CliModel& stuModel)
{
    // listArgs[0] is the subcommand itself, so the parameter ids start at index 1.
    const QStringList listIds = stuOpts.listArgs.mid(1);
    if (listIds.isEmpty())
        return CliResult::Fail(EXIT_USAGE, Tr("params get 需要参数编号"));
    QList<int> listRows;
    QString strError;
    // Unknown ids are refused before any connection is made.
    if (!RowsOf(stuModel, listIds, listRows, strError))
        return CliResult::Fail(EXIT_REFUSED, strError);
    CliDrive drive;
    if (!drive.Connect(stuOpts, ProbeAddr(stuModel), strError))
        return CliResult::Fail(EXIT_DRIVE, strError);
    const CliDrive::ReadOutcome read = drive.ReadRows(stuModel.params, listRows);
    // Any read failure fails the whole command: no partial list of values is printed.
    if (!read.listFailures.isEmpty())
        return ReadFailure(
            read.listFailures, Tr("%1 个参数读取失败：").arg(read.listFailures.size()));
    CliResult result;
    AppendParams(result, stuModel.params, listRows, read.listRaw);
    return result;
}

CliResult ParamsSet(const CliOptions& stuOpts, const CliModel& stuModel)
{
    const QStringList listPairs = stuOpts.listArgs.mid(1);
    if (listPairs.isEmpty())
        return CliResult::Fail(EXIT_USAGE, Tr("params set 需要 编号=值"));
    // Every value is checked as a line of a parameter file would be, before
    // anything is written.
    QList<STU_DOWNLOAD_LINE> listLines;
    QList<int> listRows;
    QStringList listFaults;
    for (const QString& strPair : listPairs) {
        // An index of -1 means there is no '=' and 0 means the id is empty, as in "=5". Both are
        // usage errors. "P0.05=100" splits into id P0.05 and value 100, each trimmed.
        const int nEq = strPair.indexOf(QLatin1Char('='));
        if (nEq <= 0)
            return CliResult::Fail(EXIT_USAGE, Tr("应为 编号=值：%1").arg(strPair));
        const QString strId = strPair.left(nEq).trimmed();
        const int nRow = stuModel.Row(strId);
        if (nRow < 0) {
            listFaults.append(Tr("型号 %1 没有参数 %2").arg(stuModel.strName, strId));
            continue;
        }
        // The row's fields are built as its line in a parameter file, with only the value
        // replaced. The same CheckDownloadLine that checks file loads then judges the value.
        QStringList listFields = ParamFileFields(stuModel.params, nRow);
        listFields[PFILE_VALUE] = strPair.mid(nEq + 1).trimmed();
        STU_DOWNLOAD_LINE stuLine;
        QString strWhy;
        if (CheckDownloadLine(listFields, stuModel.check, stuLine, &strWhy)
            != DownloadFault::None) {
            listFaults.append(QStringLiteral("%1：%2").arg(strId, strWhy));
            continue;
        }
        listLines.append(stuLine);
        listRows.append(nRow);
    }
    // Faults are collected over all pairs before refusing, so one bad pair refuses the whole set
    // and the message lists every bad pair up to the cap.
    if (!listFaults.isEmpty())
        return CliResult::Fail(EXIT_REFUSED,
            CappedListText(Tr("%1 个值被拒绝，未写入任何参数：").arg(listFaults.size()),
                listFaults.mid(0, kMaxListedFaults), listFaults.size()));
    QString strError;
    CliDrive drive;
    if (!drive.Connect(stuOpts, ProbeAddr(stuModel), strError))
        return CliResult::Fail(EXIT_DRIVE, strError);
    // Every line is checked against the link before the first write, so a refused line leaves the
    // drive untouched.
    for (const STU_DOWNLOAD_LINE& stuLine : qAsConst(listLines)) {
        if (LinkRefusal(drive, stuLine, strError))
            return CliResult::Fail(EXIT_REFUSED, strError + Tr("，未写入任何参数"));
    }
    // Write failures and read-back failures are joined into one list. The result still carries the
    // values read back, with EXIT_DRIVE set when anything failed.
    const QStringList listWriteFailures = WriteLines(drive, listLines);
    QStringList listRaw;
    const QStringList listReadFailures = ReadBack(drive, stuModel, listLines, listRows, listRaw);
    CliResult result;
    AppendParams(result, stuModel.params, listRows, listRaw);
    const QStringList listFailures = listWriteFailures + listReadFailures;
    if (!listFailures.isEmpty()) {
        result.nExit = EXIT_DRIVE;
        result.strError = CappedListText(
            Tr("写入未完成："), listFailures.mid(0, kMaxListedFaults), listFailures.size());
    }
    return result;
}

CliResult ParamsSave(const CliOptions& stuOpts, const CliModel& stuModel)
{
    if (stuOpts.listArgs.size() != 2)
        return CliResult::Fail(EXIT_USAGE, Tr("params save 需要一个文件名"));
    // The file name goes through PortPath with the first port, or with an empty text when no port
    // is given.
    const QString strPath = PortPath(stuOpts.listArgs.at(1), stuOpts.listPorts.value(0));
    QList<int> listRows;
    QString strError;
    const bool bCheckedOnly = stuOpts.Has(QStringLiteral("--checked-only"));
    if (bCheckedOnly) {
        const QStringList listIds = stuOpts.Value(QStringLiteral("--checked-only"))
                                        .split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (listIds.isEmpty())
            return CliResult::Fail(EXIT_USAGE, Tr("--checked-only 需要参数编号"));
        // With --checked-only, only the listed ids are read. An empty list after dropping empty
        // pieces, such as "--checked-only ,", is a usage error.
        if (!RowsOf(stuModel, listIds, listRows, strError))
            return CliResult::Fail(EXIT_REFUSED, strError);
        // Sorting and dropping repeats makes each row appear once and in ascending order, so
        // "P0.02,P0.01,P0.02" reads two rows.
        std::sort(listRows.begin(), listRows.end());
        listRows.erase(std::unique(listRows.begin(), listRows.end()), listRows.end());
    } else {
        // Without --checked-only, every row of the model is read.
        for (int nRow = 0; nRow < stuModel.params.Count(); ++nRow)
            listRows.append(nRow);
    }
    // A file that cannot be written is told now, not after the reads.
    if (!CanSaveFile(strPath, strError))
        return CliResult::Fail(EXIT_REFUSED, Tr("文件无法写入 %1：%2").arg(strPath, strError));
    CliDrive drive;
    if (!drive.Connect(stuOpts, ProbeAddr(stuModel), strError))
        return CliResult::Fail(EXIT_DRIVE, strError);
    Progress(Tr("正在读取 %1 个参数…").arg(listRows.size()));
    const CliDrive::ReadOutcome read = drive.ReadRows(stuModel.params, listRows);
    Progress(QString());
    // A row that was not read would go into the file with a value the drive
    // may not have, and a later download would write it.
    if (!read.listFailures.isEmpty())
        return ReadFailure(read.listFailures,
            Tr("%1 个参数本次读取失败，文件未保存：").arg(read.listFailures.size()));
    // Values and ticks go into a copy of the model, so stuModel stays unchanged. WriteGroupRows
    // then receives the checked-only flag together with the ticked rows.
    ParamsGroupModel model = stuModel.params;
    for (int i = 0; i < listRows.size(); ++i) {
        model.SetRawValue(listRows.at(i), read.listRaw.at(i));
        model.SetTicked(listRows.at(i), true);
    }
    const QByteArray baContent = ParamFileContent(
        [&](QTextStream& stream) { WriteGroupRows(stream, model, bCheckedOnly); });
    // The count reported is the number of rows read, which is listRows.size() after any repeats
    // were dropped.
    if (!SaveFileAtomically(strPath, baContent, strError))
        return CliResult::Fail(EXIT_REFUSED, Tr("文件未保存 %1：%2").arg(strPath, strError));
    CliResult result;
    result.listLines.append(Tr("已保存 %1 个参数到 %2").arg(listRows.size()).arg(strPath));
    result.jsonData.insert(QStringLiteral("file"), strPath);
    result.jsonData.insert(QStringLiteral("count"), listRows.size());
    return result;
}

CliResult ParamsLoad(const CliOptions& stuOpts, const CliModel& stuModel)
{
    if (stuOpts.listArgs.size() != 2)
        return CliResult::Fail(EXIT_USAGE, Tr("params load 需要一个文件名"));
    const QString strPath = PortPath(stuOpts.listArgs.at(1), stuOpts.listPorts.value(0));
    // --dry-run reads and compares the file's values but writes nothing.
    const bool bDryRun = stuOpts.Flag(QStringLiteral("--dry-run"));
    QStringList listFileLines;
    QString strError;
    if (!ReadParamFileLines(strPath, listFileLines, &strError))
        return CliResult::Fail(EXIT_REFUSED, Tr("无法读取参数文件 %1：%2").arg(strPath, strError));
    // A file that reads fine but holds no parameter lines is refused rather than reported as an
    // empty success.
    if (listFileLines.isEmpty())
        return CliResult::Fail(EXIT_REFUSED, Tr("参数文件 %1 中没有参数").arg(strPath));
    // The window's check: any failing line and nothing is written.
    STU_DOWNLOAD_CHECK stuCheck;
    // CheckDownloadLines checks every line and fills stuCheck. Any fault refuses the whole file
    // before a connection is made.
    CheckDownloadLines(listFileLines, stuModel.check, stuCheck);
    if (stuCheck.nFaults > 0)
        return CliResult::Fail(EXIT_REFUSED, DownloadRefusalText(stuCheck));
    QList<int> listRows;
    // listRows lines up by index with stuCheck.listLines, which is what ReadBack and the dry run
    // rely on.
    for (const STU_DOWNLOAD_LINE& stuLine : qAsConst(stuCheck.listLines))
        listRows.append(stuModel.Row(stuLine.listFields.at(PFILE_ID)));

    CliDrive drive;
    if (!drive.Connect(stuOpts, ProbeAddr(stuModel), strError))
        return CliResult::Fail(EXIT_DRIVE, strError);
    // The link check covers every line before the dry run or any write, so a refused line stops
    // both.
    for (const STU_DOWNLOAD_LINE& stuLine : qAsConst(stuCheck.listLines)) {
        if (LinkRefusal(drive, stuLine, strError))
            return CliResult::Fail(EXIT_REFUSED, strError + Tr("，未下载任何参数"));
    }
    const int nLines = stuCheck.listLines.size();
    CliResult result;
    if (bDryRun) {
        // The dry run reads the current values and lists only the lines whose value the drive does
        // not already hold. For example, 10 lines with 3 differing report "3 of 10 will change".
        const CliDrive::ReadOutcome read = drive.ReadRows(stuModel.params, listRows);
        if (!read.listFailures.isEmpty())
            return ReadFailure(
                read.listFailures, Tr("%1 个参数读取失败：").arg(read.listFailures.size()));
        QJsonArray jsonChanges;
        for (int i = 0; i < nLines; ++i) {
            const STU_DOWNLOAD_LINE& stuLine = stuCheck.listLines.at(i);
            const int nRow = listRows.at(i);
            if (ReadBackMatches(stuModel.params.Param(nRow), stuModel.params.Options(nRow),
                    read.listRaw.at(i), stuLine.listFields))
                continue;
            const QString strNow = Shown(stuModel.params, nRow, read.listRaw.at(i));
            // The "to" value is the value field exactly as written in the file, and "from" is the
            // drive's shown text.
            const QString strNew = stuLine.listFields.at(PFILE_VALUE);
            result.listLines.append(QStringLiteral("%1 %2: %3 -> %4")
                                        .arg(stuLine.listFields.at(PFILE_ID),
                                            stuModel.params.Param(nRow).strName, strNow, strNew));
            jsonChanges.append(
                QJsonObject { { QStringLiteral("id"), stuLine.listFields.at(PFILE_ID) },
                    { QStringLiteral("from"), strNow }, { QStringLiteral("to"), strNew } });
        }
        result.listLines.append(Tr("试运行：%1 个参数中 %2 个将改变，未写入任何参数")
                                    .arg(nLines)
                                    .arg(jsonChanges.size()));
        result.jsonData.insert(QStringLiteral("changes"), jsonChanges);
        result.jsonData.insert(QStringLiteral("count"), nLines);
        result.jsonData.insert(QStringLiteral("dry_run"), true);
        return result;
    }
    Progress(Tr("正在下载 %1 个参数…").arg(nLines));
    const QStringList listWriteFailures = WriteLines(drive, stuCheck.listLines);
    QStringList listRaw;
    const QStringList listReadFailures
        = ReadBack(drive, stuModel, stuCheck.listLines, listRows, listRaw);
    Progress(QString());
    // Only read-back failures lower the verified count. For example, 20 lines with 2 mismatches
    // report 18/20, while a write failure whose read-back matched still counts as verified.
    const int nVerified = nLines - listReadFailures.size();
    result.jsonData.insert(QStringLiteral("count"), nLines);
    result.jsonData.insert(QStringLiteral("verified"), nVerified);
    const QStringList listFailures = listWriteFailures + listReadFailures;
    if (listFailures.isEmpty()) {
        result.listLines.append(Tr("下载成功 %1/%2").arg(nLines).arg(nLines));
        return result;
    }
    result.nExit = EXIT_DRIVE;
    result.strError = CappedListText(Tr("下载失败 %1/%2").arg(nVerified).arg(nLines),
        listFailures.mid(0, kMaxListedFaults), listFailures.size());
    return result;
}

CliResult ParamsCompare(const CliOptions& stuOpts, const CliModel& stuModel)
{
    const bool bDefaults = stuOpts.Flag(QStringLiteral("--defaults"));
    // Exactly one reference is allowed. --defaults with a file name, neither of them, or more than
    // one file name are all usage errors.
    if (bDefaults == (stuOpts.listArgs.size() == 2) || stuOpts.listArgs.size() > 2)
        return CliResult::Fail(EXIT_USAGE, Tr("params compare 需要一个文件名或 --defaults"));
    QStringList listFileLines;
    QString strError;
    QString strFile;
    if (!bDefaults) {
        strFile = PortPath(stuOpts.listArgs.at(1), stuOpts.listPorts.value(0));
        if (!ReadParamFileLines(strFile, listFileLines, &strError))
            return CliResult::Fail(
                EXIT_REFUSED, Tr("无法读取参数文件 %1：%2").arg(strFile, strError));
    }
    const QString strOut
        = PortPath(stuOpts.Value(QStringLiteral("--out")), stuOpts.listPorts.value(0));
    // Only a non-empty output path is checked, and it is checked before connecting, so an
    // unwritable CSV path fails without reading the drive.
    if (!strOut.isEmpty() && !CanSaveFile(strOut, strError))
        return CliResult::Fail(EXIT_REFUSED, Tr("文件无法写入 %1：%2").arg(strOut, strError));
    CliDrive drive;
    if (!drive.Connect(stuOpts, ProbeAddr(stuModel), strError))
        return CliResult::Fail(EXIT_DRIVE, strError);
    QList<int> listRows;
    for (int nRow = 0; nRow < stuModel.params.Count(); ++nRow)
        listRows.append(nRow);
    Progress(Tr("正在读取 %1 个参数…").arg(listRows.size()));
    // Read failures do not stop the comparison. The rows that were not read are left empty and
    // count as unknown.
    const CliDrive::ReadOutcome read = drive.ReadRows(stuModel.params, listRows);
    Progress(QString());
    // A value not read is unknown: the comparison says so instead of guessing.
    const STU_COMPARE_RESULT stuCompare = bDefaults
        ? CompareWithDefaults(stuModel.check, read.listRaw)
        : CompareWithLines(stuModel.check, read.listRaw, listFileLines);
    const QString strRefTitle = bDefaults ? Tr("默认值") : Tr("文件值");
    // The CSV is written before the report is built, and a failed save fails the whole command.
    if (!strOut.isEmpty()
        && !SaveFileAtomically(
            strOut, CompareCsv(stuCompare, stuModel.check, strRefTitle), strError))
        return CliResult::Fail(EXIT_REFUSED, Tr("文件未保存 %1：%2").arg(strOut, strError));

    CliResult result;
    QJsonArray jsonDiffs;
    for (const STU_COMPARE_ROW& stuRow : stuCompare.listRows) {
        // Only rows whose values differ are listed; equal and unknown rows appear only in the
        // counts.
        if (stuRow.eState != CompareState::Different)
            continue;
        const STU_SERVO_PARAMS& stuParam = stuModel.check.listParams.at(stuRow.nParam);
        result.listLines.append(Tr("%1 %2：驱动器 %3，%4 %5")
                                    .arg(stuParam.strId, stuParam.strName, stuRow.strDriveShown,
                                        strRefTitle, stuRow.strRefShown));
        jsonDiffs.append(QJsonObject { { QStringLiteral("id"), stuParam.strId },
            { QStringLiteral("name"), stuParam.strName },
            { QStringLiteral("drive"), stuRow.strDriveShown },
            { QStringLiteral("reference"), stuRow.strRefShown } });
    }
    QJsonArray jsonApart;
    for (const STU_COMPARE_LINE_APART& stuApart : stuCompare.listApart) {
        // A file line that could not be compared is named by its line number. When nLine is not
        // positive, the id is used instead.
        const QString strWhere
            = stuApart.nLine > 0 ? Tr("第 %1 行").arg(stuApart.nLine) : stuApart.strId;
        result.listLines.append(Tr("%1 未比较：%2").arg(strWhere, stuApart.strWhy));
        jsonApart.append(QJsonObject { { QStringLiteral("line"), stuApart.nLine },
            { QStringLiteral("id"), stuApart.strId }, { QStringLiteral("why"), stuApart.strWhy } });
    }
    result.listLines.append(Tr("相同 %1，不同 %2，未知 %3，未比较 %4")
                                .arg(stuCompare.nEqual)
                                .arg(stuCompare.nDifferent)
                                .arg(stuCompare.nUnknown)
                                .arg(stuCompare.nApart));
    result.jsonData.insert(QStringLiteral("equal"), stuCompare.nEqual);
    result.jsonData.insert(QStringLiteral("different"), stuCompare.nDifferent);
    result.jsonData.insert(QStringLiteral("unknown"), stuCompare.nUnknown);
    result.jsonData.insert(QStringLiteral("apart"), stuCompare.nApart);
    result.jsonData.insert(QStringLiteral("differences"), jsonDiffs);
    result.jsonData.insert(QStringLiteral("not_compared"), jsonApart);
    // Unread values leave the answer open: that is a drive failure, not "equal".
    if (stuCompare.nUnknown > 0) {
        result.nExit = EXIT_DRIVE;
        result.strError = CappedListText(Tr("%1 个参数读取失败：").arg(read.listFailures.size()),
            read.listFailures.mid(0, kMaxListedFaults), read.listFailures.size());
    } else if (stuCompare.nDifferent > 0 || stuCompare.nApart > 0) {
        result.nExit = EXIT_REFUSED;
    }
    return result;
}

} // namespace

CliResult RunParams(const CliOptions& stuOpts)
{
    // Each subcommand declares its allowed options: listValues are options that take a value and
    // listFlags are bare flags. get and set allow neither.
    const QString strSub = stuOpts.listArgs.value(0);
    QStringList listValues;
    QStringList listFlags;
    if (strSub == QLatin1String("save"))
        listValues << QStringLiteral("--checked-only");
    else if (strSub == QLatin1String("load"))
        listFlags << QStringLiteral("--dry-run");
    else if (strSub == QLatin1String("compare")) {
        listFlags << QStringLiteral("--defaults");
        listValues << QStringLiteral("--out");
    } else if (strSub != QLatin1String("get") && strSub != QLatin1String("set"))
        return CliResult::Fail(
            EXIT_USAGE, Tr("params 的子命令应为 get、set、save、load 或 compare"));
    QString strError;
    // Options are checked before the model is loaded, so a misspelled option is reported even when
    // the model is also wrong.
    if (!CheckCommandOptions(stuOpts, listValues, listFlags, strError))
        return CliResult::Fail(EXIT_USAGE, strError);
    CliModel stuModel;
    if (!LoadCliModel(stuOpts.strModel, stuModel, strError))
        return CliResult::Fail(EXIT_USAGE, strError);
    if (strSub == QLatin1String("get"))
        return ParamsGet(stuOpts, stuModel);
    if (strSub == QLatin1String("set"))
        return ParamsSet(stuOpts, stuModel);
    if (strSub == QLatin1String("save"))
        return ParamsSave(stuOpts, stuModel);
    if (strSub == QLatin1String("compare"))
        return ParamsCompare(stuOpts, stuModel);
    // Every other subcommand was refused above, so only load reaches this line.
    return ParamsLoad(stuOpts, stuModel);
}

// info, alarm, scope record, firmware, selftest, and the help texts.
#include "clijobs.h"

#include "alarmrecords.h"
#include "bootloader.h"
#include "clidrive.h"
#include "savefile.h"
#include "scopecapture.h"
#include "scopedecoder.h"
#include "scopemodel.h"
#include "servodatactl.h"
#include "servomanagectl.h"
#include "servopaths.h"
#include "ymodemfiletransmit.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cmath>

namespace {

// How long a drive is given to answer the boot-loader switch, and the gap
// after which an echo that came in pieces is taken as whole.
constexpr int kBootReplyWaitMs = 5000;
// Used only after the first bytes have come: each later wait is capped at this gap, so echo pieces
// arriving 100 ms apart or less are joined.
constexpr int kBootEchoGapMs = 100;

// The usage error of a command's options, else the model loaded.
bool Prepare(const CliOptions& stuOpts, const QStringList& listValues, const QStringList& listFlags,
    CliModel* pModel, CliResult& failure)
{
    // Options are checked before the model loads, so a usage error wins. A null pModel skips
    // loading, and a model that fails to load is also reported as a usage error.
    QString strError;
    if (!CheckCommandOptions(stuOpts, listValues, listFlags, strError)) {
        failure = CliResult::Fail(EXIT_USAGE, strError);
        return false;
    }
    if (pModel && !LoadCliModel(stuOpts.strModel, *pModel, strError)) {
        failure = CliResult::Fail(EXIT_USAGE, strError);
        return false;
    }
    return true;
}

// The alarm text of a code: the names of the matching entries, "无报警" for 0.
QStringList AlarmTexts(quint32 nCode)
{
    // Code 0 is never looked up in the table; every other code goes through AlarmHistoryLines.
    if (nCode == 0)
        return { Tr("无报警") };
    QList<STU_XML_ITEM> listCodes;
    ServoDataCtl::GetInstance()->GetErrCodeTable(listCodes);
    return AlarmHistoryLines(listCodes, nCode);
}

QString CodeText(quint32 nCode)
{
    // Four hex digits, zero-padded and upper-cased: 0x1a2 gives "0x01A2". toUpper also turns the
    // prefix into "0X", which the replace puts back. Wider codes are not cut, so 0x12345 gives
    // "0x12345".
    return QStringLiteral("0x%1")
        .arg(nCode, 4, 16, QLatin1Char('0'))
        .toUpper()
        .replace(QLatin1String("0X"), QLatin1String("0x"));
}

// Reads the current alarm register; false with strError when there is none or
// the drive does not give it.
bool ReadCurrentAlarm(CliDrive& drive, quint32& nCode, QString& strError)
{
    // FindAlarmAddr picks the entry by id; an entry without a register counts as the model having
    // none.
    QList<STU_XML_ITEM> listAddr;
    ServoDataCtl::GetInstance()->GetAddrTable(listAddr);
    const STU_XML_ITEM item = FindAlarmAddr(listAddr, QStringLiteral("ERRORALARM"));
    if (item.strValue1.isEmpty()) {
        strError = Tr("型号没有当前报警寄存器");
        return false;
    }
    // One register, read through the drive's normal queue; DecodeHistoryReply turns the reply into
    // the code, and its failure reuses the reply's own failure text.
    const ServoReply stuReply = drive.Run(CliRequest { item.strValue1, 1, FUNC_READ });
    if (!DecodeHistoryReply(stuReply, nCode)) {
        strError = Tr("读取当前报警失败：%1").arg(stuReply.FailureText());
        return false;
    }
    return true;
}

// A write command of the alarm table (ERRORRESET, ERRORCLEAR).
bool AlarmWrite(CliDrive& drive, const QString& strId, ServoReply& stuReply, QString& strError)
{
    // Returns true once the write has gone through Run, answered or not, and the caller judges
    // stuReply. False only when the alarm table has no such command.
    QList<STU_XML_ITEM> listAddr;
    ServoDataCtl::GetInstance()->GetAddrTable(listAddr);
    QString strAddr;
    int nValue = 0;
    if (!AlarmCommand(listAddr, strId, strAddr, nValue)) {
        strError = Tr("型号没有 %1 命令").arg(strId);
        return false;
    }
    stuReply = drive.Run(CliRequest { strAddr, nValue, FUNC_WRITE_ONE });
    return true;
}

// Runs the event loop for nMs (signals keep arriving).
void Wait(int nMs)
{
    // Unlike a blocking sleep, the loop keeps delivering the manager's signals, which is how scope
    // stream data reaches the decoder during a capture.
    QEventLoop loop;
    QTimer::singleShot(nMs, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

CliResult RunInfo(const CliOptions& stuOpts)
{
    CliModel stuModel;
    CliResult failure;
    if (!Prepare(stuOpts, {}, {}, &stuModel, failure))
        return failure;
    CliDrive drive;
    QString strError;
    // Connect already reads the probe register, the alarm register when the model has one, so a
    // silent drive fails here with the link closed.
    if (!drive.Connect(stuOpts, ProbeAddr(stuModel), strError))
        return CliResult::Fail(EXIT_DRIVE, strError);
    CliResult result;
    result.listLines << Tr("型号：%1（%2）").arg(stuModel.strName, stuModel.strFile)
                     << Tr("连接：%1").arg(drive.LinkText())
                     << Tr("参数：%1 个").arg(stuModel.params.Count());
    result.jsonData.insert(QStringLiteral("model"), stuModel.strName);
    result.jsonData.insert(QStringLiteral("model_file"), stuModel.strFile);
    result.jsonData.insert(QStringLiteral("link"), drive.LinkText());
    result.jsonData.insert(QStringLiteral("params"), stuModel.params.Count());
    quint32 nCode = 0;
    // A failed alarm read keeps the model and link lines already gathered and returns them with
    // the drive-failure exit.
    if (!ReadCurrentAlarm(drive, nCode, strError)) {
        result.nExit = EXIT_DRIVE;
        result.strError = strError;
        return result;
    }
    result.listLines << Tr("驱动器应答：当前报警 %1 %2")
                            .arg(CodeText(nCode), AlarmTexts(nCode).join(QStringLiteral("; ")));
    result.jsonData.insert(QStringLiteral("alarm_code"), int(nCode));
    result.jsonData.insert(QStringLiteral("alarm"), QJsonArray::fromStringList(AlarmTexts(nCode)));
    return result;
}

CliResult RunAlarm(const CliOptions& stuOpts)
{
    CliModel stuModel;
    CliResult failure;
    if (!Prepare(stuOpts, {},
            { QStringLiteral("--history"), QStringLiteral("--reset"), QStringLiteral("--clear") },
            &stuModel, failure))
        return failure;
    // alarm takes only flags; any positional word is a usage error, found before the port is
    // opened.
    if (!stuOpts.listArgs.isEmpty())
        return CliResult::Fail(
            EXIT_USAGE, Tr("alarm 不接受参数：%1").arg(stuOpts.listArgs.first()));
    CliDrive drive;
    QString strError;
    if (!drive.Connect(stuOpts, ProbeAddr(stuModel), strError))
        return CliResult::Fail(EXIT_DRIVE, strError);
    CliResult result;
    // Reset and clear go first, so that what is shown is the state after them.
    if (stuOpts.Flag(QStringLiteral("--reset"))) {
        ServoReply stuReply;
        // A model without the command is a refusal; a drive that gives no answer to it is a drive
        // failure.
        if (!AlarmWrite(drive, QStringLiteral("ERRORRESET"), stuReply, strError))
            return CliResult::Fail(EXIT_REFUSED, strError);
        if (!stuReply.IsAnswer())
            return CliResult::Fail(EXIT_DRIVE, Tr("报警复位失败：%1").arg(stuReply.FailureText()));
        result.listLines << Tr("报警已复位");
        result.jsonData.insert(QStringLiteral("reset"), true);
    }
    if (stuOpts.Flag(QStringLiteral("--clear"))) {
        ServoReply stuReply;
        if (!AlarmWrite(drive, QStringLiteral("ERRORCLEAR"), stuReply, strError))
            return CliResult::Fail(EXIT_REFUSED, strError);
        bool bFailed = false;
        // AlarmClearOutcome both supplies the line to show and decides whether the reply counts as
        // a failure.
        const QString strOutcome = AlarmClearOutcome(stuReply, bFailed);
        if (bFailed)
            return CliResult::Fail(EXIT_DRIVE, strOutcome);
        result.listLines << strOutcome;
        result.jsonData.insert(QStringLiteral("cleared"), true);
    }
    quint32 nCode = 0;
    if (!ReadCurrentAlarm(drive, nCode, strError))
        return CliResult::Fail(EXIT_DRIVE, strError);
    result.listLines
        << Tr("当前报警：%1 %2").arg(CodeText(nCode), AlarmTexts(nCode).join(QStringLiteral("; ")));
    result.jsonData.insert(QStringLiteral("alarm_code"), int(nCode));
    result.jsonData.insert(QStringLiteral("alarm"), QJsonArray::fromStringList(AlarmTexts(nCode)));
    // The history registers are read in one Run, so their replies keep the table's order; records
    // are numbered from 1.
    if (stuOpts.Flag(QStringLiteral("--history"))) {
        QList<STU_XML_ITEM> listAddr;
        ServoDataCtl::GetInstance()->GetAddrTable(listAddr);
        QStringList listRegs;
        if (!AlarmHistoryRegisters(listAddr, listRegs))
            return CliResult::Fail(EXIT_REFUSED, Tr("型号没有历史报警记录"));
        QList<CliRequest> listReads;
        for (const QString& strReg : qAsConst(listRegs))
            listReads.append(CliRequest { strReg, 1, FUNC_READ });
        const QList<ServoReply> listReplies = drive.Run(listReads);
        QList<STU_XML_ITEM> listCodes;
        ServoDataCtl::GetInstance()->GetErrCodeTable(listCodes);
        QJsonArray jsonHistory;
        result.listLines << Tr("历史报警：");
        for (int i = 0; i < listReplies.size(); ++i) {
            quint32 nRecord = 0;
            // A record that cannot be read is not made up: the job fails.
            if (!DecodeHistoryReply(listReplies.at(i), nRecord))
                return CliResult::Fail(EXIT_DRIVE,
                    Tr("读取历史报警 %1 失败：%2").arg(i + 1).arg(listReplies.at(i).FailureText()));
            const QStringList listLines = AlarmHistoryLines(listCodes, nRecord);
            for (const QString& strLine : listLines)
                result.listLines
                    << QStringLiteral("  %1 %2 %3").arg(i + 1).arg(CodeText(nRecord), strLine);
            // Each record becomes one JSON object holding its code and every line found for it.
            jsonHistory.append(QJsonObject { { QStringLiteral("code"), int(nRecord) },
                { QStringLiteral("alarm"), QJsonArray::fromStringList(listLines) } });
        }
        result.jsonData.insert(QStringLiteral("history"), jsonHistory);
    }
    return result;
}

CliResult RunScope(const CliOptions& stuOpts)
{
    CliModel stuModel;
    CliResult failure;
    if (!Prepare(stuOpts,
            { QStringLiteral("--channels"), QStringLiteral("--period"), QStringLiteral("--seconds"),
                QStringLiteral("--out") },
            {}, &stuModel, failure))
        return failure;
    // Exactly one positional word, record, is accepted.
    if (stuOpts.listArgs.value(0) != QLatin1String("record") || stuOpts.listArgs.size() != 1)
        return CliResult::Fail(EXIT_USAGE,
            Tr("用法：scope record --channels 名称,… --period P --seconds S --out 文件.csv"));
    // All four options are required; the first one missing is named in the error.
    for (const char* pName : { "--channels", "--period", "--seconds", "--out" }) {
        if (!stuOpts.Has(QString::fromLatin1(pName)))
            return CliResult::Fail(
                EXIT_USAGE, Tr("scope record 缺少 %1").arg(QString::fromLatin1(pName)));
    }
    bool bOk = false;
    const int nPeriod = stuOpts.Value(QStringLiteral("--period")).toInt(&bOk);
    // A non-number leaves bOk false and shares the range message. The range 2 to 10000 in 0.1 ms
    // is 0.2 ms to 1 s.
    if (!bOk || nPeriod < 2 || nPeriod > 10000)
        return CliResult::Fail(EXIT_USAGE, Tr("--period 应为 2～10000（单位 0.1 毫秒）"));
    const double dbSeconds = stuOpts.Value(QStringLiteral("--seconds")).toDouble(&bOk);
    // Written as !(dbSeconds > 0) so that NaN, which fails every comparison, is rejected along
    // with zero and negatives.
    if (!bOk || !(dbSeconds > 0) || dbSeconds > 3600)
        return CliResult::Fail(EXIT_USAGE, Tr("--seconds 应在 0～3600 之间"));
    // The {port} in the name is filled from the first port given.
    const QString strOut
        = PortPath(stuOpts.Value(QStringLiteral("--out")), stuOpts.listPorts.value(0));

    QDomElement monitor;
    if (ServoDataCtl::GetInstance()->GetSection(QStringLiteral("MONITOR"), monitor) != 0)
        return CliResult::Fail(EXIT_REFUSED, Tr("型号没有示波器"));
    const QJsonArray jsonModel = BuildMonitorModel(monitor);
    const QJsonArray jsonChannels = MonitorChannels(jsonModel);
    const QStringList listNames
        = stuOpts.Value(QStringLiteral("--channels")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Empty items from doubled commas are dropped before counting: "a,,b" is two channels.
    if (listNames.isEmpty() || listNames.size() > 4)
        return CliResult::Fail(EXIT_USAGE, Tr("--channels 应有 1～4 个通道"));
    std::array<bool, 4> abEnabled {};
    std::array<int, 4> anIndex {};
    QStringList listLabels;
    // Slot k follows the order given, and anIndex[k] is the model channel whose label matches the
    // trimmed name; --channels speed,torque fills slots 0 and 1. A name given twice takes two
    // slots.
    for (int k = 0; k < listNames.size(); ++k) {
        const QString strName = listNames.at(k).trimmed();
        int nFound = -1;
        for (int i = 0; i < jsonChannels.size() && nFound < 0; ++i) {
            if (ScopeChannelLabel(jsonChannels.at(i).toObject(), i) == strName)
                nFound = i;
        }
        if (nFound < 0) {
            QStringList listKnown;
            for (int i = 0; i < jsonChannels.size(); ++i)
                listKnown << ScopeChannelLabel(jsonChannels.at(i).toObject(), i);
            return CliResult::Fail(EXIT_REFUSED,
                Tr("没有通道 %1（可用：%2）").arg(strName, listKnown.join(QStringLiteral(","))));
        }
        abEnabled[k] = true;
        anIndex[k] = nFound;
        listLabels << strName;
    }
    QString strError;
    // The output path is checked before connecting, so an unwritable path fails without starting a
    // capture.
    if (!CanSaveFile(strOut, strError))
        return CliResult::Fail(EXIT_REFUSED, Tr("文件无法写入 %1：%2").arg(strOut, strError));

    CliDrive drive;
    if (!drive.Connect(stuOpts, ProbeAddr(stuModel), strError))
        return CliResult::Fail(EXIT_DRIVE, strError);
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    ScopeCapture capture(&drive);
    capture.SetModel(jsonModel);
    ScopeStreamDecoder decoder;
    // The page's receiving end: the stream to the decoder, write answers to the capture.
    QObject::connect(pManager, &ServoManageCtl::sigSendOscillWin, &capture,
        [&](void* pWidget, STU_OSCILL_CTL& stuOscill, QByteArray& baData) {
            // Only frames sent on behalf of this drive object are handled.
            if (pWidget != &drive)
                return;
            const int nMode = pManager->GetCommMode();
            // Over MODBUS, frames with the start tag carry the sample stream and go to the
            // decoder; every other tag is a write answer for the capture. Over CAN, data frames
            // feed the decoder and the drive is answered when FeedCan returns true; other frames
            // that are drive requests get an answer and then go to the capture.
            if (nMode == COMM_MODBUS) {
                if (stuOscill.nTag == SCOPE_TAG_START)
                    decoder.FeedSerial(baData);
                else
                    capture.TakeReply(nMode, stuOscill.nTag, baData);
            } else if (stuOscill.nDataFrame == 1) {
                if (decoder.FeedCan(baData))
                    capture.SendDriveAnswer();
            } else {
                if (IsScopeDriveRequest(baData))
                    capture.SendDriveAnswer();
                capture.TakeReply(nMode, stuOscill.nTag, baData);
            }
        });
    // Program returns an empty string on success, else the failure to report.
    const QString strFailure = capture.Program(abEnabled, anIndex, nPeriod);
    if (!strFailure.isEmpty())
        return CliResult::Fail(EXIT_DRIVE, strFailure);
    // The decoder learns the channel layout and sample size before Launch starts the stream, so
    // the first bytes can be decoded.
    decoder.Start(capture.Channels(), capture.SampleBytes());
    if (!capture.Launch())
        return CliResult::Fail(EXIT_REFUSED, Tr("型号没有启动采集命令"));
    const bool bCan = drive.CommMode() == COMM_CANBUS;
    QList<ScopeSampleList> listSets;
    QElapsedTimer clock;
    clock.start();
    // Rounded to whole milliseconds: 2.5 s gives 2500.
    const qint64 nTotalMs = qint64(std::llround(dbSeconds * 1000));
    while (clock.elapsed() < nTotalMs) {
        // Waits in slices of at most 100 ms, the last one trimmed to what is left plus 1 ms: at
        // 2450 ms of 2500 the wait is 51 ms. Samples are drained after each slice, so the progress
        // count stays current.
        Wait(int(qMin<qint64>(100, nTotalMs - clock.elapsed() + 1)));
        listSets += decoder.TakeSamples(bCan);
        Progress(Tr("采集中 %1/%2 秒，%3 组采样")
                     .arg(clock.elapsed() / 1000.0, 0, 'f', 1)
                     .arg(dbSeconds)
                     .arg(listSets.size()));
    }
    // After stopping, one more drain collects what the decoder still held.
    capture.Stop();
    decoder.Stop();
    listSets += decoder.TakeSamples(bCan);
    // One read after the stop command: once it is answered the stop has gone
    // out, before the link closes.
    drive.Run(CliRequest { ProbeAddr(stuModel), 1, FUNC_READ });
    Progress(QString());
    // No sample set at all is a drive failure, and no file is written.
    if (listSets.isEmpty())
        return CliResult::Fail(EXIT_DRIVE, Tr("驱动器没有送来采样"));

    // One row per sample set: its time from the capture's start (the period is
    // in 0.1 ms), then the channels in the order given.
    QByteArray baContent;
    QTextStream stream(&baContent);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    stream.setCodec("UTF-8"); // Qt 6 streams write UTF-8 already
#endif
    stream << "time_ms";
    // Commas in a label become full-width commas, so the header keeps one column per channel.
    for (const QString& strLabel : qAsConst(listLabels))
        stream << ',' << QString(strLabel).replace(QLatin1Char(','), QStringLiteral("，"));
    stream << '\n';
    for (int i = 0; i < listSets.size(); ++i) {
        std::array<QString, 4> astrValues;
        for (const ScopeSample& sample : listSets.at(i)) {
            // nChannel picks the slot. Samples outside 0 to 3 are dropped, and a slot with no
            // sample leaves an empty cell.
            if (sample.nChannel >= 0 && sample.nChannel < 4)
                astrValues[sample.nChannel] = QString::number(sample.dbValue, 'g', 10);
        }
        // A row's time is its index times the period in 0.1 ms: a period of 10 gives 0.0, 1.0, 2.0
        // ms.
        stream << QString::number(i * nPeriod * 0.1, 'f', 1);
        for (int k = 0; k < listLabels.size(); ++k)
            stream << ',' << astrValues[k];
        stream << '\n';
    }
    stream.flush();
    // The whole CSV is built in memory first and handed over in a single call.
    if (!SaveFileAtomically(strOut, baContent, strError))
        return CliResult::Fail(EXIT_REFUSED, Tr("文件未保存 %1：%2").arg(strOut, strError));
    CliResult result;
    result.listLines << Tr("已记录 %1 组采样到 %2").arg(listSets.size()).arg(strOut);
    result.jsonData.insert(QStringLiteral("file"), strOut);
    result.jsonData.insert(QStringLiteral("samples"), listSets.size());
    return result;
}

CliResult RunFirmware(const CliOptions& stuOpts)
{
    // Read before Prepare because it decides whether a model has to be loaded at all.
    const bool bEnter = stuOpts.Flag(QStringLiteral("--enter-bootloader"));
    CliModel stuModel;
    CliResult failure;
    // The model is needed only for its boot-loader switch.
    if (!Prepare(stuOpts, {}, { QStringLiteral("--enter-bootloader") },
            bEnter ? &stuModel : nullptr, failure))
        return failure;
    if (stuOpts.listArgs.size() != 1)
        return CliResult::Fail(EXIT_USAGE, Tr("firmware 需要一个固件文件"));
    // Refused when --can is given, since the transfer and the switch both use a serial port by
    // name.
    if (!stuOpts.strCan.isEmpty())
        return CliResult::Fail(EXIT_REFUSED, Tr("固件只能经串口升级"));
    const QString strFile = stuOpts.listArgs.first();
    const QString strPort = stuOpts.listPorts.value(0);
    if (strPort.isEmpty())
        return CliResult::Fail(EXIT_USAGE, Tr("未指定端口（--port）"));
    QString strReason;
    // The file header is checked before any port is opened.
    if (!YmodemFileTransmit::CheckFileHeader(strFile, &strReason))
        return CliResult::Fail(EXIT_REFUSED, Tr("文件无法发送 %1：%2").arg(strFile, strReason));

    if (bEnter) {
        QDomElement iap;
        QString strAddr;
        QString strValue;
        // No IAP section, no entry, an empty address and an empty value all give the same refusal.
        if (ServoDataCtl::GetInstance()->GetSection(QStringLiteral("IAP"), iap) != 0
            || !FindBootloaderEntry(iap, strAddr, strValue) || strAddr.isEmpty()
            || strValue.isEmpty())
            return CliResult::Fail(EXIT_REFUSED, Tr("请求升级指令为空！"));
        QSerialPort port;
        port.setPortName(strPort);
        port.setBaudRate(stuOpts.nBaud);
        if (!port.open(QIODevice::ReadWrite))
            return CliResult::Fail(
                EXIT_DRIVE, Tr("端口 %1 打开失败：%2").arg(strPort, port.errorString()));
        // The switch reaches the chosen drive at the line's framing, as the
        // firmware page sends it.
        ApplySerialFraming(port, stuOpts.SerialLine());
        const QByteArray baCmd
            = BootloaderRequest(strAddr, strValue, stuOpts.SerialLine().nStation);
        // Bytes already waiting are discarded so they are not taken for the drive's answer.
        port.readAll();
        port.write(baCmd);
        port.flush();
        // Any answer will do (the drive's echo, or the C of a boot loader
        // already running); an echo that comes in pieces is read whole, so
        // that none of its bytes reaches the transfer.
        QByteArray baAnswer;
        QDeadlineTimer deadline(kBootReplyWaitMs);
        // Until the first bytes come, each wait runs to the deadline; after that each wait is at
        // most kBootEchoGapMs. The loop ends on as many bytes as the command had, on a quiet gap
        // once something arrived, or at the deadline. An 8-byte command echoed as 3 and then 5
        // bytes within 100 ms ends at 8.
        while (!deadline.hasExpired()) {
            const int nWait
                = int(qMin<qint64>(baAnswer.isEmpty() ? deadline.remainingTime() : kBootEchoGapMs,
                    deadline.remainingTime()));
            if (port.waitForReadyRead(nWait)) {
                baAnswer += port.readAll();
                if (baAnswer.size() >= baCmd.size())
                    break;
            } else if (!baAnswer.isEmpty()) {
                break;
            }
        }
        // Closed before the transfer, which opens the same port by name itself.
        port.close();
        if (baAnswer.isEmpty())
            return CliResult::Fail(EXIT_DRIVE,
                Tr("进入升级模式失败：驱动器 %1 秒内没有应答").arg(kBootReplyWaitMs / 1000));
    }

    YmodemFileTransmit transmit;
    transmit.SetFileName(strFile);
    transmit.SetPortName(strPort);
    transmit.SetPortBaudRate(stuOpts.nBaud);
    QEventLoop loop;
    // The handler ignores the two running states; any other status ends the loop, and only
    // Finished counts as success.
    YmodemFileTransmit::Status eStatus = YmodemFileTransmit::Establishing;
    QObject::connect(&transmit, &YmodemFileTransmit::transmitProgress, &loop,
        [](int nProgress) { Progress(Tr("正在发送固件 %1%").arg(nProgress)); });
    QObject::connect(&transmit, &YmodemFileTransmit::transmitStatus, &loop,
        [&](YmodemFileTransmit::Status status) {
            if (status == YmodemFileTransmit::Establishing
                || status == YmodemFileTransmit::Transferring)
                return;
            eStatus = status;
            loop.quit();
        });
    // A Start failure returns before the loop would run.
    if (!transmit.Start())
        return CliResult::Fail(EXIT_DRIVE, Tr("文件发送失败：%1").arg(transmit.ErrorString()));
    loop.exec();
    Progress(QString());
    if (eStatus != YmodemFileTransmit::Finished)
        return CliResult::Fail(EXIT_DRIVE, Tr("文件发送失败：%1").arg(transmit.ErrorString()));
    CliResult result;
    result.listLines << Tr("固件 %1 发送成功").arg(QFileInfo(strFile).fileName());
    result.jsonData.insert(QStringLiteral("file"), strFile);
    result.jsonData.insert(QStringLiteral("bytes"), QFileInfo(strFile).size());
    return result;
}

CliResult RunSelftest(const CliOptions& stuOpts, const QString& strProgram)
{
    CliResult failure;
    if (!Prepare(stuOpts, {}, {}, nullptr, failure))
        return failure;
    // The simulator and the default model are looked up relative to the program's own folder.
    const QString strDir = QFileInfo(strProgram).absolutePath();
    const QString strSim = strDir + QStringLiteral("/servo-drive-sim");
    QString strModel = stuOpts.strModel;
    if (strModel.isEmpty()) {
        // The bundled model where the tool finds its models: beside the program
        // in the build folder, in the installed share folder once installed.
        strModel = strDir + QStringLiteral("/servodata/TV-S200.xml");
        // The first model folder that holds the bundled file replaces the default path.
        for (const QString& strFolder : ServoModelFolders(strDir)) {
            if (QFileInfo::exists(strFolder + QStringLiteral("/TV-S200.xml"))) {
                strModel = strFolder + QStringLiteral("/TV-S200.xml");
                break;
            }
        }
    }
    if (!QFileInfo::exists(strSim))
        return CliResult::Fail(EXIT_DRIVE, Tr("找不到模拟驱动器：%1").arg(strSim));
    // The link path and the firmware folder sit in a temporary folder, removed when dir goes out
    // of scope at the end of the job.
    QTemporaryDir dir;
    const QString strLink = dir.path() + QStringLiteral("/tty");
    QProcess sim;
    sim.setProcessChannelMode(QProcess::MergedChannels);
    sim.start(strSim,
        { QStringLiteral("--model"), strModel, QStringLiteral("--link"), strLink,
            QStringLiteral("--firmware-dir"), dir.path() + QStringLiteral("/firmware") });
    QString strOutput;
    QDeadlineTimer deadline(5000);
    // Waits up to 5 s for the simulator to create its link, gathering its output for the error
    // message; a simulator that exits ends the wait early.
    while (!deadline.hasExpired() && !QFileInfo::exists(strLink)) {
        sim.waitForReadyRead(100);
        strOutput += QString::fromLocal8Bit(sim.readAll());
        if (sim.state() == QProcess::NotRunning)
            break;
    }
    // Asks the process to end first, and kills it if it has not finished within 3 s.
    const auto stop = [&sim] {
        sim.terminate();
        if (!sim.waitForFinished(3000))
            sim.kill();
        sim.waitForFinished(1000);
    };
    if (!QFileInfo::exists(strLink)) {
        stop();
        return CliResult::Fail(EXIT_DRIVE, Tr("模拟驱动器未能启动：%1").arg(strOutput.trimmed()));
    }

    // The short job: connect, write a parameter (checked by its echo and read
    // back), read it again, read the alarm.
    CliOptions stuJob = stuOpts;
    // The job is forced onto the simulator's link: no CAN, a fixed 115200 baud and the chosen
    // model.
    stuJob.listPorts = QStringList { strLink };
    stuJob.strCan.clear();
    stuJob.nBaud = 115200;
    stuJob.strModel = strModel;
    CliResult result;
    QStringList listSteps;
    // Each step adds a line. Only the first failing step sets the job's exit code and error; later
    // failures are just listed.
    const auto step = [&](const QString& strName, const CliResult& stuStep) {
        listSteps << QStringLiteral("%1: %2").arg(
            strName, stuStep.nExit == EXIT_OK ? QStringLiteral("ok") : stuStep.strError);
        if (stuStep.nExit != EXIT_OK && result.nExit == EXIT_OK) {
            result.nExit = stuStep.nExit;
            result.strError = Tr("自检失败：%1：%2").arg(strName, stuStep.strError);
        }
        return stuStep.nExit == EXIT_OK;
    };
    stuJob.strCommand = QStringLiteral("info");
    // params set runs only after info succeeds, and params get only after set succeeds; alarm runs
    // whenever info succeeded.
    if (step(QStringLiteral("info"), RunInfo(stuJob))) {
        stuJob.strCommand = QStringLiteral("params");
        stuJob.listArgs = QStringList { QStringLiteral("set"), QStringLiteral("P0.05=2500") };
        if (step(QStringLiteral("params set"), RunParams(stuJob))) {
            stuJob.listArgs = QStringList { QStringLiteral("get"), QStringLiteral("P0.05") };
            const CliResult stuGet = RunParams(stuJob);
            CliResult stuCheck = stuGet;
            // The value sits at jsonData.params[0].value; a missing path gives an empty string,
            // which fails the check.
            const QString strValue = stuGet.jsonData.value(QStringLiteral("params"))
                                         .toArray()
                                         .at(0)
                                         .toObject()
                                         .value(QStringLiteral("value"))
                                         .toString();
            // A failed get keeps its own failure; only a successful get is compared with 2500.
            if (stuGet.nExit == EXIT_OK && strValue != QLatin1String("2500"))
                stuCheck = CliResult::Fail(EXIT_DRIVE, Tr("读回 %1，应为 2500").arg(strValue));
            step(QStringLiteral("params get"), stuCheck);
        }
        stuJob.strCommand = QStringLiteral("alarm");
        stuJob.listArgs.clear();
        step(QStringLiteral("alarm"), RunAlarm(stuJob));
    }
    // Stopped on every path past a successful start, whatever the steps gave.
    stop();
    result.listLines = listSteps;
    if (result.nExit == EXIT_OK)
        result.listLines << Tr("自检通过");
    result.jsonData.insert(QStringLiteral("steps"), QJsonArray::fromStringList(listSteps));
    return result;
}

// Dispatches on the exact command name. RunSelftest, which also takes the program's path, is not
// reached from here, and any other name is a usage failure.
CliResult RunJob(const CliOptions& stuOpts)
{
    const QString& strCommand = stuOpts.strCommand;
    if (strCommand == QLatin1String("info"))
        return RunInfo(stuOpts);
    if (strCommand == QLatin1String("params"))
        return RunParams(stuOpts);
    if (strCommand == QLatin1String("alarm"))
        return RunAlarm(stuOpts);
    if (strCommand == QLatin1String("scope"))
        return RunScope(stuOpts);
    if (strCommand == QLatin1String("firmware"))
        return RunFirmware(stuOpts);
    return CliResult::Fail(EXIT_USAGE, Tr("未知命令：%1").arg(strCommand));
}

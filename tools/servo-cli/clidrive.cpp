/*
 * Loads a drive model into the shared description store and sends requests to one drive through
 * the servo manager singleton. LoadCliModel picks the model by file, by name or as the single
 * installed one. It then copies every parameter with its choices into CliModel and builds the
 * check model from the same group list. CliDrive::Connect opens the link and, given a probe
 * register, reads it once through Run. Run queues each request on the manager, tagged with this
 * object and a run number, and spins a local event loop until every reply arrives, the drive falls
 * silent, the link closes or a guard timer fires. ReadRows builds on Run to read parameter rows
 * and decode their values.
 */
#include "clidrive.h"

#include "paramsdef.h"
#include "servodatactl.h"
#include "servolink.h"
#include "servomanagectl.h"

#include <QDomElement>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

bool LoadCliModel(const QString& strModel, CliModel& stuModel, QString& strError)
{
    // The store is a process-wide singleton: the model selected or loaded here is what the
    // GetSection calls below, and the table reads in ProbeAddr and the jobs, are served from.
    ServoDataCtl* pStore = ServoDataCtl::GetInstance();
    QStringList listNames;
    pStore->GetModelList(listNames);
    const QFileInfo info(strModel);
    // Three cases in order: no name, an existing file path, else an installed model name. A name
    // that is also a path to a file is loaded as that file.
    if (strModel.isEmpty()) {
        // Without a choice, a single installed model is the one.
        if (listNames.size() != 1) {
            strError = Tr("未指定型号（--model 型号名或描述文件）");
            return false;
        }
        pStore->SelectModel(0);
        stuModel.strFile = pStore->FileList().value(0);
    } else if (info.isFile()) {
        if (pStore->LoadFile(info.absoluteFilePath()) != 0) {
            strError = Tr("描述文件无法载入：%1").arg(strModel);
            return false;
        }
        stuModel.strFile = info.absoluteFilePath();
    } else {
        // indexOf needs an exact match, so any other spelling ends in the error, which lists the
        // names that exist. The list index is also the FileList index.
        const int nModel = listNames.indexOf(strModel);
        if (nModel < 0 || pStore->SelectModel(nModel) != 0) {
            strError
                = Tr("没有型号 %1（可用：%2）").arg(strModel, listNames.join(QStringLiteral(", ")));
            return false;
        }
        stuModel.strFile = pStore->FileList().value(nModel);
    }

    QDomElement params;
    // PARAMS is the one required section; its parent element is the model root that carries the
    // name and commode attributes.
    if (pStore->GetSection(QStringLiteral("PARAMS"), params) != 0) {
        strError = Tr("型号没有参数表：%1").arg(strModel);
        return false;
    }
    const QDomElement root = params.parentNode().toElement();
    stuModel.strName = root.attribute(QStringLiteral("name"));
    // commode is a ';'-separated list with empty items dropped: "MODBUS;;CANBUS;" gives two modes.
    stuModel.listCommModes
        = root.attribute(QStringLiteral("commode")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QList<STU_PARAM_GROUP> listGroups = ReadParamsSection(params);
    for (const STU_PARAM_GROUP& stuGroup : listGroups) {
        for (int i = 0; i < stuGroup.listParams.size(); ++i) {
            // nRow is the index the parameter is about to take, so its choices are registered
            // under that row before it is appended. With 5 rows already loaded, a group's
            // parameters 0 to 2 become rows 5 to 7.
            const int nRow = stuModel.params.Count();
            if (!stuGroup.listOptions.value(i).isEmpty())
                stuModel.params.SetOptions(nRow, stuGroup.listOptions.at(i));
            stuModel.params.AppendParams({ stuGroup.listParams.at(i) });
        }
    }
    // ADJUST is optional; without it no register is marked protected in the check model.
    QSet<quint32> setProtected;
    QDomElement adjust;
    if (pStore->GetSection(QStringLiteral("ADJUST"), adjust) == 0)
        setProtected = ReadProtectedRegisters(adjust);
    stuModel.check = BuildParamModel(listGroups, setProtected);
    return true;
}

// The register the connection panel asks before it goes online: the model's
// current alarm register, else its first parameter.
QString ProbeAddr(const CliModel& stuModel)
{
    QList<STU_XML_ITEM> listAddr;
    ServoDataCtl::GetInstance()->GetAddrTable(listAddr);
    // The first ERRORALARM entry that has a register wins; failing that, the first parameter's
    // address is used. A model with neither gives an empty string, which Connect takes as no
    // probe.
    for (const STU_XML_ITEM& item : qAsConst(listAddr)) {
        if (item.strId == QLatin1String("ERRORALARM") && !item.strValue1.isEmpty())
            return item.strValue1;
    }
    return stuModel.params.Count() > 0 ? stuModel.params.Param(0).strAddr : QString();
}

CliDrive::CliDrive(QObject* parent)
    : QObject(parent)
{
}

CliDrive::~CliDrive()
{
    // Destroying the drive closes the shared manager's link, so a job's link does not outlive its
    // CliDrive.
    Close();
}

bool CliDrive::Connect(const CliOptions& stuOpts, const QString& strProbeAddr, QString& strError)
{
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    const bool bCan = !stuOpts.strCan.isEmpty();
    QString strPort;
    int nSpeed = 0;
    int nDevIndex = 0;
    if (bCan) {
        strPort = stuOpts.strCan;
        nSpeed = stuOpts.nBitrate;
        // "Can0": the adapter number follows the name.
        if (strPort.size() > 3 && strPort.at(3).isDigit())
            nDevIndex = strPort.at(3).digitValue();
        m_strLinkText = QStringLiteral("CANBUS %1 %2K").arg(strPort).arg(nSpeed);
    } else {
        strPort = stuOpts.listPorts.value(0);
        nSpeed = stuOpts.nBaud;
        m_strLinkText = QStringLiteral("MODBUS %1 %2")
                            .arg(strPort, SerialLineText(stuOpts.SerialLine(), nSpeed));
    }
    // Checked after the link text is built, so both the CAN and the serial case end here when no
    // port was given.
    if (strPort.isEmpty()) {
        strError = Tr("未指定端口（--port 或 --can，或 sysConfig.ini 中记住的连接）");
        return false;
    }
    // The mode is set before OpenServo; only the MODBUS call passes the serial framing.
    pManager->SetCommMode(bCan ? QStringLiteral("CANBUS") : QStringLiteral("MODBUS"));
    const bool bOpen = bCan ? pManager->OpenServo(strPort, nSpeed, nDevIndex)
                            : pManager->OpenServo(strPort, nSpeed, nDevIndex, stuOpts.SerialLine());
    if (!bOpen) {
        strError = Tr("端口 %1 打开失败：%2").arg(strPort, pManager->LastError());
        return false;
    }
    // A time-out of 0 or less keeps the manager's own.
    if (stuOpts.nTimeoutMs > 0)
        pManager->SetTimeoutMs(stuOpts.nTimeoutMs);
    if (strProbeAddr.isEmpty())
        return true;
    // The probe reads one register. If the result is not a reply, the port is closed again, so a
    // failed Connect leaves no link open.
    const ServoReply stuReply = Run(CliRequest { strProbeAddr, 1, FUNC_READ });
    if (!stuReply.IsReply()) {
        Close();
        strError = Tr("端口 %1 已打开，但驱动器无应答（%2）").arg(strPort, stuReply.FailureText());
        return false;
    }
    return true;
}

void CliDrive::Close()
{
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    if (pManager->IsServoOpen())
        pManager->CloseServo();
}

int CliDrive::CommMode() const
{
    return ServoManageCtl::GetInstance()->GetCommMode();
}

QList<ServoReply> CliDrive::Run(const QList<CliRequest>& listRequests)
{
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    QList<ServoReply> listReplies;
    // listReplies and abDone hold one entry per request at the same index, which is the nItem each
    // command carries back in its reply.
    QVector<bool> abDone(listRequests.size(), false);
    for (int i = 0; i < listRequests.size(); ++i)
        listReplies.append(ServoReply());
    int nOpen = 0;
    int nSilent = 0;
    // Replies are told apart from those of an earlier run that gave up on them.
    const QString strRun = QString::number(++m_nRun);
    QEventLoop loop;
    const QMetaObject::Connection conn = connect(pManager, &ServoManageCtl::sigSendParamsWin, &loop,
        [&](void* pWidget, STU_PARAM_CTL& stuParam, QByteArray& baData) {
            // Replies meant for another widget or an earlier run, replies out of range and replies
            // already taken are all ignored, so a duplicate or late answer cannot overwrite a
            // result.
            const int i = stuParam.nItem;
            if (pWidget != this || stuParam.strType != strRun || i < 0 || i >= listReplies.size()
                || abDone.at(i))
                return;
            listReplies[i] = ReadServoReply(pManager->GetCommMode(), baData);
            abDone[i] = true;
            // An empty reply is a request that timed out. A drive that stays
            // silent is gone: the rest would only wait out their time-outs.
            nSilent = baData.isEmpty() ? nSilent + 1 : 0;
            // With kMaxSilent 3, the sequence empty, answer, empty, empty, empty sets m_bGone on
            // the fifth reply, because the answer resets the count. m_bGone is never cleared, so
            // later runs on this object send nothing.
            if (nSilent >= kMaxSilent)
                m_bGone = true;
            if (--nOpen == 0 || m_bGone)
                loop.quit();
        });
    // A link that closes (a port unplugged) answers nothing more.
    const QMetaObject::Connection connState
        = connect(pManager, &ServoManageCtl::sigLinkStateChanged, &loop, [&](int nState) {
              if (nState == ServoLink::Closed)
                  loop.quit();
          });
    // Every request is queued before the loop runs. One the manager refuses is finished at once
    // with the manager's error and is not counted in nOpen.
    for (int i = 0; i < listRequests.size() && !m_bGone; ++i) {
        const CliRequest& stuReq = listRequests.at(i);
        STU_SERVO_CMD stuCmd;
        stuCmd.nWinType = WIN_PARAMS;
        stuCmd.pWidget = this;
        stuCmd.stuParam.nItem = i;
        stuCmd.stuParam.strType = strRun;
        if (pManager->AddServoCmd(stuCmd, stuReq.strAddr, stuReq.nValue, stuReq.nFunc)) {
            ++nOpen;
        } else {
            abDone[i] = true;
            listReplies[i].strReason = pManager->LastError();
        }
    }
    // With nothing queued the loop is skipped, so a run made only of refusals returns at once.
    if (nOpen > 0) {
        // The manager answers every request, with an empty reply at its
        // time-out; this bound only guards against a link that hangs.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        // Example: 4 requests at a 500 ms time-out give 4 × (1500 + 200) + 2000 = 8800 ms.
        guard.start(nOpen * (pManager->TimeoutMs() * 3 + 200) + 2000);
        loop.exec();
    }
    // Both handlers capture this call's locals by reference; they are cut here, before the results
    // are finished below.
    disconnect(conn);
    disconnect(connState);
    // Open entries get a reason by priority: a closed link first, then a drive counted as gone,
    // else a plain missing answer.
    for (int i = 0; i < listReplies.size(); ++i) {
        if (!abDone.at(i))
            listReplies[i].strReason = !pManager->IsServoOpen() ? Tr("链路已断开")
                : m_bGone ? Tr("驱动器连续 %1 次无应答，其余请求未发送").arg(kMaxSilent)
                          : Tr("无应答");
    }
    return listReplies;
}

CliDrive::ReadOutcome CliDrive::ReadRows(const ParamsGroupModel& model, const QList<int>& listRows)
{
    QList<CliRequest> listRequests;
    // Each row asks for as many registers as its type spans, so a multi-register value is read in
    // one request.
    for (int nRow : listRows) {
        const STU_SERVO_PARAMS& stuParam = model.Param(nRow);
        listRequests.append(
            CliRequest { stuParam.strAddr, stuParam.strType.Info().nRegisters, FUNC_READ });
    }
    const QList<ServoReply> listReplies = Run(listRequests);
    ReadOutcome out;
    for (int i = 0; i < listRows.size(); ++i) {
        const STU_SERVO_PARAMS& stuParam = model.Param(listRows.at(i));
        const ServoReply& stuReply = listReplies.at(i);
        QString strRaw;
        // A reply is used only when it is an answer carrying exactly the row's register count; any
        // other count is a failure, not a partial value.
        if (stuReply.IsAnswer() && stuReply.RegisterCount() == stuParam.strType.Info().nRegisters)
            strRaw = DecodeReadValue(stuParam.strType.Type(), stuReply.baData);
        else
            out.listFailures.append(
                QStringLiteral("%1 %2：%3")
                    .arg(stuParam.strId, stuParam.strName,
                        stuReply.IsAnswer() ? Tr("应答长度不符") : stuReply.FailureText()));
        // listRaw gets an entry for every row, empty on failure, so it stays index-aligned with
        // listRows.
        out.listRaw.append(strRaw);
    }
    return out;
}

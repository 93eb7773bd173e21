// The tool against a simulated drive whose line drops, damages, splits and
// litters its replies (fixed seeds): every operation ends, every failure shows
// where the pages show failures, and nothing the drive did not send is shown as
// read. SERVO_SOAK_SECONDS=N repeats all operations with new seeds for N seconds
// on the whole bundled model and prints the figures; SERVO_FAULT_SEED repeats one
// run of it, SERVO_FAULT_ARGS adds options of the simulated drive.
#include "alarmdisplaywidget.h"
#include "faultkit.h"
#include "groupform.h"
#include "oscilloscopewidget.h"
#include "paramsconfig.h"
#include "paramsdatapage.h"
#include "paramsdef.h"
#include "servocustomplot.h"
#include "servodatactl.h"
#include "servomanagectl.h"
#include "servomodbus.h"
#include "servoupdatewidget.h"
#include "simprocess.h"
#include "statusdisplaywidget.h"
#include "statusmodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The same code is passed to the drive as --alarm and to DriveTruth, so the truth's alarm
// registers match the running drive's.
constexpr int kAlarmCode = 0x0201; // a code of the bundled model's alarm table
// Fixed-seed runs use a model trimmed to 4 parameters per group; the soak uses the whole model.
constexpr int kParamsPerGroup = 4;
// Positions in the bundled model's oscilloscope channel list.
constexpr int kSpeedFbk = 1; // I16, coef 1
constexpr int kPosFbk = 10; // I32, coef 1

// A row's foreground in this colour marks a failed read in CheckParamRows.
const QColor kRed(255, 0, 0);

// The firmware page with its file dialog answered in advance.
class UpdatePage : public ServoUpdateWidget
{
public:
    QString strChosen;

protected:
    QString GetOpenFileName() override { return strChosen; }
};

// Returns an empty string when the group has no table, the model is not a QStandardItemModel, or
// the cell is missing.
QString GroupCellText(GroupForm* pForm, int nRow)
{
    if (!pForm->TableView())
        return QString();
    auto* pModel = qobject_cast<QStandardItemModel*>(pForm->TableView()->model());
    const QStandardItem* pItem = pModel ? pModel->item(nRow, 6) : nullptr;
    return pItem ? pItem->text() : QString();
}

// What a group box shows: the value cells of its table and the state of every lamp.
QStringList GroupShown(GroupForm* pForm)
{
    QStringList listShown;
    auto* pModel = pForm->TableView()
        ? qobject_cast<QStandardItemModel*>(pForm->TableView()->model())
        : nullptr;
    if (pModel) {
        for (int r = 0; r < pModel->rowCount(); ++r)
            listShown << GroupCellText(pForm, r);
    }
    const auto& mapLamps = pForm->LampMap();
    for (auto it = mapLamps.cbegin(); it != mapLamps.cend(); ++it) {
        for (QWidget* pLamp : it.value())
            listShown << it.key() + QLatin1Char('=') + pLamp->styleSheet();
    }
    return listShown;
}

} // namespace

class TstFaults : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_strModel; // the model of the fixed-seed runs
    DriveTruth m_truth;
    ServoManageCtl* m_pManager = nullptr;
    QMap<QString, FaultTally> m_mapTally;
    QStringList m_listWrong; // what was shown wrongly, for the failure message
    int m_nSeed = 1;

    // Returns true once the manager has no queued command and no current command bound to a
    // window, and false if nMs pass first.
    bool Settle(int nMs)
    {
        return QTest::qWaitFor(
            [this] {
                return m_pManager->PendingCmds().isEmpty()
                    && m_pManager->CurrentCmd().nWinType == WIN_NONE;
            },
            nMs);
    }

    // Starts the drive with the faults of the case and opens the tool's link to it.
    bool StartDrive(SimProcess& sim, const QStringList& listFaults, bool bOpenLink = true)
    {
        // Order of arguments: the case's faults, then SERVO_FAULT_ARGS, then the fixed options.
        // --seed m_nSeed makes the fault pattern of a run repeatable.
        QStringList listArgs = listFaults;
        // SERVO_FAULT_ARGS adds options of the simulated drive for a trial (e.g. --pace).
        listArgs << QString::fromLocal8Bit(qgetenv("SERVO_FAULT_ARGS"))
                        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        listArgs << "--still"
                 << "--alarm" << QString::number(kAlarmCode) << "--seed"
                 << QString::number(m_nSeed);
        if (!sim.Start(listArgs, m_strModel)) {
            qWarning() << sim.Error();
            return false;
        }
        // The firmware page opens the port itself, so the manager's link stays closed for it.
        if (!bOpenLink)
            return true;
        m_pManager->SetCommMode("MODBUS");
        return m_pManager->OpenServo(sim.PortPath(), 115200, 0);
    }

    // Closes the link once its work is done, stops the drive and counts what it saw.
    void Finish(const QString& strOp, SimProcess& sim, FaultTally tally)
    {
        // The result is not checked: the link is closed even if commands are still pending after
        // 10 s.
        Settle(10000);
        m_pManager->CloseServo();
        // The empty call returns only once the thread of the link's object has run it, so events
        // queued there before it are handled before the drive stops.
        QMetaObject::invokeMethod(
            m_pManager->SerialLink(), [] {}, Qt::BlockingQueuedConnection);
        sim.Stop();
        // tally is a copy, so each Finish adds exactly one run to its operation.
        tally.nRuns = 1;
        if (!ParseSimCounters(sim.Output(), tally))
            qWarning() << "no counters from the simulated drive:" << sim.Output();
        m_mapTally[strOp].Add(tally);
    }

    // Registers the drive of the running case refuses (--exception).
    QList<uint> m_listRefused;

    // Every wrong sight is counted, but only the first 20 are kept for the failure message.
    void Wrong(FaultTally& tally, const QString& strWhat)
    {
        ++tally.nWrong;
        if (m_listWrong.size() < 20)
            m_listWrong << strWhat;
    }

    // The text a parameter row must show for the value the drive holds.
    QString ExpectedParamText(const ParamsDataPage* pPage, int nRow) const
    {
        // The address is a hex string, so "2003" reads register 0x2003. As many registers as the
        // type needs are decoded from the drive's bytes.
        const STU_SERVO_PARAMS& stuParam = pPage->GetParams().at(nRow);
        const quint16 nAddr = quint16(stuParam.strAddr.toUInt(nullptr, 16));
        const QString strRaw = DecodeReadValue(
            stuParam.strType.Type(), m_truth.ReadData(nAddr, stuParam.strType.Info().nRegisters));
        // For option parameters the raw value is mapped to an option name; if several options
        // match, the last one wins, and no match gives an empty string.
        if (stuParam.bOption) {
            QString strName;
            for (const STU_PARAM_OPTION& stuOption : pPage->GetParamOptions(nRow)) {
                if (stuOption.nVal == strRaw.toInt())
                    strName = stuOption.strName;
            }
            return strName;
        }
        // Hex types show the decoded text as is; other types are scaled by the coefficient.
        if (stuParam.strType.Info().bHex)
            return strRaw;
        return RawToDisplay(strRaw, stuParam.strType.Type(), stuParam.strCoef);
    }

    // Every row of every group page: red (failed) or the drive's value.
    int CheckParamRows(ParamsConfig& win, FaultTally& tally, const QString& strPass)
    {
        int nRed = 0;
        for (int i = 0; i < win.GetGroupPageCount(); ++i) {
            ParamsDataPage* pPage = win.GetGroupPage(i);
            for (int r = 0; r < pPage->GetParamCount(); ++r) {
                const QStandardItem* pItem = pPage->GetModel()->item(r, ParamsDataPage::COL_VALUE);
                const bool bRefused
                    = m_listRefused.contains(pPage->GetParams().at(r).strAddr.toUInt(nullptr, 16));
                // A red row counts as a failed read and is not compared with the drive.
                if (pItem->foreground().color() == kRed) {
                    ++nRed;
                    // A register the drive refuses is failed with the drive's reason.
                    if (bRefused && !pItem->toolTip().contains(QStringLiteral("异常码 02")))
                        Wrong(tally,
                            QStringLiteral("%1 %2: refused, but the row says \"%3\"")
                                .arg(strPass, pPage->GetParams().at(r).strId, pItem->toolTip()));
                    continue;
                }
                // A row that is not red counts as good and must show exactly the text the drive's
                // value gives.
                if (bRefused)
                    Wrong(tally,
                        QStringLiteral("%1 %2: refused by the drive, shown as read")
                            .arg(strPass, pPage->GetParams().at(r).strId));
                ++tally.nGood;
                const QString strWant = ExpectedParamText(pPage, r);
                if (pItem->text() != strWant)
                    Wrong(tally,
                        QStringLiteral("%1 %2: shows %3, drive holds %4")
                            .arg(strPass, pPage->GetParams().at(r).strId, pItem->text(), strWant));
            }
        }
        return nRed;
    }

    void RunParams(const QStringList& listFaults)
    {
        m_listRefused.clear();
        // "2003H,4010H,3012H" becomes 0x2003, 0x4010 and 0x3012 once each H is stripped.
        const int nAt = listFaults.indexOf(QStringLiteral("--exception"));
        if (nAt >= 0 && nAt + 1 < listFaults.size()) {
            for (QString strAddr : listFaults.at(nAt + 1).split(QLatin1Char(',')))
                m_listRefused << strAddr.remove(QLatin1Char('H')).toUInt(nullptr, 16);
        }
        SimProcess sim;
        QVERIFY(StartDrive(sim, listFaults));
        FaultTally tally;
        {
            BoxCloser closer;
            ParamsConfig win;
            // nTotal sets the time limits below and the figures of the tip label.
            int nTotal = 0;
            for (int i = 0; i < win.GetGroupPageCount(); ++i)
                nTotal += win.GetGroupPage(i)->GetParamCount();
            QVERIFY(nTotal > 0);
            // Reading all (the window's first read): one summary at the end.
            win.InitialReadAll();
            // The first message box that appears is the summary of the read; the limit is 500 ms
            // per parameter plus 5 s, so 40 parameters allow 25 s.
            QVERIFY2(
                QTest::qWaitFor([&] { return !closer.listSeen.isEmpty(); }, nTotal * 500 + 5000),
                "reading all parameters did not end");
            const int nRed = CheckParamRows(win, tally, "read all");
            // The end of the pass says how many reads failed.
            QCOMPARE(closer.listSeen,
                QStringList { nRed == 0
                        ? QStringLiteral("提示|读取完成！")
                        : QStringLiteral("提示|读取完成，%1 个参数读取失败").arg(nRed) });
            tally.nReported += nRed;
            // For 40 parameters with 3 red the label must read "总共 40 条,更新 37 失败 3".
            QCOMPARE(win.findChild<QLabel*>("label_Tip")->text(),
                QStringLiteral("总共 %1 条,更新 %2 失败 %3")
                    .arg(nTotal)
                    .arg(nTotal - nRed)
                    .arg(nRed));

            // Update all: one pass over every group, ending like the first read.
            win.findChild<QPushButton*>("pushBtn_UpdateAll")->click();
            // The update pass waits for a second box, allowing 1000 ms per parameter plus 5 s.
            QVERIFY2(
                QTest::qWaitFor([&] { return closer.listSeen.size() >= 2; }, nTotal * 1000 + 5000),
                "update all did not end");
            const int nRedAgain = CheckParamRows(win, tally, "update all");
            tally.nReported += nRedAgain;
            // No other box may appear in either pass.
            QCOMPARE(closer.listSeen.size(), 2);
            QCOMPARE(closer.listSeen.last(),
                nRedAgain == 0 ? QStringLiteral("提示|读取完成！")
                               : QStringLiteral("提示|读取完成，%1 个参数读取失败").arg(nRedAgain));
            QCOMPARE(win.findChild<QLabel*>("label_Tip")->text(),
                QStringLiteral("总共 %1 条,更新 %2 失败 %3")
                    .arg(nTotal)
                    .arg(nTotal - nRedAgain)
                    .arg(nRedAgain));
        }
        // Finish runs after the block, so the window and the box closer are gone before the link
        // closes.
        Finish("parameters", sim, tally);
    }

    void RunStatus(const QStringList& listFaults)
    {
        SimProcess sim;
        QVERIFY(StartDrive(sim, listFaults));
        FaultTally tally;
        {
            StatusDisplayWidget page;
            // The reference page is never tied to the link; it only sees the clean replies built
            // below.
            StatusDisplayWidget reference; // fed the drive's true registers
            page.show();
            const QJsonArray arrModel = page.StatusModel();
            // What each group shows before any reply; a cell still showing this afterwards is
            // taken as a read that failed and changed nothing.
            QMap<int, QStringList> mapInitial;
            for (const QJsonValue& value : arrModel) {
                const int nId = value.toObject().value("id").toInt();
                QVERIFY(page.GroupBox(nId) && reference.GroupBox(nId));
                mapInitial[nId] = GroupShown(page.GroupBox(nId));
            }
            // Watch both switch groups and a mix of 16- and 32-bit, scaled and plain rows.
            int nTables = 0;
            for (const QJsonValue& value : arrModel) {
                const QJsonObject objGroup = value.toObject();
                const int nId = objGroup.value("id").toInt();
                const QString strStyle
                    = objGroup.value("data").toArray().at(0).toObject().value("style").toString();
                // Switch groups are watched with a space key on their group box. Among the other
                // groups only the first two tables are used, with every even row checked.
                if (strStyle == "checkgroup" || strStyle == "iogroup") {
                    QTest::keyClick(
                        page.GroupBox(nId)->findChild<QGroupBox*>("groupBox"), Qt::Key_Space);
                } else if (nTables++ < 2) {
                    auto* pModel = qobject_cast<QStandardItemModel*>(
                        page.GroupBox(nId)->TableView()->model());
                    for (int r = 0; r < pModel->rowCount(); r += 2)
                        pModel->item(r, 0)->setCheckState(Qt::Checked);
                }
            }
            // At least 6 targets must be watched, or the run would check little.
            QVERIFY(page.WatchList().size() >= 6);
            // The reference page shows what a clean reply for each target shows.
            for (const QVariantMap& mapEntry : page.WatchList()) {
                STU_STATUS_TARGET stuTarget;
                QVERIFY(FindWatchTarget(arrModel, mapEntry, stuTarget));
                STU_STATUS_CTL stuStatus;
                stuStatus.nGroupId = mapEntry.value("groupId").toInt();
                stuStatus.strChildType = stuTarget.strChildType;
                stuStatus.strChildStyle = stuTarget.strChildStyle;
                stuStatus.nRow = mapEntry.value("row").toInt();
                // Each clean reply is the truth's registers at the target's address and count.
                reference.OnReceiveData(&reference, stuStatus,
                    m_truth.ReadReply(
                        quint16(stuTarget.strAddr.toUInt(nullptr, 16)), stuTarget.nCount));
            }
            // After every reply the page handled: each cell and lamp is as before any
            // reply, or as the drive's registers make it.
            int nReplies = 0;
            QMap<QString, QString> mapWrongShown; // each wrong sight counted once
            connect(m_pManager, &ServoManageCtl::sigSendStatusWin, &page,
                [&](void* pWidget, STU_STATUS_CTL& stuStatus, QByteArray&) {
                    // Replies meant for other widgets are ignored.
                    if (pWidget != &page)
                        return;
                    ++nReplies;
                    const int nId = stuStatus.nGroupId;
                    const QStringList listShown = GroupShown(page.GroupBox(nId));
                    const QStringList listWant = GroupShown(reference.GroupBox(nId));
                    // Each position must match the reference or the initial state. A mismatch is
                    // counted once per position and shown value (key "group/position"), so a wrong
                    // value that stays on screen over many polls counts once.
                    for (int k = 0; k < listShown.size(); ++k) {
                        if (listShown.at(k) == listWant.value(k))
                            continue;
                        if (listShown.at(k) == mapInitial.value(nId).value(k))
                            continue;
                        const QString strKey = QStringLiteral("%1/%2").arg(nId).arg(k);
                        if (mapWrongShown.value(strKey) == listShown.at(k))
                            continue;
                        mapWrongShown[strKey] = listShown.at(k);
                        Wrong(tally,
                            QStringLiteral("status group %1: shows %2, drive holds %3")
                                .arg(nId)
                                .arg(listShown.at(k), listWant.value(k)));
                    }
                });
            // Each emission whose first argument is false adds one reported failure after the
            // polls.
            QSignalSpy spyTimeout(m_pManager, &ServoManageCtl::sigSendServoErr);
            // Polls run for four periods plus 100 ms; then the page's timer is stopped so no new
            // poll starts while the queue drains.
            QTest::qWait(4 * StatusDisplayWidget::kPollMs + 100);
            page.findChild<QTimer*>()->stop();
            QVERIFY2(Settle(15000), "status polls did not end");
            for (const QVariantMap& mapEntry : page.WatchList()) {
                const int nId = mapEntry.value("groupId").toInt();
                const int nRow = mapEntry.value("row").toInt();
                // Only table rows count as good; lamp targets have row -1 and are skipped.
                if (nRow >= 0) {
                    if (GroupCellText(page.GroupBox(nId), nRow)
                        == GroupCellText(reference.GroupBox(nId), nRow))
                        ++tally.nGood;
                }
            }
            // The page itself reports nothing (a target keeps its last value); the
            // link's time-outs reach the main window.
            for (const QList<QVariant>& args : spyTimeout) {
                if (!args.at(0).toBool())
                    ++tally.nReported;
            }
            QVERIFY(nReplies > 0);
        }
        Finish("status", sim, tally);
    }

    void RunAlarm(const QStringList& listFaults)
    {
        SimProcess sim;
        QVERIFY(StartDrive(sim, listFaults));
        FaultTally tally;
        {
            AlarmDisplayWidget page;
            const SimRegisters& regs = m_truth.Registers();
            QList<STU_XML_ITEM> listCodes;
            ServoDataCtl::GetInstance()->GetErrCodeTable(listCodes);
            QStringList listWant;
            // The expected history is every record register from nRecStart to nRecEnd inclusive,
            // matched against the code table. One register can give no name or several.
            for (int a = regs.nRecStart; a <= regs.nRecEnd; ++a) {
                for (const STU_XML_ITEM& stuItem :
                    ServoDataCtl::MatchAlarm(listCodes, regs.Get(quint16(a))))
                    listWant << stuItem.strName;
            }
            // An empty history could not tell a line shown from a line dropped.
            QVERIFY(!listWant.isEmpty());
            auto* pList = page.findChild<QListWidget*>("listWidget_AlarmLog");
            for (int nRead = 0; nRead < 3; ++nRead) {
                page.findChild<QPushButton*>("pushBtn_Record")->click();
                QVERIFY2(Settle(10000), "reading the alarm history did not end");
                // The lines shown are the drive's history in order; an unanswered
                // read leaves its line out.
                int nNext = 0;
                // Shown lines must be a subsequence of the drive's history. With history [A, B,
                // C], showing [A, C] passes with one reported failure, while [C, A] fails at A
                // because the search has passed it.
                for (int i = 0; i < pList->count(); ++i) {
                    const QString strLine = pList->item(i)->text();
                    while (nNext < listWant.size() && listWant.at(nNext) != strLine)
                        ++nNext;
                    if (nNext == listWant.size()) {
                        Wrong(tally, QStringLiteral("alarm history shows %1").arg(strLine));
                        break;
                    }
                    ++nNext;
                    ++tally.nGood;
                }
                // Each missing line counts as reported: a history of 3 names with 2 lines shown
                // adds 1.
                tally.nReported += qMax(0, listWant.size() - pList->count());
            }
        }
        Finish("alarm history", sim, tally);
    }

    // The points of a channel lie on the drive's signal, in order; returns the gaps.
    int CheckScopeChannel(const ScopeChannelBuffer& data, int nList, bool b32, FaultTally& tally)
    {
        // The search window is one period of the channel's signal: 250 samples for kSpeedFbk (1)
        // and 700 for kPosFbk (10). The first point is searched from sample 0, and each later
        // point from the sample after the previous match.
        const int nPeriod = 200 + 50 * nList;
        qint64 nNext = -1;
        int nGaps = 0;
        for (qint64 i = 0; i < data.Size(); ++i) {
            const double dbValue = data.At(i);
            const qint64 nFrom = nNext < 0 ? 0 : nNext;
            qint64 n = nFrom;
            while (n < nFrom + nPeriod && double(SimSignalValue(nList, b32, true, n)) != dbValue)
                ++n;
            // A value found nowhere in the window is wrong, and nNext stays where it was.
            if (n == nFrom + nPeriod) {
                Wrong(tally,
                    QStringLiteral("scope channel %1 point %2: %3 is no sample")
                        .arg(nList)
                        .arg(i)
                        .arg(dbValue));
                continue;
            }
            // A match beyond the next expected sample means points were lost in between.
            if (nNext >= 0 && n != nNext)
                ++nGaps;
            nNext = n + 1;
            ++tally.nGood;
        }
        return nGaps;
    }

    void RunScope(const QStringList& listFaults)
    {
        SimProcess sim;
        QVERIFY(StartDrive(sim, listFaults));
        FaultTally tally;
        {
            BoxCloser closer;
            OscilloscopeWidget page;
            page.findChild<QComboBox*>("comBox_Ch1")->setCurrentIndex(kSpeedFbk);
            page.findChild<QCheckBox*>("checkBox_Ch1")->setChecked(true);
            page.findChild<QComboBox*>("comBox_Ch2")->setCurrentIndex(kPosFbk);
            page.findChild<QCheckBox*>("checkBox_Ch2")->setChecked(true);
            // Two captures are tried per run.
            for (int nTry = 0; nTry < 2; ++nTry) {
                closer.listSeen.clear();
                page.on_pushBtn_CollectPlot_clicked();
                // When the start was not acknowledged, the page must raise exactly one box whose
                // text begins "提示|开启监控", and that counts as one reported failure.
                if (!page.IsCapturing()) {
                    // A start step the drive did not acknowledge: one warning.
                    QTRY_COMPARE_WITH_TIMEOUT(closer.listSeen.size(), 1, 2000);
                    QVERIFY2(closer.listSeen.first().startsWith("提示|开启监控"),
                        qPrintable(closer.listSeen.first()));
                    ++tally.nReported;
                    QVERIFY(Settle(5000));
                    continue;
                }
                // The capture runs about 700 ms; the second click stops it.
                QTest::qWait(700);
                page.on_pushBtn_CollectPlot_clicked();
                QVERIFY(!page.IsCapturing());
                QVERIFY2(Settle(5000), "stopping the capture did not end");
                QTest::qWait(300); // what was queued is decoded
                // A capture that started and stopped must raise no box.
                QVERIFY(closer.listSeen.isEmpty());
                ServoCustomPlot* pPlot = page.Plot();
                CheckScopeChannel(pPlot->ChannelData(0), kSpeedFbk, false, tally);
                CheckScopeChannel(pPlot->ChannelData(1), kPosFbk, true, tally);
            }
        }
        Finish("oscilloscope", sim, tally);
    }

    void RunFirmware(const QStringList& listFaults)
    {
        SimProcess sim;
        QVERIFY(StartDrive(sim, listFaults, false));
        FaultTally tally;
        const QString strFile = m_dir.filePath("fw.bin");
        // The file is 12365 bytes. Byte i is (31·i + seed + i/509) & 0xFF, so every seed gives
        // different content; with seed 101, byte 0 is 0x65.
        QByteArray baFirmware(12 * 1024 + 77, '\0');
        for (int i = 0; i < baFirmware.size(); ++i)
            baFirmware[i] = char((i * 31 + m_nSeed + i / 509) & 0xFF);
        QFile file(strFile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(baFirmware);
        file.close();
        {
            BoxCloser closer;
            UpdatePage page;
            auto* pPort = page.findChild<QComboBox*>("comPort");
            pPort->addItem(sim.PortPath());
            pPort->setCurrentText(sim.PortPath());
            page.findChild<QPushButton*>("comButton")->click();
            page.strChosen = strFile;
            page.findChild<QPushButton*>("transmitBrowse")->click();
            page.findChild<QCheckBox*>("checkBox")->setChecked(true);
            page.findChild<QPushButton*>("transmitButton")->click();
            // A sender that hears nothing it can use gives up after 30 s of silence.
            QVERIFY2(QTest::qWaitFor([&] { return !closer.listSeen.isEmpty(); }, 45000),
                "the transfer did not end");
            QTest::qWait(50);
            // After a 50 ms grace period exactly one box must have appeared.
            QCOMPARE(closer.listSeen.size(), 1);
            const QString strOutcome = closer.listSeen.first();
            QFile received(sim.FirmwareDir() + "/fw.bin");
            // Success counts only if the file the simulator stored matches the sent bytes;
            // otherwise the box must give one of the two failure texts, which counts as reported.
            if (strOutcome == "成功|文件发送成功！") {
                QVERIFY(QTest::qWaitFor([&] { return received.exists(); }, 2000));
                QVERIFY(received.open(QIODevice::ReadOnly));
                if (received.readAll() == baFirmware)
                    ++tally.nGood;
                else
                    Wrong(tally, "a firmware transfer reported good stored another file");
            } else {
                QVERIFY2(
                    strOutcome == "失败|文件发送失败！" || strOutcome == "失败|进入升级模式失败！",
                    qPrintable(strOutcome));
                ++tally.nReported;
            }
        }
        // Let the boot loader give up or finish before the drive is stopped.
        Finish("firmware", sim, tally);
    }

    void RunOp(const QString& strOp, const QStringList& listFaults)
    {
        m_listWrong.clear();
        // The op's wrong count before the run; only wrongs added by this run fail it.
        const int nWrongBefore = m_mapTally.value(strOp).nWrong;
        if (strOp == "parameters")
            RunParams(listFaults);
        else if (strOp == "status")
            RunStatus(listFaults);
        else if (strOp == "alarm history")
            RunAlarm(listFaults);
        else if (strOp == "oscilloscope")
            RunScope(listFaults);
        else if (strOp == "firmware")
            RunFirmware(listFaults);
        // A QVERIFY that failed inside the run has already ended it; the wrong list is not
        // reported on top.
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(
            m_mapTally.value(strOp).nWrong == nWrongBefore, qPrintable(m_listWrong.join("\n")));
    }

    void AddCaseRows(const QString& strOp)
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<int>("seed");
        // Rows get consecutive seeds in case order: drop 101, corrupt 102, and so on.
        int nSeed = 101;
        for (const FaultCase& fc : FaultCases(strOp))
            QTest::newRow(qPrintable(fc.strName)) << fc.listArgs << nSeed++;
    }

    void RunCase(const QString& strOp)
    {
        QFETCH(QStringList, faults);
        QFETCH(int, seed);
        // SERVO_FAULT_SEED repeats a run of the soak, which names its seed on failure.
        const int nSeed = qEnvironmentVariableIntValue("SERVO_FAULT_SEED");
        // A positive SERVO_FAULT_SEED replaces the row's seed for every row.
        m_nSeed = nSeed > 0 ? nSeed : seed;
        RunOp(strOp, faults);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QDir::setCurrent(m_dir.path()); // sysConfig.ini of the oscilloscope page
        // A settings file of its own here, or the pages would use the user's.
        QVERIFY(QFile("sysConfig.ini").open(QIODevice::WriteOnly | QIODevice::Append));
        m_strModel = m_dir.filePath("faults-model.xml");
        // The tool and the fixed-seed drive use the trimmed copy, while DriveTruth is loaded from
        // the full bundled model once, for the fixed runs and the soak alike.
        QVERIFY(WriteTrimmedModel(SimProcess::BundledModel(), m_strModel, kParamsPerGroup));
        QCOMPARE(ServoDataCtl::GetInstance()->LoadFile(m_strModel), 0);
        QString strError;
        QVERIFY2(
            m_truth.Load(SimProcess::BundledModel(), kAlarmCode, &strError), qPrintable(strError));
        m_pManager = ServoManageCtl::GetInstance();
        m_pManager->SetCommMode("MODBUS");
    }

    void cleanupTestCase()
    {
        // Prints one line per operation, then the sum of all of them.
        FaultTally total;
        for (auto it = m_mapTally.cbegin(); it != m_mapTally.cend(); ++it) {
            qInfo().noquote() << it.key() + QStringLiteral(": ") + it.value().Line();
            total.Add(it.value());
        }
        qInfo().noquote() << QStringLiteral("all: ") + total.Line();
    }

    void parameters_data() { AddCaseRows("parameters"); }
    void parameters() { RunCase("parameters"); }
    void status_data() { AddCaseRows("status"); }
    void status() { RunCase("status"); }
    void alarmHistory_data() { AddCaseRows("alarm history"); }
    void alarmHistory() { RunCase("alarm history"); }
    void oscilloscope_data() { AddCaseRows("oscilloscope"); }
    void oscilloscope() { RunCase("oscilloscope"); }
    void firmware_data() { AddCaseRows("firmware"); }
    void firmware() { RunCase("firmware"); }

    // Longer runs on request: every operation and fault case with fresh seeds on
    // the whole model until the time is up.
    void soak()
    {
        const int nSeconds = qEnvironmentVariableIntValue("SERVO_SOAK_SECONDS");
        if (nSeconds <= 0)
            QSKIP("set SERVO_SOAK_SECONDS to soak");
        // The soak switches the tool and, through m_strModel, the drive to the full model.
        m_strModel = SimProcess::BundledModel();
        QCOMPARE(ServoDataCtl::GetInstance()->LoadFile(m_strModel), 0);
        QElapsedTimer timer;
        timer.start();
        // The first run uses seed 1001, and every run gets the next one.
        m_nSeed = 1000;
        const QStringList listOps { "parameters", "status", "alarm history", "oscilloscope",
            "firmware" };
        // Time is checked only between whole rounds, so a soak always completes at least one round
        // and can overrun by up to one round.
        while (timer.elapsed() < qint64(nSeconds) * 1000) {
            for (const QString& strOp : listOps) {
                for (const FaultCase& fc : FaultCases(strOp)) {
                    ++m_nSeed;
                    RunOp(strOp, fc.listArgs);
                    // The printed seed can be passed as SERVO_FAULT_SEED to repeat that run as a
                    // fixed case.
                    if (QTest::currentTestFailed()) {
                        qWarning().noquote() << QStringLiteral("failed: %1 with %2, seed %3")
                                                    .arg(strOp, fc.strName)
                                                    .arg(m_nSeed);
                        return;
                    }
                }
            }
        }
    }
};

int main(int argc, char* argv[])
{
    // A soak outlasts the test library's watchdog of five minutes per function.
    const int nSoak = qEnvironmentVariableIntValue("SERVO_SOAK_SECONDS");
    // The limit becomes the soak time plus 900 s, in milliseconds: a 3600 s soak gets 4500000 ms.
    // A limit already set is left alone.
    if (nSoak > 0 && !qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number((qint64(nSoak) + 900) * 1000));
    QApplication app(argc, argv);
    // A fixed 96 dpi keeps layouts the same on every machine the tests run on.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TstFaults tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_faults.moc"

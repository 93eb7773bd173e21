/*
 * Tests the oscilloscope page against a ScopeTestDrive on the other end of a pseudo-terminal.
 * initTestCase opens the manager on the slave path once. Before each test, init empties
 * sysConfig.ini, loads the default model from MonitorXml, unmutes the drive and clears its write
 * log. Tests act through widgets found by object name and through the page's public slots, then
 * compare the drive's logged writes, the texts of modal boxes and the plotted points. Settle waits
 * for the manager's queue to drain, so the next step starts with no command in flight.
 */
#include "modalboxcloser.h"
#include "oscilloscopewidget.h"
#include "ptypair.h"
#include "scopemodel.h"
#include "scopetestdrive.h"
#include "scopetrigger.h"
#include "servocustomplot.h"
#include "servodatactl.h"
#include "servoframe.h"
#include "servolanguage.h"
#include "servomanagectl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {
// Indices into each channel combo box, in the order MonitorXml lists its CHANNEL elements; the
// comments give each channel's declared type and coefficient.
enum
{
    SPD, // I16 x0.1
    CUR, // U16
    POS, // I32
    POSU, // U32 x0.5
    UNNAMED, // I16 at 60H
};

// Switches for MonitorXml: bEnable keeps RENABLE, bStart keeps RCTRLSTART and bChannels keeps the
// whole channel list; the defaults build the full model.
struct Registers
{
    bool bEnable = true;
    bool bStart = true;
    bool bChannels = true;
};

// Builds model T with five channels and capture registers from 6000H to 6006H. RCTRLSTART and
// RCTRLSTOP share address 6006H and differ only in their val, 0001H and 0000H.
QString MonitorXml(const Registers& regs)
{
    QString strChannels;
    if (regs.bChannels)
        strChannels = "<CHANNEL id='0' name='Spd' addr='6041H' type='I16' coef='0.1'/>"
                      "<CHANNEL id='1' name='Cur' addr='6042H' type='U16' coef='1'/>"
                      "<CHANNEL id='2' name='Pos' addr='6050H' type='I32' coef='1'/>"
                      "<CHANNEL id='3' name='PosU' addr='6052H' type='U32' coef='0.5'/>"
                      "<CHANNEL id='4' addr='60H' type='I16' coef='1'/>";
    QString strAddrs;
    if (regs.bEnable)
        strAddrs += "<ADDR id='RENABLE' name='en' addr='6000H'/>";
    strAddrs += "<ADDR id='RPERIOD' addr='6001H'/><ADDR id='RCHANNEL1' addr='6002H'/>"
                "<ADDR id='RCHANNEL2' addr='6003H'/><ADDR id='RCHANNEL3' addr='6004H'/>"
                "<ADDR id='RCHANNEL4' addr='6005H'/>";
    if (regs.bStart)
        strAddrs += "<ADDR id='RCTRLSTART' addr='6006H' val='0001H'/>";
    strAddrs += "<ADDR id='RCTRLSTOP' addr='6006H' val='0000H'/>";
    return "<SERV name='T' commode='MODBUS;CANBUS'><ALARM/><MONITOR><CHANNELS>" + strChannels
        + "</CHANNELS><ADDRESSES>" + strAddrs + "</ADDRESSES></MONITOR></SERV>";
}

using Writes = QList<QPair<int, int>>;
} // namespace

// The capture side of the oscilloscope page against a pseudo-terminal drive.
class TstOscilloscopeWidget : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // The manager uses the slave end, opened in initTestCase, and the drive uses the other end, so
    // every command the page sends reaches the drive's Poll.
    PtyPair m_pty;
    ScopeTestDrive* m_pDrive = nullptr;
    ServoManageCtl* m_pManager = nullptr;

    // Writes the XML into the temporary directory and makes it the current model; LoadFile must
    // return 0. A failed check returns only from this helper, and the calling test goes on marked
    // as failed.
    void LoadXml(const QString& strName, const QString& strXml)
    {
        const QString strPath = m_dir.filePath(strName);
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(strXml.toUtf8());
        file.close();
        QCOMPARE(ServoDataCtl::GetInstance()->LoadFile(strPath), 0);
    }

    void UseModel(const Registers& regs) { LoadXml("model.xml", MonitorXml(regs)); }

    // k is 1-based to match the form's object names comBox_ChN and checkBox_ChN; nSignal is an
    // index into the combo, usually one of the enum values above.
    static void Choose(OscilloscopeWidget& page, int k, int nSignal, bool bTicked)
    {
        page.findChild<QComboBox*>(QString("comBox_Ch%1").arg(k))->setCurrentIndex(nSignal);
        page.findChild<QCheckBox*>(QString("checkBox_Ch%1").arg(k))->setChecked(bTicked);
    }

    static QPushButton* Button(OscilloscopeWidget& page, const char* pszName)
    {
        return page.findChild<QPushButton*>(pszName);
    }

    // Waits until the manager has nothing queued or in flight.
    bool Settle()
    {
        // The manager is idle when it has no queued commands and its current command has window
        // type WIN_NONE; Settle returns false if that takes more than 3 s.
        return QTest::qWaitFor(
            [this] {
                return m_pManager->PendingCmds().isEmpty()
                    && m_pManager->CurrentCmd().nWinType == WIN_NONE;
            },
            3000);
    }

    // The same button slot starts a capture when the page is idle, so the slot is clicked only
    // while capturing.
    void Stop(OscilloscopeWidget& page)
    {
        if (page.IsCapturing())
            page.on_pushBtn_CollectPlot_clicked();
        QVERIFY(Settle());
    }

    // Returns -1 when the channel has no graph, so a test can tell an unplotted channel from an
    // empty one.
    static int Points(OscilloscopeWidget& page, int nChannel)
    {
        return page.Plot()->GraphOfChannel(nChannel)
            ? int(page.Plot()->ChannelData(nChannel).Size())
            : -1;
    }

    // nChannel is 0-based here, unlike k in Choose: channel 1 of the form is 0.
    static double Value(OscilloscopeWidget& page, int nChannel, int i)
    {
        return page.Plot()->ChannelData(nChannel).At(i);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // sysConfig.ini goes here: a working directory that has one keeps its settings.
        QDir::setCurrent(m_dir.path());
        // Creates the file at once, so the page finds one from the very first test.
        QVERIFY(QFile(m_dir.filePath("sysConfig.ini")).open(QIODevice::WriteOnly));
        QVERIFY(m_pty.IsValid());
        m_pManager = ServoManageCtl::GetInstance();
        m_pManager->SetCommMode("MODBUS");
        // Opened at 115200 baud before the drive exists; the drive's 2 ms poll starts with its
        // constructor below.
        QVERIFY(m_pManager->OpenServo(m_pty.SlavePath(), 115200, 0));
        m_pDrive = new ScopeTestDrive(m_pty, this);
    }

    void init()
    {
        // Every page starts from the form's choices (an empty file, not none:
        // without one the settings would go to the user's folder).
        QVERIFY(QFile("sysConfig.ini").open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Default Registers give the full model, with both the enable and start registers.
        UseModel(Registers());
        // A test that muted addresses or left writes behind must not affect the next test.
        m_pDrive->Muted().clear();
        m_pDrive->ClearWrites();
        // Some tests switch to CANBUS and may fail before they switch back.
        m_pManager->SetCommMode("MODBUS");
    }

    void sectionLoaded()
    {
        OscilloscopeWidget page;
        auto* pCombo = page.findChild<QComboBox*>("comBox_Ch3");
        // The combo lists all five channels, including the unnamed one.
        QCOMPARE(pCombo->count(), 5);
        QCOMPARE(pCombo->itemText(POS), QString("Pos"));
        QCOMPARE(pCombo->itemText(UNNAMED), QString("60H")); // listed, so positions stay aligned
        // After the model loads, Collect/Addr and Collect/Value hold 6006 and 0000, which are
        // RCTRLSTOP's address and value without the H.
        QSettings settings("sysConfig.ini", QSettings::IniFormat);
        QCOMPARE(settings.value("Collect/Addr").toString(), QString("6006"));
        QCOMPARE(settings.value("Collect/Value").toString(), QString("0000"));

        // A model without MONITOR leaves the page as it was.
        const QString strPath = m_dir.filePath("nomonitor.xml");
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<SERV name='N' commode='MODBUS'><ALARM/></SERV>");
        file.close();
        QCOMPARE(ServoDataCtl::GetInstance()->LoadFile(strPath), 0);
        // LoadMonitorSection reads the current model again; because that model has no MONITOR, the
        // five entries from model T must remain.
        page.LoadMonitorSection();
        QCOMPARE(pCombo->count(), 5);
    }

    // On a 1366x768 screen (its free area less the window frame) every control
    // of the side panel can be reached: the window fits, and whatever the panel
    // cannot show scrolls.
    void fitsSmallScreen()
    {
        OscilloscopeWidget page;
        const QSize minimum = page.minimumSizeHint().expandedTo(page.minimumSize());
        // The allowed minimum is the screen width less 16 and the height less 80; the failure
        // message prints the actual minimum size.
        QVERIFY2(minimum.width() <= 1366 - 16 && minimum.height() <= 768 - 40 - 40,
            qPrintable(QString("%1 x %2").arg(minimum.width()).arg(minimum.height())));
        auto* pScroll = page.findChild<QScrollArea*>("scrollArea_Panel");
        QVERIFY(pScroll);
        // The window is resized to a height far below the allowed 688, so the later checks run
        // with a viewport that may be shorter than the panel.
        page.resize(1350, 500);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Each of the three groups must sit inside the scroll area's widget; a group placed
        // outside it could not be scrolled to.
        for (const char* pszName : { "groupBox", "groupBox_2", "groupBox_Trigger" }) {
            auto* pGroup = page.findChild<QGroupBox*>(pszName);
            QVERIFY2(pGroup && pScroll->widget()->isAncestorOf(pGroup), pszName);
        }
        // spinBox_RecordLength is treated as the panel's last control. After ensureWidgetVisible,
        // its lower edge, mapped into viewport coordinates, must lie inside the viewport.
        auto* pLast = page.findChild<QWidget*>("spinBox_RecordLength");
        pScroll->ensureWidgetVisible(pLast);
        const QPoint pos = pLast->mapTo(pScroll->viewport(), QPoint(0, pLast->height()));
        QVERIFY(pos.y() <= pScroll->viewport()->height());
        // Nothing is cut at the side: the panel is as wide as its widest row.
        QVERIFY(pScroll->viewport()->width() >= pScroll->widget()->minimumSizeHint().width());
    }

    // Channels, period, trigger and axes are kept per model in sysConfig.ini:
    // a page opened for the model again shows them, a signal found by its
    // address even where the model lists it elsewhere, and another model
    // keeps choices of its own.
    void choicesRememberedPerModel()
    {
        // These trigger settings are applied to the first page and must come back unchanged on
        // each later page through check.
        STU_SCOPE_TRIGGER stuTrigger;
        stuTrigger.eMode = ScopeTriggerMode::Single;
        stuTrigger.nChannel = 2;
        stuTrigger.eEdge = ScopeTriggerEdge::Falling;
        stuTrigger.dbLevel = -12.5;
        stuTrigger.dbHysteresis = 0.5;
        stuTrigger.nPrePercent = 30;
        stuTrigger.nLength = 2000;
        {
            // This page is destroyed at the block's end, so the pages below start fresh and must
            // read the choices back from what the first page left.
            OscilloscopeWidget page;
            Choose(page, 1, POS, true);
            Choose(page, 2, CUR, false);
            Choose(page, 3, POSU, true);
            page.findChild<QSpinBox*>("spinBox_Period")->setValue(25);
            page.SetTriggerSettings(stuTrigger);
            // Index 2 of comBox_YAxes is the axis mode that check expects back as
            // ScopeAxisMode::PerChannel.
            page.findChild<QComboBox*>("comBox_YAxes")->setCurrentIndex(2);
            page.findChild<QCheckBox*>("checkBox_Follow")->setChecked(false);
        }
        // Only channels 1 to 3 were chosen above, so channel 4 is not compared.
        const auto check = [&](OscilloscopeWidget& page, const QList<int>& listSignals) {
            for (int k = 1; k <= 3; ++k) {
                QCOMPARE(page.findChild<QComboBox*>(QString("comBox_Ch%1").arg(k))->currentIndex(),
                    listSignals.at(k - 1));
            }
            QCOMPARE(page.findChild<QCheckBox*>("checkBox_Ch1")->isChecked(), true);
            QCOMPARE(page.findChild<QCheckBox*>("checkBox_Ch2")->isChecked(), false);
            QCOMPARE(page.findChild<QCheckBox*>("checkBox_Ch3")->isChecked(), true);
            QCOMPARE(page.findChild<QSpinBox*>("spinBox_Period")->value(), 25);
            const STU_SCOPE_TRIGGER stu = page.TriggerSettings();
            QCOMPARE(int(stu.eMode), int(stuTrigger.eMode));
            QCOMPARE(stu.nChannel, 2);
            QCOMPARE(int(stu.eEdge), int(ScopeTriggerEdge::Falling));
            QCOMPARE(stu.dbLevel, -12.5);
            QCOMPARE(stu.dbHysteresis, 0.5);
            QCOMPARE(stu.nPrePercent, 30);
            QCOMPARE(stu.nLength, 2000);
            QCOMPARE(page.Plot()->AxisMode(), ScopeAxisMode::PerChannel);
            QCOMPARE(page.findChild<QCheckBox*>("checkBox_Follow")->isChecked(), false);
        };
        {
            OscilloscopeWidget page;
            check(page, { POS, CUR, POSU });

            // Another model starts from what it kept itself (nothing yet) and
            // keeps its own; back on the first, the first's choices return.
            LoadXml("U.xml",
                "<SERV name='U' commode='MODBUS'><ALARM/><MONITOR><CHANNELS>"
                "<CHANNEL name='A' addr='7000H' type='I16' coef='1'/>"
                "<CHANNEL name='B' addr='7001H' type='I16' coef='1'/>"
                "</CHANNELS></MONITOR></SERV>");
            // Model U has only two channels; its choices here are channel 1 on index 1 unticked
            // and period 40, which end up under Scope_U.
            page.LoadMonitorSection();
            Choose(page, 1, 1, false);
            page.findChild<QSpinBox*>("spinBox_Period")->setValue(40);
            // Switching back to T on the same open page must restore T's own choices, not carry
            // U's over.
            UseModel(Registers());
            page.LoadMonitorSection();
            check(page, { POS, CUR, POSU });
        }
        {
            // The same model with its signals listed the other way round.
            QString strXml = MonitorXml(Registers());
            // Spd moves from first to last place, so every other signal's index drops by one. The
            // choices follow the saved address (Scope_T/Ch1Signal holds 6050, Pos's address), so
            // channel 1 lands on Pos at index 1, which is POS - 1.
            strXml.replace("<CHANNEL id='0' name='Spd' addr='6041H' type='I16' coef='0.1'/>", "");
            strXml.replace("</CHANNELS>",
                "<CHANNEL id='0' name='Spd' addr='6041H' type='I16' coef='0.1'/></CHANNELS>");
            LoadXml("T2.xml", strXml);
            OscilloscopeWidget page;
            check(page, { POS - 1, CUR - 1, POSU - 1 });
        }
        QSettings settings("sysConfig.ini", QSettings::IniFormat);
        // Settings groups are named Scope_ plus the SERV name, here U and T.
        QCOMPARE(settings.value("Scope_U/Period").toInt(), 40);
        QCOMPARE(settings.value("Scope_T/Ch1Signal").toString(), QString("6050"));
    }

    // A change of language reaches the open window: form, texts set in code,
    // the plot's axis and the model's signal names, the same signal chosen.
    void retranslates()
    {
        // Each channel carries a name and a name_en; the combo must switch between them as the
        // language changes.
        LoadXml("en.xml",
            "<SERV name='E' commode='MODBUS'><ALARM/><MONITOR><CHANNELS>"
            "<CHANNEL name='速度' name_en='Speed' unit='rpm' addr='6041H' type='I16' coef='1'/>"
            "<CHANNEL name='电流' name_en='Current' addr='6042H' type='I16' coef='1'/>"
            "</CHANNELS></MONITOR></SERV>");
        OscilloscopeWidget page;
        // A plot set up with one channel gives the x axis a label that the check below reads after
        // retranslation.
        page.Plot()->SetupChannels({ "a" }, true, false, false, false, false, 10);
        // Index 1, the second signal, is chosen to show that rebuilding the combo texts keeps the
        // current choice.
        Choose(page, 1, 1, true);
        QTranslator translator;
        // SERVO_BINARY_DIR must point at the directory that holds translations/servo_en.qm;
        // otherwise the load fails and the test stops here.
        QVERIFY(translator.load(
            qEnvironmentVariable("SERVO_BINARY_DIR") + "/translations/servo_en.qm"));
        SetCurrentServoLanguage(ServoLanguage::English);
        // Installing the translator posts a LanguageChange event to the open window; processEvents
        // delivers it before the texts are compared.
        QCoreApplication::installTranslator(&translator);
        QCoreApplication::processEvents();
        auto* pCombo = page.findChild<QComboBox*>("comBox_Ch1");
        QCOMPARE(Button(page, "pushBtn_CollectPlot")->text(), QString("Start Capture"));
        QCOMPARE(page.findChild<QGroupBox*>("groupBox_Trigger")->title(), QString("Trigger"));
        QCOMPARE(pCombo->itemText(0), QString("Speed"));
        QCOMPARE(pCombo->currentIndex(), 1);
        QCOMPARE(page.windowTitle(), QString("Oscilloscope"));
        QVERIFY2(page.Plot()->xAxis->label().startsWith("Time"),
            qPrintable(page.Plot()->xAxis->label()));

        // Removing the translator and going back to Chinese must bring back the source texts and
        // the model's name attribute, with the choice still at index 1.
        QCoreApplication::removeTranslator(&translator);
        SetCurrentServoLanguage(ServoLanguage::Chinese);
        QCoreApplication::processEvents();
        QCOMPARE(Button(page, "pushBtn_CollectPlot")->text(), QString("开始采集"));
        QCOMPARE(pCombo->itemText(0), QString("速度"));
        QCOMPARE(pCombo->currentIndex(), 1);
    }

    void refusals_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("channels");
        QTest::addColumn<bool>("linkOpen");
        QTest::addColumn<QString>("message");
        // Each row breaks exactly one precondition and keeps the other two met, so the refusal has
        // one cause.
        QTest::newRow("no channel ticked") << false << true << true << "请选择采集通道！";
        QTest::newRow("no channel data") << true << false << true << "缺少通道数据！";
        QTest::newRow("link closed") << true << true << false << "请先打开设备！";
    }
    void refusals()
    {
        QFETCH(bool, ticked);
        QFETCH(bool, channels);
        QFETCH(bool, linkOpen);
        QFETCH(QString, message);
        Registers regs;
        // With bChannels false the model lists no channels, so the combo has nothing for the index
        // chosen below.
        regs.bChannels = channels;
        UseModel(regs);
        OscilloscopeWidget page;
        Choose(page, 1, 0, ticked);
        if (!linkOpen)
            m_pManager->SetCommMode("CANBUS"); // no CAN adapter is open
        ModalBoxCloser closer;
        // The click returns only after the box has been shown and dismissed, so the refusal is
        // complete when the checks below run.
        page.on_pushBtn_CollectPlot_clicked();
        // Back to MODBUS before any check, so a failing check does not leave the test on the CAN
        // mode.
        m_pManager->SetCommMode("MODBUS");
        QCOMPARE(closer.Seen(), QStringList({ "提示|" + message + "|关闭" }));
        QVERIFY(!page.IsCapturing());
        // Waits 50 ms so that any write the page might have queued would already be in the drive's
        // log.
        QTest::qWait(50);
        QVERIFY(m_pDrive->Writes().isEmpty());
        QCOMPARE(Button(page, "pushBtn_CollectPlot")->text(), QString("开始采集"));
    }

    void startAndStop_data()
    {
        QTest::addColumn<QList<int>>("chosen"); // signal per channel
        QTest::addColumn<QList<bool>>("ticked");
        // mask is the value expected in register 6000H.
        QTest::addColumn<int>("mask");
        // sampleBytes adds the widths of the ticked channels: Spd (I16, 2) plus PosU (U32, 4)
        // gives 6, Spd plus Cur (U16, 2) gives 4, and the I16 at 60H alone gives 2.
        QTest::addColumn<int>("sampleBytes");
        // Only ticked channels write their signal's address, to 6002H for channel 1 up to 6005H
        // for channel 4. In the 0x19 row, channel 2 is unticked, so 6003H is skipped and channel 3
        // writes 6004H.
        QTest::addColumn<Writes>("channelWrites");
        QTest::newRow("0x0D") << QList<int> { SPD, POSU, CUR, SPD }
                              << QList<bool> { true, true, false, false } << 0x0D << 6
                              << Writes { { 0x6002, 0x6041 }, { 0x6003, 0x6052 } };
        QTest::newRow("0x19") << QList<int> { SPD, POS, CUR, SPD }
                              << QList<bool> { true, false, true, false } << 0x19 << 4
                              << Writes { { 0x6002, 0x6041 }, { 0x6004, 0x6042 } };
        QTest::newRow("60H") << QList<int> { UNNAMED, SPD, SPD, SPD }
                             << QList<bool> { true, false, false, false } << 0x01 << 2
                             << Writes { { 0x6002, 0x0060 } };
    }
    void startAndStop()
    {
        QFETCH(QList<int>, chosen);
        QFETCH(QList<bool>, ticked);
        QFETCH(int, mask);
        QFETCH(int, sampleBytes);
        QFETCH(Writes, channelWrites);
        OscilloscopeWidget page;
        // Sigban_move carries true when capture starts and false when it stops; the spy checks
        // each in turn.
        QSignalSpy spyBan(&page, &OscilloscopeWidget::Sigban_move);
        for (int k = 1; k <= 4; ++k)
            Choose(page, k, chosen[k - 1], ticked[k - 1]);
        page.findChild<QSpinBox*>("spinBox_Period")->setValue(25);
        QSpinBox* pMaxMinutes = page.findChild<QSpinBox*>("spinBox_MaxMinutes");
        QCOMPARE(pMaxMinutes->value(), 60); // an hour unless set otherwise
        pMaxMinutes->setValue(2);

        page.on_pushBtn_CollectPlot_clicked();
        QVERIFY(page.IsCapturing());
        // Two minutes at 2.5 ms per set.
        QCOMPARE(page.Plot()->MaxSamples(), qint64(48000));
        QVERIFY(!pMaxMinutes->isEnabled());
        QCOMPARE(page.ChannelMask(), mask);
        QCOMPARE(page.SampleBytes(), sampleBytes);
        QVERIFY(m_pManager->IsStreamMode());
        QCOMPARE(Button(page, "pushBtn_CollectPlot")->text(), QString("停止采集"));
        QVERIFY(Button(page, "pushBtn_PausePlotData")->isEnabled());
        QVERIFY(!Button(page, "pushBtn_ReadPlotData")->isEnabled());
        QVERIFY(!page.findChild<QCheckBox*>("checkBox_Ch1")->isEnabled());
        QCOMPARE(spyBan.takeFirst().first().toBool(), true);
        QCOMPARE(page.Plot()->Period(), 25);
        // One graph is made for each ticked channel, whatever the unticked combos hold.
        QCOMPARE(page.Plot()->ChannelGraphs().size(), ticked.count(true));

        // The writes come in a fixed order: mask to 6000H, period to 6001H, the channel addresses,
        // and last the start value 1 to 6006H.
        Writes want { { 0x6000, mask }, { 0x6001, 25 } };
        want += channelWrites;
        want.append({ 0x6006, 1 });
        // QTRY is needed because the writes go out through the manager's queue after the click
        // returns.
        QTRY_COMPARE(m_pDrive->Writes(), want);

        // Clearing the log first leaves only the stop write to compare.
        m_pDrive->ClearWrites();
        Stop(page);
        QVERIFY(!m_pManager->IsStreamMode());
        QCOMPARE(m_pDrive->Writes(), Writes({ { 0x6006, 0 } }));
        QCOMPARE(page.LastAckTag(), 7);
        QVERIFY(page.HasPlotData());
        QCOMPARE(Button(page, "pushBtn_CollectPlot")->text(), QString("开始采集"));
        QVERIFY(!Button(page, "pushBtn_PausePlotData")->isEnabled());
        QVERIFY(page.findChild<QCheckBox*>("checkBox_Ch1")->isEnabled());
        QCOMPARE(spyBan.takeFirst().first().toBool(), false);
    }

    void missingRegisters()
    {
        Registers regs;
        regs.bEnable = false;
        regs.bStart = false;
        UseModel(regs);
        OscilloscopeWidget page;
        Choose(page, 1, SPD, true);
        page.on_pushBtn_CollectPlot_clicked();
        QVERIFY(page.IsCapturing());
        QCOMPARE(Button(page, "pushBtn_CollectPlot")->text(), QString("停止采集"));
        QVERIFY(!m_pManager->IsStreamMode()); // the drive was never started
        // Waits so that all queued writes reach the drive before the whole log is compared.
        QTest::qWait(100);
        // Without RENABLE and RCTRLSTART, those two writes are skipped and the page still reports
        // capturing. The period 10 is what the page starts with once init has emptied
        // sysConfig.ini.
        QCOMPARE(m_pDrive->Writes(), Writes({ { 0x6001, 10 }, { 0x6002, 0x6041 } }));
        Stop(page);
    }

    void unacknowledgedStep()
    {
        OscilloscopeWidget page;
        Choose(page, 1, SPD, true);
        Choose(page, 2, POS, true);
        // Muting 6001H leaves the period write without an echo; the start must give up, show one
        // box and leave neither capture nor stream mode on.
        m_pDrive->Muted().insert(0x6001);
        ModalBoxCloser closer;
        // The elapsed time shows that the click blocks while it waits for the missing
        // acknowledgement.
        QElapsedTimer timer;
        timer.start();
        page.on_pushBtn_CollectPlot_clicked();
        QVERIFY(timer.elapsed() >= 600);
        QCOMPARE(closer.Texts(), QStringList({ "开启监控采样周期异常！" }));
        QVERIFY(!page.IsCapturing());
        QVERIFY(!m_pManager->IsStreamMode());
        QVERIFY(Settle());

        // Now the first step goes unanswered: the acknowledgement of the same
        // step in the failed start before must not count for it.
        m_pDrive->Muted() = { 0x6000 };
        closer.Clear();
        page.on_pushBtn_CollectPlot_clicked();
        QCOMPARE(closer.Texts(), QStringList({ "开启监控通道允许异常！" }));
        QVERIFY(!page.IsCapturing());
        QVERIFY(Settle());

        // The drive answers again; the next start counts only its own channels.
        m_pDrive->Muted().clear();
        // With channel 2 unticked only Spd remains, so a sample is 2 bytes; the start succeeds and
        // no box appears.
        Choose(page, 2, POS, false);
        closer.Clear();
        page.on_pushBtn_CollectPlot_clicked();
        QVERIFY(closer.Seen().isEmpty());
        QVERIFY(page.IsCapturing());
        QCOMPARE(page.SampleBytes(), 2);
        Stop(page);
    }

    void channelStepFails()
    {
        OscilloscopeWidget page;
        Choose(page, 1, SPD, true);
        // With channels 1 and 3 ticked, channel 3 writes to 6004H; muting that address fails
        // exactly this step, and the box names channel 3.
        Choose(page, 3, CUR, true);
        m_pDrive->Muted().insert(0x6004);
        ModalBoxCloser closer;
        page.on_pushBtn_CollectPlot_clicked();
        QCOMPARE(closer.Texts(), QStringList({ "开启监控通道3异常！" }));
        QVERIFY(Settle());
    }

    // Samples streamed on the serial link: split frames, stuffing, decoding.
    void serialSamples()
    {
        OscilloscopeWidget page;
        Choose(page, 1, SPD, true);
        Choose(page, 2, CUR, true);
        Choose(page, 3, POS, true);
        page.on_pushBtn_CollectPlot_clicked();
        QVERIFY(page.IsCapturing());
        // The sample size is Spd I16 (2) plus Cur U16 (2) plus Pos I32 (4), which is 8 bytes.
        QCOMPARE(page.SampleBytes(), 8);
        // Samples are sent only once the start write of 1 to 6006H has reached the drive.
        QTRY_VERIFY(m_pDrive->Writes().contains({ 0x6006, 1 }));

        const ScopeChannels aChannels = page.ChannelSettings();
        // First set: 0x8000 read as I16 is -32768, times 0.1 gives -3276.8; read as U16 it is
        // 32768; and -65535 as I32 stays -65535.
        const QByteArray baOne = BuildScopeSerialFrame(aChannels, { 0x8000, 0x8000, -65535, 0 });
        // Second set: 0x0203 is 515, times 0.1 gives 51.5; 3 stays 3; and 0x00040302 holds a 0x04
        // byte, which the check below finds in the built frame.
        const QByteArray baTwo = BuildScopeSerialFrame(aChannels, { 0x0203, 3, 0x00040302, 0 });
        QVERIFY(baTwo.contains(char(0x04))); // stuffed
        // The first frame is cut after 3 bytes and the second after 5, with waits in between, so
        // the page must reassemble frames across separate reads.
        m_pDrive->Send(baOne.left(3));
        QTest::qWait(60);
        // The bytes 02aabb03 between the two frames must not add a point: each channel ends with
        // exactly 2.
        m_pDrive->Send(baOne.mid(3) + QByteArray::fromHex("02aabb03") + baTwo.left(5));
        QTest::qWait(60);
        m_pDrive->Send(baTwo.mid(5));
        QTRY_COMPARE(Points(page, 0), 2);
        QCOMPARE(Points(page, 1), 2);
        QCOMPARE(Points(page, 2), 2);
        QCOMPARE(Value(page, 0, 0), -3276.8);
        QCOMPARE(Value(page, 1, 0), 32768.0);
        QCOMPARE(Value(page, 2, 0), -65535.0);
        // 515 times 0.1 need not be exactly 51.5 in double, so this value is compared fuzzily.
        QVERIFY(qFuzzyCompare(Value(page, 0, 1), 51.5));
        QCOMPARE(Value(page, 1, 1), 3.0);
        QCOMPARE(Value(page, 2, 1), double(0x00040302));
        Stop(page);
    }

    void pauseEmptiesQueue()
    {
        OscilloscopeWidget page;
        QSignalSpy spyBan(&page, &OscilloscopeWidget::Sigban_move);
        Choose(page, 1, SPD, true);
        page.on_pushBtn_CollectPlot_clicked();
        QVERIFY(page.IsCapturing());
        QTest::qWait(50);
        m_pDrive->ClearWrites();

        STU_OSCILL_CTL stuStream { 6, 0 };
        const QByteArray baFrame = BuildScopeSerialFrame(page.ChannelSettings(), { 100, 0, 0, 0 });
        // Two frames delivered in one call are split into two queued frames, and nothing is
        // plotted until onTimeFrameData runs.
        page.OnReceiveData(&page, stuStream, baFrame + baFrame);
        QCOMPARE(page.QueuedFrames(), 2);

        // Pausing discards the queued frames, and frames arriving during the pause are neither
        // queued nor left half-buffered.
        page.on_pushBtn_PausePlotData_clicked();
        QVERIFY(page.IsPaused());
        QCOMPARE(page.QueuedFrames(), 0);
        QCOMPARE(Button(page, "pushBtn_PausePlotData")->text(), QString("继续采集"));
        QVERIFY(Button(page, "pushBtn_AutoScaling")->isEnabled());
        page.OnReceiveData(&page, stuStream, baFrame);
        QCOMPARE(page.QueuedFrames(), 0);
        QVERIFY(page.ReassemblyBuffer().isEmpty());

        page.on_pushBtn_PausePlotData_clicked();
        QVERIFY(!page.IsPaused());
        QCOMPARE(Button(page, "pushBtn_PausePlotData")->text(), QString("暂停采集"));
        QVERIFY(!Button(page, "pushBtn_AutoScaling")->isEnabled());
        // Three signals in all: true at start, false at pause and true at resume.
        QCOMPARE(spyBan.size(), 3);
        QCOMPARE(spyBan.at(1).first().toBool(), false);
        QCOMPARE(spyBan.at(2).first().toBool(), true);
        QTest::qWait(50);
        QVERIFY(m_pDrive->Writes().isEmpty()); // the drive is not told
        // A frame tick after resuming plots nothing, which shows that the frames discarded during
        // the pause do not come back.
        page.onTimeFrameData();
        QCOMPARE(Points(page, 0), 0);
        Stop(page);
    }

    // CAN replies and sample frames reach the page with the frame kind set by the manager.
    void canFrames()
    {
        OscilloscopeWidget page;
        Choose(page, 1, SPD, true);
        Choose(page, 2, POS, true);
        Choose(page, 3, CUR, false); // offset 6 on CAN, not enabled
        page.on_pushBtn_CollectPlot_clicked();
        QVERIFY(page.IsCapturing());

        // The page reads the frames below by the manager's current mode, so switching it makes
        // them parse as CAN.
        m_pManager->SetCommMode("CANBUS");
        const ScopeChannels aChannels = page.ChannelSettings();
        STU_OSCILL_CTL stuData { 6, 1 };
        // Spd -2 times 0.1 gives -0.2, and Pos stays -65535.
        page.OnReceiveData(&page, stuData, BuildScopeCanFrame(aChannels, { -2, -65535, 7, 0 }));
        page.OnReceiveData(&page, stuData, QByteArray::fromHex("0165010100000000")); // drive asks
        page.OnReceiveData(&page, stuData, BuildScopeCanFrame(aChannels, { 8, 0x12345, 0, 0 }));
        // Looks like a write echo, but the manager calls it a sample frame: a set.
        page.OnReceiveData(&page, stuData, QByteArray::fromHex("0106600600010000"));
        // Three sets are queued: the two built frames and the echo-like frame. The 0x65 ask is not
        // a sample.
        QCOMPARE(page.QueuedFrames(), 3);
        page.onTimeFrameData();
        QCOMPARE(Points(page, 0), 3);
        QVERIFY(qFuzzyCompare(Value(page, 0, 0), -0.2));
        QCOMPARE(Value(page, 1, 0), -65535.0);
        QVERIFY(qFuzzyCompare(Value(page, 0, 1), 0.8));
        QCOMPARE(Value(page, 1, 1), double(0x12345));
        // In the third set, the first two bytes 01 06 are read big-endian as 262, and 262 times
        // 0.1 gives 26.2.
        QVERIFY(qFuzzyCompare(Value(page, 0, 2), 26.2));

        // An ordinary reply frame: a write echo acknowledges its tag.
        STU_OSCILL_CTL stuReply { 3, 0 };
        page.OnReceiveData(&page, stuReply, QByteArray::fromHex("0106600300010000"));
        QCOMPARE(page.LastAckTag(), 3);
        // Replies for another page are not ours.
        int nOther = 0;
        stuReply.nTag = 5;
        page.OnReceiveData(&nOther, stuReply, QByteArray::fromHex("0106600300010000"));
        QCOMPARE(page.LastAckTag(), 3);

        m_pManager->SetCommMode("MODBUS");
        Stop(page);

        // After the stop, sample frames still on their way are not plotted.
        m_pManager->SetCommMode("CANBUS");
        // This frame comes after the stop and must not be queued, even though it is passed as a
        // sample frame.
        page.OnReceiveData(&page, stuData, BuildScopeCanFrame(aChannels, { 9, 9, 0, 0 }));
        m_pManager->SetCommMode("MODBUS");
        QCOMPARE(page.QueuedFrames(), 0);
    }

    // Only the answer to a write of one register acknowledges a capture step, on
    // either link: a refusal, a damaged frame or a read answer does not.
    void acknowledgements_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("acked");
        const QByteArray baEcho = BuildModbusFrame(6, "6003", 1);
        QByteArray baDamaged = baEcho;
        // Byte 5 is the low byte of the value, so changing 01 to 02 without recomputing the CRC
        // makes the frame fail its check.
        baDamaged[5] = char(0x02);
        // Function 0x86 is 6 with its high bit set, so this is a Modbus exception answer to a
        // write, not an echo.
        QByteArray baRefusal = QByteArray::fromHex("018602");
        AppendCrc16(baRefusal);
        // This is a function 3 read answer carrying one register; it is well formed, but it is not
        // a write echo.
        QByteArray baRead = QByteArray::fromHex("0103020001");
        AppendCrc16(baRead);
        QTest::newRow("serial echo") << "MODBUS" << baEcho << true;
        QTest::newRow("serial, damaged") << "MODBUS" << baDamaged << false;
        QTest::newRow("serial refusal") << "MODBUS" << baRefusal << false;
        QTest::newRow("serial read answer") << "MODBUS" << baRead << false;
        QTest::newRow("can echo") << "CANBUS" << QByteArray::fromHex("0106600300010000") << true;
        QTest::newRow("can refusal") << "CANBUS" << QByteArray::fromHex("018602") << false;
        QTest::newRow("can, cut short") << "CANBUS" << QByteArray::fromHex("01066003") << false;
    }
    void acknowledgements()
    {
        QFETCH(QString, link);
        QFETCH(QByteArray, frame);
        QFETCH(bool, acked);
        OscilloscopeWidget page;
        // A fresh page must not already hold the tag under test; otherwise an acknowledgement
        // could not be told apart from the starting state.
        QVERIFY(page.LastAckTag() != SCOPE_TAG_CHANNEL1 + 1);
        STU_OSCILL_CTL stuReply { SCOPE_TAG_CHANNEL1 + 1, 0 };
        m_pManager->SetCommMode(link);
        page.OnReceiveData(&page, stuReply, frame);
        m_pManager->SetCommMode("MODBUS");
        QCOMPARE(page.LastAckTag() == SCOPE_TAG_CHANNEL1 + 1, acked);
    }

    // The drive's 0x65 request is answered with a 0x65 request to 0102, as a
    // sample-frame ask while capturing and as a reply frame (needs a CAN link).
    void canDriveRequestAnswered()
    {
        OscilloscopeWidget page;
        Choose(page, 1, SPD, true);
        page.on_pushBtn_CollectPlot_clicked();
        QVERIFY(page.IsCapturing());
        QSettings settings("sysConfig.ini", QSettings::IniFormat);
        // The CAN backend is picked through sysConfig.ini, so it is written and synced before the
        // CAN open below.
        settings.setValue("Can/Backend", "virtualcan");
        settings.sync();
        m_pManager->SetCommMode("CANBUS");
        // If no CAN link opens, the capture is stopped on the serial link first, so the skipped
        // test leaves nothing running.
        if (!m_pManager->OpenServo(QString(), 1000, 0)) {
            m_pManager->SetCommMode("MODBUS");
            Stop(page);
            QSKIP("no CAN link can be opened here");
        }
        QTest::qWait(300); // the virtual bus connects
        const QByteArray baAsk = QByteArray::fromHex("0165010100000000");
        // The two expected answers are counted from the queue's length at this point.
        const int nBefore = m_pManager->PendingCmds().size();
        STU_OSCILL_CTL stuData { 6, 1 };
        page.OnReceiveData(&page, stuData, baAsk);
        STU_OSCILL_CTL stuReply { 0, 0 };
        // The same ask is sent once as a sample frame and once as a reply, and each must queue one
        // answer.
        page.OnReceiveData(&page, stuReply, baAsk);
        const auto& pending = m_pManager->PendingCmds();
        QCOMPARE(pending.size(), nBefore + 2);
        for (int i = nBefore; i < pending.size(); ++i) {
            // Each answer is a 0x65 CAN command to 0102 with value 0 for the oscilloscope window.
            // Its tag is 6 even when the ask came with tag 0.
            QCOMPARE(pending[i].baCmd, BuildCanData(0x65, "0102", 0));
            QCOMPARE(pending[i].stuCmd.nWinType, int(WIN_OSCILL));
            QCOMPARE(pending[i].stuCmd.stuOscill.nTag, 6);
        }
        QTRY_VERIFY(m_pManager->PendingCmds().isEmpty()); // sent on CAN before it closes
        m_pManager->CloseServo();
        m_pManager->SetCommMode("MODBUS");
        Stop(page);
    }

    void stopHooks()
    {
        ModalBoxCloser closer;
        OscilloscopeWidget page;
        page.StopCapture(); // idle: nothing
        QTest::qWait(50);
        QVERIFY(m_pDrive->Writes().isEmpty());

        Choose(page, 1, SPD, true);
        page.on_pushBtn_CollectPlot_clicked();
        QVERIFY2(page.IsCapturing(), qPrintable(closer.Seen().join(',')));
        // The spy is created after the start, so it counts only what StopCapture emits: one
        // signal, and then moving is no longer banned on the plot.
        QSignalSpy spyBan(&page, &OscilloscopeWidget::Sigban_move);
        page.StopCapture();
        QVERIFY(!page.IsCapturing());
        QVERIFY(!m_pManager->IsStreamMode());
        QCOMPARE(Button(page, "pushBtn_CollectPlot")->text(), QString("开始采集"));
        QCOMPARE(spyBan.size(), 1);
        QVERIFY(!page.Plot()->IsMoveBanned());
        QVERIFY(Settle());
        // StopCapture also writes the stop value 0 to 6006H, just as the button does.
        QVERIFY(m_pDrive->Writes().contains({ 0x6006, 0 }));

        // Closing the window while capturing stops the capture too.
        page.show();
        m_pDrive->ClearWrites();
        page.on_pushBtn_CollectPlot_clicked();
        QVERIFY(page.IsCapturing());
        QTRY_VERIFY(m_pDrive->Writes().contains({ 0x6006, 1 }));
        m_pDrive->ClearWrites();
        page.close();
        QVERIFY(!page.IsCapturing());
        QVERIFY(Settle());
        QCOMPARE(m_pDrive->Writes(), Writes({ { 0x6006, 0 } }));
        // No box may have appeared at any point, whether the page was idle, stopped or closed.
        QVERIFY2(closer.Seen().isEmpty(), qPrintable(closer.Seen().join(',')));
    }
};

// QTEST_MAIN builds the application object that the widgets need; the moc file is included below
// because this .cpp defines the Q_OBJECT class.
QTEST_MAIN(TstOscilloscopeWidget)
#include "tst_oscilloscopewidget.moc"

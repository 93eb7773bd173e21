/*
 * Drives the debug page built from a small servo model against the manager, with a pseudo-terminal
 * standing in for the drive. Each slot builds a fresh DeviceDubegWidget and acts on a control
 * found by its "||group|item" object name. It then checks what the manager queued (decoded by
 * QueuedSince), the page's model data and its message label. Replies are either handed straight to
 * OnReceiveData through Reply, or written onto the pty so they take the real path. init reloads
 * the model, resets the link to Modbus and drains it, so each slot starts from the same model and
 * an idle queue.
 */
#include "devicedubegwidget.h"
#include "passwordverificationlog.h"
#include "ptypair.h"
#include "servodatactl.h"
#include "servoframe.h"
#include "servomanagectl.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>
#include <functional>

namespace {

// Group 1 follows a comment, so every path below starts with ||1.
const char* const kModelXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<SERV name="T" commode="MODBUS;CANBUS">
  <ALARM/>
  <ADJUST>
    <!-- test functions -->
    <PARAMGROUP name="G">
      <PARAM name="speed" addr="5013H" coef="0.1"/>
      <PARAM name="ratio" addr="5014h" coef="0.3"/>
      <PARAM name="nocoef" addr="5015H"/>
      <PARAM name="enable" addr="2001H"><SWITCH off="0-Stop" on="1-Run"/></PARAM>
      <PARAM name="mode" addr="5010H"><OPTION name="A" val="10"/><OPTION name="B" val="20"/><OPTION name="C" val="30"/></PARAM>
      <PARAM name="short" addr="5011H"><OPTION name="A" val="5"/><OPTION name="B"/></PARAM>
      <PARAM name="jog" addr="5020H"><BUTTON name="Go" val="7"/></PARAM>
      <PARAM name="reset" addr="5024H" pas="true"><BUTTON name="Init" val="1"/></PARAM>
      <PARAM name="odd" addr="5030H"><NOTE/></PARAM>
      <PARAM name="after" addr="5031H"><BUTTON name="Do" val="3"/></PARAM>
    </PARAMGROUP>
  </ADJUST>
</SERV>
)";

// A second model with a single group whose only item is an entry; the group is the first child of
// ADJUST, so after a reload that item's path is ||0|0.
const char* const kOtherXml = R"(<SERV name="U" commode="MODBUS">
  <ADJUST><PARAMGROUP name="H"><PARAM name="only" addr="5100H"/></PARAMGROUP></ADJUST>
</SERV>
)";

// A model with no ADJUST section, used to check that reloading then keeps the page as it was.
const char* const kNoAdjustXml = R"(<SERV name="V" commode="MODBUS"><PARAMS/></SERV>)";

// One decoded request: the Modbus function code, the register address and the 16-bit value field,
// which for a read holds the register count.
struct Frame
{
    int nFunc;
    int nAddr;
    int nValue;
    // Member-wise equality lets QCOMPARE match expected lists against queued ones.
    bool operator==(const Frame& o) const
    {
        return nFunc == o.nFunc && nAddr == o.nAddr && nValue == o.nValue;
    }
};

QByteArray WithCrc(const char* hex)
{
    // fromHex skips the spaces in the test strings, so "01030200 96" gives five bytes before the
    // CRC is appended.
    QByteArray ba = QByteArray::fromHex(hex);
    AppendCrc16(ba);
    return ba;
}

void FlushDeletes()
{
    // Destroys objects queued with deleteLater at once, so a following findChild sees the controls
    // an action or reply put in place rather than stale ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Answers the next modal dialog with fnAct, once it shows.
void WhenDialogShows(std::function<void(Passwordverificationlog*)> fnAct)
{
    // Polls every 10 ms because the dialog appears only after the click that follows this call;
    // the timer has no parent and deletes itself.
    auto* pTimer = new QTimer;
    pTimer->setInterval(10);
    QObject::connect(pTimer, &QTimer::timeout, [pTimer, fnAct]() {
        auto* pDialog = qobject_cast<Passwordverificationlog*>(QApplication::activeModalWidget());
        if (!pDialog || !pDialog->isVisible())
            return;
        // Stopping before acting keeps the timer from firing again while fnAct runs, so each call
        // answers one dialog only.
        pTimer->stop();
        pTimer->deleteLater();
        fnAct(pDialog);
    });
    pTimer->start();
}

void Enter(Passwordverificationlog* pDialog, const QString& strCode)
{
    // Relies on the dialog's object names for its password field and its confirm button.
    pDialog->findChild<QLineEdit*>("lineEdit_password")->setText(strCode);
    pDialog->findChild<QPushButton*>("btn_confirm")->click();
}

} // namespace

// Registering Frame and its list lets the data-driven slots carry expected frames through QFETCH.
Q_DECLARE_METATYPE(Frame)
Q_DECLARE_METATYPE(QList<Frame>)

// The debug page against the manager on a pseudo-terminal: what each control
// writes, the read-back, the replies and the guard on protected functions.
class TstDubegPage : public QObject
{
    Q_OBJECT
private:
    // Temporary directory that holds the written model files and serves as the working directory.
    QTemporaryDir m_dir;
    // The manager opens the slave end; the test reads requests from and writes replies to the pair
    // through Read and Write.
    PtyPair m_pty;
    QString m_strModel;

    ServoManageCtl* Manager() { return ServoManageCtl::GetInstance(); }

    // Writes the XML into the temporary directory and returns the full path for LoadFile.
    QString WriteXml(const QString& strName, const char* szXml)
    {
        QFile file(m_dir.filePath(strName));
        file.open(QIODevice::WriteOnly);
        file.write(szXml);
        return file.fileName();
    }

    // The requests queued since nFrom, decoded from their Modbus frames.
    QList<Frame> QueuedSince(int nFrom)
    {
        QList<Frame> list;
        const auto& pending = Manager()->PendingCmds();
        // Bytes 1, 2-3 and 4-5 of each frame give function, address and value, big-endian; byte 0
        // and the CRC are ignored. A write of 200 to 5013H decodes to { 6, 0x5013, 200 }.
        for (int i = nFrom; i < pending.size(); ++i) {
            const QByteArray& ba = pending.at(i).baCmd;
            list.append({ quint8(ba.at(1)), (quint8(ba.at(2)) << 8) | quint8(ba.at(3)),
                (quint8(ba.at(4)) << 8) | quint8(ba.at(5)) });
        }
        return list;
    }

    QString ModelData(const DeviceDubegWidget& page, const QString& strPath)
    {
        QJsonObject node;
        const QStringList parts = strPath.split('|', Qt::SkipEmptyParts);
        for (const QJsonValue& g : page.DubegModel()) {
            if (g.toObject().value("id").toInt() != parts.at(0).toInt())
                continue;
            for (const QJsonValue& item : g.toObject().value("data").toArray()) {
                if (item.toObject().value("id").toInt() == parts.at(1).toInt())
                    return item.toObject().value("data").toString();
            }
        }
        return QStringLiteral("<none>");
    }

    // Answers every request still queued or in flight, so a test starts on an idle link.
    void Drain()
    {
        QElapsedTimer timer;
        timer.start();
        QByteArray baIn;
        // Runs until nothing is pending and no command is in flight, giving up after 10 seconds.
        while ((!Manager()->PendingCmds().isEmpty() || Manager()->CurrentCmd().nWinType != WIN_NONE)
            && timer.elapsed() < 10000) {
            QTest::qWait(5);
            baIn += m_pty.Read(0);
            // Requests are taken as whole 8-byte frames; a read gets a one-register reply of zero
            // and anything else is echoed back, which is how a Modbus drive acknowledges a
            // single-register write.
            while (baIn.size() >= 8) {
                const QByteArray baReq = baIn.left(8);
                baIn.remove(0, 8);
                m_pty.Write(quint8(baReq.at(1)) == 3 ? WithCrc("01030200 00") : baReq);
            }
        }
        // Gives the last reply time to be handled, then discards whatever is still on the link.
        QTest::qWait(20);
        m_pty.Read(0);
    }

    // The next request frame on the link, with the event loop running meanwhile.
    QByteArray NextFrame()
    {
        QByteArray baIn;
        // Waits up to about one second (200 rounds of 5 ms) for at least 8 bytes; on timeout it
        // returns fewer, and if frames arrive together it returns more, and the caller's
        // comparison then fails.
        for (int i = 0; i < 200 && baIn.size() < 8; ++i) {
            QTest::qWait(5);
            baIn += m_pty.Read(0);
        }
        return baIn;
    }

    // Hands a reply to the page as the manager would, tagged with the requester's name, control
    // kind and path; pWidget defaults to the page itself, so the page takes the reply as its own.
    void Reply(DeviceDubegWidget& page, const QString& strName, const QString& strType,
        const QString& strPath, const QByteArray& baReply, void* pWidget = nullptr)
    {
        STU_DUBEG_CTL stu;
        stu.strName = strName;
        stu.strTypeCtl = strType;
        stu.strPath = strPath;
        page.OnReceiveData(pWidget ? pWidget : &page, stu, baReply);
        // A reply may rebuild controls, so pending deletions are flushed before the caller looks
        // any up.
        FlushDeletes();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_pty.IsValid());
        // The dialog looks for an administrator's code beside the working directory.
        QVERIFY(QDir::setCurrent(m_dir.path()));
        m_strModel = WriteXml("t.xml", kModelXml);
        // LoadFile returning 0 is taken as a successful load.
        QCOMPARE(ServoDataCtl::GetInstance()->LoadFile(m_strModel), 0);
        Manager()->SetCommMode("MODBUS");
        // The manager keeps this link open for every slot; all later requests go out on the pty at
        // 115200 baud.
        QVERIFY(Manager()->OpenServo(m_pty.SlavePath(), 115200, 0));
    }

    void init()
    {
        // Restores the first model, because reloadFollowsTheModel loads others, and the Modbus
        // link, because writeAckMessages switches to CAN.
        ServoDataCtl::GetInstance()->LoadFile(m_strModel);
        Manager()->SetCommMode("MODBUS");
        // No page exists here, so the answers reach nobody.
        Drain();
    }

    void controlsFollowTheModel()
    {
        DeviceDubegWidget page;
        // Paths follow item positions in the group: speed is item 0, the switch item 3 and the
        // three-option list item 4.
        QVERIFY(page.findChild<QLineEdit*>("||1|0"));
        QVERIFY(page.findChild<QCheckBox*>("||1|3"));
        QCOMPARE(page.findChild<QCheckBox*>("||1|3")->text(), QString("0-Stop"));
        // The switch starts unchecked and carries its off text.
        QVERIFY(!page.findChild<QCheckBox*>("||1|3")->isChecked());
        QCOMPARE(page.findChild<QComboBox*>("||1|4")->count(), 3);
        QCOMPARE(page.findChild<QPushButton*>("||1|6")->text(), QString("Go"));
        // The item whose only child is NOTE gets no control, yet the next item keeps position 9
        // instead of moving up to 8.
        QVERIFY(!page.findChild<QWidget*>("||1|8"));
        QVERIFY(page.findChild<QPushButton*>("||1|9"));
        QCOMPARE(page.windowTitle(), QString("调试功能"));
        QVERIFY(page.findChild<QLabel*>("label_msg")->text().isEmpty());
    }

    void actions_data()
    {
        // Each row gives the control's path, the inputs applied in turn, the frames expected in
        // the queue, the model data left behind and the message label text.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<Frame>>("frames");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("message");
        // 20 divided by the coefficient 0.1 gives 200, written with function 6; a one-register
        // read of the same address follows.
        QTest::newRow("edit 0.1: 20 writes 200, reads back")
            << "||1|0" << QStringList { "20" }
            << QList<Frame> { { 6, 0x5013, 200 }, { 3, 0x5013, 1 } } << "0"
            << "";
        // 1 divided by 0.3 is about 3.33, and the frame carries 3.
        QTest::newRow("edit 0.3: 1 writes 3")
            << "||1|1" << QStringList { "1" } << QList<Frame> { { 6, 0x5014, 3 }, { 3, 0x5014, 1 } }
            << "0"
            << "";
        QTest::newRow("edit without coef writes nothing")
            << "||1|2" << QStringList { "20" } << QList<Frame> {} << "0"
            << "nocoef 系数缺失或为0，未写入";
        // 7000 / 0.1 = 70000, above the 65535 a register can hold, so nothing is queued.
        QTest::newRow("edit scaled past 16 bits writes nothing")
            << "||1|0" << QStringList { "7000" } << QList<Frame> {} << "0"
            << "speed 数值超出范围，未写入";
        // The model data keeps the state ahead of the labels; after on and then off it is back to
        // 0.
        QTest::newRow("check box on then off")
            << "||1|3" << QStringList { "on", "off" }
            << QList<Frame> { { 6, 0x2001, 1 }, { 6, 0x2001, 0 } } << "0;0-Stop,1-Run"
            << "";
        QTest::newRow("check box on") << "||1|3" << QStringList { "on" }
                                      << QList<Frame> { { 6, 0x2001, 1 } } << "1;0-Stop,1-Run"
                                      << "";
        QTest::newRow("list: B writes 20")
            << "||1|4" << QStringList { "1" } << QList<Frame> { { 6, 0x5010, 20 } } << "1;A,B,C"
            << "";
        // Option B has no val, so choosing it queues nothing and the data still records index 0.
        QTest::newRow("list entry without a value writes nothing")
            << "||1|5" << QStringList { "1" } << QList<Frame> {} << "0;A,B"
            << "short 无对应写入值，未写入";
        QTest::newRow("button") << "||1|6" << QStringList { "click" }
                                << QList<Frame> { { 6, 0x5020, 7 } } << "Go"
                                << "";
        // Path 9 follows the NOTE item, showing that skipping that item does not shift the
        // button's address.
        QTest::newRow("button after an item of no kind")
            << "||1|9" << QStringList { "click" } << QList<Frame> { { 6, 0x5031, 3 } } << "Do"
            << "";
    }
    void actions()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, steps);
        QFETCH(QList<Frame>, frames);
        QFETCH(QString, data);
        QFETCH(QString, message);

        DeviceDubegWidget page;
        // Taken after the page is built: a page that is not shown queues no reads, so only the
        // action's frames follow nFrom.
        const int nFrom = Manager()->PendingCmds().size();
        for (const QString& step : steps) {
            QWidget* pControl = page.findChild<QWidget*>(path);
            QVERIFY(pControl);
            if (auto* pEdit = qobject_cast<QLineEdit*>(pControl)) {
                // An entry writes on Return; clearing first makes the typed text replace what the
                // field held.
                pEdit->clear();
                QTest::keyClicks(pEdit, step);
                QTest::keyClick(pEdit, Qt::Key_Return);
            } else if (auto* pCheck = qobject_cast<QCheckBox*>(pControl)) {
                pCheck->setChecked(step == "on");
                // The check box relabels itself with the text for its new state.
                QCOMPARE(pCheck->text(), QString(step == "on" ? "1-Run" : "0-Stop"));
            } else if (auto* pCombo = qobject_cast<QComboBox*>(pControl)) {
                pCombo->setCurrentIndex(step.toInt());
            } else if (auto* pButton = qobject_cast<QPushButton*>(pControl)) {
                pButton->click();
            }
            FlushDeletes();
        }
        QCOMPARE(QueuedSince(nFrom), frames);
        QCOMPARE(ModelData(page, path), data);
        QCOMPARE(page.findChild<QLabel*>("label_msg")->text(), message);
        if (!frames.isEmpty()) {
            // The first command must carry what routes the reply back: the debug window type, this
            // page as requester, the control's path and a name.
            const STU_SERVO_CMD& cmd = Manager()->PendingCmds().at(nFrom).stuCmd;
            QCOMPARE(cmd.nWinType, int(WIN_DEBUG));
            QCOMPARE(cmd.pWidget, static_cast<void*>(&page));
            QCOMPARE(cmd.stuDubeg.strPath, path);
            QVERIFY(!cmd.stuDubeg.strName.isEmpty());
        }
    }

    void refusedChoiceGoesBack()
    {
        DeviceDubegWidget page;
        page.findChild<QComboBox*>("||1|5")->setCurrentIndex(1);
        FlushDeletes();
        // Choosing the option that has no value is undone, and the list goes back to index 0.
        QCOMPARE(page.findChild<QComboBox*>("||1|5")->currentIndex(), 0);
    }

    void showReadsEveryEntryField()
    {
        DeviceDubegWidget page;
        const int nFrom = Manager()->PendingCmds().size();
        // Showing the page queues one single-register read for each entry field, in model order,
        // and none for switches, lists or buttons.
        page.show();
        QCOMPARE(QueuedSince(nFrom),
            (QList<Frame> { { 3, 0x5013, 1 }, { 3, 0x5014, 1 }, { 3, 0x5015, 1 } }));
        const STU_DUBEG_CTL& stu = Manager()->PendingCmds().at(nFrom).stuCmd.stuDubeg;
        // Read-backs made on show carry an empty name, unlike writes.
        QVERIFY(stu.strName.isEmpty());
        QCOMPARE(stu.strTypeCtl, QString("edit"));
        QCOMPARE(stu.strPath, QString("||1|0"));
    }

    // Replies are read through the one reply check: only a one-register answer
    // sets the field; a refusal or a frame the check cannot read says so instead.
    void readRepliesSetTheField_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("message");
        // 0x0096 = 150, times the coefficient 0.1, shows 15.
        QTest::newRow("150 at 0.1") << WithCrc("01030200 96") << "15"
                                    << "";
        QTest::newRow("bad crc") << QByteArray::fromHex("0103020096 0000") << "4.2"
                                 << "speed 读数据失败：CRC 校验错误";
        // A byte count of 4 is not a one-register answer: the field keeps 4.2 and no message
        // appears.
        QTest::newRow("two registers") << WithCrc("01030400 9600 00") << "4.2"
                                       << "";
        // 0x83 is the read function with the exception bit set; its code 02 is reported in the
        // message.
        QTest::newRow("exception") << WithCrc("018302") << "4.2"
                                   << "speed 读数据失败：非法数据地址（异常码 02）";
        // An empty reply stands for no answer.
        QTest::newRow("no answer") << QByteArray() << "4.2"
                                   << "speed 读数据失败：无应答";
    }
    void readRepliesSetTheField()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        DeviceDubegWidget page;
        // Sets a known value first: 0x2a = 42, times 0.1, shows 4.2, which every failing case must
        // leave in place.
        Reply(page, "", "edit", "||1|0", WithCrc("01030200 2a"));
        QCOMPARE(page.findChild<QLineEdit*>("||1|0")->text(), QString("4.2"));
        Reply(page, "", "edit", "||1|0", reply);
        QCOMPARE(page.findChild<QLineEdit*>("||1|0")->text(), shown);
        QCOMPARE(page.findChild<QLabel*>("label_msg")->text(), message);
        // A reply for another page, or for a control of another kind, changes nothing.
        Reply(page, "", "edit", "||1|0", WithCrc("01030200 01"), this);
        Reply(page, "", "checkbox", "||1|0", WithCrc("01030200 01"));
        QCOMPARE(page.findChild<QLineEdit*>("||1|0")->text(), shown);
    }

    void writeAckMessages_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("modbus echo")
            << "MODBUS" << WithCrc("01065024 0001") << "reset 写数据成功！";
        QTest::newRow("modbus bad crc") << "MODBUS" << QByteArray::fromHex("0106502400010000")
                                        << "reset 写数据失败：CRC 校验错误";
        QTest::newRow("modbus exception")
            << "MODBUS" << WithCrc("018602") << "reset 写数据失败：非法数据地址（异常码 02）";
        QTest::newRow("no answer") << "MODBUS" << QByteArray() << "reset 写数据失败：无应答";
        // Under CAN the same bytes with a wrong CRC still count as success, so the CRC is checked
        // only on Modbus; a short frame is rejected by its length instead.
        QTest::newRow("can ok") << "CANBUS" << QByteArray::fromHex("0106502400010000")
                                << "reset 写数据成功！";
        QTest::newRow("can exception") << "CANBUS" << QByteArray::fromHex("018604")
                                       << "reset 写数据失败：从站设备故障（异常码 04）";
        QTest::newRow("can short")
            << "CANBUS" << QByteArray::fromHex("01065024") << "reset 写数据失败：写应答长度错误";
    }
    void writeAckMessages()
    {
        QFETCH(QString, link);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        DeviceDubegWidget page;
        // The mode is set before Reply because the reply check depends on the link, and it is
        // restored before the comparison so a failure leaves Modbus in place.
        Manager()->SetCommMode(link);
        Reply(page, "reset", "button", "||1|7", reply);
        Manager()->SetCommMode("MODBUS");
        QCOMPARE(page.findChild<QLabel*>("label_msg")->text(), message);
    }

    void wheelOverAListIsSwallowed()
    {
        DeviceDubegWidget page;
        page.show();
        QComboBox* pCombo = page.findChild<QComboBox*>("||1|4");
        QComboBox plain;
        plain.addItems({ "A", "B", "C" });
        plain.show();
        const int nFrom = Manager()->PendingCmds().size();
        for (QComboBox* pBox : { pCombo, &plain }) {
            // One notch down (angle delta -120) at the same point of each list.
            QWheelEvent wheel(QPointF(5, 5), pBox->mapToGlobal(QPoint(5, 5)), QPoint(),
                QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(pBox, &wheel);
        }
        QCOMPARE(plain.currentIndex(), 1); // the same turn does move an unguarded list
        // The page's list ignores the wheel, so neither its index nor the queue changes.
        QCOMPARE(pCombo->currentIndex(), 0);
        QCOMPARE(QueuedSince(nFrom), QList<Frame> {});
    }

    void protectedButton_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QList<Frame>>("frames");
        // Each entry is played into the dialog in turn: cancel, close, or a code typed and
        // confirmed; only the right code after a wrong one queues the single write of 1 to 5024H.
        QTest::newRow("cancelled") << QStringList { "cancel" } << QList<Frame> {};
        QTest::newRow("closed by the title bar") << QStringList { "close" } << QList<Frame> {};
        QTest::newRow("wrong, then cancelled")
            << QStringList { "000000", "cancel" } << QList<Frame> {};
        QTest::newRow("wrong, then right")
            << QStringList { "000000", "583016" } << QList<Frame> { { 6, 0x5024, 1 } };
    }
    void protectedButton()
    {
        QFETCH(QStringList, entries);
        QFETCH(QList<Frame>, frames);
        DeviceDubegWidget page;
        const int nFrom = Manager()->PendingCmds().size();
        // Armed before the click, because the click is what opens the dialog.
        WhenDialogShows([entries](Passwordverificationlog* pDialog) {
            for (const QString& entry : entries) {
                if (entry == "cancel")
                    pDialog->findChild<QPushButton*>("btn_cancel")->click();
                else if (entry == "close")
                    pDialog->close();
                else
                    Enter(pDialog, entry);
            }
        });
        page.findChild<QPushButton*>("||1|7")->click();
        QCOMPARE(QueuedSince(nFrom), frames);

        // The confirmation unlocked one write only: the next press asks again.
        Drain();
        // Drain answers the write from the last row, so the queue is idle before counting again.
        const int nAgain = Manager()->PendingCmds().size();
        WhenDialogShows([](Passwordverificationlog* pDialog) { pDialog->close(); });
        page.findChild<QPushButton*>("||1|7")->click();
        QCOMPARE(QueuedSince(nAgain), QList<Frame> {});
    }

    void readBackThroughTheLink()
    {
        DeviceDubegWidget page;
        page.findChild<QLineEdit*>("||1|0")->setText("20");
        QTest::keyClick(page.findChild<QLineEdit*>("||1|0"), Qt::Key_Return);

        // The entry's write goes out on the pty as a raw Modbus frame: 20 at 0.1 becomes 200.
        QCOMPARE(NextFrame(), BuildModbusFrame(6, "5013", 200));
        m_pty.Write(BuildModbusFrame(6, "5013", 200)); // the drive echoes a write
        // The manager sends the read-back of the same register only after the echo.
        QCOMPARE(NextFrame(), BuildModbusFrame(3, "5013", 1));
        QTRY_COMPARE(page.findChild<QLabel*>("label_msg")->text(), QString("speed 写数据成功！"));
        // 0xc8 = 200, times 0.1, brings the field back to 20.
        m_pty.Write(WithCrc("01030200 c8"));
        QTRY_COMPARE(page.findChild<QLineEdit*>("||1|0")->text(), QString("20"));
    }

    // Through the link: the drive's refusal is shown at once, in words; a write
    // that gets no answer says so once the manager gives up on it.
    void refusalAndSilenceThroughTheLink()
    {
        DeviceDubegWidget page;
        auto* pMsg = page.findChild<QLabel*>("label_msg");
        page.findChild<QPushButton*>("||1|6")->click();
        QCOMPARE(NextFrame(), BuildModbusFrame(6, "5020", 7));
        // 0x86 is the write function with the exception bit set, code 02.
        m_pty.Write(WithCrc("018602"));
        QTRY_COMPARE(pMsg->text(), QString("jog 写数据失败：非法数据地址（异常码 02）"));

        page.findChild<QPushButton*>("||1|6")->click();
        QVERIFY(pMsg->text().isEmpty()); // the action clears the line
        QCOMPARE(NextFrame(), BuildModbusFrame(6, "5020", 7));
        // No reply is written this time, so the message appears only once the manager gives up;
        // the 3-second wait covers that.
        QTRY_COMPARE_WITH_TIMEOUT(pMsg->text(), QString("jog 写数据失败：无应答"), 3000);
    }

    void reloadFollowsTheModel()
    {
        DeviceDubegWidget page;
        ServoDataCtl::GetInstance()->LoadFile(WriteXml("u.xml", kOtherXml));
        // Rebuilds the controls from the newly loaded model; the old ones go through deferred
        // deletion, hence the flush.
        page.LoadAdjustSection();
        FlushDeletes();
        // The new group is the first child of ADJUST, so its entry is ||0|0, and the old switch at
        // ||1|3 is gone.
        QVERIFY(page.findChild<QLineEdit*>("||0|0"));
        QVERIFY(!page.findChild<QCheckBox*>("||1|3"));

        // A model without debug functions leaves the page as it was.
        ServoDataCtl::GetInstance()->LoadFile(WriteXml("v.xml", kNoAdjustXml));
        page.LoadAdjustSection();
        FlushDeletes();
        QVERIFY(page.findChild<QLineEdit*>("||0|0"));
    }
};

QTEST_MAIN(TstDubegPage)
#include "tst_dubegpage.moc"

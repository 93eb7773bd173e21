/*
 * Qt Test cases for the alarm page, driven over a pseudo-terminal pair. Each test loads an ALARM
 * description from a temporary file, then either clicks the page's buttons and checks the frames
 * queued or sent, or feeds reply frames and checks the listed lines and messages. initTestCase
 * opens the drive link on the pty's slave side once and creates the page. init reloads the main
 * description and drains anything still queued before each test.
 */
#include "alarmdisplaywidget.h"
#include "modalboxcloser.h"
#include "ptypair.h"
#include "servodatactl.h"
#include "servoframe.h"
#include "servomanagectl.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// The alarm page: history reads, their decoding, and the reset and clear commands.
namespace {

// RECADDRS to RECADDRE span 0x3000 to 0x3009, ten registers, hence ten history reads. ERRORRESET
// appears twice, the masks use several spellings of the same value, and the clear value is not a
// number.
const char* const kAlarmXml = R"(<SERV name="A" commode="MODBUS">
<ALARM>
  <ADDR id="RECADDRS" name="first" addr="3000H" val="0"/>
  <ADDR id="RECADDRE" name="last" addr="3009h" val="0"/>
  <ADDR id="ERRORRESET" name="old" addr="30FFH" val="7"/>
  <ADDR id="ERRORRESET" name="reset" addr="3001H" val="1"/>
  <ADDR id="ERRORCLEAR" name="clear" addr="3002H" val="on"/>
  <ERRCODE id="1" name="A plain" code="E1" mask="A"/>
  <ERRCODE id="2" name="B" code="E2" mask="000B"/>
  <ERRCODE id="3" name="A two digits" code="E3" mask="0Ah"/>
  <ERRCODE id="4" name="A four digits" code="E4" mask="000AH"/>
  <ERRCODE id="5" name="zero" code="E5" mask="0"/>
  <ERRCODE id="6" name="empty" code="E6"/>
</ALARM>
</SERV>)";

// The end address lies before the start and there are no reset or clear entries; used where
// nothing should be queued.
const char* const kNoRecordsXml = R"(<SERV name="N" commode="MODBUS">
<ALARM>
  <ADDR id="RECADDRS" name="first" addr="3009H"/>
  <ADDR id="RECADDRE" name="last" addr="3000H"/>
  <ERRCODE id="1" name="A" code="E1" mask="A"/>
</ALARM>
</SERV>)";

// Wraps a hex payload in a read answer from slave 1 (function 3) with byte count and CRC; "000a"
// makes a one-register reply of value 10.
QByteArray HistoryReply(const char* pHexPayload)
{
    const QByteArray baPayload = QByteArray::fromHex(pHexPayload);
    QByteArray baFrame = QByteArray::fromHex("0103") + char(baPayload.size()) + baPayload;
    AppendCrc16(baFrame);
    return baFrame;
}

QStringList Lines(QListWidget* pList)
{
    QStringList listOut;
    for (int i = 0; i < pList->count(); ++i)
        listOut << pList->item(i)->text();
    return listOut;
}

} // namespace

class TstAlarmPage : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    PtyPair m_pty;
    AlarmDisplayWidget* m_pPage = nullptr;

    // Writes the XML to model.xml in the temporary dir, replacing any earlier model, and requires
    // LoadFile to return 0.
    void LoadModel(const char* pXml)
    {
        const QString strPath = m_dir.filePath(QStringLiteral("model.xml"));
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(pXml);
        file.close();
        QCOMPARE(ServoDataCtl::GetInstance()->LoadFile(strPath), 0);
    }

    // Answers whatever the manager still sends with an empty record until nothing
    // is queued or in flight.
    void Settle()
    {
        auto* pManager = ServoManageCtl::GetInstance();
        QElapsedTimer timer;
        timer.start();
        // Loops while a command is queued or one is current, failing after five seconds; each
        // request seen on the link is answered with a one-register zero reply.
        while (!pManager->PendingCmds().isEmpty() || pManager->CurrentCmd().nWinType != WIN_NONE) {
            QVERIFY(timer.elapsed() < 5000);
            QTest::qWait(5);
            if (!m_pty.Read(0).isEmpty())
                m_pty.Write(HistoryReply("0000"));
        }
        m_pty.Read(20);
    }

    // Reads one request frame from the link while the event loop runs.
    QByteArray SentFrame(int nBytes)
    {
        QByteArray baSent;
        QElapsedTimer timer;
        timer.start();
        // Collects bytes until nBytes have arrived or two seconds pass; a short result then fails
        // the caller's comparison.
        while (baSent.size() < nBytes && timer.elapsed() < 2000) {
            QTest::qWait(2);
            baSent += m_pty.Read(0);
        }
        return baSent;
    }

    QListWidget* List() const { return m_pPage->findChild<QListWidget*>("listWidget_AlarmLog"); }
    QPushButton* Button(const char* pName) const { return m_pPage->findChild<QPushButton*>(pName); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_pty.IsValid());
        auto* pManager = ServoManageCtl::GetInstance();
        pManager->SetCommMode("MODBUS");
        QVERIFY(pManager->OpenServo(m_pty.SlavePath(), 115200, 0));
        m_pPage = new AlarmDisplayWidget;
        QCOMPARE(m_pPage->windowTitle(), QString("报警显示"));
    }
    void cleanupTestCase() { delete m_pPage; }

    void init()
    {
        LoadModel(kAlarmXml);
        Settle();
    }

    // The click clears the list at once and queues one single-register read per address from
    // 0x3000 to 0x3009, each tagged with the alarm window and the record button.
    void historyReadQueuesTheRecordRange()
    {
        List()->addItem("old line");
        Button("pushBtn_Record")->click();
        QCOMPARE(List()->count(), 0);
        const auto& listCmds = ServoManageCtl::GetInstance()->PendingCmds();
        QCOMPARE(listCmds.size(), 10);
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(listCmds.at(i).stuCmd.nWinType, int(WIN_ALARM));
            QCOMPARE(listCmds.at(i).stuCmd.pWidget, static_cast<void*>(Button("pushBtn_Record")));
            QCOMPARE(listCmds.at(i).baCmd, BuildModbusFrame(3, QString::number(0x3000 + i, 16), 1));
        }
    }

    // With the start after the end, the list is still cleared but nothing is queued.
    void historyReadWithReversedRangeQueuesNothing()
    {
        LoadModel(kNoRecordsXml);
        List()->addItem("old line");
        Button("pushBtn_Record")->click();
        QCOMPARE(List()->count(), 0);
        QVERIFY(ServoManageCtl::GetInstance()->PendingCmds().isEmpty());
    }

    // Replies go straight to OnReceiveData with a sender button. Payload 0x000A is 10, which masks
    // "A", "0Ah" and "000AH" match but "000B" does not; 0x0777 is 1911, which no code matches. A
    // wrong button, two registers, an exception reply, empty input or a frame one byte short of a
    // one-register answer list nothing.
    void historyReplies_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("code 10 matches A, 0A, 000A")
            << "pushBtn_Record" << HistoryReply("000a")
            << QStringList { "A plain", "A two digits", "A four digits" };
        QTest::newRow("two registers list nothing")
            << "pushBtn_Record" << HistoryReply("000a000b") << QStringList {};
        QTest::newRow("unknown code listed by its number")
            << "pushBtn_Record" << HistoryReply("0777") << QStringList { "未知报警：代码编号1911" };
        // A write echo (function 6) for the reset address, given to the reset button.
        QTest::newRow("reset echo ignored")
            << "pushBtn_Remove" << QByteArray::fromHex("0106300100010000") << QStringList {};
        QTest::newRow("read reply to reset button ignored")
            << "pushBtn_Remove" << HistoryReply("000a") << QStringList {};
        // Function 0x83 is the exception form of a read, here with code 02.
        QByteArray baRefusal = QByteArray::fromHex("018302");
        AppendCrc16(baRefusal);
        QTest::newRow("refusal lists nothing") << "pushBtn_Record" << baRefusal << QStringList {};
        QTest::newRow("no answer lists nothing")
            << "pushBtn_Record" << QByteArray() << QStringList {};
        QTest::newRow("six bytes ignored")
            << "pushBtn_Record" << QByteArray::fromHex("0103020000ff") << QStringList {};
    }
    // The list is cleared first, so only lines from this one reply are compared.
    void historyReplies()
    {
        QFETCH(QString, sender);
        QFETCH(QByteArray, frame);
        QFETCH(QStringList, lines);
        List()->clear();
        m_pPage->OnReceiveData(Button(sender.toLatin1().constData()), frame);
        QCOMPARE(Lines(List()), lines);
    }

    // Goes over the real link: each request must show up on the pty before its answer is written,
    // so the reads are expected one at a time in address order. 0x000B matches only B, 0x000A the
    // three A masks, and each of the eight 0x0777 replies adds an unknown line.
    void historyRoundTripOverTheLink()
    {
        Button("pushBtn_Record")->click();
        // Answer the ten reads in order: two recorded alarms, then empty records.
        for (int i = 0; i < 10; ++i) {
            // Eight bytes: slave, function, two address bytes, two count bytes and the CRC.
            const QByteArray baSent = SentFrame(8);
            QCOMPARE(baSent, BuildModbusFrame(3, QString::number(0x3000 + i, 16), 1));
            m_pty.Write(HistoryReply(i == 0 ? "000b" : i == 1 ? "000a" : "0777"));
        }
        QStringList listWant { "B", "A plain", "A two digits", "A four digits" };
        for (int i = 2; i < 10; ++i)
            listWant << "未知报警：代码编号1911";
        QTRY_COMPARE_WITH_TIMEOUT(Lines(List()), listWant, 2000);
    }

    // Reset uses the later ERRORRESET entry (3001H, value 1), not 30FFH; the clear value "on" goes
    // out as 0.
    void commands_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("reset writes its value, last entry wins")
            << "pushBtn_Remove" << BuildModbusFrame(6, "3001", 1);
        QTest::newRow("clear with a non-number value writes 0")
            << "pushBtn_Clear" << BuildModbusFrame(6, "3002", 0);
    }
    // The closer presses the button with the given text in any box, so clear goes ahead. Exactly
    // one command is queued, tagged with the alarm window and the clicked button, and the list
    // keeps its one line.
    void commands()
    {
        QFETCH(QString, button);
        QFETCH(QByteArray, frame);
        ModalBoxCloser closer;
        closer.strPress = QStringLiteral("清除");
        List()->clear();
        List()->addItem("kept");
        Button(button.toLatin1().constData())->click();
        const auto& listCmds = ServoManageCtl::GetInstance()->PendingCmds();
        QCOMPARE(listCmds.size(), 1);
        QCOMPARE(listCmds.at(0).baCmd, frame);
        QCOMPARE(listCmds.at(0).stuCmd.nWinType, int(WIN_ALARM));
        QCOMPARE(listCmds.at(0).stuCmd.pWidget,
            static_cast<void*>(Button(button.toLatin1().constData())));
        QCOMPARE(List()->count(), 1);
    }

    // Clearing the drive's record is asked first, and its outcome is told: the
    // drive's acknowledgement, its refusal, or no answer.
    void clearAskedAndReported_data()
    {
        // Function 0x86 is the exception form of a write, here with code 02; with an empty reply
        // nothing is written to the link.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QByteArray baRefusal = QByteArray::fromHex("018602");
        AppendCrc16(baRefusal);
        QTest::newRow("acknowledged") << BuildModbusFrame(6, "3002", 0) << "驱动器已清除报警记录";
        QTest::newRow("refused") << baRefusal << "清除报警记录失败：非法数据地址（异常码 02）";
        QTest::newRow("no answer") << QByteArray() << "清除报警记录失败：无应答";
    }
    // On the first click the closer presses nothing, so the box is cancelled and no command may be
    // queued or current. On the second it presses the confirm text; the write must appear on the
    // link, with no message yet, before the reply sets one.
    void clearAskedAndReported()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        ModalBoxCloser closer;
        // Cancelled: nothing is sent.
        Button("pushBtn_Clear")->click();
        QCOMPARE(closer.listSeen, QStringList { "提示|确定清除驱动器中的历史报警记录吗？" });
        QVERIFY(ServoManageCtl::GetInstance()->PendingCmds().isEmpty());
        QCOMPARE(ServoManageCtl::GetInstance()->CurrentCmd().nWinType, int(WIN_NONE));

        closer.strPress = QStringLiteral("清除");
        Button("pushBtn_Clear")->click();
        QCOMPARE(closer.listSeen.size(), 2);
        QCOMPARE(SentFrame(8), BuildModbusFrame(6, "3002", 0));
        QVERIFY(m_pPage->GetMessageText().isEmpty());
        if (!reply.isEmpty())
            m_pty.Write(reply);
        QTRY_COMPARE_WITH_TIMEOUT(m_pPage->GetMessageText(), message, 3000);
    }

    // With no ERRORRESET or ERRORCLEAR entries, neither button queues anything.
    void missingEntriesDoNothing()
    {
        LoadModel(kNoRecordsXml);
        Button("pushBtn_Remove")->click();
        Button("pushBtn_Clear")->click();
        QVERIFY(ServoManageCtl::GetInstance()->PendingCmds().isEmpty());
    }

    // The current alarm text lands in lineEdit_Text, which stays disabled.
    void showsCurrentAlarm()
    {
        m_pPage->SetCurrentAlarm("报警状态：过流1");
        auto* pEdit = m_pPage->findChild<QLineEdit*>("lineEdit_Text");
        QCOMPARE(pEdit->text(), QString("报警状态：过流1"));
        QVERIFY(!pEdit->isEnabled());
    }
};

QTEST_MAIN(TstAlarmPage)
#include "tst_alarmpage.moc"

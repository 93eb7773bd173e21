/*
 * Drives the alarm page against a simulated drive that starts with an alarm set, using the page's
 * buttons and then checking both the list it shows and the registers the drive reports afterwards.
 * The single test reads the history, resets the alarm, and then clears the drive's record through
 * a confirmation box that ModalBoxCloser answers. RegisterReader sends its own read commands
 * through the shared ServoManageCtl and keeps only the answers addressed to itself. Idle stands
 * between the steps, waiting until the manager has no queued or current command.
 */
#include "alarmdisplaywidget.h"
#include "modalboxcloser.h"
#include "servodatactl.h"
#include "servomanagectl.h"
#include "simprocess.h"

#include <QListWidget>
#include <QPushButton>
#include <QtTest>

// The alarm page against the simulated drive: history, reset and clear.
namespace {

// Reads one register through the manager as the main window would.
class RegisterReader : public QObject
{
public:
    QByteArray baReply;
    explicit RegisterReader(ServoManageCtl* pManager)
    {
        // The manager sends every main-window answer on this one signal, so the widget pointer
        // picks out the answers to this reader's own commands.
        connect(pManager, &ServoManageCtl::sigSendMainWin, this,
            [this](void* pWidget, QByteArray baData) {
                if (pWidget == this)
                    baReply = baData;
            });
    }
    // Returns the register value from bytes 3 and 4, which follow the address, function and byte
    // count, or -1 when no answer arrives within two seconds or the answer is shorter than five
    // bytes.
    int Read(const QString& strAddr)
    {
        // Cleared first so that the wait sees only the answer to this command.
        baReply.clear();
        STU_SERVO_CMD stuCmd;
        stuCmd.nWinType = WIN_MAIN;
        stuCmd.pWidget = this;
        ServoManageCtl::GetInstance()->AddServoCmd(stuCmd, strAddr, 1, FUNC_READ);
        if (!QTest::qWaitFor([this] { return !baReply.isEmpty(); }, 2000) || baReply.size() < 5)
            return -1;
        return (quint8(baReply.at(3)) << 8) | quint8(baReply.at(4));
    }
};

} // namespace

class TstAlarmSim : public QObject
{
    Q_OBJECT
    SimProcess m_sim;

    // The page's commands run asynchronously, so a check is meaningful only once nothing is queued
    // and no command is in progress.
    static bool Idle()
    {
        auto* pManager = ServoManageCtl::GetInstance();
        return pManager->PendingCmds().isEmpty() && pManager->CurrentCmd().nWinType == WIN_NONE;
    }

private slots:
    void initTestCase()
    {
        // 0x0201 is the bundled model's "过流1".
        QVERIFY2(m_sim.Start({ "--still", "--alarm", "0x0201" }), qPrintable(m_sim.Error()));
        auto* pManager = ServoManageCtl::GetInstance();
        pManager->SetCommMode("MODBUS");
        QVERIFY(pManager->OpenServo(m_sim.PortPath(), 115200, 0));
        QCOMPARE(ServoDataCtl::GetInstance()->LoadFile(SimProcess::BundledModel()), 0);
    }

    void historyResetAndClear()
    {
        AlarmDisplayWidget page;
        auto* pList = page.findChild<QListWidget*>("listWidget_AlarmLog");
        RegisterReader reader(ServoManageCtl::GetInstance());
        // Confirms the preset alarm is present in register 3000 before the page does anything.
        QCOMPARE(reader.Read("3000"), 0x0201);

        page.findChild<QPushButton*>("pushBtn_Record")->click();
        QTRY_VERIFY_WITH_TIMEOUT(Idle(), 5000);
        QCOMPARE(pList->count(), 1);
        QCOMPARE(pList->item(0)->text(), QString("过流1"));

        page.findChild<QPushButton*>("pushBtn_Remove")->click();
        QTRY_VERIFY_WITH_TIMEOUT(Idle(), 5000);
        QCOMPARE(reader.Read("3000"), 0);

        ModalBoxCloser closer;
        closer.strPress = QStringLiteral("清除");
        page.findChild<QPushButton*>("pushBtn_Clear")->click();
        QTRY_VERIFY_WITH_TIMEOUT(Idle(), 5000);
        QCOMPARE(closer.listSeen, QStringList { "提示|确定清除驱动器中的历史报警记录吗？" });
        QCOMPARE(page.GetMessageText(), QString("驱动器已清除报警记录"));
        QCOMPARE(pList->count(), 1); // clearing the drive's record leaves the list alone
        page.findChild<QPushButton*>("pushBtn_Record")->click();
        // The list empties as soon as the button is clicked, before any answer arrives, and stays
        // empty once the drive reports no record.
        QCOMPARE(pList->count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(Idle(), 5000);
        QCOMPARE(pList->count(), 0);
        QCOMPARE(reader.Read("3010"), 0);
    }
};

QTEST_MAIN(TstAlarmSim)
#include "tst_alarmsim.moc"

/*
 * Runs the debug page on the bundled model against a simulated drive in a separate process, and
 * checks the drive's registers rather than the frames. Probe queues its own reads and writes on
 * the same manager and keeps only the replies meant for it. A test can therefore set a register
 * before the page acts and read it afterwards. Each row acts on one kind of control and waits for
 * the page's success message before reading the register.
 */
#include "devicedubegwidget.h"
#include "passwordverificationlog.h"
#include "servodatactl.h"
#include "servoframe.h"
#include "servomanagectl.h"
#include "simprocess.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Reads and writes the simulated drive's registers past the page, as a
// requester of its own.
class Probe : public QObject
{
public:
    // Replies routed to this probe; filled by the sigSendMainWin handler and cleared before each
    // request.
    QList<QByteArray> listReplies;
    Probe()
    {
        connect(ServoManageCtl::GetInstance(), &ServoManageCtl::sigSendMainWin, this,
            [this](void* pWidget, QByteArray baData) {
                // The manager sends every main-window reply on this signal; the pointer check
                // keeps only those for this probe.
                if (pWidget == this)
                    listReplies.append(baData);
            });
    }
    // The register's value, or -1 when the drive did not answer.
    int Read(const QString& strAddr)
    {
        listReplies.clear();
        ServoManageCtl::GetInstance()->AddServoCmd(Cmd(), strAddr, 1, FUNC_READ);
        if (!QTest::qWaitFor([this]() { return !listReplies.isEmpty(); }, 2000))
            return -1;
        const QByteArray ba = listReplies.first();
        // The first 7 bytes (address, function 3, byte count, two data bytes and the CRC) are
        // checked together; anything else counts as no answer, and bytes 3-4 give the value
        // big-endian.
        if (ba.size() < 7 || quint8(ba.at(1)) != 3 || !CheckCrc16(ba.left(7)))
            return -1;
        return (quint8(ba.at(3)) << 8) | quint8(ba.at(4));
    }
    bool Write(const QString& strAddr, int nValue)
    {
        listReplies.clear();
        ServoManageCtl::GetInstance()->AddServoCmd(Cmd(), strAddr, nValue, FUNC_WRITE_ONE);
        // Success means some reply arrived within 2 seconds; its content is not checked.
        return QTest::qWaitFor([this]() { return !listReplies.isEmpty(); }, 2000);
    }

private:
    // Tagging the command with the main window type and this probe is what brings its reply back
    // through sigSendMainWin.
    STU_SERVO_CMD Cmd()
    {
        STU_SERVO_CMD cmd;
        cmd.nWinType = WIN_MAIN;
        cmd.pWidget = this;
        return cmd;
    }
};

} // namespace

// The debug page on the bundled model against the simulated drive.
class TstDubegSim : public QObject
{
    Q_OBJECT
private:
    SimProcess m_sim;
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir::setCurrent(m_dir.path())); // no administrator's code: the factory one
        QVERIFY2(m_sim.Start({ "--noise", "0" }), qPrintable(m_sim.Error()));
        ServoDataCtl::GetInstance()->LoadFile(SimProcess::BundledModel());
        ServoManageCtl::GetInstance()->SetCommMode("MODBUS");
        // The simulator's port stands in for the drive for the whole run.
        QVERIFY(ServoManageCtl::GetInstance()->OpenServo(m_sim.PortPath(), 115200, 0));
    }

    void eachKindWritesTheRegister_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("addr");
        QTest::addColumn<int>("value");
        QTest::newRow("check box 伺服使能") << "||1|0"
                                            << "on"
                                            << "5000" << 1;
        QTest::newRow("entry 速度环增益, coef 0.1") << "||2|3"
                                                    << "20"
                                                    << "5013" << 200;
        QTest::newRow("list 自整定模式") << "||2|0"
                                         << "2"
                                         << "5010" << 2;
        QTest::newRow("button 点动反转") << "||1|4"
                                         << "click"
                                         << "5003" << 2;
        QTest::newRow("protected 恢复出厂参数") << "||3|4"
                                                << "583016"
                                                << "5024" << 1;
    }
    void eachKindWritesTheRegister()
    {
        QFETCH(QString, path);
        QFETCH(QString, action);
        QFETCH(QString, addr);
        QFETCH(int, value);
        Probe probe;
        // Zeroing the register first means the value read afterwards was written by the page, and
        // the write's success shows the link answers.
        QVERIFY(probe.Write(addr, 0));
        DeviceDubegWidget page;
        page.show();
        QWidget* pControl = page.findChild<QWidget*>(path);
        QVERIFY(pControl);
        // Read-backs rebuild the controls, so pControl is not used after the action.
        const bool bEntry = qobject_cast<QLineEdit*>(pControl);
        if (auto* pEdit = qobject_cast<QLineEdit*>(pControl)) {
            pEdit->setText(action);
            QTest::keyClick(pEdit, Qt::Key_Return);
        } else if (auto* pCheck = qobject_cast<QCheckBox*>(pControl)) {
            pCheck->setChecked(true);
        } else if (auto* pCombo = qobject_cast<QComboBox*>(pControl)) {
            pCombo->setCurrentIndex(action.toInt());
        } else if (auto* pButton = qobject_cast<QPushButton*>(pControl)) {
            if (action != "click") {
                // The protected button's click opens a modal dialog; this single-shot timer fires
                // while the dialog is up and confirms the row's action as the code.
                QTimer::singleShot(50, [action]() {
                    auto* pDialog
                        = qobject_cast<Passwordverificationlog*>(QApplication::activeModalWidget());
                    QVERIFY(pDialog);
                    pDialog->findChild<QLineEdit*>("lineEdit_password")->setText(action);
                    pDialog->findChild<QPushButton*>("btn_confirm")->click();
                });
            }
            pButton->click();
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            page.findChild<QLabel*>("label_msg")->text().endsWith("写数据成功！"), 3000);
        // The entry row, for example, types 20 at coefficient 0.1, so the register must hold 200.
        QCOMPARE(probe.Read(addr), value);
        // After the read-back the entry shows the typed value again; it is looked up anew by path
        // since the control may have been replaced.
        if (bEntry)
            QTRY_COMPARE(page.findChild<QLineEdit*>(path)->text(), action);
    }

    void entryShowsTheDriveValueScaled()
    {
        Probe probe;
        QVERIFY(probe.Write("5012", 1234)); // 负载惯量比, coef 0.01
        DeviceDubegWidget page;
        page.show();
        // 1234 times 0.01 shows as 12.34 once the read made on show returns.
        QTRY_COMPARE_WITH_TIMEOUT(
            page.findChild<QLineEdit*>("||2|2")->text(), QString("12.34"), 3000);
    }
};

QTEST_MAIN(TstDubegSim)
#include "tst_dubegsim.moc"

/*
 * Tests the access code dialog Passwordverificationlog and the AccessCode functions behind it.
 * AccessCode keeps the code in an INI file as a salted pbkdf2-sha256 record and falls back to a
 * built-in record for the factory code when none is stored. Tests use separate INI files in one
 * temporary directory. init installs a test clock in the shared Throttle singleton, so the waits
 * after wrong codes advance only when a test moves m_nNowMs. Throttle's failures carry from one
 * dialog to the next. The last test runs the separate servo-access-code tool and checks that it
 * stores only the hash.
 */
#include "accesscode.h"
#include "passwordverificationlog.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// The fewest rounds a record may have: the quickest a stored code can be checked.
constexpr int kFastIterations = AccessCode::kMinIterations;

// Counts calls to slotConfirm; the dialog is given this object, and a correct code shows up as one
// more call.
class Receiver : public QObject
{
    Q_OBJECT
public:
    int nConfirmed = 0;
public slots:
    void slotConfirm() { ++nConfirmed; }
};

// Returns the file's raw bytes; a file that cannot be opened yields an empty array.
QByteArray FileBytes(const QString& strPath)
{
    QFile file(strPath);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

// The access code dialog and how the code is kept: only as a salted hash.
class TstAccessCode : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    qint64 m_nNowMs = 0; // the clock of the waits between tries
    QString Ini(const QString& strName) { return m_dir.filePath(strName); }

    // Sets the code and calls slotCheckPassword directly, bypassing the confirm button. A try
    // therefore reaches the dialog even while the button is disabled, and the dialog itself must
    // refuse it.
    static void Enter(Passwordverificationlog& dialog, const QString& strCode)
    {
        dialog.findChild<QLineEdit*>("lineEdit_password")->setText(strCode);
        dialog.slotCheckPassword();
    }
    static QString Message(Passwordverificationlog& dialog)
    {
        // label_2 holds the dialog's error and wait messages.
        return dialog.findChild<QLabel*>("label_2")->text();
    }
    static bool CanConfirm(Passwordverificationlog& dialog)
    {
        // The confirm button is disabled while a wait is running.
        return dialog.findChild<QPushButton*>("btn_confirm")->isEnabled();
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    // Every test starts without waits; time passes only when a test says so.
    void init()
    {
        m_nNowMs = 5000;
        // Resets the fake clock to 5000 ms and installs it in the Throttle singleton; the lambda
        // captures this, so the clock reads m_nNowMs live.
        AccessCode::Throttle::Instance().SetClock([this] { return m_nNowMs; });
    }

    void entries_data()
    {
        QTest::addColumn<QString>("ini"); // empty: no settings file, the factory code applies
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("confirmed");
        QTest::addColumn<bool>("open");
        QTest::newRow("factory code") << "" << QStringList { "583016" } << 1 << false;
        QTest::newRow("empty") << "" << QStringList { "" } << 0 << true;
        // Blanks around the code are not trimmed, so " 583016" counts as wrong.
        QTest::newRow("leading blank") << "" << QStringList { " 583016" } << 0 << true;
        QTest::newRow("trailing blank") << "" << QStringList { "583016 " } << 0 << true;
        QTest::newRow("wrong then right") << "" << QStringList { "583017", "583016" } << 1 << false;
        QTest::newRow("stored code") << "724913" << QStringList { "724913" } << 1 << false;
        // Once a code is stored, the factory code no longer confirms.
        QTest::newRow("stored code replaces the factory one")
            << "724913" << QStringList { "583016" } << 0 << true;
    }
    void entries()
    {
        QFETCH(QString, ini);
        QFETCH(QStringList, entries);
        QFETCH(int, confirmed);
        QFETCH(bool, open);
        // Each row gets its own INI file named after its data tag, so a code stored by one row
        // does not reach another.
        const QString strIni = Ini(QString("entries-%1.ini").arg(QTest::currentDataTag()));
        // An empty ini column stores nothing and leaves the file absent, so the built-in factory
        // code 583016 applies.
        if (!ini.isEmpty())
            QVERIFY(AccessCode::StoreCode(strIni, ini, kFastIterations));

        Receiver receiver;
        Passwordverificationlog dialog(nullptr, &receiver, strIni);
        dialog.show();
        // Entries go through a click on the confirm button, unlike Enter.
        for (const QString& entry : entries) {
            dialog.findChild<QLineEdit*>("lineEdit_password")->setText(entry);
            dialog.findChild<QPushButton*>("btn_confirm")->click();
        }
        QCOMPARE(receiver.nConfirmed, confirmed);
        QCOMPARE(dialog.isVisible(), open);
        // After a wrong code the dialog stays visible, shows the error, and keeps the last entry
        // in the field rather than clearing it.
        if (open) {
            QCOMPARE(
                dialog.findChild<QLabel*>("label_2")->text(), QString("密码错误,请重新输入。"));
            QCOMPARE(dialog.findChild<QLineEdit*>("lineEdit_password")->text(), entries.last());
        }
    }

    void leavingSendsNothing_data()
    {
        QTest::addColumn<bool>("titleBar");
        QTest::newRow("cancel button") << false;
        QTest::newRow("title bar") << true;
    }
    void leavingSendsNothing()
    {
        QFETCH(bool, titleBar);
        Receiver receiver;
        Passwordverificationlog dialog(nullptr, &receiver, Ini("none.ini"));
        dialog.show();
        dialog.findChild<QLineEdit*>("lineEdit_password")->setText("583016");
        // Both ways of leaving give QDialog::Rejected and no confirm call, even with the correct
        // code typed.
        if (titleBar)
            dialog.close(); // the close event the window manager sends
        else
            dialog.findChild<QPushButton*>("btn_cancel")->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(receiver.nConfirmed, 0);
        QCOMPARE(dialog.windowTitle(), QString("初始化密码验证"));
        QCOMPARE(
            dialog.findChild<QLineEdit*>("lineEdit_password")->echoMode(), QLineEdit::Password);
    }

    void storedSettingHoldsOnlyASaltedHash()
    {
        const QString strIni = Ini("stored.ini");
        QVERIFY(AccessCode::StoreCode(strIni, "724913", kFastIterations));
        const QByteArray baFile = FileBytes(strIni);
        QVERIFY(!baFile.contains("724913"));
        const QString strRecord = AccessCode::LoadRecord(strIni);
        // The record names the scheme and the round count. kFastIterations writes 100000, while
        // 99999 is refused in the malformed rows below.
        QVERIFY(strRecord.startsWith("pbkdf2-sha256$100000$"));
        QVERIFY(AccessCode::Verify(strRecord, "724913"));
        QVERIFY(!AccessCode::Verify(strRecord, "724914"));

        // Same code again: a new salt, so a new record.
        QVERIFY(AccessCode::StoreCode(strIni, "724913", kFastIterations));
        // A fresh salt makes every store produce a different record for the same code.
        QVERIFY(AccessCode::LoadRecord(strIni) != strRecord);

        // Nor is the factory code compiled in as text.
        QVERIFY(!AccessCode::BuiltInRecord().contains("583016"));
        QVERIFY(AccessCode::Verify(AccessCode::BuiltInRecord(), "583016"));

        // ResetCode drops the stored code, so LoadRecord falls back to BuiltInRecord.
        QVERIFY(AccessCode::ResetCode(strIni));
        QCOMPARE(AccessCode::LoadRecord(strIni), AccessCode::BuiltInRecord());
    }

    void malformedRecordMatchesNothing_data()
    {
        QTest::addColumn<QString>("record");
        // Rows are derived from one valid record, so each breaks just one field.
        const QString strGood = AccessCode::MakeRecord("583016", kFastIterations);
        QTest::newRow("empty") << "";
        QTest::newRow("the code in clear") << "583016";
        QTest::newRow("other scheme") << QString(strGood).replace("sha256", "sha1");
        QTest::newRow("too few rounds") << QString(strGood).replace("$100000$", "$1$");
        // Well made, but too cheap to guess against.
        QTest::newRow("1000 rounds") << AccessCode::MakeRecord("583016", 1000);
        QTest::newRow("99999 rounds") << AccessCode::MakeRecord("583016", 99999);
        // Both too few and absurdly many rounds are rejected, so the round count is bounded on
        // both sides.
        QTest::newRow("absurd rounds") << QString(strGood).replace("$100000$", "$2000000000$");
        // Dropping the last 8 characters shortens the key field.
        QTest::newRow("key cut") << strGood.left(strGood.size() - 8);
        QTest::newRow("bad base64")
            << QString(strGood).replace(strGood.lastIndexOf('$') + 1, 1, "!");
    }
    void malformedRecordMatchesNothing()
    {
        QFETCH(QString, record);
        QVERIFY(!AccessCode::IsWellFormed(record));
        // A malformed record matches no code, neither the factory code nor the empty string.
        QVERIFY(!AccessCode::Verify(record, "583016"));
        QVERIFY(!AccessCode::Verify(record, ""));
    }

    void waitSeconds_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("wait");
        // Wait by failure count: none up to 2, then 1 s doubling with each failure (3 gives 1, 7
        // gives 16). From 8 on, where doubling would give 32, it is capped at 30.
        const QList<int> listWaits { 0, 0, 0, 1, 2, 4, 8, 16, 30, 30 };
        for (int i = 0; i < listWaits.size(); ++i)
            QTest::addRow("%d wrong", i) << i << listWaits.at(i);
        // A million failures still give 30, so the doubling does not overflow.
        QTest::newRow("very many") << 1000000 << 30;
    }
    void waitSeconds()
    {
        QFETCH(int, failures);
        QFETCH(int, wait);
        QCOMPARE(AccessCode::Throttle::WaitSeconds(failures), wait);
    }

    // After the third wrong code the dialog makes the next try wait and says
    // so; a try during the wait is not even checked, also in a dialog opened
    // anew; the right code after the wait confirms and ends the waiting.
    void wrongCodesWait()
    {
        Receiver receiver;
        auto pDialog = std::make_unique<Passwordverificationlog>(nullptr, &receiver, Ini("w.ini"));
        pDialog->show();
        Enter(*pDialog, "1");
        Enter(*pDialog, "2");
        QCOMPARE(Message(*pDialog), QString("密码错误,请重新输入。"));
        QVERIFY(CanConfirm(*pDialog));
        // The third wrong code starts a 1 s wait, shown as a second message line, and disables
        // confirm.
        Enter(*pDialog, "3");
        QCOMPARE(Message(*pDialog), QString("密码错误,请重新输入。\n请等待 1 秒后再试。"));
        QVERIFY(!CanConfirm(*pDialog));

        // The right code during the wait: refused unchecked.
        Enter(*pDialog, "583016");
        // Failures stay at 3, which shows the code was never checked; a correct check resets them
        // to 0, as at the end of this test.
        QCOMPARE(receiver.nConfirmed, 0);
        QCOMPARE(AccessCode::Throttle::Instance().Failures(), 3);

        m_nNowMs += 1000;
        // Time does not move the dialog by itself here. UpdateWait rereads the throttle, enables
        // confirm again and drops the wait line.
        pDialog->UpdateWait();
        QVERIFY(CanConfirm(*pDialog));
        QCOMPARE(Message(*pDialog), QString("密码错误,请重新输入。"));
        Enter(*pDialog, "4");
        QCOMPARE(Message(*pDialog), QString("密码错误,请重新输入。\n请等待 2 秒后再试。"));

        // Cancelling and opening again does not cut the wait short.
        pDialog->slotCancel();
        pDialog = std::make_unique<Passwordverificationlog>(nullptr, &receiver, Ini("w.ini"));
        m_nNowMs += 500;
        pDialog->UpdateWait();
        QVERIFY(!CanConfirm(*pDialog));
        QCOMPARE(Message(*pDialog), QString("请等待 2 秒后再试。"));
        // 500 + 1500 = 2000 ms ends the wait. The new dialog saw no wrong code, so its message is
        // empty.
        m_nNowMs += 1500;
        pDialog->UpdateWait();
        QVERIFY(CanConfirm(*pDialog));
        QVERIFY(Message(*pDialog).isEmpty());

        // Up to 30 s between tries.
        for (int nWait : { 4, 8, 16, 30, 30 }) {
            Enter(*pDialog, "0");
            QCOMPARE(Message(*pDialog),
                QString("密码错误,请重新输入。\n请等待 %1 秒后再试。").arg(nWait));
            // One millisecond before the wait ends, confirm is still disabled; at the exact end it
            // is enabled.
            m_nNowMs += nWait * 1000 - 1;
            pDialog->UpdateWait();
            QVERIFY(!CanConfirm(*pDialog));
            m_nNowMs += 1;
            pDialog->UpdateWait();
            QVERIFY(CanConfirm(*pDialog));
        }

        pDialog->show();
        Enter(*pDialog, "583016");
        QCOMPARE(receiver.nConfirmed, 1);
        // The correct code resets both the failure count and the remaining wait.
        QCOMPARE(AccessCode::Throttle::Instance().Failures(), 0);
        QCOMPARE(AccessCode::Throttle::Instance().RemainingMs(), qint64(0));
    }

    // Without a test clock the wait is real time: the dialog's own timer lets
    // the user try again once it is over.
    void waitEndsByItself()
    {
        // An empty function removes the test clock, so Throttle reads real time.
        AccessCode::Throttle::Instance().SetClock({});
        Receiver receiver;
        Passwordverificationlog dialog(nullptr, &receiver, Ini("t.ini"));
        for (const char* szCode : { "1", "2", "3" })
            Enter(dialog, szCode);
        QVERIFY(!CanConfirm(dialog));
        // Polls for up to 3 s for the dialog's own timer to end the 1 s wait.
        QTRY_VERIFY_WITH_TIMEOUT(CanConfirm(dialog), 3000);
        QCOMPARE(Message(dialog), QString("密码错误,请重新输入。"));
    }

    void toolStoresTheHash_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("stored");
        QTest::newRow("new code") << QByteArray("724913\n") << 0 << true;
        // A four-digit code and a trailing blank are rejected with exit code 1, and nothing is
        // stored.
        QTest::newRow("too short") << QByteArray("7249\n") << 1 << false;
        QTest::newRow("trailing blank") << QByteArray("724913 \n") << 1 << false;
        QTest::newRow("nothing") << QByteArray() << 1 << false;
    }
    void toolStoresTheHash()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, exitCode);
        QFETCH(bool, stored);
        const QString strIni = Ini(QString("tool-%1.ini").arg(QTest::currentDataTag()));
        QProcess tool;
        // SERVO_BINARY_DIR must point at the built tool; --ini names the file it writes.
        tool.start(
            qEnvironmentVariable("SERVO_BINARY_DIR") + "/servo-access-code", { "--ini", strIni });
        QVERIFY(tool.waitForStarted());
        tool.write(input);
        // Closing standard input gives the tool end of input, which the "nothing" row relies on.
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(20000));
        QCOMPARE(tool.exitCode(), exitCode);
        // Neither output stream may echo the code.
        QVERIFY(!tool.readAllStandardOutput().contains("724913"));
        QVERIFY(!tool.readAllStandardError().contains("724913"));
        QCOMPARE(
            QSettings(strIni, QSettings::IniFormat).contains(AccessCode::SettingsKey()), stored);
        if (stored) {
            QVERIFY(!FileBytes(strIni).contains("724913"));
            QVERIFY(AccessCode::Verify(AccessCode::LoadRecord(strIni), "724913"));
        }
    }
};

QTEST_MAIN(TstAccessCode)
#include "tst_accesscode.moc"

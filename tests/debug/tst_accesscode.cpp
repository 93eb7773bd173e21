#include "accesscode.h"
#include "passwordverificationlog.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Low iteration count keeps the stored-code cases quick; the built-in record
// (full strength) is exercised by the factory-code rows.
constexpr int kFastIterations = 1000;

class Receiver : public QObject
{
    Q_OBJECT
public:
    int nConfirmed = 0;
public slots:
    void slotConfirm() { ++nConfirmed; }
};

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
    QString Ini(const QString& strName) { return m_dir.filePath(strName); }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void entries_data()
    {
        QTest::addColumn<QString>("ini"); // empty: no settings file, the factory code applies
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("confirmed");
        QTest::addColumn<bool>("open");
        QTest::newRow("factory code") << "" << QStringList { "583016" } << 1 << false;
        QTest::newRow("empty") << "" << QStringList { "" } << 0 << true;
        QTest::newRow("leading blank") << "" << QStringList { " 583016" } << 0 << true;
        QTest::newRow("trailing blank") << "" << QStringList { "583016 " } << 0 << true;
        QTest::newRow("wrong then right") << "" << QStringList { "583017", "583016" } << 1 << false;
        QTest::newRow("stored code") << "724913" << QStringList { "724913" } << 1 << false;
        QTest::newRow("stored code replaces the factory one")
            << "724913" << QStringList { "583016" } << 0 << true;
    }
    void entries()
    {
        QFETCH(QString, ini);
        QFETCH(QStringList, entries);
        QFETCH(int, confirmed);
        QFETCH(bool, open);
        const QString strIni = Ini(QString("entries-%1.ini").arg(QTest::currentDataTag()));
        if (!ini.isEmpty())
            QVERIFY(AccessCode::StoreCode(strIni, ini, kFastIterations));

        Receiver receiver;
        Passwordverificationlog dialog(nullptr, &receiver, strIni);
        dialog.show();
        for (const QString& entry : entries) {
            dialog.findChild<QLineEdit*>("lineEdit_password")->setText(entry);
            dialog.findChild<QPushButton*>("btn_confirm")->click();
        }
        QCOMPARE(receiver.nConfirmed, confirmed);
        QCOMPARE(dialog.isVisible(), open);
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
        QVERIFY(strRecord.startsWith("pbkdf2-sha256$1000$"));
        QVERIFY(AccessCode::Verify(strRecord, "724913"));
        QVERIFY(!AccessCode::Verify(strRecord, "724914"));

        // Same code again: a new salt, so a new record.
        QVERIFY(AccessCode::StoreCode(strIni, "724913", kFastIterations));
        QVERIFY(AccessCode::LoadRecord(strIni) != strRecord);

        // Nor is the factory code compiled in as text.
        QVERIFY(!AccessCode::BuiltInRecord().contains("583016"));
        QVERIFY(AccessCode::Verify(AccessCode::BuiltInRecord(), "583016"));

        QVERIFY(AccessCode::ResetCode(strIni));
        QCOMPARE(AccessCode::LoadRecord(strIni), AccessCode::BuiltInRecord());
    }

    void malformedRecordMatchesNothing_data()
    {
        QTest::addColumn<QString>("record");
        const QString strGood = AccessCode::MakeRecord("583016", kFastIterations);
        QTest::newRow("empty") << "";
        QTest::newRow("the code in clear") << "583016";
        QTest::newRow("other scheme") << QString(strGood).replace("sha256", "sha1");
        QTest::newRow("too few rounds") << QString(strGood).replace("$1000$", "$1$");
        QTest::newRow("absurd rounds") << QString(strGood).replace("$1000$", "$2000000000$");
        QTest::newRow("key cut") << strGood.left(strGood.size() - 8);
        QTest::newRow("bad base64")
            << QString(strGood).replace(strGood.lastIndexOf('$') + 1, 1, "!");
    }
    void malformedRecordMatchesNothing()
    {
        QFETCH(QString, record);
        QVERIFY(!AccessCode::IsWellFormed(record));
        QVERIFY(!AccessCode::Verify(record, "583016"));
        QVERIFY(!AccessCode::Verify(record, ""));
    }

    void toolStoresTheHash_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("stored");
        QTest::newRow("new code") << QByteArray("724913\n") << 0 << true;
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
        tool.start(
            qEnvironmentVariable("SERVO_BINARY_DIR") + "/servo-access-code", { "--ini", strIni });
        QVERIFY(tool.waitForStarted());
        tool.write(input);
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(20000));
        QCOMPARE(tool.exitCode(), exitCode);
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

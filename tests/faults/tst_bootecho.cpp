// The drive's echo of the boot-loader switch arriving in two pieces: its second
// piece (which holds an SOH and a C) must not reach the file transfer, which
// would then wait for a packet instead of answering the boot loader's C.
#include "ptypair.h"
#include "servodatactl.h"
#include "servoframe.h"
#include "servoupdatewidget.h"
#include "simprocess.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

namespace {

class UpdatePage : public ServoUpdateWidget
{
public:
    QString strChosen;

protected:
    QString GetOpenFileName() override { return strChosen; }
};

} // namespace

class TstBootEcho : public QObject
{
    Q_OBJECT

private slots:
    void splitEchoLeavesTheTransferAlone_data()
    {
        QTest::addColumn<int>("cut");
        // The bundled model's switch: 01 06 20 00 00 01 43 CA.
        for (int nCut : { 1, 5 })
            QTest::addRow("cut after %d bytes", nCut) << nCut;
    }
    void splitEchoLeavesTheTransferAlone()
    {
        QFETCH(int, cut);
        QCOMPARE(ServoDataCtl::GetInstance()->LoadFile(SimProcess::BundledModel()), 0);
        QTemporaryDir dir;
        const QString strFile = dir.filePath("fw.bin");
        QFile file(strFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(300, 'f'));
        file.close();

        PtyPair pty;
        QVERIFY(pty.IsValid());
        UpdatePage page;
        auto* pPort = page.findChild<QComboBox*>("comPort");
        pPort->addItem(pty.SlavePath());
        pPort->setCurrentText(pty.SlavePath());
        page.findChild<QPushButton*>("comButton")->click();
        page.strChosen = strFile;
        page.findChild<QPushButton*>("transmitBrowse")->click();
        page.findChild<QCheckBox*>("checkBox")->setChecked(true);

        // The drive: the echo in two writes with a pause longer than a read.
        QByteArray baRequest;
        std::thread drive([&] {
            baRequest = pty.ReadExactly(8, 3000);
            pty.Write(baRequest.left(cut));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            pty.Write(baRequest.mid(cut));
        });
        page.findChild<QPushButton*>("transmitButton")->click(); // blocks in the switch
        drive.join();
        QByteArray baSwitch = QByteArray::fromHex("010620000001");
        AppendCrc16(baSwitch);
        QCOMPARE(baRequest, baSwitch);
        QTest::qWait(100);

        // The boot loader asks: block 0 answers.
        QVERIFY(pty.Write("C"));
        QByteArray baBlock;
        QVERIFY(QTest::qWaitFor(
            [&] {
                baBlock += pty.Read(0);
                return baBlock.size() >= 133;
            },
            2000));
        QCOMPARE(baBlock.left(3), QByteArray::fromHex("0100ff"));
        QVERIFY(baBlock.mid(3).startsWith("fw.bin"));

        page.findChild<QPushButton*>("transmitButton")->click(); // cancel
        QTimer::singleShot(300, [] {
            if (auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                pBox->done(0);
        });
        QTest::qWait(400);
    }
};

QTEST_MAIN(TstBootEcho)
#include "tst_bootecho.moc"

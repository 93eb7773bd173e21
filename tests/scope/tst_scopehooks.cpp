// The oscilloscope as the main window hosts it: opened once and kept, reloaded
// on a model change, guarding the connection panel, stopped on disconnect and close.
#include "mainwindow.h"
#include "modalboxcloser.h"
#include "oscilloscopewidget.h"
#include "ptypair.h"
#include "scopetestdrive.h"
#include "servodatactl.h"
#include "servomanagectl.h"
#include "windowfit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QString Model(int nChannels)
{
    QString strChannels;
    for (int i = 0; i < nChannels; ++i)
        strChannels += QString("<CHANNEL name='S%1' addr='604%1H' type='I16' coef='1'/>").arg(i);
    return "<SERV name='M" + QString::number(nChannels)
        + "' commode='MODBUS'><ALARM/><MONITOR><CHANNELS>" + strChannels
        + "</CHANNELS><ADDRESSES><ADDR id='RENABLE' addr='6000H'/><ADDR id='RCHANNEL1' "
          "addr='6002H'/><ADDR id='RCTRLSTART' addr='6006H' val='1'/><ADDR id='RCTRLSTOP' "
          "addr='6006H' val='0'/></ADDRESSES></MONITOR></SERV>";
}
} // namespace

class TstScopeHooks : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    PtyPair m_pty;
    ScopeTestDrive* m_pDrive = nullptr;
    ServoManageCtl* m_pManager = nullptr;

    void UseModel(int nChannels)
    {
        const QString strPath = m_dir.filePath(QString("m%1.xml").arg(nChannels));
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Model(nChannels).toUtf8());
        file.close();
        QCOMPARE(ServoDataCtl::GetInstance()->LoadFile(strPath), 0);
    }

    bool Open()
    {
        m_pManager->SetCommMode("MODBUS");
        return m_pManager->IsServoOpen() || m_pManager->OpenServo(m_pty.SlavePath(), 115200, 0);
    }

    static void Start(OscilloscopeWidget* pPage)
    {
        pPage->findChild<QCheckBox*>("checkBox_Ch1")->setChecked(true);
        pPage->on_pushBtn_CollectPlot_clicked();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QDir::setCurrent(m_dir.path());
        // A settings file of its own here, or the pages would use the user's.
        QVERIFY(QFile("sysConfig.ini").open(QIODevice::WriteOnly | QIODevice::Append));
        m_pManager = ServoManageCtl::GetInstance();
        m_pDrive = new ScopeTestDrive(m_pty, this);
    }

    void hooks()
    {
        MainWindow window;
        window.show();
        UseModel(3);
        window.ShowOscilloscopeWidget();
        auto* pPage = window.findChild<OscilloscopeWidget*>();
        QVERIFY(pPage);
        QVERIFY(pPage->isVisible());
        QVERIFY(pPage->isWindow());
        // Its own size, or as much of it as the screen has room for.
        QCOMPARE(pPage->size(),
            FitWindowSize(QSize(950, 800), window.screen()->availableGeometry())
                .expandedTo(pPage->minimumSize()));
        pPage->close();
        window.ShowOscilloscopeWidget(); // kept, shown again
        QCOMPARE(window.findChildren<OscilloscopeWidget*>().size(), 1);
        QVERIFY(pPage->isVisible());

        // A model change reloads the channel list.
        UseModel(2);
        STU_SERVO_COMM stuInfo = window.ServoInfo();
        stuInfo.strDevModel = "M2";
        window.OnServoManageInfo(stuInfo);
        QCOMPARE(pPage->findChild<QComboBox*>("comBox_Ch1")->count(), 2);

        // While capturing, the connection panel is refused.
        QVERIFY(Open());
        ModalBoxCloser closer;
        Start(pPage);
        QVERIFY(pPage->IsCapturing());
        window.LoadDeviceWidget();
        QCOMPARE(closer.Seen(), QStringList({ "提示|请先停止示波器采集！|OK" }));

        // A disconnect stops the capture first, and the stop reaches the drive
        // before the link closes.
        QTRY_VERIFY(m_pDrive->Writes().contains({ 0x6006, 1 }));
        m_pDrive->ClearWrites();
        window.OnServoDisconnect();
        QVERIFY(!pPage->IsCapturing());
        QVERIFY(!m_pManager->IsStreamMode());
        QVERIFY(m_pDrive->Writes().contains({ 0x6006, 0 }));

        // So does closing the main window.
        QTRY_VERIFY(!m_pManager->IsServoOpen());
        QVERIFY(Open());
        closer.Clear();
        Start(pPage);
        QVERIFY2(pPage->IsCapturing(), qPrintable(closer.Seen().join(',')));
        QTRY_VERIFY(m_pDrive->Writes().contains({ 0x6006, 1 }));
        m_pDrive->ClearWrites();
        window.close();
        QVERIFY(!pPage->IsCapturing());
        QTRY_VERIFY(m_pDrive->Writes().contains({ 0x6006, 0 })); // the stop reaches the drive
    }
};

QTEST_MAIN(TstScopeHooks)
#include "tst_scopehooks.moc"

// Several simulated drives on one line (stations 1, 3 and 5 at 8O2): the tool
// reaches each by its station, libmodbus checks the simulator's addressing,
// and the bus search finds exactly the drives on the line.
#include "busscan.h"
#include "modalboxcloser.h"
#include "paramsconfig.h"
#include "paramsdatapage.h"
#include "servodatactl.h"
#include "servoframe.h"
#include "servomanagectl.h"
#include "servomodbus.h"
#include "servoprobe.h"
#include "simprocess.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>
#include <modbus.h>

namespace {

constexpr int kStationAddr = 0x2014; // P0.19
constexpr int kSpeedAddr = 0x2005; // P0.05

// One read or write by an independent master (libmodbus) at a station and framing.
class ReferenceMaster
{
public:
    ReferenceMaster(const QString& strPort, int nStation, char cParity, int nStopBits)
    {
        m_pCtx = modbus_new_rtu(strPort.toLocal8Bit().constData(), 115200, cParity, 8, nStopBits);
        if (m_pCtx && (modbus_set_slave(m_pCtx, nStation) != 0 || modbus_connect(m_pCtx) != 0)) {
            modbus_free(m_pCtx);
            m_pCtx = nullptr;
        }
        if (m_pCtx) {
            modbus_set_response_timeout(m_pCtx, 0, 200000);
            modbus_flush(m_pCtx);
        }
    }
    ~ReferenceMaster()
    {
        if (m_pCtx) {
            modbus_close(m_pCtx);
            modbus_free(m_pCtx);
        }
    }
    // The register's value, or -1 when the station does not answer.
    int Read(int nAddr)
    {
        uint16_t nValue = 0;
        return m_pCtx && modbus_read_registers(m_pCtx, nAddr, 1, &nValue) == 1 ? nValue : -1;
    }
    bool Write(int nAddr, quint16 nValue)
    {
        return m_pCtx && modbus_write_register(m_pCtx, nAddr, nValue) == 1;
    }

private:
    modbus_t* m_pCtx = nullptr;
};

STU_SERIAL_LINE Line(int nStation, int nParity = PARITY_ODD, int nStopBits = 2)
{
    STU_SERIAL_LINE stu;
    stu.nStation = nStation;
    stu.nParity = nParity;
    stu.nStopBits = nStopBits;
    return stu;
}

int g_page;

} // namespace

class TstParamsBus : public QObject
{
    Q_OBJECT
private:
    SimProcess m_sim;
    ServoManageCtl* m = nullptr;

    int ReadAt(int nStation, int nAddr, char cParity = 'O', int nStopBits = 2)
    {
        ReferenceMaster master(m_sim.PortPath(), nStation, cParity, nStopBits);
        return master.Read(nAddr);
    }

    void CloseLink()
    {
        QTRY_VERIFY_WITH_TIMEOUT(
            m->PendingCmds().isEmpty() && m->CurrentCmd().nWinType == WIN_NONE, 5000);
        m->CloseServo();
        // The worker has closed the port before another master opens the line.
        QMetaObject::invokeMethod(
            m->SerialLink(), [] {}, Qt::BlockingQueuedConnection);
    }

    // One request through the manager; the reply (empty: none came).
    QByteArray Request(const QString& strAddr, int nValue, int nFunc)
    {
        STU_SERVO_CMD cmd;
        cmd.nWinType = WIN_MAIN;
        cmd.pWidget = &g_page;
        QByteArray baReply;
        bool bDone = false;
        QMetaObject::Connection conn = connect(
            m, &ServoManageCtl::sigSendMainWin, this, [&](void* pWidget, const QByteArray& baData) {
                if (pWidget == &g_page) {
                    baReply = baData;
                    bDone = true;
                }
            });
        QMetaObject::Connection connLost
            = connect(m, &ServoManageCtl::sigRequestTimedOut, this, [&] { bDone = true; });
        if (!m->AddServoCmd(cmd, strAddr, nValue, nFunc))
            return QByteArray();
        QTest::qWaitFor([&] { return bDone; }, 3000);
        disconnect(conn);
        disconnect(connLost);
        return baReply;
    }

    // Runs a whole search; the drives found.
    QList<STU_BUS_DRIVE> Search(BusScanner& scanner)
    {
        QList<STU_BUS_DRIVE> listFound;
        const QMetaObject::Connection conn = connect(&scanner, &BusScanner::sigFound, this,
            [&](const STU_BUS_DRIVE& stu) { listFound.append(stu); });
        const auto done = qScopeGuard([conn] { disconnect(conn); });
        QSignalSpy spyDone(&scanner, &BusScanner::sigFinished);
        if (!scanner.Start())
            qWarning() << "search did not start:" << scanner.LastError();
        spyDone.wait(qMax<qint64>(5000, 2 * scanner.ExpectedMs()));
        return listFound;
    }

    static QStringList Described(const QList<STU_BUS_DRIVE>& list)
    {
        QStringList listText;
        for (const STU_BUS_DRIVE& stu : list)
            listText << QStringLiteral("%1@%2 %3 =%4")
                            .arg(stu.stuLine.nStation)
                            .arg(stu.nBaud)
                            .arg(FramingText(stu.stuLine))
                            .arg(stu.nValue);
        return listText;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_sim.Start({ "--still", "--noise", "0", "--stations", "1,3,5", "--parity", "odd",
                     "--stopbits", "2", "--match-speed" }),
            qPrintable(m_sim.Error()));
        QCOMPARE(ServoDataCtl::GetInstance()->LoadFile(SimProcess::BundledModel()), 0);
        m = ServoManageCtl::GetInstance();
        m->SetCommMode("MODBUS");
    }
    void cleanup()
    {
        CloseLink();
        m->SetSerialLine(STU_SERIAL_LINE());
    }

    // libmodbus finds each drive at its station (which its P0.19 holds), nobody
    // at the others, and nobody at another framing or speed.
    void independentMasterSeesEachStation()
    {
        for (int nStation : { 1, 3, 5 })
            QCOMPARE(ReadAt(nStation, kStationAddr), nStation);
        for (int nStation : { 2, 4, 247 })
            QCOMPARE(ReadAt(nStation, kStationAddr), -1);
        QCOMPARE(ReadAt(3, kStationAddr, 'N', 1), -1);
        QCOMPARE(ReadAt(3, kStationAddr, 'O', 1), -1);
        // The right framing at another speed.
        modbus_t* pCtx
            = modbus_new_rtu(m_sim.PortPath().toLocal8Bit().constData(), 9600, 'O', 8, 2);
        QVERIFY(pCtx);
        modbus_set_slave(pCtx, 3);
        modbus_set_response_timeout(pCtx, 0, 200000);
        QCOMPARE(modbus_connect(pCtx), 0);
        uint16_t nValue = 0;
        QCOMPARE(modbus_read_registers(pCtx, kStationAddr, 1, &nValue), -1);
        modbus_close(pCtx);
        modbus_free(pCtx);
    }

    // The tool reads every parameter of station 3 (one of its values set apart
    // from the others' beforehand) without a failure.
    void readAllOfOneStation()
    {
        {
            ReferenceMaster master(m_sim.PortPath(), 3, 'O', 2);
            QVERIFY(master.Write(kSpeedAddr, 2500));
        }
        QCOMPARE(ReadAt(1, kSpeedAddr), ReadAt(5, kSpeedAddr));
        QVERIFY(ReadAt(1, kSpeedAddr) != 2500);
        QVERIFY(m->OpenServo(m_sim.PortPath(), 115200, 0, Line(3)));
        ModalBoxCloser closer;
        ParamsConfig win;
        win.InitialReadAll();
        QVERIFY(QTest::qWaitFor([&] { return !closer.listSeen.isEmpty(); }, 30000));
        QCOMPARE(closer.listSeen.last(), QStringLiteral("提示|读取完成！"));
        int nTotal = 0;
        QString strSpeed, strStation;
        for (int i = 0; i < win.GetGroupPageCount(); ++i) {
            ParamsDataPage* pPage = win.GetGroupPage(i);
            nTotal += pPage->GetParamCount();
            for (int r = 0; r < pPage->GetParamCount(); ++r) {
                const QString strText
                    = pPage->GetModel()->item(r, ParamsDataPage::COL_VALUE)->text();
                if (pPage->GetParams().at(r).strId == "P0.05")
                    strSpeed = strText;
                if (pPage->GetParams().at(r).strId == "P0.19")
                    strStation = strText;
            }
        }
        QCOMPARE(win.findChild<QLabel*>("label_Tip")->text(),
            QStringLiteral("总共 %1 条,更新 %1 失败 0").arg(nTotal));
        QCOMPARE(strSpeed, QStringLiteral("2500"));
        QCOMPARE(strStation, QStringLiteral("3"));
    }

    // A write to station 5 changes station 5 only.
    void writeReachesItsStationOnly()
    {
        const int nBefore = ReadAt(1, kSpeedAddr);
        QVERIFY(m->OpenServo(m_sim.PortPath(), 115200, 0, Line(5)));
        QVERIFY(!Request("2005", 1234, FUNC_WRITE_ONE).isEmpty());
        CloseLink();
        QCOMPARE(ReadAt(5, kSpeedAddr), 1234);
        QCOMPARE(ReadAt(1, kSpeedAddr), nBefore);
        QCOMPARE(ReadAt(3, kSpeedAddr), 2500);
    }

    // The search finds exactly the drives on the line, at their speed and
    // framing only, as they answer; a whole sweep of 247 stations stays within
    // 247 x (request + short time-out).
    void busSearchFindsExactlyTheStations()
    {
        BusScanner scanner;
        scanner.SetPort(m_sim.PortPath());
        scanner.SetRegister("2014");
        scanner.SetSpeeds({ 9600, 115200 });
        scanner.SetFramings({ Line(0, PARITY_NONE, 1), Line(0) });
        scanner.SetStations(1, 8);
        QCOMPARE(scanner.RequestCount(), 32);
        QCOMPARE(Described(Search(scanner)),
            QStringList({ "1@115200 8O2 =1", "3@115200 8O2 =3", "5@115200 8O2 =5" }));

        scanner.SetSpeeds({ 115200 });
        scanner.SetFramings({ Line(0) });
        scanner.SetStations(1, 247);
        scanner.SetTimeoutMs(20);
        QCOMPARE(scanner.RequestCount(), 247);
        QElapsedTimer timer;
        timer.start();
        QSignalSpy spyProgress(&scanner, &BusScanner::sigProgress);
        QCOMPARE(Described(Search(scanner)),
            QStringList({ "1@115200 8O2 =1", "3@115200 8O2 =3", "5@115200 8O2 =5" }));
        // Request and answer take 2 ms on the line at 115200 bit/s, 3 ms more for the loop.
        QCOMPARE(scanner.ExpectedMs(), 247LL * (2 + 20 + 3));
        QVERIFY2(timer.elapsed() <= scanner.ExpectedMs(),
            qPrintable(
                QStringLiteral("%1 ms > %2 ms").arg(timer.elapsed()).arg(scanner.ExpectedMs())));
        QCOMPARE(spyProgress.size(), 247);
        QCOMPARE(spyProgress.last().at(0).toInt(), 247);
    }

    // Cancelling stops the search at once: nothing more goes out.
    void busSearchCancel()
    {
        BusScanner scanner;
        scanner.SetPort(m_sim.PortPath());
        scanner.SetRegister("2014");
        scanner.SetSpeeds({ 115200 });
        scanner.SetFramings({ Line(0) });
        QSignalSpy spyProgress(&scanner, &BusScanner::sigProgress);
        QSignalSpy spyDone(&scanner, &BusScanner::sigFinished);
        QVERIFY(scanner.Start());
        QTRY_VERIFY(spyProgress.size() >= 8);
        QElapsedTimer timer;
        timer.start();
        scanner.Cancel();
        QVERIFY(timer.elapsed() < scanner.RequestMs(115200));
        QCOMPARE(spyDone.size(), 1);
        QCOMPARE(spyDone.first().first().toBool(), true);
        QVERIFY(!scanner.IsRunning());
        const int nDone = spyProgress.size();
        QTest::qWait(3 * scanner.RequestMs(115200));
        QCOMPARE(spyProgress.size(), nDone);
        // The port is free again for the tool.
        QVERIFY(m->OpenServo(m_sim.PortPath(), 115200, 0, Line(1)));
    }

    // Writing P0.19 moves the drive after its answer: the old station goes
    // quiet, and the tool reconnects at the new one.
    void stationParameterMovesTheDrive()
    {
        QVERIFY(m->OpenServo(m_sim.PortPath(), 115200, 0, Line(3)));
        QCOMPARE(Request("2014", 7, FUNC_WRITE_ONE), BuildModbusFrame(6, "2014", 7, 3));
        QVERIFY(Request("2014", 1, FUNC_READ).isEmpty());
        CloseLink();
        QVERIFY(m->OpenServo(m_sim.PortPath(), 115200, 0, Line(7)));
        QVERIFY(ProbeServo("2014"));
        QByteArray baAnswer = QByteArray::fromHex("0703020007");
        AppendCrc16(baAnswer);
        QCOMPARE(Request("2014", 1, FUNC_READ).toHex(), baAnswer.toHex());
        CloseLink();
        QCOMPARE(ReadAt(7, kStationAddr), 7);
        QCOMPARE(ReadAt(3, kStationAddr), -1);
        QCOMPARE(ReadAt(7, kSpeedAddr), 2500); // the same drive
    }
};

QTEST_MAIN(TstParamsBus)
#include "tst_paramsbus.moc"

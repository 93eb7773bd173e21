/*
 * Runs ParamsConfig, the whole parameter window, against SimProcess, a simulated drive on a serial
 * port, and checks what the drive really holds with ReferenceMaster, an independent libmodbus
 * master. Only one master uses the port at a time: ReferenceMaster objects are scoped to close
 * before OpenServo, and CloseLink waits until the manager is idle and its worker has closed the
 * port before another master opens it. Modal boxes are recorded by a ModalBoxCloser and awaited
 * with WaitBox; file dialogs are replaced by asker lambdas returning a path the test holds.
 * initTestCase starts the shared simulator and loads the bundled model before any window is built.
 */
#include "modalboxcloser.h"
#include "parameseditor.h"
#include "paramscomparedialog.h"
#include "paramsconfig.h"
#include "paramsdatapage.h"
#include "paramsfile.h"
#include "servodatactl.h"
#include "servomanagectl.h"
#include "servomodbus.h"
#include "simprocess.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>
#include <modbus.h>

namespace {

// The drive's registers as an independent Modbus master (libmodbus) sees them.
class ReferenceMaster
{
public:
    explicit ReferenceMaster(const QString& strPort)
    {
        // RTU at 115200 baud, no parity, 8 data bits, 1 stop bit, talking to slave 1; if the slave
        // id or the connect fails the context is freed and left null, so IsOpen is false.
        m_pCtx = modbus_new_rtu(strPort.toLocal8Bit().constData(), 115200, 'N', 8, 1);
        if (m_pCtx && (modbus_set_slave(m_pCtx, 1) != 0 || modbus_connect(m_pCtx) != 0)) {
            modbus_free(m_pCtx);
            m_pCtx = nullptr;
        }
        // Discards any bytes already waiting on the line before the first request.
        if (m_pCtx)
            modbus_flush(m_pCtx);
    }
    ~ReferenceMaster()
    {
        if (m_pCtx) {
            modbus_close(m_pCtx);
            modbus_free(m_pCtx);
        }
    }
    bool IsOpen() const { return m_pCtx != nullptr; }
    bool Write(int nAddr, quint16 nValue)
    {
        // libmodbus returns the number of registers written, so success is exactly 1 here and 2 in
        // Write32.
        return modbus_write_register(m_pCtx, nAddr, nValue) == 1;
    }
    bool Write32(int nAddr, quint32 nValue)
    {
        // Low word at the lower address, high word at the next one.
        const uint16_t an[2] = { quint16(nValue & 0xFFFF), quint16(nValue >> 16) };
        return modbus_write_registers(m_pCtx, nAddr, 2, an) == 2;
    }
    // The raw value as the tool decodes it: decimal text, "0x...." for H16.
    QString Raw(const STU_SERVO_PARAMS& p)
    {
        uint16_t an[2] = { 0, 0 };
        // Addresses are hex text in the description, and the register count comes from the type's
        // info.
        const int nAddr = int(p.strAddr.toUInt(nullptr, 16));
        const int nCount = p.strType.Info().nRegisters;
        // "?" stands for a failed read, so it matches no choice or display text and the later
        // comparison fails.
        if (modbus_read_registers(m_pCtx, nAddr, nCount, an) != nCount)
            return QStringLiteral("?");
        QByteArray baData;
        // Each register goes in high byte first, the byte order of a Modbus reply, so the decoding
        // sees what the tool's own read would give.
        for (int i = 0; i < nCount; ++i)
            baData.append(char(an[i] >> 8)).append(char(an[i] & 0xFF));
        return DecodeReadValue(p.strType.Type(), baData);
    }

private:
    modbus_t* m_pCtx = nullptr;
};

// A row of the window; the default value, null page and row -1, is what Find returns for an
// unknown id.
struct RowRef
{
    ParamsDataPage* pPage = nullptr;
    int nRow = -1;
};

} // namespace

// The parameter window against the simulated drive: read all, edit, save,
// download an edited file, refuse a broken one.
class TstParamsSim : public QObject
{
    Q_OBJECT
private:
    // The simulator shared by the tests that do not start their own.
    SimProcess m_sim;
    // Holds the CSV files written during the run.
    QTemporaryDir m_dir;
    ServoManageCtl* m_pManager = nullptr;

    // Scans every page in order and returns the first row whose id matches; callers dereference
    // the page, so the id must exist.
    static RowRef Find(ParamsConfig& win, const QString& strId)
    {
        for (int i = 0; i < win.GetGroupPageCount(); ++i) {
            ParamsDataPage* pPage = win.GetGroupPage(i);
            for (int r = 0; r < pPage->GetParamCount(); ++r) {
                if (pPage->GetParams().at(r).strId == strId)
                    return { pPage, r };
            }
        }
        return {};
    }

    static QString Shown(const RowRef& ref)
    {
        return ref.pPage->GetModel()->item(ref.nRow, ParamsDataPage::COL_VALUE)->text();
    }

    // Box counts are cumulative over the closer's life, so nCount is the total expected so far;
    // waits up to 20 s.
    bool WaitBox(ModalBoxCloser& closer, int nCount)
    {
        return QTest::qWaitFor([&] { return closer.listSeen.size() >= nCount; }, 20000);
    }

    void CloseLink()
    {
        QTRY_VERIFY_WITH_TIMEOUT(
            m_pManager->PendingCmds().isEmpty() && m_pManager->CurrentCmd().nWinType == WIN_NONE,
            5000);
        // Closing only asks the link to close; the port may still be open in the worker's thread.
        m_pManager->CloseServo();
        // The worker has closed the port before another master opens the line.
        QMetaObject::invokeMethod(
            m_pManager->SerialLink(), [] {}, Qt::BlockingQueuedConnection);
    }

    // Opens the editor of a row as a double-click does.
    static ParamesEditor* OpenEditor(const RowRef& ref)
    {
        auto* pView = ref.pPage->findChild<QTableView*>("tabView_Data");
        const QModelIndex index = ref.pPage->GetModel()->index(ref.nRow, 0);
        pView->setCurrentIndex(index);
        emit pView->doubleClicked(index);
        return ref.pPage->GetLastEditor();
    }

    // Edits one parameter through the editor, as a double-click and a write do.
    void EditThroughEditor(const RowRef& ref, const QString& strInput)
    {
        ParamesEditor* pEditor = OpenEditor(ref);
        QVERIFY(pEditor);
        QTest::keyClicks(pEditor->findChild<QLineEdit*>("lineEdit_Value"), strInput);
        pEditor->findChild<QPushButton*>("pushBtn_Write")->click();
        // Waits until the editor shows the input as the table would show it, for example raw "355"
        // with coefficient 0.1 as "35.5".
        QTRY_VERIFY(pEditor->findChild<QLineEdit*>("lineEdit_Real")->text()
            == RawToDisplay(strInput, ref.pPage->GetParams().at(ref.nRow).strType.Type(),
                ref.pPage->GetParams().at(ref.nRow).strCoef));
        pEditor->close();
    }

private slots:
    void initTestCase()
    {
        // Still, no noise: the simulator's values change only when written, so reads are
        // repeatable.
        QVERIFY2(m_sim.Start({ "--still", "--noise", "0" }), qPrintable(m_sim.Error()));
        // LoadFile returns 0 when the model loads.
        QCOMPARE(ServoDataCtl::GetInstance()->LoadFile(SimProcess::BundledModel()), 0);
        m_pManager = ServoManageCtl::GetInstance();
        m_pManager->SetCommMode("MODBUS");
    }

    void endToEnd()
    {
        // Some values away from their defaults before the tool connects.
        {
            // Presets a few values away from their defaults; the master is scoped so its port
            // closes before the tool opens the line.
            ReferenceMaster ref(m_sim.PortPath());
            QVERIFY(ref.IsOpen());
            QVERIFY(ref.Write(0x2001, 2)); // option: 转矩模式
            QVERIFY(ref.Write(0x2003, 0x1234)); // H16
            QVERIFY(ref.Write(0x2005, 2500)); // U16 rpm
            // 8388608 is 0x00800000, so the low word is 0 and the high word 0x0080.
            QVERIFY(ref.Write32(0x200C, 8388608)); // U32
            // Raw -35 shows as "-3.5" for P2.14, whose coefficient is 0.1.
            QVERIFY(ref.Write(0x220E, quint16(-35)));
        }
        QVERIFY(m_pManager->OpenServo(m_sim.PortPath(), 115200, 0));
        ModalBoxCloser closer;
        ParamsConfig win;
        QString strAnswer;
        // The asker reads strAnswer when asked, so setting strAnswer later steers the next file
        // dialog.
        win.SetFileAsker([&](bool) { return strAnswer; });

        // Read all.
        win.InitialReadAll();
        QVERIFY(WaitBox(closer, 1));
        QCOMPARE(closer.listSeen.last(), QStringLiteral("提示|读取完成！"));
        int nTotal = 0;
        for (int i = 0; i < win.GetGroupPageCount(); ++i)
            nTotal += win.GetGroupPage(i)->GetParamCount();
        QVERIFY(nTotal > 100);
        // The tip line shows the total, the updated count and no failures; all three numbers match
        // when every row was read.
        QCOMPARE(win.findChild<QLabel*>("label_Tip")->text(),
            QStringLiteral("总共 %1 条,更新 %1 失败 0").arg(nTotal));
        QCOMPARE(Shown(Find(win, "P0.01")), QStringLiteral("转矩模式"));
        QCOMPARE(Shown(Find(win, "P0.03")), QStringLiteral("0x1234"));
        QCOMPARE(Shown(Find(win, "P0.05")), QStringLiteral("2500"));
        QCOMPARE(Shown(Find(win, "P0.12")), QStringLiteral("8388608"));
        QCOMPARE(Shown(Find(win, "P2.14")), QStringLiteral("-3.5"));
        // The control mode's editor opens on the drive's mode, not on the first one.
        {
            ParamesEditor* pEditor = OpenEditor(Find(win, "P0.01"));
            QVERIFY(pEditor);
            QCOMPARE(pEditor->findChild<QComboBox*>("comboBox_Value")->currentText(),
                QStringLiteral("转矩模式"));
            QCOMPARE(pEditor->findChild<QLineEdit*>("lineEdit_Real")->text(),
                QStringLiteral("转矩模式"));
            pEditor->close();
        }

        // Edit one 16-bit and one 32-bit parameter.
        EditThroughEditor(Find(win, "P1.01"), "355");
        EditThroughEditor(Find(win, "P1.19"), "-5000");
        // Each edit through the editor adds one row to the modified page.
        QCOMPARE(win.GetModifiedPage()->GetParamCount(), 2);

        // Save all.
        strAnswer = m_dir.filePath("drive.csv");
        // Saving reads every parameter first, ending with the same completion box as a read.
        win.SaveParamsFile();
        QVERIFY(WaitBox(closer, 2));
        QCOMPARE(closer.listSeen.last(), QStringLiteral("提示|读取完成！"));
        QStringList listLines;
        QVERIFY(ReadParamFileLines(strAnswer, listLines));
        // The file has one line per parameter.
        QCOMPARE(listLines.size(), nTotal);

        // Change values in the file and download it.
        QHash<QString, QString> mapNew { { "P1.01", "40.0" }, { "P1.19", "-6000" },
            { "P0.01", "速度模式" }, { "P0.03", "0xabcd" }, { "P0.07", "3.00" },
            { "P0.12", "65536" } };
        int nChanged = 0;
        for (QString& strLine : listLines) {
            QStringList listFields = SplitParamLine(strLine);
            if (mapNew.contains(listFields.at(PFILE_ID))) {
                // Each new value must differ from the saved one, so downloading really changes it.
                QVERIFY(listFields.at(PFILE_VALUE) != mapNew.value(listFields.at(PFILE_ID)));
                listFields[PFILE_VALUE] = mapNew.value(listFields.at(PFILE_ID));
                strLine = listFields.join(',');
                ++nChanged;
            }
        }
        QCOMPARE(nChanged, mapNew.size());
        const QString strEdited = m_dir.filePath("edited.csv");
        {
            QFile file(strEdited);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
            QTextStream stream(&file);
            // The tool's own codec and header, so the file reads back as one it wrote.
            SetParamFileCodec(stream);
            WriteParamFileHeader(stream);
            for (const QString& strLine : qAsConst(listLines))
                stream << strLine << '\n';
        }
        strAnswer = strEdited;
        win.ChooseParamsFile();
        win.ReadParamsFile();
        QVERIFY(WaitBox(closer, 3));
        // Download reports written and total counts, equal when every line was written.
        QCOMPARE(closer.listSeen.last(), QStringLiteral("提示|下载成功 %1/%1").arg(nTotal));
        for (auto it = mapNew.begin(); it != mapNew.end(); ++it)
            QCOMPARE(Shown(Find(win, it.key())), it.value().toLower());

        // A file with one bad line writes nothing.
        QStringList listBad = listLines;
        for (QString& strLine : listBad) {
            QStringList listFields = SplitParamLine(strLine);
            if (listFields.at(PFILE_ID) == "P1.01")
                strLine.replace(",40.0,", ",45.0,");
        }
        listBad[7] = SplitParamLine(listBad[7]).mid(0, 9).join(',');
        {
            QFile file(m_dir.filePath("bad.csv"));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
            QTextStream stream(&file);
            SetParamFileCodec(stream);
            WriteParamFileHeader(stream);
            for (const QString& strLine : qAsConst(listBad))
                stream << strLine << '\n';
        }
        strAnswer = m_dir.filePath("bad.csv");
        win.ChooseParamsFile();
        win.ReadParamsFile();
        QVERIFY(WaitBox(closer, 4));
        QCOMPARE(closer.listSeen.last(),
            QStringLiteral(
                "error|参数文件有 1 行有误，未下载任何参数!\n第 9 行：应有 10 列，实有 9 列"));
        // The refused file leaves the window out of bulk mode.
        QVERIFY(!win.IsBulkMode());

        // The drive holds what the window shows, every parameter of it.
        CloseLink();
        ReferenceMaster ref(m_sim.PortPath());
        QVERIFY(ref.IsOpen());
        for (int i = 0; i < win.GetGroupPageCount(); ++i) {
            ParamsDataPage* pPage = win.GetGroupPage(i);
            for (int r = 0; r < pPage->GetParamCount(); ++r) {
                const STU_SERVO_PARAMS& p = pPage->GetParams().at(r);
                QString strExpected;
                // Option rows compare against the text of the choice whose value the drive holds.
                if (p.bOption) {
                    for (const STU_PARAM_OPTION& o : pPage->GetParamOptions(r)) {
                        if (QString::number(o.nVal) == ref.Raw(p))
                            strExpected = o.strName;
                    }
                } else {
                    strExpected = RawToDisplay(ref.Raw(p), p.strType.Type(), p.strCoef);
                }
                QCOMPARE(Shown({ pPage, r }), strExpected);
            }
        }
        // Raw 400 is 40.0 times 10: the bad file's 45.0 never reached the drive.
        QCOMPARE(ref.Raw(Find(win, "P1.01").pPage->GetParams().at(Find(win, "P1.01").nRow)),
            QStringLiteral("400"));
    }

    // A file saved before three parameters changed on the drive: the comparison
    // lists exactly those three; downloading the differences writes three values
    // (as the simulator counts them) and a second comparison finds none.
    void compareAndDownloadDifferences()
    {
        // Its own simulator, so its write counter starts at zero.
        SimProcess sim;
        QVERIFY2(sim.Start({ "--still", "--noise", "0" }), qPrintable(sim.Error()));
        QVERIFY(m_pManager->OpenServo(sim.PortPath(), 115200, 0));
        ModalBoxCloser closer;
        ParamsConfig win;
        const QString strSaved = m_dir.filePath("before.csv");
        win.SetFileAsker([&](bool) { return strSaved; });
        win.SaveParamsFile();
        QVERIFY(WaitBox(closer, 1));
        QCOMPARE(closer.listSeen.last(), QStringLiteral("提示|读取完成！"));

        // The tool's link closes so the reference master can change three values, then reopens.
        CloseLink();
        {
            ReferenceMaster ref(sim.PortPath());
            QVERIFY(ref.IsOpen());
            QVERIFY(ref.Write(0x2001, 2)); // option
            QVERIFY(ref.Write(0x2003, 0x1234)); // H16
            QVERIFY(ref.Write32(0x200C, 8388608)); // U32
        }
        QVERIFY(m_pManager->OpenServo(sim.PortPath(), 115200, 0));

        win.findChild<QPushButton*>("pushBtn_CompareParams")->click();
        ParamsCompareDialog* pDialog = win.GetCompareDialog();
        QVERIFY(pDialog && pDialog->isVisible());
        int nAsked = 0;
        // Counts how often the dialog asks for a file and always returns the saved one.
        pDialog->SetFileAsker([&](bool, const QString&) {
            ++nAsked;
            return strSaved;
        });
        // Comparing enters bulk mode at the click and leaves it when the read pass ends; QVERIFY
        // in the lambda returns only from the lambda.
        const auto compare = [&] {
            pDialog->findChild<QPushButton*>("pushBtn_Compare")->click();
            QVERIFY(win.IsBulkMode());
            QVERIFY(QTest::qWaitFor([&] { return !win.IsBulkMode(); }, 20000));
        };
        const auto differing = [&] {
            QStringList listIds;
            // Row positions in the result match those in the dialog's model, so the id is taken
            // from the model row.
            const QList<STU_COMPARE_ROW>& listRows = pDialog->Result().listRows;
            for (int nRow = 0; nRow < listRows.size(); ++nRow) {
                if (listRows.at(nRow).eState == CompareState::Different)
                    listIds.append(
                        pDialog->GetModel()->item(nRow, ParamsCompareDialog::COL_ID)->text());
            }
            return listIds;
        };
        compare();
        // The first compare had no file and asked for one once; comparing raises no box.
        QCOMPARE(nAsked, 1); // no file chosen yet: the dialog asked for one
        QCOMPARE(closer.listSeen.size(), 1);
        const STU_COMPARE_RESULT& stuResult = pDialog->Result();
        QCOMPARE(differing(), QStringList({ "P0.01", "P0.03", "P0.12" }));
        QCOMPARE(stuResult.nUnknown, 0);
        QCOMPARE(stuResult.nApart, 0);
        QCOMPARE(stuResult.nNotInFile, 0);
        // Every row but the three is equal; none is unknown, apart or missing from the file.
        QCOMPARE(stuResult.nEqual + 3, stuResult.listRows.size());
        // Only the differences show, ticked.
        auto* pView = pDialog->findChild<QTableView*>("tabView_Compare");
        int nShown = 0;
        for (int nRow = 0; nRow < stuResult.listRows.size(); ++nRow)
            nShown += pView->isRowHidden(nRow) ? 0 : 1;
        QCOMPARE(nShown, 3);
        QCOMPARE(pDialog->TickedRows().size(), 3);

        // The closer answers the confirmation box with the button of this text.
        closer.strPress = QStringLiteral("下载");
        pDialog->findChild<QPushButton*>("pushBtn_Download")->click();
        QVERIFY(WaitBox(closer, 3));
        // The confirmation's first line names the 3 parameters to change.
        QCOMPARE(closer.listSeen.at(1).section('\n', 0, 0),
            QStringLiteral("提示|将修改驱动器中 3 个参数的值："));
        QCOMPARE(closer.listSeen.at(2), QStringLiteral("提示|下载成功 3/3"));
        // The read-back pass shows in the comparison at once.
        QVERIFY(differing().isEmpty());

        compare();
        QVERIFY(differing().isEmpty());
        QCOMPARE(pDialog->Result().nEqual, pDialog->Result().listRows.size());
        // A second compare reads again and raises no further box.
        QCOMPARE(closer.listSeen.size(), 3);

        CloseLink();
        sim.Stop();
        // Three writes by the reference master and three by the download.
        QCOMPARE(sim.Counter(QStringLiteral("writes")), 3 + 3);
    }

    // A drive with a smaller read limit (20 registers: most groups are longer)
    // and registers it will not read as a block (within a group of 16): the
    // refused blocks are read value by value, the others stay blocks, and every
    // row shows what reading it alone shows.
    void refusedBlocksMatchSingleReads()
    {
        SimProcess sim;
        // The simulator refuses reads of more than 20 registers and block reads covering 0x2202 to
        // 0x2203.
        QVERIFY2(
            sim.Start({ "--still", "--noise", "0", "--max-read", "20", "--no-block", "2202-2203" }),
            qPrintable(sim.Error()));
        {
            ReferenceMaster ref(sim.PortPath());
            QVERIFY(ref.IsOpen());
            QVERIFY(ref.Write(0x2003, 0x1234));
            QVERIFY(ref.Write(0x2005, 2500));
            QVERIFY(ref.Write32(0x200C, 8388608));
            QVERIFY(ref.Write(0x220E, quint16(-35)));
        }
        // The read limit comes from sysConfig.ini in the working folder.
        const QString strOldDir = QDir::currentPath();
        QTemporaryDir dirWork;
        QVERIFY(QDir::setCurrent(dirWork.path()));
        // Declared after dirWork, so it runs first and the old folder is current again before the
        // temporary one is removed.
        const auto restoreDir = qScopeGuard([&] { QDir::setCurrent(strOldDir); });

        const auto readAll = [&](int nMaxBlock) {
            {
                // The settings object is destroyed at the end of this scope, writing the file
                // before the window reads it.
                QSettings ini(QStringLiteral("sysConfig.ini"), QSettings::IniFormat);
                ini.setValue(QStringLiteral("ServoInfo/MaxBlock"), nMaxBlock);
            }
            QStringList listShown;
            // An empty list on a failed open makes the comparison below fail.
            if (!m_pManager->OpenServo(sim.PortPath(), 115200, 0))
                return listShown;
            ModalBoxCloser closer;
            ParamsConfig win;
            win.InitialReadAll();
            // Rows are collected only after the completion box, so a failed pass gives an empty
            // list.
            if (WaitBox(closer, 1) && closer.listSeen.last() == QStringLiteral("提示|读取完成！")) {
                for (int i = 0; i < win.GetGroupPageCount(); ++i) {
                    for (int r = 0; r < win.GetGroupPage(i)->GetParamCount(); ++r)
                        listShown << win.GetGroupPage(i)->GetParams().at(r).strId + '='
                                + Shown({ win.GetGroupPage(i), r });
                }
            }
            // Closes the link so the next pass can open it again.
            CloseLink();
            return listShown;
        };
        // 125 allows full blocks; 1 forces every value to be read alone.
        const QStringList listBlocks = readAll(125);
        const QStringList listSingles = readAll(1);
        QVERIFY(listSingles.size() > 100);
        QCOMPARE(listBlocks, listSingles);
        QVERIFY(listSingles.contains(QStringLiteral("P0.03=0x1234")));
        QVERIFY(listSingles.contains(QStringLiteral("P2.14=-3.5")));
    }
};

QTEST_MAIN(TstParamsSim)
#include "tst_paramssim.moc"

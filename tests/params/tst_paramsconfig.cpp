/*
 * Drives the parameter-configuration window end to end against a simulated drive reached over a
 * pseudo-terminal pair, whose register map, silent addresses and ignored writes each test sets. A
 * model with two parameter groups is loaded once, and the shared manager singleton opens the link.
 * Each test then builds a fresh window whose file dialog is a callback returning m_strAnswer, and
 * reads the boxes a ModalBoxCloser recorded in place of the user. init empties the peer's settings
 * and the asker state, and cleanup waits until the manager's queue is empty, so no command from
 * one test reaches the next.
 */
#include "fulldisk.h"
#include "modalboxcloser.h"
#include "modelfile.h"
#include "paramscomparedialog.h"
#include "paramsconfig.h"
#include "paramsdatapage.h"
#include "paramsfile.h"
#include "paramspeer.h"
#include "ptypair.h"
#include "servodatactl.h"
#include "servomanagectl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTextStream>
#include <QtTest>
#include <memory>

namespace {

// Two groups of 10 and 5 parameters.
const char* kModel = R"(<?xml version="1.0" encoding="UTF-8"?>
<SERV name="T-PARAMS" commode="MODBUS">
 <PARAMS>
  <PARAMGROUP name="G0">
   <PARAM id="P0.01" name="速度,增益" addr="2001H" type="U16" min="0" max="30000" coef="0.1" unit="rpm" def="100"/>
   <PARAM id="P0.02" name="偏移" addr="2002H" type="I16" min="-1000" max="1000" coef="0.01" unit="V" def="0"/>
   <PARAM id="P0.03" name="模式" addr="2003H" type="U16" min="0" max="5" coef="1" unit="" def="0">
    <OPTION name="关" val="0"/><OPTION name="开" val="1"/><OPTION name="自动" val="5"/>
   </PARAM>
   <PARAM id="P0.04" name="屏蔽字" addr="2004H" type="H16" min="0x0000" max="0xFFFF" coef="1" unit="" def="0x0000"/>
   <PARAM id="P0.05" name="位置" addr="2005H" type="I32" min="-1000000" max="1000000" coef="1" unit="p" def="0"/>
   <PARAM id="P0.06" name="齿轮" addr="2007H" type="U32" min="1" max="1000000000" coef="1" unit="" def="1"/>
   <PARAM id="P0.07" name="a" addr="2008H" type="U16" min="0" max="100" coef="1" unit="" def="0"/>
   <PARAM id="P0.08" name="b" addr="2009H" type="U16" min="0" max="100" coef="1" unit="" def="0"/>
   <PARAM id="P0.09" name="c" addr="200AH" type="U16" min="0" max="100" coef="1" unit="" def="0"/>
   <PARAM id="P0.10" name="d" addr="200BH" type="U16" min="0" max="100" coef="1" unit="" def="0"/>
  </PARAMGROUP>
  <PARAMGROUP name="G1">
   <PARAM id="P1.00" name="e" addr="2100H" type="U16" min="0" max="100" coef="1" unit="" def="0"/>
   <PARAM id="P1.01" name="f" addr="2101H" type="U16" min="0" max="100" coef="1" unit="" def="0"/>
   <PARAM id="P1.02" name="g" addr="2102H" type="U16" min="0" max="100" coef="1" unit="" def="0"/>
   <PARAM id="P1.03" name="h" addr="2103H" type="U16" min="0" max="100" coef="1" unit="" def="0"/>
   <PARAM id="P1.04" name="i" addr="2104H" type="U16" min="0" max="100" coef="1" unit="" def="0"/>
  </PARAMGROUP>
 </PARAMS>
 <ALARM/>
 <ADJUST>
  <PARAMGROUP name="D">
   <PARAM name="恢复出厂参数" addr="5024H" pas="true"><BUTTON name="初始化" val="1"/></PARAM>
  </PARAMGROUP>
 </ADJUST>
</SERV>
)";

// Ten columns, in the order a save writes them and a download expects them; a line with another
// count is refused, as the nine-column line in downloadRejectsBadLines shows.
const char* kHeader = "标签,说明,地址,类型,最小值,最大值,系数,单位,真实值,默认值";

template <typename T> T* Child(QWidget* pWidget, const char* pszName)
{
    // findChild searches all descendants by object name and yields null when none matches, so
    // every name used below must exist on the form.
    return pWidget->findChild<T*>(QLatin1String(pszName));
}

} // namespace

// The parameter window: bulk passes, saving, choosing and downloading files.
class TstParamsConfig : public QObject
{
    Q_OBJECT
private:
    // Holds the model file and every CSV the tests write; it is removed with the test object.
    QTemporaryDir m_dir;
    // Created only after the no-link checks in initTestCase; the manager opens its slave side and
    // the peer serves the other side.
    std::unique_ptr<PtyPair> m_pPty;
    // The simulated drive; init clears its registers and fault sets so each test states exactly
    // what it relies on.
    std::unique_ptr<ParamsPeer> m_pPeer;
    // Process-wide singleton shared by every window and test, which is why cleanup waits for it to
    // go idle.
    ServoManageCtl* m_pManager = nullptr;
    // Counts file-dialog calls, so a test can prove that a refusal came before any dialog or that
    // a retry did not ask again.
    int m_nAsked = 0;
    // Path the fake dialog returns; an empty string acts as a cancelled dialog, as refusals shows.
    QString m_strAnswer;

    std::unique_ptr<ParamsConfig> NewWindow()
    {
        auto pWin = std::make_unique<ParamsConfig>();
        // The bool the window passes is ignored, so a save dialog and an open dialog get the same
        // answer.
        pWin->SetFileAsker([this](bool) {
            ++m_nAsked;
            return m_strAnswer;
        });
        return pWin;
    }

    QString WriteFile(const QString& strName, const QStringList& listLines)
    {
        const QString strPath = m_dir.filePath(strName);
        QFile file(strPath);
        // An empty return here makes a later asker call look like a cancelled dialog rather than a
        // bad file.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            return QString();
        QTextStream stream(&file);
        // Writes with the same codec as the window's own file code, so non-ASCII names round-trip
        // as they would in a real file.
        SetParamFileCodec(stream);
        for (const QString& strLine : listLines)
            stream << strLine << '\n';
        return strPath;
    }

    static QByteArray Bytes(const QString& strPath)
    {
        QFile file(strPath);
        // A marker instead of an empty array, so a file that does not exist can never compare
        // equal to expected content.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    static QStringList ReadAll(const QString& strPath)
    {
        QStringList listLines;
        QFile file(strPath);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QTextStream stream(&file);
            // Decodes with the parameter-file codec so lines compare directly with the Chinese
            // literals below.
            SetParamFileCodec(stream);
            while (!stream.atEnd())
                listLines.append(stream.readLine());
        }
        return listLines;
    }

    void WaitIdle()
    {
        // Polls for up to 5 s until nothing is queued and the current command's window type is
        // WIN_NONE; a test that ends mid-pass would otherwise leave reads landing on the next
        // test's peer settings.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_pManager->PendingCmds().isEmpty() && m_pManager->CurrentCmd().nWinType == WIN_NONE,
            5000);
    }

    // Choose a file, download it, and wait for the check's box.
    QString Download(ParamsConfig& win, ModalBoxCloser& closer, const QString& strPath)
    {
        m_strAnswer = strPath;
        win.ChooseParamsFile();
        // The count is taken after choosing, so a box raised by the choice itself is not taken for
        // the download's result.
        const int nSeen = closer.listSeen.size();
        win.ReadParamsFile();
        // Writes and the read-back run through the manager's queue, so the result box may come
        // later; the wait returns at once when the box is already there.
        if (!QTest::qWaitFor([&] { return closer.listSeen.size() > nSeen; }, 10000))
            return QStringLiteral("no box");
        return closer.listSeen.last();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The model lands in m_dir, where noParamsSection later reloads model.xml to restore it.
        QCOMPARE(LoadModelText(m_dir, kModel), 0);
        m_pManager = ServoManageCtl::GetInstance();
        m_pManager->SetCommMode("MODBUS");

        // Without a link: nothing is read, saves and downloads are refused
        // before any file dialog.
        ModalBoxCloser closer;
        auto pWin = NewWindow();
        // With no link open, the first full read queues nothing and bulk mode stays off.
        pWin->InitialReadAll();
        QVERIFY(!pWin->IsBulkMode());
        QVERIFY(m_pManager->PendingCmds().isEmpty());
        Child<QPushButton>(pWin.get(), "pushButton_SaveSelectedParams")->click();
        Child<QPushButton>(pWin.get(), "pushBtn_SaveParams")->click();
        Child<QPushButton>(pWin.get(), "pushBtn_ReadParams")->click();
        Child<QPushButton>(pWin.get(), "pushBtn_CompareParams")->click();
        // Four clicks give four identical errors and m_nAsked stays 0: each action checks the link
        // before it would ask for a file, and comparing opens no dialog.
        QCOMPARE(closer.listSeen,
            QStringList({ "error|未开启设备！", "error|未开启设备！", "error|未开启设备！",
                "error|未开启设备！" }));
        // The compare dialog is not created when the link is down.
        QVERIFY(!pWin->GetCompareDialog());
        QCOMPARE(m_nAsked, 0);

        m_pPty = std::make_unique<PtyPair>();
        // The slave path of the pty stands in for the serial port; 115200 is the baud rate the
        // manager is given.
        QVERIFY(m_pManager->OpenServo(m_pPty->SlavePath(), 115200, 0));
        m_pPeer = std::make_unique<ParamsPeer>(*m_pPty);
        // Connecting later does not make the window read by itself.
        QTest::qWait(50);
        // 50 ms of silence shows that a window built before the link exists does not start its
        // first read when the link appears.
        QVERIFY(m_pPeer->listRequests.isEmpty());
    }

    void init()
    {
        // Each setting is emptied so every test lists only the registers, silences and ignored
        // writes it relies on.
        m_pPeer->mapRegs.clear();
        m_pPeer->setSilent.clear();
        m_pPeer->setBadCrc.clear();
        m_pPeer->setIgnoreWrite.clear();
        m_pPeer->listRequests.clear();
        // Resetting these lets tests count dialog calls from zero and treat an unset answer as a
        // cancel.
        m_nAsked = 0;
        m_strAnswer.clear();
    }

    // Waits on the shared queue so a pass still running cannot spill into the next test.
    void cleanup() { WaitIdle(); }

    void tabsFollowTheSection()
    {
        auto pWin = NewWindow();
        auto* pTabs = Child<QTabWidget>(pWin.get(), "tabWidget");
        // Three tabs: G0, G1 and the changed-parameters tab; the ADJUST section's group D gets no
        // tab.
        QCOMPARE(pTabs->count(), 3);
        QCOMPARE(pTabs->tabText(0), QStringLiteral("G0"));
        QCOMPARE(pTabs->tabText(2), QStringLiteral("改动过的参数"));
        // Ten rows, one per PARAM in G0.
        QCOMPARE(pWin->GetGroupPage(0)->GetParamCount(), 10);
        QCOMPARE(pWin->GetGroupPage(1)->GetGroupNumber(), 1);
        QCOMPARE(pWin->windowTitle(), QStringLiteral("参数配置"));
    }

    // The first read over all groups: one progress display, two time-outs counted.
    void bulkPassSummary()
    {
        ModalBoxCloser closer;
        // 0x2009 is P0.08 in G0 and 0x2102 is P1.02 in G1; the peer never answers them, so each
        // read times out and counts as failed.
        m_pPeer->setSilent = { 0x2009, 0x2102 };
        auto pWin = NewWindow();
        pWin->InitialReadAll();
        QVERIFY(pWin->IsBulkMode());
        QTRY_VERIFY_WITH_TIMEOUT(!closer.listSeen.isEmpty(), 10000);
        QCOMPARE(closer.listSeen, QStringList { "提示|读取完成，2 个参数读取失败" });
        QCOMPARE(Child<QLabel>(pWin.get(), "label_Tip")->text(),
            QStringLiteral("总共 15 条,更新 13 失败 2"));
        auto* pBar = Child<QProgressBar>(pWin.get(), "progressBar");
        QCOMPARE(pBar->maximum(), 15);
        QCOMPARE(pBar->value(), 13);
        QVERIFY(!pWin->IsBulkMode());
        // Only once per window.
        pWin->InitialReadAll();
        QVERIFY(!pWin->IsBulkMode());
    }

    // Update all: one pass over every group, ending like the first read with the
    // totals of all groups and the completion message.
    void updateAll()
    {
        ModalBoxCloser closer;
        auto pWin = NewWindow();
        // 0x2104 is P1.04, the last row of G1, so the pass reaches the end of both groups and
        // reports 14 of 15.
        m_pPeer->setSilent = { 0x2104 };
        QSignalSpy spyStarted(pWin.get(), &ParamsConfig::OnUpdateAll);
        Child<QPushButton>(pWin.get(), "pushBtn_UpdateAll")->click();
        // One click emits OnUpdateAll exactly once.
        QCOMPARE(spyStarted.count(), 1);
        QVERIFY(pWin->IsBulkMode());
        QTRY_VERIFY_WITH_TIMEOUT(!closer.listSeen.isEmpty(), 10000);
        QCOMPARE(closer.listSeen, QStringList { "提示|读取完成，1 个参数读取失败" });
        QCOMPARE(Child<QLabel>(pWin.get(), "label_Tip")->text(),
            QStringLiteral("总共 15 条,更新 14 失败 1"));
        auto* pBar = Child<QProgressBar>(pWin.get(), "progressBar");
        QCOMPARE(pBar->maximum(), 15);
        QCOMPARE(pBar->value(), 14);
        QVERIFY(!pWin->IsBulkMode());
        // Each press is a pass of its own.
        m_pPeer->setSilent.clear();
        // A second press with every address answering runs a full pass of its own: 15 updated, 0
        // failed, and the plain completion message.
        Child<QPushButton>(pWin.get(), "pushBtn_UpdateAll")->click();
        QTRY_COMPARE_WITH_TIMEOUT(closer.listSeen.size(), 2, 10000);
        QCOMPARE(closer.listSeen.last(), QStringLiteral("提示|读取完成！"));
        QCOMPARE(Child<QLabel>(pWin.get(), "label_Tip")->text(),
            QStringLiteral("总共 15 条,更新 15 失败 0"));
    }

    // Saving all and saving the ticked rows; the file holds the values just read.
    void saveAllAndTicked()
    {
        ModalBoxCloser closer;
        auto pWin = NewWindow();
        // Raw 1500 with coefficient 0.1 is saved as 150.0, and the maximum 30000 as 3000.0, as the
        // expected first row shows.
        m_pPeer->mapRegs[0x2001] = 1500;
        // Raw 1 is option value 1 of P0.03, so the value column holds that option's name.
        m_pPeer->mapRegs[0x2003] = 1;
        // H16 values keep four lower-case hex digits with the 0x prefix.
        m_pPeer->mapRegs[0x2004] = 0x01f4;
        // The I32 spans two registers; -70000 goes in as its unsigned 32-bit image and is saved
        // signed.
        m_pPeer->Set32(0x2005, quint32(-70000));
        m_pPeer->mapRegs[0x2104] = 44;

        m_strAnswer = m_dir.filePath("all.csv");
        pWin->SaveParamsFile();
        // The dialog is asked before the read pass starts, so the count is already 1 when
        // SaveParamsFile returns.
        QCOMPARE(m_nAsked, 1);
        QTRY_COMPARE_WITH_TIMEOUT(closer.listSeen, QStringList { "提示|读取完成！" }, 10000);
        QStringList listLines = ReadAll(m_strAnswer);
        // 16 lines = the header + 15 parameters.
        QCOMPARE(listLines.size(), 16);
        QCOMPARE(listLines.at(0), QString::fromUtf8(kHeader));
        QCOMPARE(listLines.at(1),
            QStringLiteral("P0.01,速度，增益,2001,U16,0.0,3000.0,0.1,rpm,150.0,100"));
        QCOMPARE(SplitParamLine(listLines.at(3)).at(PFILE_VALUE), QStringLiteral("开"));
        QCOMPARE(SplitParamLine(listLines.at(4)).at(PFILE_VALUE), QStringLiteral("0x01f4"));
        QCOMPARE(SplitParamLine(listLines.at(5)).at(PFILE_VALUE), QStringLiteral("-70000"));
        // With coefficient 1 the limits and value carry no decimals, and the empty unit leaves an
        // empty column.
        QCOMPARE(listLines.at(15), QStringLiteral("P1.04,i,2104,U16,0,100,1,,44,0"));

        // Ticked rows only: the tick boxes set the models' ticks, and the file
        // is written from the models, whatever a cell's text says.
        pWin->GetGroupPage(0)->GetModel()->item(2, 0)->setCheckState(Qt::Checked);
        pWin->GetGroupPage(1)->GetModel()->item(4, 0)->setCheckState(Qt::Checked);
        QVERIFY(pWin->GetGroupModel(0)->IsTicked(2));
        QVERIFY(!pWin->GetGroupModel(0)->IsTicked(4));
        QVERIFY(pWin->GetGroupModel(1)->IsTicked(4));
        // The cell's text is spoiled, yet the expected P1.04 line below still shows 100 as the
        // maximum.
        pWin->GetGroupPage(1)->GetModel()->item(4, ParamsDataPage::COL_MAX)->setText("junk");
        m_strAnswer = m_dir.filePath("ticked.csv");
        Child<QPushButton>(pWin.get(), "pushButton_SaveSelectedParams")->click();
        // Each save ends with one box, so the count rises by one per save.
        QTRY_COMPARE_WITH_TIMEOUT(closer.listSeen.size(), 2, 10000);
        listLines = ReadAll(m_strAnswer);
        QCOMPARE(listLines.size(), 3);
        QVERIFY(listLines.at(1).startsWith("P0.03,"));
        QCOMPARE(listLines.at(2), QStringLiteral("P1.04,i,2104,U16,0,100,1,,44,0"));

        // No ticked row: only the header.
        pWin->GetGroupPage(0)->GetModel()->item(2, 0)->setCheckState(Qt::Unchecked);
        pWin->GetGroupPage(1)->GetModel()->item(4, 0)->setCheckState(Qt::Unchecked);
        m_strAnswer = m_dir.filePath("none.csv");
        Child<QPushButton>(pWin.get(), "pushButton_SaveSelectedParams")->click();
        QTRY_COMPARE_WITH_TIMEOUT(closer.listSeen.size(), 3, 10000);
        // With no row ticked, the file holds the header alone.
        QCOMPARE(ReadAll(m_strAnswer), QStringList { QString::fromUtf8(kHeader) });
        QVERIFY(!pWin->GetGroupModel(1)->IsTicked(4));

        // The ticked-only choice does not stick to the next save of all.
        m_strAnswer = m_dir.filePath("all2.csv");
        pWin->SaveParamsFile();
        QTRY_COMPARE_WITH_TIMEOUT(closer.listSeen.size(), 4, 10000);
        // 16 lines again, so the ticked-only mode was reset after its save.
        QCOMPARE(ReadAll(m_strAnswer).size(), 16);
    }

    void refusals()
    {
        ModalBoxCloser closer;
        auto pWin = NewWindow();
        // A file that cannot be written.
        m_strAnswer = m_dir.filePath("no/such/dir/x.csv");
        pWin->SaveParamsFile();
        QCOMPARE(closer.listSeen.takeLast(), QStringLiteral("error|open file failure!"));
        QVERIFY(!pWin->IsBulkMode());
        // Cancelled dialog: nothing at all.
        m_strAnswer.clear();
        pWin->SaveParamsFile();
        pWin->ChooseParamsFile();
        QVERIFY(closer.listSeen.isEmpty());
        QVERIFY(!pWin->IsBulkMode());
        // A file that cannot be read keeps the chosen lines.
        m_strAnswer = WriteFile("one.csv", { kHeader, "a,b" });
        pWin->ChooseParamsFile();
        QCOMPARE(pWin->GetChosenLines(), QStringList { "a,b" });
        QCOMPARE(Child<QTextEdit>(pWin.get(), "textEdit")->toPlainText(), m_strAnswer);
        // A path that does not exist: opening fails, and the earlier chosen lines stay.
        m_strAnswer = m_dir.filePath("missing.csv");
        pWin->ChooseParamsFile();
        QCOMPARE(closer.listSeen.takeLast(), QStringLiteral("error|open file failure!"));
        QCOMPARE(pWin->GetChosenLines(), QStringList { "a,b" });
        // An empty file leaves nothing to download.
        m_strAnswer = WriteFile("empty.csv", {});
        pWin->ChooseParamsFile();
        QVERIFY(pWin->GetChosenLines().isEmpty());
        pWin->ReadParamsFile();
        QCOMPARE(closer.listSeen.takeLast(), QStringLiteral("error|请选择参数!"));

        // While a pass runs: save, choose, download and update all wait.
        m_pPeer->setSilent = { 0x2001 };
        m_strAnswer = m_dir.filePath("busy.csv");
        pWin->SaveParamsFile();
        QVERIFY(pWin->IsBulkMode());
        pWin->SaveParamsFile();
        pWin->ChooseParamsFile();
        pWin->ReadParamsFile();
        QCOMPARE(closer.listSeen,
            QStringList({ "error|正在更新数据请等待!", "error|正在更新数据请等待!",
                "error|正在更新数据请等待!" }));
        closer.listSeen.clear();
        // Seven asks: the unwritable save, the cancelled save and choose, the three chooses above,
        // and busy.csv; the busy refusals happen before any dialog.
        QCOMPARE(m_nAsked, 7);
        Child<QPushButton>(pWin.get(), "pushBtn_UpdateAll")->click();
        QCOMPARE(closer.listSeen, QStringList({ "error|正在更新数据请等待!" }));
        // The row that never answered keeps that save from being written.
        QTRY_VERIFY_WITH_TIMEOUT(
            closer.listSeen.contains("error|1 个参数本次读取失败，文件未保存：\nP0.01 速度,增益"),
            10000);
        QVERIFY(!QFile::exists(m_strAnswer));
    }

    // Download: writes go out before the read-back, values from the file's own
    // columns, choice texts mapped back; the check compares what reads back.
    void download()
    {
        ModalBoxCloser closer;
        auto pWin = NewWindow();
        // 150.0 at coefficient 0.1 becomes raw 1500, the option name maps back to value 5, and
        // -70000 goes to the I32 pair.
        const QStringList listLines { kHeader,
            "P0.01,速度，增益,2001,U16,0.0,3000.0,0.1,rpm,150.0,100",
            "P0.03,模式,2003,U16,0,5,1,,自动,0",
            "P0.05,位置,2005,I32,-1000000,1000000,1,p,-70000,0" };
        const QString strPath = WriteFile("three.csv", listLines);
        QCOMPARE(Download(*pWin, closer, strPath), QStringLiteral("提示|下载成功 3/3"));
        QCOMPARE(m_pPeer->mapRegs.value(0x2001), quint16(1500));
        QCOMPARE(m_pPeer->mapRegs.value(0x2003), quint16(5));
        QCOMPARE(qint32(m_pPeer->Get32(0x2005)), -70000);
        // Two single-register writes (function 6) for the U16 rows, one multi-register write
        // (function 16) for the I32, and only then reads (function 3).
        QCOMPARE(m_pPeer->listRequests.at(0).nFunc, 6);
        QCOMPARE(m_pPeer->listRequests.at(1).nFunc, 6);
        QCOMPARE(m_pPeer->listRequests.at(2).nFunc, 16);
        QCOMPARE(m_pPeer->listRequests.at(3).nFunc, 3);
        // The read-back after the download covers all 15 parameters.
        QCOMPARE(Child<QLabel>(pWin.get(), "label_Tip")->text(),
            QStringLiteral("总共 15 条,更新 15 失败 0"));
        ParamsDataPage* pModified = pWin->GetModifiedPage();
        // The changed-parameters page lists the three downloaded rows and shows the option's name,
        // not the raw value.
        QCOMPARE(pModified->GetParamCount(), 3);
        QCOMPARE(pModified->GetModel()->item(1, ParamsDataPage::COL_VALUE)->text(),
            QStringLiteral("自动"));
        QCOMPARE(pModified->GetGroupNumber(), int(ParamsDataPage::kModifiedGroup));

        // The same lines again, but the drive keeps one of them: 2 of 3.
        m_pPeer->setIgnoreWrite = { 0x2003 };
        m_pPeer->mapRegs[0x2003] = 0;
        QCOMPARE(Download(*pWin, closer, strPath), QStringLiteral("提示|下载失败 2/3"));
    }

    // One bad line: nothing is written and the line is named.
    void downloadRejectsBadLines()
    {
        ModalBoxCloser closer;
        auto pWin = NewWindow();
        const QString strPath = WriteFile("bad.csv",
            { kHeader, "P0.07,a,2008,U16,0,100,1,,5,0", "P0.08,b,2009,U16,0,100,1,,6",
                "P0.03,模式,2003,U16,0,5,1,,半开,0", "P0.09,c,200A,U16,0,100,0,,7,0" });
        QCOMPARE(Download(*pWin, closer, strPath),
            QStringLiteral("error|参数文件有 3 行有误，未下载任何参数!\n"
                           "第 3 行：应有 10 列，实有 9 列\n"
                           "第 4 行：值“半开”无法换算\n"
                           "第 5 行：系数“0”与当前型号的 1 不符"));
        QTest::qWait(50);
        QVERIFY(m_pPeer->listRequests.isEmpty());
        QVERIFY(m_pManager->PendingCmds().isEmpty());
        QVERIFY(!pWin->IsBulkMode());
        // A refused download leaves the changed-parameters page empty.
        QCOMPARE(pWin->GetModifiedPage()->GetParamCount(), 0);
    }

    // Lines that the model does not describe so: nothing reaches the drive.
    void downloadRefusedByModel_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("why");
        // 5024 is the ADJUST entry marked pas="true", which a file may not write.
        QTest::newRow("factory reset")
            << "X,恢复出厂参数,5024,U16,0,1,1,,1,0"
            << "第 2 行：地址 5024 是受访问密码保护的寄存器，不能从文件写入";
        // The file's own maximum of 10000 does not widen the model's range of 0 to 100.
        QTest::newRow("above the model's maximum") << "P0.07,a,2008,U16,0,10000,1,,5000,0"
                                                   << "第 2 行：值“5000”超出范围 0～100";
        // The coefficient must equal the model's 0.1, even though the line is otherwise well
        // formed.
        QTest::newRow("coefficient 1 where the model has 0.1")
            << "P0.01,速度，增益,2001,U16,0,3000,1,rpm,150,100"
            << "第 2 行：系数“1”与当前型号的 0.1 不符";
        // The type column must match the model's U16.
        QTest::newRow("I32 on a U16 parameter") << "P0.07,a,2008,I32,0,100,1,,5,0"
                                                << "第 2 行：类型“I32”与当前型号的 U16 不符";
    }
    void downloadRefusedByModel()
    {
        QFETCH(QString, line);
        QFETCH(QString, why);
        ModalBoxCloser closer;
        auto pWin = NewWindow();
        const QString strPath = WriteFile("refused.csv", { kHeader, line });
        QCOMPARE(Download(*pWin, closer, strPath),
            QStringLiteral("error|参数文件有 1 行有误，未下载任何参数!\n") + why);
        QTest::qWait(50);
        QVERIFY(m_pPeer->listRequests.isEmpty());
        QVERIFY(!pWin->IsBulkMode());
    }

    // A file of junk lines: refused with a message of a few lines, while the
    // window keeps answering (a timer goes on firing during the check).
    void junkFileRefusedShortly()
    {
        ModalBoxCloser closer;
        auto pWin = NewWindow();
        const QString strPath = m_dir.filePath("junk.csv");
        {
            QFile file(strPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QByteArray baLine("a,b,c\n");
            QByteArray baJunk;
            // 400000 lines of three columns each, every one invalid.
            for (int i = 0; i < 400000; ++i)
                baJunk += baLine;
            QVERIFY(file.write(kHeader) > 0 && file.write("\n") > 0 && file.write(baJunk) > 0);
        }
        int nTicks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++nTicks; });
        // Ticks every 10 ms while the lines are checked; the count is only logged, not asserted.
        ticker.start(10);
        m_strAnswer = strPath;
        pWin->ChooseParamsFile();
        // The header is not counted among the chosen lines.
        QCOMPARE(pWin->GetChosenLines().size(), 400000);
        const int nTicksBefore = nTicks;
        pWin->ReadParamsFile();
        const int nTicksDuring = nTicks - nTicksBefore;
        // The check is over and the box recorded by the time ReadParamsFile returns.
        QVERIFY(!pWin->IsFileWorkRunning());
        QCOMPARE(closer.listSeen.size(), 1);
        const QStringList listText = closer.listSeen.first().split('\n');
        QCOMPARE(
            listText.first(), QStringLiteral("error|参数文件有 400000 行有误，未下载任何参数!"));
        QCOMPARE(listText.size(), 22);
        QCOMPARE(listText.at(1), QStringLiteral("第 2 行：应有 10 列，实有 3 列"));
        QCOMPARE(listText.last(), QStringLiteral("等 400000 行"));
        qInfo("timer ticks while the lines were checked: %d", nTicksDuring);
        QVERIFY(m_pPeer->listRequests.isEmpty());
    }

    // A save whose pass missed a row writes nothing and offers to read again;
    // reading again, with the drive answering, saves.
    void saveRefusedWhenARowWasNotRead()
    {
        ModalBoxCloser closer;
        auto pWin = NewWindow();
        m_strAnswer = m_dir.filePath("kept.csv");
        // Content no real save would produce, so any overwrite shows in the byte comparison.
        const QByteArray baOld("标签,说明\nold content\n");
        {
            QFile file(m_strAnswer);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(baOld);
        }
        // 0x2003 is P0.03 and 0x2102 is P1.02; both go unanswered, and both are named in the
        // refusal.
        m_pPeer->setSilent = { 0x2003, 0x2102 };
        pWin->SaveParamsFile();
        QTRY_COMPARE_WITH_TIMEOUT(closer.listSeen.size(), 1, 10000);
        QCOMPARE(closer.listSeen.first(),
            QStringLiteral("error|2 个参数本次读取失败，文件未保存：\nP0.03 模式\nP1.02 g"));
        // The box's detail asks whether to read again; the closer does not accept, so nothing more
        // happens.
        QCOMPARE(closer.listDetails.first(), QStringLiteral("是否重新读取？"));
        QCOMPARE(Bytes(m_strAnswer), baOld);
        QVERIFY(!pWin->IsBulkMode());

        // Read again: the drive answers this time.
        closer.strPress = QStringLiteral("重新读取");
        closer.fnSeen = [this](const QString&) { m_pPeer->setSilent.clear(); };
        // Only P0.03 fails on the first pass; raw 5 is then saved as that option's name.
        m_pPeer->setSilent = { 0x2003 };
        m_pPeer->mapRegs[0x2003] = 5;
        pWin->SaveParamsFile();
        // Three boxes in all: the earlier refusal, this pass's refusal with read-again pressed,
        // then completion.
        QTRY_COMPARE_WITH_TIMEOUT(closer.listSeen.size(), 3, 10000);
        QVERIFY(closer.listSeen.at(1).startsWith("error|1 个参数本次读取失败"));
        QCOMPARE(closer.listSeen.at(2), QStringLiteral("提示|读取完成！"));
        // One ask per SaveParamsFile call; the repeated read reuses the chosen path.
        QCOMPARE(m_nAsked, 2); // no second file dialog
        const QStringList listLines = ReadAll(m_strAnswer);
        QCOMPARE(listLines.size(), 16);
        QCOMPARE(SplitParamLine(listLines.at(3)).at(PFILE_VALUE), QStringLiteral("自动"));

        // Ticked rows only: a failure elsewhere does not keep them from the file,
        // and the final message counts it.
        closer.strPress.clear();
        closer.fnSeen = nullptr;
        // Row 6 of G0 is P0.07; P0.03 fails but is not ticked, so the file holds the header and
        // P0.07, and the message still counts the failure.
        pWin->GetGroupPage(0)->GetModel()->item(6, 0)->setCheckState(Qt::Checked);
        m_pPeer->setSilent = { 0x2003 };
        m_strAnswer = m_dir.filePath("ticked-kept.csv");
        Child<QPushButton>(pWin.get(), "pushButton_SaveSelectedParams")->click();
        QTRY_COMPARE_WITH_TIMEOUT(closer.listSeen.size(), 4, 10000);
        QCOMPARE(closer.listSeen.last(), QStringLiteral("提示|读取完成，1 个参数读取失败"));
        QCOMPARE(ReadAll(m_strAnswer).size(), 2);
    }

    // A full file system: the old file stays byte for byte, the user is told
    // why, and no temporary file is left behind.
    void saveToFullDiskKeepsOldFile()
    {
        FullDisk disk;
        QVERIFY(disk.IsValid());
        // The disk is full either because a 16 KiB tmpfs has no room left or because of the file
        // size limit.
        qInfo("full disk by %s", disk.IsTmpfs() ? "a 16 KiB tmpfs" : "the file size limit");
        QByteArray baOld;
        for (int i = 0; i < 40; ++i)
            baOld += "old parameter line " + QByteArray::number(i) + "\n";
        // 40 lines of old content are placed before the disk is filled, so the new file cannot
        // fit.
        QVERIFY(disk.Place("params.csv", baOld));
        QVERIFY(disk.Fill());

        ModalBoxCloser closer;
        auto pWin = NewWindow();
        m_strAnswer = disk.FilePath("params.csv");
        pWin->SaveParamsFile();
        QTRY_COMPARE_WITH_TIMEOUT(closer.listSeen.size(), 1, 10000);
        // The expected reason is the C library's text for ENOSPC on tmpfs and EFBIG under the size
        // limit.
        const QString strReason = QString::fromLocal8Bit(strerror(disk.IsTmpfs() ? ENOSPC : EFBIG));
        QCOMPARE(closer.listSeen.first(), QStringLiteral("error|文件未保存：%1").arg(strReason));
        // The space is released before the file is read back.
        disk.Release();
        QCOMPARE(Bytes(disk.FilePath("params.csv")), baOld);
        // Only params.csv remains: no temporary file survives the failed write.
        QCOMPARE(disk.Entries(), QStringList { "params.csv" });
    }

    // Closing the window while a save waits for its reads gives the save up.
    void closingDuringSaveKeepsOldFile()
    {
        ModalBoxCloser closer;
        auto pWin = NewWindow();
        // Shown so that close() acts on a visible window.
        pWin->show();
        m_strAnswer = m_dir.filePath("closed.csv");
        const QByteArray baOld("old\n");
        {
            QFile file(m_strAnswer);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(baOld);
        }
        pWin->SaveParamsFile();
        QVERIFY(pWin->IsBulkMode());
        pWin->close();
        // Closing during the pass ends bulk mode within 10 s without writing.
        QTRY_VERIFY_WITH_TIMEOUT(!pWin->IsBulkMode(), 10000);
        QCOMPARE(Bytes(m_strAnswer), baOld);
        // Hidden files are listed too, so a dot-prefixed temporary sibling would show up.
        QCOMPARE(QDir(m_dir.path()).entryList({ "closed.csv*" }, QDir::Files | QDir::Hidden),
            QStringList { "closed.csv" });
    }

    // A saved file downloads back unchanged, option and H16 values included.
    void saveThenDownloadRestores()
    {
        ModalBoxCloser closer;
        auto pWin = NewWindow();
        m_pPeer->mapRegs[0x2001] = 1234;
        // -5 is stored as its 16-bit two's-complement image.
        m_pPeer->mapRegs[0x2002] = quint16(-5);
        m_pPeer->mapRegs[0x2003] = 5;
        m_pPeer->mapRegs[0x2004] = 0xbeef;
        m_pPeer->Set32(0x2007, 60000); // its high word is P0.07, whose maximum is 100
        m_strAnswer = m_dir.filePath("snapshot.csv");
        pWin->SaveParamsFile();
        QTRY_COMPARE_WITH_TIMEOUT(closer.listSeen.size(), 1, 10000);
        // Copy of the registers as saved, taken after the save completes.
        const QHash<quint16, quint16> mapSaved = m_pPeer->mapRegs;
        // Each register moves by one, so the download must rewrite every one of them to match
        // again.
        for (auto it = m_pPeer->mapRegs.begin(); it != m_pPeer->mapRegs.end(); ++it)
            it.value() = quint16(it.value() + 1);
        QCOMPARE(Download(*pWin, closer, m_dir.filePath("snapshot.csv")),
            QStringLiteral("提示|下载成功 15/15"));
        // Every register the save read is back at its saved value.
        for (auto it = mapSaved.begin(); it != mapSaved.end(); ++it)
            QCOMPARE(m_pPeer->mapRegs.value(it.key()), it.value());
    }

    // Against the defaults: one read pass, only the differences shown and
    // ticked, an unanswered row unknown; a declined confirmation writes nothing,
    // the ticked differences are written and checked, and the comparison shows
    // the values read back; the comparison exports as CSV and PDF.
    void compareWithDefaults()
    {
        ModalBoxCloser closer;
        auto pWin = NewWindow();
        m_pPeer->mapRegs[0x2001] = 1500; // default 100
        m_pPeer->mapRegs[0x2003] = 5; // default 0
        m_pPeer->Set32(0x2007, 1); // at its default
        // P0.02 goes unanswered and is reported as unknown rather than as a difference.
        m_pPeer->setSilent = { 0x2002 };
        Child<QPushButton>(pWin.get(), "pushBtn_CompareParams")->click();
        ParamsCompareDialog* pDialog = pWin->GetCompareDialog();
        QVERIFY(pDialog && pDialog->isVisible());
        // The compare source is the combo box's second entry; this test compares against defaults.
        Child<QComboBox>(pDialog, "comboBox_Source")->setCurrentIndex(1);
        Child<QPushButton>(pDialog, "pushBtn_Compare")->click();
        QVERIFY(pWin->IsBulkMode());
        // The comparison runs as a bulk pass, with compare disabled until it ends.
        QVERIFY(!Child<QPushButton>(pDialog, "pushBtn_Compare")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(pDialog->HasResult(), 10000);
        // A comparison raises no box of its own.
        QVERIFY(closer.listSeen.isEmpty());
        QCOMPARE(
            pDialog->SummaryText(), QStringLiteral("不同 2 项，相同 12 项，读取失败（未知）1 项"));
        auto* pView = Child<QTableView>(pDialog, "tabView_Compare");
        // Collects the visible rows as cells joined by '|', so hidden rows are left out.
        const auto shown = [&] {
            QStringList listShown;
            for (int nRow = 0; nRow < pDialog->GetModel()->rowCount(); ++nRow) {
                if (!pView->isRowHidden(nRow)) {
                    QStringList listCells;
                    for (int nCol = 0; nCol < ParamsCompareDialog::COL_COUNT; ++nCol)
                        listCells.append(pDialog->GetModel()->item(nRow, nCol)->text());
                    listShown.append(listCells.join('|'));
                }
            }
            return listShown;
        };
        QCOMPARE(shown(),
            QStringList({ "P0.01|速度,增益|150.0|10.0|rpm|不同", "P0.03|模式|自动|关||不同" }));
        Child<QCheckBox>(pDialog, "checkBox_ShowAll")->setChecked(true);
        QCOMPARE(shown().size(), 15);
        // With all rows shown there are 15, and row 1 is P0.02, shown as unreadable and unknown.
        QCOMPARE(shown().at(1), QStringLiteral("P0.02|偏移|读取失败|0.00|V|未知"));

        // Declined: nothing written.
        m_pPeer->listRequests.clear();
        // No button is set to press, so the confirmation listing both changes is declined and
        // nothing is sent.
        Child<QPushButton>(pDialog, "pushBtn_Download")->click();
        QCOMPARE(closer.listSeen,
            QStringList { "提示|将修改驱动器中 2 个参数的值：\nP0.01 速度,增益：150.0 → 10.0\n"
                          "P0.03 模式：自动 → 关" });
        QTest::qWait(50);
        QVERIFY(m_pPeer->listRequests.isEmpty());

        // One of the two, confirmed.
        pDialog->GetModel()->findItems("P0.03").first()->setCheckState(Qt::Unchecked);
        closer.strPress = QStringLiteral("下载");
        Child<QPushButton>(pDialog, "pushBtn_Download")->click();
        // Three boxes: the declined confirmation, the accepted one, and the result.
        QTRY_COMPARE_WITH_TIMEOUT(closer.listSeen.size(), 3, 10000);
        QCOMPARE(closer.listSeen.at(2), QStringLiteral("提示|下载成功 1/1"));
        QCOMPARE(m_pPeer->listRequests.first().nFunc, 6);
        // The default 10.0 is written back as raw 100 with one function-6 write; 0x2003 keeps 5.
        QCOMPARE(m_pPeer->mapRegs.value(0x2001), quint16(100));
        QCOMPARE(m_pPeer->mapRegs.value(0x2003), quint16(5));
        // The comparison is read again after the download: 1 different, 13 same.
        QCOMPARE(
            pDialog->SummaryText(), QStringLiteral("不同 1 项，相同 13 项，读取失败（未知）1 项"));
        QVERIFY(Child<QPushButton>(pDialog, "pushBtn_Compare")->isEnabled());

        // Exports: a spreadsheet file with a byte order mark, and a PDF.
        QString strExport;
        // Returns a path only for save requests; the suffix picks the extension, and strExport
        // keeps it for the checks.
        pDialog->SetFileAsker([&](bool bSave, const QString& strSuffix) {
            return bSave ? (strExport = m_dir.filePath("compare." + strSuffix)) : QString();
        });
        Child<QPushButton>(pDialog, "pushBtn_ExportCsv")->click();
        const QByteArray baCsv = Bytes(strExport);
        // UTF-8 byte order mark, then the header, with CRLF line ends.
        QVERIFY(baCsv.startsWith("\xEF\xBB\xBFID,名称,驱动器值,默认值,单位,结果,行号\r\n"));
        QVERIFY(baCsv.contains(QStringLiteral("P0.03,模式,自动,关,,不同,\r\n").toUtf8()));
        Child<QPushButton>(pDialog, "pushBtn_ExportPdf")->click();
        QVERIFY(Bytes(strExport).startsWith("%PDF"));
        // Neither export adds a box.
        QCOMPARE(closer.listSeen.size(), 3);
    }

    void noParamsSection()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("empty.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A model with no PARAMS section at all.
        file.write("<SERV name=\"E\" commode=\"MODBUS\"><ALARM/></SERV>");
        file.close();
        auto pWin = NewWindow();
        // The window is rebuilt from the shared model data: no tabs and no changed-parameters
        // page.
        QCOMPARE(ServoDataCtl::GetInstance()->LoadFile(file.fileName()), 0);
        pWin->LoadParamsSection();
        QCOMPARE(Child<QTabWidget>(pWin.get(), "tabWidget")->count(), 0);
        QVERIFY(!pWin->GetModifiedPage());
        // Reloading m_dir's model.xml restores the shared model and the three tabs.
        QCOMPARE(ServoDataCtl::GetInstance()->LoadFile(m_dir.filePath("model.xml")), 0);
        pWin->LoadParamsSection();
        QCOMPARE(Child<QTabWidget>(pWin.get(), "tabWidget")->count(), 3);
    }
};

// Builds the application and runs the private slots in declaration order; the moc include is
// needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TstParamsConfig)
#include "tst_paramsconfig.moc"

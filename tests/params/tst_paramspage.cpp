/*
 * Drives ParamsDataPage and ParamesEditor against ParamsPeer, a scripted drive that answers Modbus
 * frames on the master side of a PtyPair, and checks decoded cell text, cell colours, emitted
 * signals and the requests the peer logged. initTestCase opens the shared ServoManageCtl singleton
 * on the pty slave once for the whole run. init empties the peer's registers, fault sets and
 * request log, so each test scripts its own drive. cleanup waits until the manager has no pending
 * or current command, so a late reply or retry from one test never reaches the next. The helpers
 * build parameter descriptions, read a value cell and open an editor the way a double-click does.
 */
#include "modalboxcloser.h"
#include "parameseditor.h"
#include "paramsdatapage.h"
#include "paramspeer.h"
#include "ptypair.h"
#include "servoframe.h"
#include "servomanagectl.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>
#include <memory>

namespace {

// Builds a description from raw text as a parameter file holds it: the name is the id plus
// "-name", and unless given the coefficient is "1", the default and minimum "0", the maximum
// "30000" and there is no unit.
STU_SERVO_PARAMS Param(const QString& strId, const QString& strAddr, const QString& strType,
    const QString& strCoef = "1", const QString& strDef = "0", const QString& strMin = "0",
    const QString& strMax = "30000", const QString& strUnit = QString())
{
    STU_SERVO_PARAMS p;
    p.strId = strId;
    p.strName = strId + "-name";
    p.strAddr = strAddr;
    p.strType = strType;
    p.strMin = strMin;
    p.strMax = strMax;
    p.strCoef = strCoef;
    p.strUnit = strUnit;
    p.strDef = strDef;
    return p;
}

// Reads the value column of a row; the row must exist, since QStandardItemModel::item returns null
// for a missing cell and the result is used at once.
QString ValueText(ParamsDataPage& page, int nRow)
{
    return page.GetModel()->item(nRow, ParamsDataPage::COL_VALUE)->text();
}

// The tests compare this against black (value at its default), (234, 67, 247) (a value away from
// its default) and red (255, 0, 0) (a row whose read or write failed).
QColor ValueColor(ParamsDataPage& page, int nRow)
{
    return page.GetModel()->item(nRow, ParamsDataPage::COL_VALUE)->foreground().color();
}

// Looks a descendant up by object name; findChild returns null when nothing matches and callers
// use the result directly, so the names here must match the widgets' object names.
template <typename T> T* Child(QWidget* pWidget, const char* pszName)
{
    return pWidget->findChild<T*>(QLatin1String(pszName));
}

} // namespace

// The parameter table page with its editor, against a scripted drive on a pty.
class TstParamsPage : public QObject
{
    Q_OBJECT
private:
    // Owns both ends of the pseudo-terminal; the manager opens the slave path and the peer serves
    // the master side.
    std::unique_ptr<PtyPair> m_pPty;
    std::unique_ptr<ParamsPeer> m_pPeer;
    // The process-wide manager singleton, shared by every page and editor built in the tests; not
    // owned here.
    ServoManageCtl* m_pManager = nullptr;

    // Polls while processing events for up to 5000 ms. A failure marks the test failed but returns
    // only from this helper, so the caller carries on.
    void WaitIdle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(
            m_pManager->PendingCmds().isEmpty() && m_pManager->CurrentCmd().nWinType == WIN_NONE,
            5000);
    }

    // Double-clicks a row and returns the editor it opened.
    ParamesEditor* OpenEditor(ParamsDataPage& page, int nRow)
    {
        auto* pView = Child<QTableView>(&page, "tabView_Data");
        const QModelIndex index = page.GetModel()->index(nRow, 0);
        pView->setCurrentIndex(index);
        // Emitting the view's signal directly skips mouse handling and view geometry; the current
        // index is set first so the page sees the same row as selected.
        emit pView->doubleClicked(index);
        return page.GetLastEditor();
    }

private slots:
    void initTestCase()
    {
        // Comm mode is set before OpenServo; every later test reuses this link.
        m_pManager = ServoManageCtl::GetInstance();
        m_pManager->SetCommMode("MODBUS");
        {
            // No link yet: the page says so and queues nothing.
            ParamsDataPage page;
            // Before any port is open: the update must refuse, return false and send exactly one
            // tip message, the one the check below expects.
            page.SetGroupParams(0, { Param("A", "2001", "U16") });
            QSignalSpy spyMsg(&page, &ParamsDataPage::sigUpdateMsg);
            QVERIFY(!page.OnMenuUpdateAllParams(true));
            QCOMPARE(spyMsg.count(), 1);
            QCOMPARE(spyMsg.at(0).at(0).toString(), QStringLiteral("设备未打开！"));
        }
        // The pty is created and opened by the manager before the peer attaches to it; both live
        // until the run ends.
        m_pPty = std::make_unique<PtyPair>();
        QVERIFY(m_pPty->IsValid());
        QVERIFY(m_pManager->OpenServo(m_pPty->SlavePath(), 115200, 0));
        m_pPeer = std::make_unique<ParamsPeer>(*m_pPty);
    }

    void init()
    {
        // Every register is unset again and no fault applies, so request counts and register
        // values in a test start from this point.
        m_pPeer->mapRegs.clear();
        m_pPeer->setSilent.clear();
        m_pPeer->setBadCrc.clear();
        m_pPeer->setIgnoreWrite.clear();
        m_pPeer->setException.clear();
        m_pPeer->setWrongEcho.clear();
        m_pPeer->listRequests.clear();
    }

    // Lets a pass that is still retrying a silent row finish before the next test clears the peer
    // under it.
    void cleanup() { WaitIdle(); }

    // Values decoded by type, coloured against the default; the last row times out.
    void updateAllPass()
    {
        ParamsDataPage page;
        // Addresses 2001 to 2006: the I32 row D takes 2004 and 2005, so the five rows span one
        // block of six registers.
        page.SetGroupParams(3,
            { Param("A", "2001", "U16", "0.1", "1500"), Param("B", "2002", "I16", "0.01", "0"),
                Param("C", "2003", "H16", "1", "0x0000"), Param("D", "2004", "I32", "1", "0"),
                Param("E", "2006", "U16") });
        // Raw 1500 times coefficient 0.1 shows as "150.0", one decimal as in the coefficient; it
        // equals the raw default 1500, so the cell stays black.
        m_pPeer->mapRegs[0x2001] = 1500; // equals the default
        // Raw 0xFF38 read as I16 is -200; times 0.01 it shows "-2.00", away from default 0.
        m_pPeer->mapRegs[0x2002] = quint16(-200); // differs
        // H16 values show as "0x" plus four lower-case hex digits, and the same text is stored as
        // the row's strValue.
        m_pPeer->mapRegs[0x2003] = 0x01f4;
        m_pPeer->Set32(0x2004, quint32(-2));
        // The peer never answers a read of 2006, so row E times out both in the block and alone.
        m_pPeer->setSilent.insert(0x2006);
        QSignalSpy spy(&page, &ParamsDataPage::sigUpdateParam);
        QVERIFY(page.OnMenuUpdateAllParams(true));
        QVERIFY(page.IsUpdating());
        // The first signal carries group 3, state 0 and -1, emitted synchronously from the call.
        QCOMPARE(spy.at(0), (QVariantList { 3, 0, -1 }));
        QTRY_VERIFY_WITH_TIMEOUT(page.GetPassState() == ParamsDataPage::PASS_FINISHED, 3000);
        // The end signal carries state 2 and 4, the number of rows that were answered out of five.
        QCOMPARE(spy.last(), (QVariantList { 3, 2, 4 }));
        // One start, four row entries (one per answered row) and one end; the timed-out row adds
        // no entry.
        QCOMPARE(spy.count(), 1 + 4 + 1);
        // The first row entry carries state 1 and the value 1.
        QCOMPARE(spy.at(1), (QVariantList { 3, 1, 1 }));

        QCOMPARE(ValueText(page, 0), QStringLiteral("150.0"));
        QCOMPARE(ValueText(page, 1), QStringLiteral("-2.00"));
        QCOMPARE(ValueText(page, 2), QStringLiteral("0x01f4"));
        QCOMPARE(page.GetParams().at(2).strValue, QStringLiteral("0x01f4"));
        QCOMPARE(ValueText(page, 3), QStringLiteral("-2"));
        QCOMPARE(ValueColor(page, 0), QColor(0, 0, 0));
        QCOMPARE(ValueColor(page, 1), QColor(234, 67, 247));
        // The silent row turns red but its text keeps the default shown before the read.
        QCOMPARE(ValueColor(page, 4), QColor(255, 0, 0));
        QCOMPARE(ValueText(page, 4), QStringLiteral("0")); // old value stays

        // The rows are one block of six registers; the drive leaves it unanswered,
        // so each row is read alone (two registers for the 32-bit one), and the
        // silent row once more at the end.
        QCOMPARE(m_pPeer->listRequests.size(), 1 + 5 + 1);
        // Bytes 2 to 5 of a read request are the start address and the register count: 0x2001 and
        // 6 for the whole block, after the slave id and function code.
        QCOMPARE(m_pPeer->listRequests.at(0).baFrame.mid(2, 4), QByteArray::fromHex("20010006"));
        // Request 0 is the block and requests 1 to 5 read rows A to E alone, so request 4 is row D
        // with two registers.
        QCOMPARE(m_pPeer->listRequests.at(4).baFrame.mid(2, 4), QByteArray::fromHex("20040002"));
        // Request 6 is the one extra try of the silent row E.
        QCOMPARE(m_pPeer->listRequests.at(6).baFrame.mid(2, 4), QByteArray::fromHex("20060001"));
    }

    // A broken CRC on the last row ends the pass as a failure.
    void badCrcOnLastRow()
    {
        ParamsDataPage page;
        page.SetGroupParams(1, { Param("A", "2001", "U16"), Param("B", "2002", "U16") });
        m_pPeer->mapRegs[0x2002] = 9;
        // The peer answers 2002 with a corrupted checksum, which the page treats as a failure
        // rather than a value.
        m_pPeer->setBadCrc.insert(0x2002);
        QSignalSpy spy(&page, &ParamsDataPage::sigUpdateParam);
        page.OnMenuUpdateAllParams(true);
        QTRY_VERIFY(!page.IsUpdating());
        // The end signal counts one answered row of two.
        QCOMPARE(spy.last(), (QVariantList { 1, 2, 1 }));
        QCOMPARE(ValueColor(page, 1), QColor(255, 0, 0));
        QCOMPARE(ValueText(page, 1), QStringLiteral("0"));
    }

    // Every page receives every reply; only the page it belongs to acts on it.
    void pagesShareTheReplySignal()
    {
        ParamsDataPage pageA;
        ParamsDataPage pageB;
        pageA.SetGroupParams(0, { Param("A", "2001", "U16") });
        // Same address on both pages, so only the owner pointer carried by the reply tells them
        // apart.
        pageB.SetGroupParams(1, { Param("B", "2001", "U16") });
        m_pPeer->mapRegs[0x2001] = 42;
        QSignalSpy spyB(&pageB, &ParamsDataPage::sigUpdateParam);
        pageA.OnMenuUpdateAllParams(true);
        QTRY_COMPARE(ValueText(pageA, 0), QStringLiteral("42"));
        // Page B never asked, so it keeps its default and emits nothing.
        QCOMPARE(ValueText(pageB, 0), QStringLiteral("0"));
        QCOMPARE(spyB.count(), 0);

        // A reply carrying page B's pointer is B's alone.
        STU_PARAM_CTL stuCtl;
        stuCtl.strType = "U16";
        // Slave 1, function 3, byte count 2, value 0x0007; fromHex skips the space, and two zero
        // bytes are appended to hold the checksum.
        QByteArray baReply = QByteArray::fromHex("01030200 07");
        baReply.append(char(0)).append(char(0));
        // The CRC covers the first five bytes and goes low byte first, as Modbus RTU orders it.
        const quint16 nCrc = Crc16Modbus(baReply.left(5));
        baReply[5] = char(nCrc & 0xFF);
        baReply[6] = char(nCrc >> 8);
        // Emitted by hand with page B as the owner; B is checked right after the emit with no
        // wait, so the handling happens within the emit.
        emit m_pManager->sigSendParamsWin(&pageB, stuCtl, baReply);
        QCOMPARE(ValueText(pageB, 0), QStringLiteral("7"));
        QCOMPARE(ValueText(pageA, 0), QStringLiteral("42"));
    }

    void optionDisplay_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        // Raw "2" matches the entry of value 2, so the cell shows its text.
        QTest::newRow("known") << "2"
                               << "C";
        // No entry has value 7, so the cell and the returned text are empty.
        QTest::newRow("unknown") << "7"
                                 << "";
        // Two entries share value 1; the last of them, "B2", is the one shown.
        QTest::newRow("last of equal values") << "1"
                                              << "B2";
    }
    void optionDisplay()
    {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        ParamsDataPage page;
        STU_SERVO_PARAMS p = Param("O", "2001", "U16");
        p.bOption = true;
        // Choices are given for row 0 before the rows themselves, and the cell shows the first
        // choice before any read.
        page.SetParamOptions(0, { { "A", 0 }, { "B", 1 }, { "B2", 1 }, { "C", 2 } });
        page.SetGroupParams(0, { p });
        QCOMPARE(ValueText(page, 0), QStringLiteral("A")); // first choice before any read
        QString strText;
        QVERIFY(page.OnUpdateParamsData(0, raw, strText));
        QCOMPARE(strText, shown);
        QCOMPARE(ValueText(page, 0), shown);
        // For an option row the page stores no raw text in strValue, whatever it shows.
        QVERIFY(page.GetParams().at(0).strValue.isEmpty());
    }

    // An option parameter whose description lists no choice shows its raw value
    // and its editor cannot write.
    void optionWithoutChoices()
    {
        ParamsDataPage page;
        STU_SERVO_PARAMS p = Param("O", "2001", "U16", "1", "3");
        p.bOption = true;
        // An empty choice list: the row falls back to raw text, showing the default 3 and later
        // the value 5.
        page.SetParamOptions(0, {});
        page.SetGroupParams(0, { p });
        QCOMPARE(ValueText(page, 0), QStringLiteral("3"));
        QString strText;
        page.OnUpdateParamsData(0, "5", strText);
        QCOMPARE(ValueText(page, 0), QStringLiteral("5"));

        ParamesEditor* pEditor = OpenEditor(page, 0);
        QVERIFY(pEditor && pEditor->IsReadOnly());
        QVERIFY(!Child<QPushButton>(pEditor, "pushBtn_Write")->isEnabled());
        QVERIFY(!Child<QLineEdit>(pEditor, "lineEdit_Value")->isEnabled());
        QVERIFY(Child<QComboBox>(pEditor, "comboBox_Value")->isHidden());
        QSignalSpy spyWrite(pEditor, &ParamesEditor::sigModifyParamsData);
        // QAbstractButton::click does nothing on a disabled button; the spy checks that no write
        // signal leaves the editor in any case.
        Child<QPushButton>(pEditor, "pushBtn_Write")->click();
        QCOMPARE(spyWrite.count(), 0);
        // A read-only editor still shows a value it is given.
        pEditor->ShowValue("9");
        QCOMPARE(Child<QLineEdit>(pEditor, "lineEdit_Real")->text(), QStringLiteral("9"));
        pEditor->close();
    }

    // Nothing to read: the pass is reported over at once and never blocks.
    void emptyGroupFinishesAtOnce()
    {
        ParamsDataPage page;
        page.SetGroupParams(4, {});
        QSignalSpy spy(&page, &ParamsDataPage::sigUpdateParam);
        // With no rows the call still returns true and emits start and end at once, so nothing
        // waits on the link.
        QVERIFY(page.OnMenuUpdateAllParams(true));
        QCOMPARE(spy.count(), 2);
        // The end signal carries group 4, state 2 and 0 answered rows.
        QCOMPARE(spy.at(1), (QVariantList { 4, 2, 0 }));
        QVERIFY(!page.IsUpdating());
        QVERIFY(m_pManager->PendingCmds().isEmpty());
    }

    void modifiedPageNeverReads()
    {
        ParamsDataPage page;
        page.SetModifiedPage(true);
        // A modified page holds rows added by hand with their written value; "1.5" differs from
        // the default, and the cell is red.
        page.AppendModifiedParam(Param("A", "2001", "U16", "0.1", "5"), "1.5");
        QCOMPARE(ValueColor(page, 0), QColor(255, 0, 0));
        // The default column shows the description's default text "5" unscaled.
        QCOMPARE(page.GetModel()->item(0, ParamsDataPage::COL_DEF)->text(), QStringLiteral("5"));
        // An update on a modified page reports success but queues no command.
        QVERIFY(page.OnMenuUpdateAllParams(true));
        QVERIFY(m_pManager->PendingCmds().isEmpty());

        STU_SERVO_PARAMS fromFile = Param("B", "2002", "U16");
        fromFile.strCoef = "150.0";
        ParamsDataPage loaded;
        loaded.LoadModifiedParams({ fromFile });
        // Loading from a parameter list puts the page into the modified group.
        QCOMPARE(loaded.GetGroupNumber(), int(ParamsDataPage::kModifiedGroup));
        QCOMPARE(ValueText(loaded, 0), QStringLiteral("150.0"));
        QVERIFY(loaded.OnMenuUpdateAllParams(true));
        QVERIFY(m_pManager->PendingCmds().isEmpty());
    }

    // A 32-bit write from the editor goes out with function 16 and the table
    // shows the written value scaled.
    void editorWrites32Bit()
    {
        ParamsDataPage page;
        // W is I32 at 0x2010 with coefficient 0.1 and limits of -100000 and 100000 raw.
        page.SetGroupParams(0,
            { Param("A", "2001", "U16"),
                Param("W", "2010", "I32", "0.1", "0", "-100000", "100000") });
        QSignalSpy spyMsg(&page, &ParamsDataPage::sigUpdateMsg);
        QSignalSpy spyMod(&page, &ParamsDataPage::sigAddSigalModfyData);
        ParamesEditor* pEditor = OpenEditor(page, 1);
        QVERIFY(pEditor);
        // Opening the editor emits one empty tip message, clearing the page's tip line.
        QCOMPARE(spyMsg.count(), 1); // the double-click clears the tip
        QVERIFY(spyMsg.at(0).at(0).toString().isEmpty());
        // The input is the raw count: -12345 times 0.1 previews as "-1234.5".
        QTest::keyClicks(Child<QLineEdit>(pEditor, "lineEdit_Value"), "-12345");
        QCOMPARE(pEditor->GetPreviewText(), QStringLiteral("-1234.5"));
        Child<QPushButton>(pEditor, "pushBtn_Write")->click();
        QCOMPARE(spyMod.count(), 1);
        // The modified-data signal carries the scaled text in its second argument.
        QCOMPARE(spyMod.at(0).at(1).toString(), QStringLiteral("-1234.5"));
        QTRY_COMPARE(ValueText(page, 1), QStringLiteral("-1234.5"));
        // A 32-bit value goes out as a write of multiple registers (function 16); the peer then
        // holds -12345 across 0x2010 and 0x2011.
        QCOMPARE(m_pPeer->listRequests.last().nFunc, 16);
        QCOMPARE(qint32(m_pPeer->Get32(0x2010)), -12345);
        QCOMPARE(spyMsg.last().at(0).toString(), QStringLiteral("参数编号:W 写数据成功！"));
        QCOMPARE(Child<QLineEdit>(pEditor, "lineEdit_Real")->text(), QStringLiteral("-1234.5"));

        // Reading back through the editor.
        m_pPeer->Set32(0x2010, 777);
        Child<QPushButton>(pEditor, "pushBtn_Read")->click();
        QTRY_COMPARE(ValueText(page, 1), QStringLiteral("77.7"));
        QCOMPARE(spyMsg.last().at(0).toString(), QStringLiteral("参数编号:W 读数据成功！"));
        QCOMPARE(Child<QLineEdit>(pEditor, "lineEdit_Real")->text(), QStringLiteral("77.7"));

        // A broken answer is no answer: nothing changes but the colour, and it says so.
        m_pPeer->setBadCrc.insert(0x2010);
        m_pPeer->Set32(0x2010, 1);
        Child<QPushButton>(pEditor, "pushBtn_Read")->click();
        QTRY_COMPARE_WITH_TIMEOUT(
            spyMsg.last().at(0).toString(), QStringLiteral("参数编号:W 读取失败：无应答"), 3000);
        // The editor's message line carries the same text without the leading label of the tip
        // line.
        QCOMPARE(pEditor->GetMessageText(), QStringLiteral("W 读取失败：无应答"));
        QCOMPARE(ValueText(page, 1), QStringLiteral("77.7"));
        QCOMPARE(ValueColor(page, 1), QColor(255, 0, 0));
        pEditor->close();
    }

    // A register the drive refuses ends its row at once: red, the old value kept,
    // and the refusal in words on the tip line and on the cell.
    void tableReadException()
    {
        ParamsDataPage page;
        page.SetGroupParams(2, { Param("P0.03", "2001", "U16"), Param("P0.04", "2002", "U16") });
        // The peer answers reads of 0x2001 with a Modbus exception; the message names exception
        // code 02.
        m_pPeer->setException.insert(0x2001);
        m_pPeer->mapRegs[0x2002] = 7;
        QSignalSpy spyMsg(&page, &ParamsDataPage::sigUpdateMsg);
        QSignalSpy spy(&page, &ParamsDataPage::sigUpdateParam);
        page.OnMenuUpdateAllParams(true);
        QTRY_VERIFY(page.GetPassState() == ParamsDataPage::PASS_FINISHED);
        const QString strWant = QStringLiteral("P0.03 读取失败：非法数据地址（异常码 02）");
        // Only the failed row sends a tip message; an answered row adds none.
        QCOMPARE(spyMsg.count(), 1);
        QCOMPARE(spyMsg.at(0).at(0).toString(), strWant);
        QCOMPARE(ValueColor(page, 0), QColor(255, 0, 0));
        QCOMPARE(ValueText(page, 0), QStringLiteral("0"));
        // The cell's tooltip carries the same refusal text as the tip line.
        QCOMPARE(page.GetModel()->item(0, ParamsDataPage::COL_VALUE)->toolTip(), strWant);
        QCOMPARE(ValueText(page, 1), QStringLiteral("7"));
        // The end signal counts one answered row of two.
        QCOMPARE(spy.last(), (QVariantList { 2, 2, 1 }));

        // Read again with the register answering: the reason goes with the red.
        m_pPeer->setException.clear();
        m_pPeer->mapRegs[0x2001] = 3;
        page.OnMenuUpdateAllParams(true);
        QTRY_VERIFY(page.GetPassState() == ParamsDataPage::PASS_FINISHED);
        QCOMPARE(ValueText(page, 0), QStringLiteral("3"));
        // A later successful read of the row clears the tooltip.
        QVERIFY(page.GetModel()->item(0, ParamsDataPage::COL_VALUE)->toolTip().isEmpty());
    }

    // Editor requests that fail are told in words on the editor's message line and
    // the tip line, never as a success; the table keeps the value it had, in red
    // when the drive may have taken a write that was not confirmed.
    void editorFailures_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("write");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("red");
        // Refusals by exception leave the cell's colour as it was; an unanswered request, or a
        // write echoed with another value or count, turns it red.
        const QString strRefused = QStringLiteral("非法数据地址（异常码 02）");
        QTest::newRow("read refused") << "U16" << false << "exception"
                                      << QStringLiteral("E 读取失败：") + strRefused << false;
        QTest::newRow("write refused")
            << "U16" << true << "exception" << QStringLiteral("E 写入失败：") + strRefused << false;
        QTest::newRow("32-bit write refused")
            << "I32" << true << "exception" << QStringLiteral("E 写入失败：") + strRefused << false;
        QTest::newRow("echo of another value")
            << "U16" << true << "wrong echo" << QStringLiteral("E 写入失败：无应答") << true;
        QTest::newRow("32-bit echo of another count")
            << "I32" << true << "wrong echo" << QStringLiteral("E 写入失败：无应答") << true;
        QTest::newRow("write unanswered")
            << "U16" << true << "silent" << QStringLiteral("E 写入失败：无应答") << true;
        QTest::newRow("read unanswered")
            << "I32" << false << "silent" << QStringLiteral("E 读取失败：无应答") << true;
    }
    void editorFailures()
    {
        QFETCH(QString, type);
        QFETCH(bool, write);
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(bool, red);
        ParamsDataPage page;
        // E at 0x2070 with raw limits of -1000 and 1000, so the input "9" passes the editor's
        // range check and reaches the drive.
        page.SetGroupParams(0, { Param("E", "2070", type, "1", "0", "-1000", "1000") });
        QString strText;
        // Seeds the cell with "5" without a read, the value every fault must leave in place.
        page.OnUpdateParamsData(0, "5", strText);
        if (fault == QLatin1String("exception"))
            m_pPeer->setException.insert(0x2070);
        else if (fault == QLatin1String("wrong echo"))
            m_pPeer->setWrongEcho.insert(0x2070);
        else
            m_pPeer->setSilent.insert(0x2070);
        QSignalSpy spyMsg(&page, &ParamsDataPage::sigUpdateMsg);
        // The double-click sends the first of the two tip messages counted below.
        ParamesEditor* pEditor = OpenEditor(page, 0);
        if (write) {
            QTest::keyClicks(Child<QLineEdit>(pEditor, "lineEdit_Value"), "9");
            Child<QPushButton>(pEditor, "pushBtn_Write")->click();
        } else {
            Child<QPushButton>(pEditor, "pushBtn_Read")->click();
        }
        QTRY_COMPARE_WITH_TIMEOUT(spyMsg.count(), 2, 3000); // the double-click clears the tip
        // The tip line prefixes the editor's message with the label of a parameter id.
        QCOMPARE(spyMsg.last().at(0).toString(), QStringLiteral("参数编号:") + message);
        QCOMPARE(pEditor->GetMessageText(), message);
        QCOMPARE(ValueText(page, 0), QStringLiteral("5"));
        QCOMPARE(ValueColor(page, 0) == QColor(255, 0, 0), red);
        // The peer logs one request, so a failing editor request is sent once with no retry.
        QCOMPARE(m_pPeer->listRequests.size(), 1);
        pEditor->close();
    }

    // H16: input clamped to the limit, preview in upper case, written with function 6.
    void editorH16()
    {
        ParamsDataPage page;
        // H16 limits from 0x0000 to 0x00FF.
        page.SetGroupParams(0, { Param("H", "2020", "H16", "1", "0x0000", "0x0000", "0x00FF") });
        ParamesEditor* pEditor = OpenEditor(page, 0);
        auto* pInput = Child<QLineEdit>(pEditor, "lineEdit_Value");
        QCOMPARE(Child<QLineEdit>(pEditor, "lineEdit_Max")->text(), QStringLiteral("0x00FF"));
        // "1ff" is 0x1FF, above 0xFF, so the input is replaced by the maximum as four upper-case
        // hex digits without "0x".
        QTest::keyClicks(pInput, "1ff");
        QCOMPARE(pInput->text(), QStringLiteral("00FF"));
        pInput->clear();
        QTest::keyClicks(pInput, "1a");
        // The preview shows "0x" and the input in upper case.
        QCOMPARE(Child<QLabel>(pEditor, "label_Rate")->text(), QStringLiteral("0x1A"));
        QSignalSpy spyWrite(pEditor, &ParamesEditor::sigModifyParamsData);
        Child<QPushButton>(pEditor, "pushBtn_Write")->click();
        // The write signal carries the raw integer: 0x1A is 26.
        QCOMPARE(spyWrite.at(0).at(1).toInt(), 26);
        // The table shows the written value as "0x" plus four lower-case digits, after a
        // single-register write (function 6).
        QTRY_COMPARE(ValueText(page, 0), QStringLiteral("0x001a"));
        QCOMPARE(m_pPeer->listRequests.last().nFunc, 6);
        QCOMPARE(m_pPeer->mapRegs.value(0x2020), quint16(26));
        pEditor->close();
    }

    // Limits and preview of a scaled value; above the limit the input is replaced.
    void editorLimitsAndPreview()
    {
        ParamesEditor editor;
        // A standalone editor with no choices and no page behind it.
        editor.SetParams(Param("S", "2030", "U16", "0.1", "0", "0", "3000", "rpm"), {});
        // Limits show scaled with the coefficient's decimals and the unit appended: 3000 times 0.1
        // gives "300.0rpm".
        QCOMPARE(Child<QLineEdit>(&editor, "lineEdit_Min")->text(), QStringLiteral("0.0rpm"));
        QCOMPARE(Child<QLineEdit>(&editor, "lineEdit_Max")->text(), QStringLiteral("300.0rpm"));
        auto* pInput = Child<QLineEdit>(&editor, "lineEdit_Value");
        QTest::keyClicks(pInput, "1500");
        QCOMPARE(Child<QLabel>(&editor, "label_Rate")->text(), QStringLiteral("150.0"));
        QSignalSpy spyWrite(&editor, &ParamesEditor::sigModifyParamsData);
        Child<QPushButton>(&editor, "pushBtn_Write")->click();
        // The signal carries the raw input 1500, not the scaled 150.0.
        QCOMPARE(spyWrite.at(0).at(1).toInt(), 1500);
        // setText, not typing, so the clamp to the maximum follows every text change and not only
        // user edits.
        pInput->setText("5000");
        QCOMPARE(pInput->text(), QStringLiteral("3000"));
        QCOMPARE(editor.GetPreviewText(), QStringLiteral("300.0"));
    }

    // Refusals: an empty input, and a parameter whose coefficient reads as 0.
    void editorRefusals_data()
    {
        QTest::addColumn<QString>("coef");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("box");
        QTest::newRow("empty input") << "1"
                                     << ""
                                     << "提示|当前值不能为空！";
        QTest::newRow("zero coefficient") << "0"
                                          << "5"
                                          << "提示|参数系数无效，不能写入！";
        // An empty coefficient converts to 0 like "0", so it is refused the same way.
        QTest::newRow("empty coefficient") << ""
                                           << "5"
                                           << "提示|参数系数无效，不能写入！";
    }
    void editorRefusals()
    {
        QFETCH(QString, coef);
        QFETCH(QString, input);
        QFETCH(QString, box);
        // The closer is created first so that it sees the box the write raises; exactly one box is
        // expected and no write signal.
        ModalBoxCloser closer;
        ParamesEditor editor;
        editor.SetParams(Param("Z", "2040", "U16", coef), {});
        QTest::keyClicks(Child<QLineEdit>(&editor, "lineEdit_Value"), input);
        QSignalSpy spyWrite(&editor, &ParamesEditor::sigModifyParamsData);
        Child<QPushButton>(&editor, "pushBtn_Write")->click();
        QCOMPARE(closer.listSeen, QStringList { box });
        QCOMPARE(spyWrite.count(), 0);
    }

    // Option mode: the chosen entry's value is written and its text goes to the
    // modified-parameters list; a value of no choice leaves the editor as it was.
    void editorOption()
    {
        ParamsDataPage page;
        STU_SERVO_PARAMS p = Param("O", "2050", "U16");
        p.bOption = true;
        // Three choices with values 0, 1 and 5; index 2 is the one of value 5.
        page.SetParamOptions(0, { { "关", 0 }, { "开", 1 }, { "自动", 5 } });
        page.SetGroupParams(0, { p });
        QSignalSpy spyMod(&page, &ParamsDataPage::sigAddSigalModfyData);
        ParamesEditor* pEditor = OpenEditor(page, 0);
        // In option mode the combo box replaces the line edit.
        auto* pCombo = Child<QComboBox>(pEditor, "comboBox_Value");
        QVERIFY(!pCombo->isHidden());
        QVERIFY(Child<QLineEdit>(pEditor, "lineEdit_Value")->isHidden());
        QCOMPARE(pCombo->count(), 3);
        pCombo->setCurrentIndex(2);
        Child<QPushButton>(pEditor, "pushBtn_Write")->click();
        // The modified-data signal carries the choice's text, while the register receives its
        // value 5.
        QCOMPARE(spyMod.at(0).at(1).toString(), QStringLiteral("自动"));
        QTRY_COMPARE(ValueText(page, 0), QStringLiteral("自动"));
        QCOMPARE(m_pPeer->mapRegs.value(0x2050), quint16(5));
        QCOMPARE(Child<QLineEdit>(pEditor, "lineEdit_Real")->text(), QStringLiteral("自动"));

        // "9" matches no choice, so the combo and the real-value field keep what they had.
        pEditor->ShowValue("9");
        QCOMPARE(pCombo->currentIndex(), 2);
        QCOMPARE(Child<QLineEdit>(pEditor, "lineEdit_Real")->text(), QStringLiteral("自动"));
        pEditor->ShowValue("1");
        QCOMPARE(pCombo->currentText(), QStringLiteral("开"));
        pEditor->close();
    }

    // The editor of an option parameter opens on the choice of the value the
    // drive gave for the row; with no such choice (not read, or a value of no
    // choice) it opens on none and cannot write until the user picks one.
    void editorOptionOpensOnDriveValue_data()
    {
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("raw");
        QTest::addColumn<int>("index");
        // Raw 1 is the choice at index 1 and raw 5 the one at index 2; raw 7 matches none.
        QTest::newRow("second choice") << true << 1 << 1;
        QTest::newRow("last choice") << true << 5 << 2;
        QTest::newRow("value of no choice") << true << 7 << -1;
        // The register holds 1 but is never read, so the editor has no drive value to open on.
        QTest::newRow("not read") << false << 1 << -1;
    }
    void editorOptionOpensOnDriveValue()
    {
        QFETCH(bool, read);
        QFETCH(int, raw);
        QFETCH(int, index);
        ParamsDataPage page;
        STU_SERVO_PARAMS p = Param("O", "2050", "U16");
        p.bOption = true;
        page.SetParamOptions(0, { { "位置模式", 0 }, { "速度模式", 1 }, { "自动", 5 } });
        page.SetGroupParams(0, { p });
        m_pPeer->mapRegs[0x2050] = quint16(raw);
        if (read) {
            page.OnMenuUpdateAllParams(true);
            QTRY_VERIFY(page.GetPassState() == ParamsDataPage::PASS_FINISHED);
        }
        // Drops the read pass's requests, so the single request expected later is the editor's
        // write.
        m_pPeer->listRequests.clear();
        ParamesEditor* pEditor = OpenEditor(page, 0);
        auto* pCombo = Child<QComboBox>(pEditor, "comboBox_Value");
        auto* pWrite = Child<QPushButton>(pEditor, "pushBtn_Write");
        QCOMPARE(pCombo->currentIndex(), index);
        // Write is enabled exactly when a choice is selected; a click on the disabled button sends
        // nothing.
        QCOMPARE(pWrite->isEnabled(), index >= 0);
        QCOMPARE(Child<QLineEdit>(pEditor, "lineEdit_Real")->text(),
            index >= 0 ? pCombo->itemText(index) : QString());
        QSignalSpy spyWrite(pEditor, &ParamesEditor::sigModifyParamsData);
        pWrite->click();
        QCOMPARE(spyWrite.count(), index >= 0 ? 1 : 0);
        if (index < 0) {
            // A choice the user makes is written.
            pCombo->setCurrentIndex(0);
            QVERIFY(pWrite->isEnabled());
            pWrite->click();
            QCOMPARE(spyWrite.count(), 1);
            QCOMPARE(spyWrite.at(0).at(1).toInt(), 0);
        } else {
            QCOMPARE(spyWrite.at(0).at(1).toInt(), raw);
        }
        // Waits for the write to be answered before counting requests.
        WaitIdle();
        QCOMPARE(m_pPeer->listRequests.size(), 1);
        pEditor->close();
    }

    // A value outside the parameter's raw limits is refused before anything is
    // sent, with the limits as the user reads them; so is an input that is no number.
    void editorRefusesOutOfRange_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("min");
        QTest::addColumn<QString>("max");
        QTest::addColumn<QString>("coef");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("message");
        // Input 0 is below the raw minimum 1; the message scales both limits by 0.1 and appends
        // the unit.
        QTest::newRow("below the minimum")
            << "U16"
            << "1"
            << "3000"
            << "0.1"
            << "Hz"
            << "0" << QStringLiteral("写入值超出范围：0.1Hz ~ 300.0Hz");
        // Raw 5 is below 50; with coefficient 0.01 the limits read 0.50V and 1000.00V.
        QTest::newRow("32-bit below the minimum")
            << "I32"
            << "50"
            << "100000"
            << "0.01"
            << "V"
            << "5" << QStringLiteral("写入值超出范围：0.50V ~ 1000.00V");
        // Hex input "f" is 15, below 0x0010; H16 limits show as they are given.
        QTest::newRow("H16 below the minimum")
            << "H16"
            << "0x0010"
            << "0x00FF"
            << "1"
            << ""
            << "f" << QStringLiteral("写入值超出范围：0x0010 ~ 0x00FF");
        // A sign with no digits is no number and is refused as an invalid value.
        QTest::newRow("a sign alone") << "I16"
                                      << "-100"
                                      << "100"
                                      << "1"
                                      << ""
                                      << "-" << QStringLiteral("写入值无效：-");
    }
    void editorRefusesOutOfRange()
    {
        QFETCH(QString, type);
        QFETCH(QString, min);
        QFETCH(QString, max);
        QFETCH(QString, coef);
        QFETCH(QString, unit);
        QFETCH(QString, input);
        QFETCH(QString, message);
        ParamsDataPage page;
        // The minimum doubles as the default, so the default lies within the limits.
        page.SetGroupParams(0, { Param("L", "2080", type, coef, min, min, max, unit) });
        QSignalSpy spyMod(&page, &ParamsDataPage::sigAddSigalModfyData);
        ParamesEditor* pEditor = OpenEditor(page, 0);
        auto* pInput = Child<QLineEdit>(pEditor, "lineEdit_Value");
        QTest::keyClicks(pInput, input);
        // Unlike a value above the maximum, a value below the minimum is kept as typed and refused
        // only on write.
        QCOMPARE(pInput->text(), input);
        Child<QPushButton>(pEditor, "pushBtn_Write")->click();
        QCOMPARE(pEditor->GetMessageText(), message);
        QCOMPARE(spyMod.count(), 0);
        // A refused value queues no command and none is current.
        QVERIFY(m_pManager->PendingCmds().isEmpty());
        QCOMPARE(m_pManager->CurrentCmd().nWinType, int(WIN_NONE));

        // The limit itself is taken.
        pInput->setText(type == "H16" ? QString(min).remove("0x") : min);
        Child<QPushButton>(pEditor, "pushBtn_Write")->click();
        QCOMPARE(spyMod.count(), 1);
        WaitIdle();
        // The limit itself is written: one request reaches the peer.
        QCOMPARE(m_pPeer->listRequests.size(), 1);
        pEditor->close();
    }

    // Values at their default are black, others coloured, comparing raw values:
    // an option row shows a choice's text, an H16 default may lack its "0x".
    void defaultColourComparesRawValues()
    {
        ParamsDataPage page;
        // O1 has default 1 and reads 1; its cell shows the choice's text yet stays black, since
        // raw values are compared.
        STU_SERVO_PARAMS at = Param("O1", "2090", "U16", "1", "1");
        at.bOption = true;
        // O2 has default 0 and reads 1, so its cell is coloured.
        STU_SERVO_PARAMS off = Param("O2", "2091", "U16", "1", "0");
        off.bOption = true;
        page.SetParamOptions(0, { { "关", 0 }, { "开", 1 } });
        page.SetParamOptions(1, { { "关", 0 }, { "开", 1 } });
        page.SetGroupParams(0,
            { at, off, Param("H", "2092", "H16", "1", "0"),
                Param("N", "2093", "U16", "0.1", "25") });
        m_pPeer->mapRegs[0x2090] = 1;
        m_pPeer->mapRegs[0x2091] = 1;
        m_pPeer->mapRegs[0x2092] = 0;
        m_pPeer->mapRegs[0x2093] = 25;
        page.OnMenuUpdateAllParams(true);
        QTRY_VERIFY(page.GetPassState() == ParamsDataPage::PASS_FINISHED);
        QCOMPARE(ValueText(page, 0), QStringLiteral("开"));
        QCOMPARE(ValueColor(page, 0), QColor(0, 0, 0));
        QCOMPARE(ValueColor(page, 1), QColor(234, 67, 247));
        QCOMPARE(ValueText(page, 2), QStringLiteral("0x0000"));
        QCOMPARE(ValueColor(page, 2), QColor(0, 0, 0));
        QCOMPARE(ValueText(page, 3), QStringLiteral("2.5"));
        QCOMPARE(ValueColor(page, 3), QColor(0, 0, 0));
    }

    void returnWritesAndCloses()
    {
        ParamsDataPage page;
        page.SetGroupParams(0, { Param("R", "2060", "U16") });
        ParamesEditor* pEditor = OpenEditor(page, 0);
        QVERIFY(pEditor->isVisible());
        auto* pInput = Child<QLineEdit>(pEditor, "lineEdit_Value");
        QTest::keyClicks(pInput, "12");
        // Return in the input writes the value and hides the editor.
        QTest::keyClick(pInput, Qt::Key_Return);
        QVERIFY(!pEditor->isVisible());
        QTRY_COMPARE(ValueText(page, 0), QStringLiteral("12"));
        QCOMPARE(m_pPeer->mapRegs.value(0x2060), quint16(12));
    }
};

QTEST_MAIN(TstParamsPage)
#include "tst_paramspage.moc"

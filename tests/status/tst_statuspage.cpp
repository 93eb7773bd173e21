/*
 * Exercises the status group box (GroupForm) on hand-built group maps, and the status page
 * (StatusDisplayWidget) against the ServoManageCtl singleton over a pseudo-terminal pair used as
 * the serial link. The group-box tests feed QVariantMap groups built by the helpers, then inspect
 * lamps, table cells and sigChecked payloads. The page tests load an XML model from a temporary
 * directory and stop the page's poll timer. They call OnStatusTimer by hand, read each request off
 * the link and answer it with a Modbus reply. Settle runs before each hand-driven poll so that
 * commands queued earlier do not mix with the ones being counted.
 */
#include "groupform.h"
#include "ptypair.h"
#include "servodatactl.h"
#include "servoframe.h"
#include "servomanagectl.h"
#include "statusdisplaywidget.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

// The status group box and the status page against the manager.
namespace {

// In STATUS the XML comment comes first, so the checkgroup sits at node index 1 and the listgroup
// at 2. Register 4000H carries both lamp bits, and Pos is I32, so it spans two registers.
const char* const kModelA = R"(<SERV name="A" commode="MODBUS">
<STATUS>
  <!-- groups are numbered by node index -->
  <PARAMGROUP name="Run" style="checkgroup" addr="4000H">
    <PARAM id="S0" name="Ready" mask="0001H"/>
    <PARAM id="S1" name="Fault" mask="0100H"/>
  </PARAMGROUP>
  <PARAMGROUP name="Values" style="listgroup">
    <PARAM id="U0" name="Speed" addr="4010H" type="I16" coef="1" min="-9000" max="9000" unit="rpm"/>
    <PARAM id="U1" name="Current" addr="4011H" type="U16" coef="0.01" min="0" max="100" unit="A"/>
    <PARAM id="U2" name="Pos" addr="4020H" type="I32" coef="1" min="0" max="10" unit="p"/>
    <PARAM id="U3" name="Temp" addr="4030H" type="I16" coef="0.1" min="0" max="10" unit="C"/>
  </PARAMGROUP>
</STATUS>
</SERV>)";

// Another drive model: the same table group id with only two rows.
const char* const kModelB = R"(<SERV name="B" commode="MODBUS">
<STATUS>
  <!-- groups are numbered by node index -->
  <PARAMGROUP name="Run" style="checkgroup" addr="4100H">
    <PARAM id="S0" name="Ready" mask="0001H"/>
  </PARAMGROUP>
  <PARAMGROUP name="Values B" style="listgroup">
    <PARAM id="V0" name="Speed" addr="4110H" type="I16" coef="1" min="0" max="1" unit="rpm"/>
    <PARAM id="V1" name="Torque" addr="4111H" type="I16" coef="1" min="0" max="1" unit="%"/>
  </PARAMGROUP>
</STATUS>
</SERV>)";

// Switch group with id 5 and title "Lamps"; each entry of listItems becomes one named lamp row.
QVariantMap SwitchGroup(const QVariantList& listItems)
{
    return QVariantMap { { "id", 5 }, { "name", "Lamps" }, { "type", "group" },
        { "data", listItems } };
}

// listStates holds one boolean per lamp, and true shows as the lit (green) style.
QVariantMap SwitchItem(
    const QString& strName, const QString& strStyle, const QVariantList& listStates)
{
    return QVariantMap { { "type", "switch" }, { "style", strStyle }, { "name", strName },
        { "data", listStates } };
}

// Table group with id 7 holding one table item of nRows rows. Column 6, "Real", holds strValue in
// every row, so a test can tell which build or update wrote a cell.
QVariantMap TableGroup(int nRows, const QString& strValue)
{
    QVariantList listContents;
    for (int r = 0; r < nRows; ++r)
        listContents << QVariant(
            QStringList { QString::number(r), "n", "4000", "U16", "0", "1", strValue });
    const QVariantMap mapData {
        { "headers", QStringList { "ID", "Description", "Address", "Type", "Min", "Max", "Real" } },
        { "contents", listContents }
    };
    const QVariantMap mapItem { { "type", "table" }, { "style", "listgroup" },
        { "data", mapData } };
    return QVariantMap { { "id", 7 }, { "name", "Table" }, { "type", "group" },
        { "data", QVariantList { mapItem } } };
}

// Assumes the view's model is a QStandardItemModel and that the cell exists.
QString CellText(GroupForm* pForm, int nRow, int nCol)
{
    auto* pModel = qobject_cast<QStandardItemModel*>(pForm->TableView()->model());
    return pModel->item(nRow, nCol)->text();
}

// Index 0 of a LampMap row is the name label, so only the lamps from index 1 on are mapped to
// colours.
QStringList LampStyles(const QList<QWidget*>& listRow)
{
    QStringList listOut;
    for (int i = 1; i < listRow.size(); ++i)
        listOut << (listRow.at(i)->styleSheet() == GroupForm::LampStyle(true) ? "green" : "red");
    return listOut;
}

// Modbus read-holding-registers reply from slave 1: function 03, byte count, payload, then CRC16.
// For payload 0101 the frame starts 01 03 02 01 01, followed by the two CRC bytes.
QByteArray ReadReply(const QByteArray& baPayload)
{
    QByteArray baFrame = QByteArray::fromHex("0103") + char(baPayload.size()) + baPayload;
    AppendCrc16(baFrame);
    return baFrame;
}

} // namespace

class TstStatusPage : public QObject
{
    Q_OBJECT
private:
    // Holds the model.xml that LoadModel writes, for the life of the test object.
    QTemporaryDir m_dir;
    // The manager opens the slave end; the test reads requests from it and writes replies to it
    // through m_pty.
    PtyPair m_pty;

    // Reads one request frame from the link while the event loop runs.
    QByteArray SentFrame(int nBytes)
    {
        // Polls every 2 ms with the event loop running so the manager can write. After 2 s it
        // returns whatever arrived, and the caller's comparison then fails on a short frame.
        QByteArray baSent;
        QElapsedTimer timer;
        timer.start();
        while (baSent.size() < nBytes && timer.elapsed() < 2000) {
            QTest::qWait(2);
            baSent += m_pty.Read(0);
        }
        return baSent;
    }

    // Answers whatever the manager still sends until nothing is queued or in flight.
    void Settle()
    {
        auto* pManager = ServoManageCtl::GetInstance();
        QElapsedTimer timer;
        timer.start();
        // The loop ends only when nothing is queued and no command is current. Each request seen
        // gets a one-register zero reply.
        while (!pManager->PendingCmds().isEmpty() || pManager->CurrentCmd().nWinType != WIN_NONE) {
            // Fails the test if the manager has not drained within 5 s.
            QVERIFY(timer.elapsed() < 5000);
            QTest::qWait(5);
            if (!m_pty.Read(0).isEmpty())
                m_pty.Write(ReadReply(QByteArray::fromHex("0000")));
        }
        // Drains leftover bytes so the next SentFrame starts from an empty link.
        m_pty.Read(20);
    }

    void LoadModel(const char* pXml)
    {
        // Every call rewrites the same file; Truncate matters when the shorter kModelB replaces
        // kModelA.
        const QString strPath = m_dir.filePath(QStringLiteral("model.xml"));
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(pXml);
        file.close();
        // The singleton now holds this model, which pages built afterwards, or reloaded with
        // LoadStatusSection, will show.
        ServoDataCtl::GetInstance()->LoadFile(strPath);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_pty.IsValid());
        auto* pManager = ServoManageCtl::GetInstance();
        pManager->SetCommMode("MODBUS");
        // Every page test shares this one open link.
        QVERIFY(pManager->OpenServo(m_pty.SlavePath(), 115200, 0));
    }

    void sharedLampRowsAndIoColours()
    {
        GroupForm form;
        form.BuildGroup(SwitchGroup({ SwitchItem("DI", "iogroup", { true, false, false, true }),
                            SwitchItem("Other", "checkgroup", { false }) }),
            false);
        QCOMPARE(form.LampMap().size(), 2);
        // States map to lamps in order: true, false, false, true gives green, red, red, green.
        QCOMPARE(LampStyles(form.LampMap().value("DI")),
            (QStringList { "green", "red", "red", "green" }));
        QCOMPARE(qobject_cast<QLabel*>(form.LampMap().value("DI").at(0))->text(), QString("DI"));

        // A second item of the same name recolours the first row's lamps.
        form.UpdateGroup(SwitchGroup({ SwitchItem("DI", "iogroup", { false, true, true, false }),
                             SwitchItem("DI", "iogroup", { true, true }) }),
            false, -1);
        // The first DI item sets red, green, green, red. The second, shorter DI item overwrites
        // lamps 0 and 1 with true, true, giving green, green, green, red. No third row is added.
        QCOMPARE(form.LampMap().size(), 2);
        QCOMPARE(LampStyles(form.LampMap().value("DI")),
            (QStringList { "green", "green", "green", "red" }));
    }

    void switchBoxClicksEmitGroupInfo()
    {
        GroupForm form;
        form.show();
        form.BuildGroup(SwitchGroup({ SwitchItem("Run", "checkgroup", { false }) }), false);
        auto* pBox = form.findChild<QGroupBox*>("groupBox");
        QVERIFY(pBox);
        QVERIFY(!pBox->isChecked());
        QCOMPARE(pBox->title(), QString("Lamps"));
        // sigChecked carries the new checked state and an info map that names the group and the
        // child.
        QSignalSpy spy(&form, &GroupForm::sigChecked);
        // Each Space toggles the checkable box, so the two presses emit true, then false.
        QTest::keyClick(pBox, Qt::Key_Space);
        QTest::keyClick(pBox, Qt::Key_Space);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        QCOMPARE(spy.at(1).at(0).toBool(), false);
        const QVariantMap mapInfo = spy.at(1).at(1).toMap();
        // Row -1 marks a tick of the whole box rather than of a table row.
        QCOMPARE(mapInfo.value("row").toInt(), -1);
        QCOMPARE(mapInfo.value("groupId").toInt(), 5);
        QCOMPARE(mapInfo.value("childType").toString(), QString("switch"));
        QCOMPARE(mapInfo.value("childStyle").toString(), QString("checkgroup"));
    }

    void tableTicksAndRowUpdates()
    {
        GroupForm form;
        form.BuildGroup(TableGroup(5, "0A"), false);
        // Unlike the switch group above, the table group's box starts checked.
        QVERIFY(form.findChild<QGroupBox*>("groupBox")->isChecked());
        QVERIFY(form.TableView());
        auto* pModel = qobject_cast<QStandardItemModel*>(form.TableView()->model());
        QCOMPARE(pModel->rowCount(), 5);
        QCOMPARE(pModel->horizontalHeaderItem(6)->text(), QString("Real"));

        QSignalSpy spy(&form, &GroupForm::sigChecked);
        // Column 0 carries each row's tick box; changing its check state emits sigChecked for that
        // row.
        pModel->item(3, 0)->setCheckState(Qt::Checked);
        pModel->item(3, 0)->setCheckState(Qt::Unchecked);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        QCOMPARE(spy.at(1).at(0).toBool(), false);
        const QVariantMap mapInfo = spy.at(0).at(1).toMap();
        QCOMPARE(mapInfo.value("row").toInt(), 3);
        QCOMPARE(mapInfo.value("groupId").toInt(), 7);
        QCOMPARE(mapInfo.value("childType").toString(), QString("table"));
        QCOMPARE(mapInfo.value("childStyle").toString(), QString("listgroup"));
        // Ticking and unticking the same row give identical info maps; only the bool differs.
        QCOMPARE(spy.at(1).at(1).toMap(), mapInfo);

        // Refreshes are no ticks; row -1 writes nothing, a row writes only itself.
        spy.clear();
        // Row -1 writes no table cell, so row 2 keeps 0A.
        form.UpdateGroup(TableGroup(5, "5A"), false, -1);
        QCOMPARE(CellText(&form, 2, 6), QString("0A"));
        form.UpdateGroup(TableGroup(5, "5A"), false, 2);
        // A row index updates only that row: row 2 reads 5A while row 1 stays 0A.
        QCOMPARE(CellText(&form, 2, 6), QString("5A"));
        QCOMPARE(CellText(&form, 1, 6), QString("0A"));
        // More rows than the view has: only existing cells change.
        form.BuildGroup(TableGroup(8, "7A"), false);
        // Rebuilding with eight rows keeps the five-row model and fills only its existing rows, so
        // row 4 reads 7A.
        QCOMPARE(pModel->rowCount(), 5);
        QCOMPARE(CellText(&form, 4, 6), QString("7A"));
        // Row 7 lies outside the view, so nothing is written.
        form.UpdateGroup(TableGroup(8, "8A"), false, 7);
        // None of the refreshes or rebuilds since spy.clear emitted a tick.
        QCOMPARE(spy.count(), 0);
    }

    void pagePollsAndShowsReplies()
    {
        LoadModel(kModelA);
        StatusDisplayWidget page;
        auto* pTimer = page.findChild<QTimer*>();
        QVERIFY(pTimer->isActive());
        QCOMPARE(pTimer->interval(), 540);
        pTimer->stop(); // polls are driven by hand here
        QCOMPARE(page.windowTitle(), QString("状态监控"));
        QVERIFY(page.GroupBox(1));
        QVERIFY(page.GroupBox(2));
        // Group ids follow the STATUS child positions. The XML comment takes node 0, so there is
        // no box 0.
        QVERIFY(!page.GroupBox(0));

        // Page forwards the box ticks to its watch list.
        QSignalSpy spyPage(&page, &StatusDisplayWidget::sigChecked);
        auto* pTable = qobject_cast<QStandardItemModel*>(page.GroupBox(2)->TableView()->model());
        // Ticking table row 2 (Pos) and checking the Run box each emit the page's sigChecked and
        // add one watch entry.
        pTable->item(2, 0)->setCheckState(Qt::Checked);
        page.show();
        QTest::keyClick(page.GroupBox(1)->findChild<QGroupBox*>("groupBox"), Qt::Key_Space);
        QCOMPARE(spyPage.count(), 2);
        QCOMPARE(page.WatchList().size(), 2);

        auto* pManager = ServoManageCtl::GetInstance();
        // Clears whatever page construction or earlier tests queued, so the queue after one poll
        // can be counted exactly.
        Settle();
        page.OnStatusTimer();
        // Polled by address: the switch group's register first.
        QCOMPARE(pManager->PendingCmds().size(), 2);
        const STU_SERVO_QUEUED& stuRow = pManager->PendingCmds().at(1);
        QCOMPARE(stuRow.stuCmd.nWinType, int(WIN_STATUS));
        QCOMPARE(stuRow.stuCmd.pWidget, static_cast<void*>(&page));
        QCOMPARE(stuRow.stuCmd.stuStatus.nGroupId, 2);
        QCOMPARE(stuRow.stuCmd.stuStatus.nRow, 2);
        // Pos is I32, so its read asks for two registers starting at 4020H.
        QCOMPARE(stuRow.baCmd, BuildModbusFrame(3, "4020", 2));
        QCOMPARE(pManager->PendingCmds().at(0).baCmd, BuildModbusFrame(3, "4000", 1));
        QCOMPARE(
            pManager->PendingCmds().at(0).stuCmd.stuStatus.strChildStyle, QString("checkgroup"));

        // Answer both over the link; the manager routes them back to the page.
        QByteArray baSent = SentFrame(8);
        // The second request appears only after the first reply, so each SentFrame sees exactly
        // one 8-byte request.
        QCOMPARE(baSent, BuildModbusFrame(3, "4000", 1));
        // Value 0101H sets both the Ready mask 0001H and the Fault mask 0100H, so both lamps turn
        // green.
        m_pty.Write(ReadReply(QByteArray::fromHex("0101")));
        baSent = SentFrame(8);
        QCOMPARE(baSent, BuildModbusFrame(3, "4020", 2));
        // Words 0002H then 0001H: the first register is the low word, giving 0x00010002 = 65538,
        // shown with coef 1 and unit p.
        m_pty.Write(ReadReply(QByteArray::fromHex("00020001")));
        QTRY_COMPARE_WITH_TIMEOUT(CellText(page.GroupBox(2), 2, 6), QString("65538p"), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(
            LampStyles(page.GroupBox(1)->LampMap().value("Fault")), QStringList { "green" }, 2000);
        QCOMPARE(LampStyles(page.GroupBox(1)->LampMap().value("Ready")), QStringList { "green" });

        // A reply for another page changes nothing.
        STU_STATUS_CTL stuStatus { 2, "table", "listgroup", 2 };
        // This reply names pManager rather than the page as its widget, so the page ignores it.
        page.OnReceiveData(pManager, stuStatus, ReadReply(QByteArray::fromHex("00050000")));
        QCOMPARE(CellText(page.GroupBox(2), 2, 6), QString("65538p"));

        // Unchecking the switch group stops its reads.
        QTest::keyClick(page.GroupBox(1)->findChild<QGroupBox*>("groupBox"), Qt::Key_Space);
        Settle();
        page.OnStatusTimer();
        // With the Run box unchecked, only the row-2 watch remains, so one read is queued.
        QCOMPARE(pManager->PendingCmds().size(), 1);
        QCOMPARE(pManager->PendingCmds().at(0).stuCmd.stuStatus.nRow, 2);
        Settle();
    }

    void staleRowAfterModelChange()
    {
        LoadModel(kModelA);
        StatusDisplayWidget page;
        page.findChild<QTimer*>()->stop();
        auto* pTable = qobject_cast<QStandardItemModel*>(page.GroupBox(2)->TableView()->model());
        pTable->item(3, 0)->setCheckState(Qt::Checked);
        pTable->item(1, 0)->setCheckState(Qt::Checked);
        QCOMPARE(page.WatchList().size(), 2);

        LoadModel(kModelB);
        page.LoadStatusSection();
        // Group 2 is rebuilt in place and takes model B's title.
        QCOMPARE(page.GroupBox(2)->findChild<QGroupBox*>("groupBox")->title(), QString("Values B"));
        // The view keeps its four rows; the new model has two.
        QCOMPARE(pTable->rowCount(), 4);
        // Rows 0 and 1 take model B's names, while rows 2 and 3 keep model A's text.
        QCOMPARE(CellText(page.GroupBox(2), 1, 1), QString("Torque"));
        QCOMPARE(CellText(page.GroupBox(2), 3, 1), QString("Temp"));
        // The watch list still holds rows 1 and 3.
        QCOMPARE(page.WatchList().size(), 2);

        auto* pManager = ServoManageCtl::GetInstance();
        Settle();
        page.OnStatusTimer();
        // Row 3 no longer exists and is skipped; row 1 now reads the new model's register.
        QCOMPARE(pManager->PendingCmds().size(), 1);
        // Row 1 is now Torque at 4111H, a single I16 register.
        QCOMPARE(pManager->PendingCmds().at(0).baCmd, BuildModbusFrame(3, "4111", 1));

        // A late reply for row 3 reads and writes nothing.
        const QString strBefore = CellText(page.GroupBox(2), 3, 6);
        STU_STATUS_CTL stuStale { 2, "table", "listgroup", 3 };
        // The reply does name this page, so only the row check keeps the stale row 3 unwritten.
        page.OnReceiveData(&page, stuStale, ReadReply(QByteArray::fromHex("0009")));
        QCOMPARE(CellText(page.GroupBox(2), 3, 6), strBefore);
        STU_STATUS_CTL stuRow { 2, "table", "listgroup", 1 };
        page.OnReceiveData(&page, stuRow, ReadReply(QByteArray::fromHex("0009")));
        // 0009H read as I16 with coef 1 is 9, followed by Torque's unit %.
        QCOMPARE(CellText(page.GroupBox(2), 1, 6), QString("9%"));
        Settle();
    }

    void closingDeletesThePage()
    {
        LoadModel(kModelA);
        // The QPointer becomes null once the page is deleted.
        QPointer<StatusDisplayWidget> pPage = new StatusDisplayWidget;
        pPage->show();
        pPage->close();
        // Deletion can happen later in the event loop, so the check retries until the pointer is
        // null.
        QTRY_VERIFY(pPage.isNull());
    }
};

QTEST_MAIN(TstStatusPage)
#include "tst_statuspage.moc"

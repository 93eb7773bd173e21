// Pages that show what a read returned refuse a reply damaged on the serial
// line: no bit flipped anywhere in a status or alarm history reply shows.
#include "alarmdisplaywidget.h"
#include "groupform.h"
#include "servodatactl.h"
#include "servoframe.h"
#include "servomanagectl.h"
#include "simprocess.h"
#include "statusdisplaywidget.h"

#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

namespace {

// The byte count is the data length, so "0064" gives 01 03 02 00 64 plus CRC.
QByteArray ReadReply(const char* szHexData)
{
    const QByteArray baData = QByteArray::fromHex(szHexData);
    QByteArray baFrame = QByteArray::fromHex("0103") + char(baData.size()) + baData;
    AppendCrc16(baFrame);
    return baFrame;
}

// Every frame that differs from baFrame in one bit.
QList<QByteArray> OneBitFlips(const QByteArray& baFrame)
{
    // Each byte yields 8 frames. The 7-byte frame of "0064" gives 56 frames, and the flips reach
    // the CRC bytes too.
    QList<QByteArray> list;
    for (int i = 0; i < baFrame.size(); ++i) {
        for (int b = 0; b < 8; ++b) {
            QByteArray baFlipped = baFrame;
            baFlipped[i] = char(baFlipped.at(i) ^ (1 << b));
            list << baFlipped;
        }
    }
    return list;
}

// Reads column 6 of every table row, then the style sheet of every lamp. Two calls compare equal
// only if no value cell and no lamp changed.
QStringList Shown(StatusDisplayWidget& page, int nGroup)
{
    QStringList list;
    GroupForm* pForm = page.GroupBox(nGroup);
    // Switch groups have no table, so only their lamps are listed.
    if (pForm->TableView()) {
        auto* pModel = qobject_cast<QStandardItemModel*>(pForm->TableView()->model());
        for (int r = 0; r < pModel->rowCount(); ++r)
            list << pModel->item(r, 6)->text();
    }
    for (const QList<QWidget*>& listLamps : pForm->LampMap())
        for (QWidget* pLamp : listLamps)
            list << pLamp->styleSheet();
    return list;
}

} // namespace

class TstCorruptReplies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(ServoDataCtl::GetInstance()->LoadFile(SimProcess::BundledModel()), 0);
    }
    void cleanup() { ServoManageCtl::GetInstance()->SetCommMode("MODBUS"); }

    // Bundled model: group 1 is a switch group at 4000, group 4 a table whose row 0
    // is an I16 speed in rpm.
    void statusPage_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("row");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("table value") << 4 << "table"
                                     << "listgroup" << 0 << ReadReply("0064");
        QTest::newRow("lamps") << 1 << "switch"
                               << "checkgroup" << -1 << ReadReply("0205");
    }
    void statusPage()
    {
        QFETCH(int, group);
        QFETCH(QString, type);
        QFETCH(QString, style);
        QFETCH(int, row);
        QFETCH(QByteArray, reply);
        // Mode is set per test, since statusPageOnCan switches to CANBUS and cleanup restores it.
        ServoManageCtl::GetInstance()->SetCommMode("MODBUS");
        StatusDisplayWidget page;
        STU_STATUS_CTL stuStatus;
        stuStatus.nGroupId = group;
        stuStatus.strChildType = type;
        stuStatus.strChildStyle = style;
        stuStatus.nRow = row;
        // Captured before any reply, so a rejected frame must leave the group exactly as it
        // started.
        const QStringList listBefore = Shown(page, group);
        for (const QByteArray& baFlipped : OneBitFlips(reply)) {
            page.OnReceiveData(&page, stuStatus, baFlipped);
            QVERIFY2(Shown(page, group) == listBefore, baFlipped.toHex(' ').constData());
        }
        // The clean frame must change what is shown; in the table case 0x0064 = 100 must read
        // "100rpm".
        page.OnReceiveData(&page, stuStatus, reply);
        const QStringList listAfter = Shown(page, group);
        QVERIFY(listAfter != listBefore);
        if (row == 0)
            QCOMPARE(listAfter.first(), QStringLiteral("100rpm"));
    }

    // CAN frames carry no Modbus CRC: the bus checks them, so the page takes them.
    void statusPageOnCan()
    {
        ServoManageCtl::GetInstance()->SetCommMode("CANBUS");
        StatusDisplayWidget page;
        STU_STATUS_CTL stuStatus;
        stuStatus.nGroupId = 4;
        stuStatus.strChildType = "table";
        stuStatus.strChildStyle = "listgroup";
        stuStatus.nRow = 0;
        // The trailing 00 00 00 is no valid CRC for 01 03 02 00 64, yet in CAN mode the value
        // still shows.
        page.OnReceiveData(&page, stuStatus, QByteArray::fromHex("0103020064000000"));
        QCOMPARE(Shown(page, 4).first(), QStringLiteral("100rpm"));
    }

    void alarmHistory()
    {
        ServoManageCtl::GetInstance()->SetCommMode("MODBUS");
        AlarmDisplayWidget page;
        auto* pList = page.findChild<QListWidget*>("listWidget_AlarmLog");
        // The record button is passed as the sender, so the page handles the reply as a history
        // read.
        void* pRecord = page.findChild<QPushButton*>("pushBtn_Record");
        const QByteArray baReply = ReadReply("0201"); // 过流1
        for (const QByteArray& baFlipped : OneBitFlips(baReply)) {
            // Every flipped frame must leave the log empty.
            page.OnReceiveData(pRecord, baFlipped);
            QVERIFY2(pList->count() == 0, baFlipped.toHex(' ').constData());
        }
        // The unflipped reply must add exactly one line.
        page.OnReceiveData(pRecord, baReply);
        QCOMPARE(pList->count(), 1);
        QCOMPARE(pList->item(0)->text(), QStringLiteral("过流1"));
    }
};

QTEST_MAIN(TstCorruptReplies)
#include "tst_corruptreplies.moc"

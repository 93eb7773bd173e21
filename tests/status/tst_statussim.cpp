/*
 * Runs the status page against a simulated drive whose status registers keep changing, over the
 * port that the simulator exposes. The first test checks that value cells stay empty until a
 * watched row has been read. The second records every status reply the manager routes to the page,
 * then retries until lamps and values agree with the last raw register data. Expected lamps come
 * from masks in the page's status model. Expected values come from signedness, coefficient and
 * word order applied to the payload bytes.
 */
#include "groupform.h"
#include "servodatactl.h"
#include "servomanagectl.h"
#include "simprocess.h"
#include "statusdisplaywidget.h"
#include "statusmodel.h"

#include <QGroupBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

// The status page polling the simulated drive (moving status registers).
namespace {

quint32 Word(const QByteArray& baPayload, int i)
{
    // Big-endian register i: bytes 2i and 2i+1, so 01 02 gives 0x0102.
    return (quint32(quint8(baPayload.at(2 * i))) << 8) | quint8(baPayload.at(2 * i + 1));
}

QByteArray Payload(const QByteArray& baFrame)
{
    // Byte 2 of a read reply is the byte count and data starts at byte 3, so the CRC is left out;
    // frames shorter than three bytes give an empty array.
    return baFrame.size() < 3 ? QByteArray() : baFrame.mid(3, quint8(baFrame.at(2)));
}

QString CellText(GroupForm* pForm, int nRow)
{
    auto* pModel = qobject_cast<QStandardItemModel*>(pForm->TableView()->model());
    // Column 6 holds the displayed value.
    return pModel->item(nRow, 6)->text();
}

bool IsGreen(QWidget* pLamp)
{
    return pLamp->styleSheet() == GroupForm::LampStyle(true);
}

} // namespace

class TstStatusSim : public QObject
{
    Q_OBJECT
    SimProcess m_sim;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_sim.Start(), qPrintable(m_sim.Error()));
        auto* pManager = ServoManageCtl::GetInstance();
        pManager->SetCommMode("MODBUS");
        QVERIFY(pManager->OpenServo(m_sim.PortPath(), 115200, 0));
        // A return of 0 counts as a successful load of the bundled model.
        QCOMPARE(ServoDataCtl::GetInstance()->LoadFile(SimProcess::BundledModel()), 0);
    }

    // A value cell is empty until the drive answers for it: the coefficient and
    // unit shown as a placeholder would read as a measurement.
    void valuesEmptyUntilRead()
    {
        // The page's own timer stays running here, so ticked rows are polled without manual calls.
        StatusDisplayWidget page;
        page.show();
        GroupForm* pTable = page.GroupBox(4);
        QVERIFY(pTable && pTable->TableView());
        auto* pModel = qobject_cast<QStandardItemModel*>(pTable->TableView()->model());
        for (int nGroup : { 4, 5 }) {
            const int nRows = page.GroupBox(nGroup)->TableView()->model()->rowCount();
            QVERIFY(nRows > 0);
            for (int nRow = 0; nRow < nRows; ++nRow)
                QVERIFY2(CellText(page.GroupBox(nGroup), nRow).isEmpty(),
                    qPrintable(QString("group %1 row %2 shows \"%3\"")
                                   .arg(nGroup)
                                   .arg(nRow)
                                   .arg(CellText(page.GroupBox(nGroup), nRow))));
        }
        // Row 4 of group 4 is phase current, scaled by 0.01 and shown in A.
        pModel->item(4, 0)->setCheckState(Qt::Checked); // phase current, 0.01 A
        QTRY_VERIFY_WITH_TIMEOUT(!CellText(pTable, 4).isEmpty(), 5000);
        QVERIFY(CellText(pTable, 4).endsWith("A"));
        // Only watched rows are read, so row 0 stays empty.
        QVERIFY(CellText(pTable, 0).isEmpty()); // not watched, never read
    }

    void lampsAndValuesFollowTheDrive()
    {
        StatusDisplayWidget page;
        page.show();
        // Bundled model: switch groups 1 (checkgroup) and 2 (iogroup), tables 4 and 5.
        QVERIFY(page.GroupBox(1) && page.GroupBox(2) && page.GroupBox(4) && page.GroupBox(5));

        // Last payload per (group, row); switch groups use row -1.
        QMap<QPair<int, int>, QByteArray> mapLast;
        connect(ServoManageCtl::GetInstance(), &ServoManageCtl::sigSendStatusWin, &page,
            [&](void* pWidget, STU_STATUS_CTL& stuStatus, QByteArray& baData) {
                // The manager signals status replies for every page, so only this page's are kept.
                if (pWidget != &page)
                    return;
                const QByteArray baPayload = Payload(baData);
                // The two switch groups' registers (4000H, 4001H) follow each other:
                // they are polled as one block.
                if (stuStatus.nGroupId == 1 && baPayload.size() == 4) {
                    // Group 1 takes the first register and group 2 the second.
                    mapLast[qMakePair(1, -1)] = baPayload.left(2);
                    mapLast[qMakePair(2, -1)] = baPayload.mid(2);
                    return;
                }
                mapLast[qMakePair(stuStatus.nGroupId, stuStatus.nRow)] = baPayload;
            });

        // Space checks each switch box, which adds that group to the page's watch list.
        for (int nGroup : { 1, 2 })
            QTest::keyClick(
                page.GroupBox(nGroup)->findChild<QGroupBox*>("groupBox"), Qt::Key_Space);
        const auto tick = [&](int nGroup, int nRow) {
            auto* pModel
                = qobject_cast<QStandardItemModel*>(page.GroupBox(nGroup)->TableView()->model());
            pModel->item(nRow, 0)->setCheckState(Qt::Checked);
        };
        tick(4, 0); // speed, I16, rpm
        tick(4, 4); // phase current, U16 x 0.01, A
        tick(5, 1); // feedback position, I32, p

        // Distinct register values seen while the group had a lit lamp.
        QMap<int, QSet<quint32>> mapSeen;
        // Lamps of a switch group as the bits of the last register value it received,
        // with at least one lamp lit.
        const auto lampsMatch = [&](int nGroup) {
            bool bGreen = false;
            const QByteArray baPayload = mapLast.value(qMakePair(nGroup, -1));
            // There is nothing to compare until the group has received one register.
            if (baPayload.size() != 2)
                return false;
            const quint32 nValue = Word(baPayload, 0);
            const int nIndex = FindStatusGroup(page.StatusModel(), nGroup);
            const QJsonArray arrItems
                = page.StatusModel().at(nIndex).toObject().value("data").toArray();
            for (const QJsonValue& v : arrItems) {
                const QJsonObject objItem = v.toObject();
                const QString strName = objItem.value("name").toString();
                const quint32 nMask = objItem.value("extData")
                                          .toArray()
                                          .at(0)
                                          .toObject()
                                          .value("mask")
                                          .toString()
                                          .toUInt(nullptr, 16);
                const QList<QWidget*> listLamps = page.GroupBox(nGroup)->LampMap().value(strName);
                QList<bool> listExpected;
                // A checkgroup item has one lamp, lit when any masked bit is set. An iogroup item
                // has one lamp per set mask bit, highest first, so mask 00F0H gives lamps for bits
                // 7, 6, 5 and 4.
                if (objItem.value("style").toString() == "checkgroup") {
                    listExpected << ((nValue & nMask) != 0);
                } else {
                    for (int nBit = 15; nBit >= 0; --nBit)
                        if (nMask & (1u << nBit))
                            listExpected << ((nValue >> nBit) & 1);
                }
                // The extra entry is the name label at index 0.
                if (listLamps.size() != listExpected.size() + 1)
                    return false;
                for (int k = 0; k < listExpected.size(); ++k) {
                    if (IsGreen(listLamps.at(k + 1)) != listExpected.at(k))
                        return false;
                    bGreen = bGreen || listExpected.at(k);
                }
            }
            if (bGreen)
                mapSeen[nGroup].insert(nValue);
            return bGreen;
        };
        const auto valuesMatch = [&]() {
            const QByteArray baSpeed = mapLast.value(qMakePair(4, 0));
            const QByteArray baCurrent = mapLast.value(qMakePair(4, 4));
            const QByteArray baPos = mapLast.value(qMakePair(5, 1));
            if (baSpeed.size() != 2 || baCurrent.size() != 2 || baPos.size() != 4)
                return false;
            // Speed is signed: register FFFEH shows as -2rpm.
            const QString strSpeed = QString::number(qint16(Word(baSpeed, 0))) + "rpm";
            // Current is unsigned times 0.01, with two decimals: 0123H = 291 shows as 2.91A.
            const QString strCurrent = QString::number(Word(baCurrent, 0) * 0.01, 'f', 2) + "A";
            const QString strPos
                = QString::number(qint32((Word(baPos, 1) << 16) | Word(baPos, 0))) + "p";
            return CellText(page.GroupBox(4), 0) == strSpeed
                && CellText(page.GroupBox(4), 4) == strCurrent
                && CellText(page.GroupBox(5), 1) == strPos;
        };

        // A match only counts while the group shows a lit lamp, and it must hold for
        // several register values, so lamp order and bit positions cannot pass by a
        // symmetric pattern.
        const auto allMatch = [&]() {
            // Both lamp checks run before the &&, so each records its seen values even when the
            // other fails.
            const bool bRun = lampsMatch(1);
            const bool bIo = lampsMatch(2);
            return bRun && bIo && valuesMatch();
        };
        // Retries for up to 20 s until everything matches at once and each switch group has shown
        // at least three distinct lit values.
        QTRY_VERIFY_WITH_TIMEOUT(
            allMatch() && mapSeen.value(1).size() >= 3 && mapSeen.value(2).size() >= 3, 20000);
    }
};

QTEST_MAIN(TstStatusSim)
#include "tst_statussim.moc"

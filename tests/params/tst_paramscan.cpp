// Parameters over the CAN link, through an in-process adapter: the request
// frame carries 16 bits of value, so a 32-bit value that would not arrive
// whole is refused before anything is sent, by the editor and by a download.
#include "canadapterfake.h"
#include "modalboxcloser.h"
#include "modelfile.h"
#include "parameseditor.h"
#include "paramsconfig.h"
#include "paramsdatapage.h"
#include "paramsfile.h"
#include "servocanbus.h"
#include "servodatactl.h"
#include "servoframe.h"
#include "servomanagectl.h"
#include "servoreply.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>
#include <memory>

namespace {

// A CAN model of two parameters: P1.18, U16 at 2010H, and P1.19, I32 at 2011H, second in the
// table.
const char* kModel = R"(<?xml version="1.0" encoding="UTF-8"?>
<SERV name="T-CAN" commode="CANBUS">
 <PARAMS>
  <PARAMGROUP name="G1">
   <PARAM id="P1.18" name="速度" addr="2010H" type="U16" min="0" max="3000" coef="1" unit="" def="0"/>
   <PARAM id="P1.19" name="位置" addr="2011H" type="I32" min="-1000000" max="1000000" coef="1" unit="p" def="0"/>
  </PARAMGROUP>
 </PARAMS>
 <ALARM/>
</SERV>
)";

template <typename T> T* Child(QWidget* pWidget, const char* pszName)
{
    return pWidget->findChild<T*>(QLatin1String(pszName));
}

} // namespace

class TstParamsCan : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    ServoManageCtl* m_pManager = nullptr;
    CanAdapterFake* m_pFake = nullptr;

    // The payloads the fake adapter has sent, in sending order.
    QList<QByteArray> Sent() const
    {
        QList<QByteArray> listSent;
        for (const QCanBusFrame& frame : m_pFake->listSent)
            listSent.append(frame.payload());
        return listSent;
    }

private slots:
    // Loads the model from a temporary directory, switches the manager to CAN and opens the link
    // once for all tests.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QCOMPARE(LoadModelText(m_dir, kModel), 0);
        m_pManager = ServoManageCtl::GetInstance();
        m_pManager->SetCommMode(QStringLiteral("CANBUS"));
        // The adapter's ownership moves to the link; m_pFake keeps a plain pointer to it for
        // inspecting sent frames and queuing replies.
        auto pFake = std::make_unique<CanAdapterFake>();
        m_pFake = pFake.get();
        m_pManager->CanLink()->SetAdapter(std::move(pFake));
        QVERIFY(m_pManager->OpenServo(QString(), 500, 0));
    }

    // Each test starts with no sent frames, so Sent() holds only its own.
    void init() { m_pFake->listSent.clear(); }

    // Editor writes of the 32-bit parameter: what fits goes out and counts once its
    // echo comes; a refusal from the drive is told in words; a value the frame
    // cannot carry is refused before anything is sent and is not listed as modified.
    void editorWrite_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QByteArray>("reply"); // empty: nothing may be sent
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fits the frame") << "1000" << QByteArray::fromHex("0110201100020000")
                                        << QStringLiteral("P1.19 写数据成功！") << "1000";
        QTest::newRow("refused by the drive")
            << "1000" << QByteArray::fromHex("019002")
            << QStringLiteral("P1.19 写入失败：非法数据地址（异常码 02）") << "0";
        // -99999 lies outside both 16-bit ranges, so no reply is given, and the expected text is
        // the one WriteRefusal builds for a two-register CAN write of that value.
        QTest::newRow("wider than the frame") << "-99999" << QByteArray()
                                              << QStringLiteral("P1.19 写入失败：")
                + WriteRefusal(COMM_CANBUS, FUNC_WRITE_TWO, -99999)
                                              << "0";
    }
    void editorWrite()
    {
        QFETCH(QString, input);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        ParamsConfig win;
        ParamsDataPage* pPage = win.GetGroupPage(0);
        QVERIFY(pPage);
        QSignalSpy spyMod(pPage, &ParamsDataPage::sigAddSigalModfyData);
        auto* pView = Child<QTableView>(pPage, "tabView_Data");
        // Row 1 is P1.19; the emitted double-click opens its editor, which GetLastEditor then
        // returns.
        const QModelIndex index = pPage->GetModel()->index(1, 0);
        pView->setCurrentIndex(index);
        emit pView->doubleClicked(index);
        ParamesEditor* pEditor = pPage->GetLastEditor();
        QVERIFY(pEditor);
        QTest::keyClicks(Child<QLineEdit>(pEditor, "lineEdit_Value"), input);
        Child<QPushButton>(pEditor, "pushBtn_Write")->click();
        if (reply.isEmpty()) {
            // A refusal happens at once: nothing queued, no modification signal, and the message
            // must name the 16-bit limit.
            QVERIFY(m_pManager->PendingCmds().isEmpty());
            QCOMPARE(spyMod.count(), 0);
            QCOMPARE(pEditor->GetMessageText(), message);
            QVERIFY(message.contains(QStringLiteral("16 位")));
            // Gives the link time to send anything stray before Sent() is checked.
            QTest::qWait(50);
            QVERIFY(Sent().isEmpty());
        } else {
            QTRY_COMPARE(Sent().size(), 1);
            // The single frame must be exactly what BuildCanData makes for a two-register write of
            // the typed value at 2011.
            QCOMPARE(Sent().at(0), BuildCanData(FUNC_WRITE_TWO, "2011", input.toInt()));
            // The row's reply arrives as the drive's answer on the manager's reply id; the
            // editor's message follows once it is handled.
            m_pFake->QueueReceive(ServoManageCtl::kCanReplyId, reply);
            QTRY_COMPARE(pEditor->GetMessageText(), message);
        }
        // In every case the window tip repeats the editor's message after its prefix.
        QCOMPARE(Child<QLabel>(&win, "label_Tip")->text(), QStringLiteral("参数编号:") + message);
        // A write that is refused, by the drive or beforehand, leaves the table at the old value,
        // 0.
        QCOMPARE(pPage->GetModel()->item(1, ParamsDataPage::COL_VALUE)->text(), shown);
        pEditor->close();
    }

    // A download with such a value writes nothing at all and says which line.
    void downloadRefusesWideValue()
    {
        ModalBoxCloser closer;
        ParamsConfig win;
        const QString strPath = m_dir.filePath("wide.csv");
        {
            QFile file(strPath);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
            QTextStream stream(&file);
            SetParamFileCodec(stream);
            // Ten columns as the header names them; the valid P1.18 line comes first, yet P1.19's
            // -99999 alone stops the whole download.
            stream << "标签,说明,地址,类型,最小值,最大值,系数,单位,真实值,默认值\n"
                   << "P1.18,速度,2010,U16,0,3000,1,,5,0\n"
                   << "P1.19,位置,2011,I32,-1000000,1000000,1,p,-99999,0\n";
        }
        // The asker returns the path without a dialog, so choosing and reading the file run
        // unattended.
        win.SetFileAsker([strPath](bool) { return strPath; });
        win.ChooseParamsFile();
        win.ReadParamsFile();
        // Exactly one box, naming P1.19; after it nothing is queued, bulk mode is off and nothing
        // is sent even after a pause.
        QCOMPARE(closer.listSeen,
            QStringList {
                QStringLiteral("error|参数 P1.19 的值无法经 CAN 写入，未下载任何参数!") });
        QVERIFY(m_pManager->PendingCmds().isEmpty());
        QVERIFY(!win.IsBulkMode());
        QTest::qWait(50);
        QVERIFY(Sent().isEmpty());
    }
};

// A full application, as these tests build widgets.
QTEST_MAIN(TstParamsCan)
#include "tst_paramscan.moc"

/*
 * Checks that the parameter window, its editor and the comparison dialog retranslate while open,
 * and that saved parameter files do not depend on the interface language. initTestCase loads the
 * English catalogue and a three-parameter model into a temporary directory once. Switch changes
 * the language and the installed translator, then flushes events so open windows have handled
 * their LanguageChange before a test reads their texts. cleanup returns to Chinese after every
 * test. filesStayAsTheyAre talks Modbus over a pseudo-terminal pair to a peer that holds register
 * values.
 */
#include "modalboxcloser.h"
#include "modelfile.h"
#include "parameseditor.h"
#include "paramscompare.h"
#include "paramscomparedialog.h"
#include "paramsconfig.h"
#include "paramsdatapage.h"
#include "paramsfile.h"
#include "paramsgroupmodel.h"
#include "paramspeer.h"
#include "ptypair.h"
#include "servodatactl.h"
#include "servolanguage.h"
#include "servomanagectl.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>
#include <memory>

// The parameter window in English: switched while it is open, it shows its
// own texts and the model's English names, while the parameter files it writes
// stay byte for byte what the Chinese interface writes.

namespace {

// P0.03, and the third choice of P0.01, have no name_en, so they show how English falls back to
// the Chinese text. P0.02's name contains an ASCII comma, which the saved file writes as a
// full-width comma.
const char* kModel = R"(<?xml version="1.0" encoding="UTF-8"?>
<SERV name="T-LANG" commode="MODBUS">
 <PARAMS>
  <PARAMGROUP name="基本控制" name_en="Basic control">
   <PARAM id="P0.01" name="控制模式" name_en="Control mode" addr="2001H" type="U16" min="0" max="2" coef="1" unit="" def="0">
    <OPTION name="位置模式" name_en="Position mode" val="0"/>
    <OPTION name="速度模式" name_en="Speed mode" val="1"/>
    <OPTION name="转矩模式" val="2"/>
   </PARAM>
   <PARAM id="P0.02" name="速度,指令" name_en="Speed command" addr="2002H" type="I16" min="-3000" max="3000" coef="0.1" unit="转/分" unit_en="rpm" def="100"/>
   <PARAM id="P0.03" name="增益" addr="2003H" type="U16" min="0" max="100" coef="1" unit="" def="5"/>
  </PARAMGROUP>
 </PARAMS>
 <ALARM/>
</SERV>
)";

// Looks the widget up by object name. Qt returns null when no child has that name.
template <typename T> T* Child(QObject* pParent, const char* pszName)
{
    return pParent->findChild<T*>(QLatin1String(pszName));
}

QStringList Headers(const QStandardItemModel* pModel)
{
    QStringList listHeaders;
    for (int nCol = 0; nCol < pModel->columnCount(); ++nCol)
        listHeaders.append(pModel->headerData(nCol, Qt::Horizontal).toString());
    return listHeaders;
}

// Assumes every row has an item in nCol.
QStringList Column(const QStandardItemModel* pModel, int nCol)
{
    QStringList listTexts;
    for (int nRow = 0; nRow < pModel->rowCount(); ++nRow)
        listTexts.append(pModel->item(nRow, nCol)->text());
    return listTexts;
}

// An unreadable file gives a marker instead of empty bytes, so the line comparison that follows
// shows what went wrong.
QByteArray Bytes(const QString& strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// A parameter file's lines, read in the file's encoding.
QStringList Lines(QByteArray baContent)
{
    QTextStream stream(&baContent, QIODevice::ReadOnly);
    // The codec has to be set before the first read so that the Chinese texts decode correctly.
    SetParamFileCodec(stream);
    QStringList listLines;
    QString strLine;
    while (stream.readLineInto(&strLine))
        listLines.append(strLine);
    return listLines;
}

} // namespace

class TstParamsLanguage : public QObject
{
    Q_OBJECT
private:
    // Holds the model and the saved files for the whole test case.
    QTemporaryDir m_dir;
    QTranslator m_translator;
    // Set only when installTranslator succeeds, so removeTranslator is called only for an
    // installed catalogue.
    bool m_bInstalled = false;

    void Switch(ServoLanguage language)
    {
        // As the language menu does: the language first, then the catalogue,
        // whose coming and going sends the windows their LanguageChange.
        if (m_bInstalled)
            QCoreApplication::removeTranslator(&m_translator);
        m_bInstalled = false;
        SetCurrentServoLanguage(language);
        if (language == ServoLanguage::English)
            m_bInstalled = QCoreApplication::installTranslator(&m_translator);
        // Posted events go first, then the rest of the queue.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // Whichever prompt the window raises, the asker answers with strAnswer, so no file dialog
    // opens. The default is empty.
    std::unique_ptr<ParamsConfig> NewWindow(const QString& strAnswer = QString())
    {
        auto pWin = std::make_unique<ParamsConfig>();
        pWin->SetFileAsker([strAnswer](bool) { return strAnswer; });
        pWin->show();
        return pWin;
    }

private slots:
    void initTestCase()
    {
        const QString strCatalogue
            = qEnvironmentVariable("SERVO_BINARY_DIR") + QStringLiteral("/translations");
        // The failure message names the directory that was searched.
        QVERIFY2(m_translator.load(QStringLiteral("servo_en.qm"), strCatalogue),
            qPrintable(strCatalogue));
        QVERIFY(m_dir.isValid());
        QCOMPARE(LoadModelText(m_dir, kModel), 0);
        // Matches the model's commode attribute.
        ServoManageCtl::GetInstance()->SetCommMode("MODBUS");
    }

    // This runs after each test, failing ones included, so every test starts in Chinese with no
    // translator installed.
    void cleanup() { Switch(ServoLanguage::Chinese); }

    void openWindowFollowsTheSwitch()
    {
        auto pWin = NewWindow();
        auto* pTabs = Child<QTabWidget>(pWin.get(), "tabWidget");
        const QStandardItemModel* pTable = pWin->GetGroupPage(0)->GetModel();
        const QStringList listChinese = Headers(pTable);
        QCOMPARE(
            listChinese, QStringList({ "ID", "名称", "类型", "下限", "上限", "默认值", "实际值" }));
        QCOMPARE(Column(pTable, ParamsDataPage::COL_NAME),
            QStringList({ "控制模式", "速度,指令", "增益" }));

        Switch(ServoLanguage::English);
        QCOMPARE(pWin->windowTitle(), QString("Parameter Settings"));
        QCOMPARE(Child<QPushButton>(pWin.get(), "pushBtn_SaveParams")->text(), QString("Save All"));
        QCOMPARE(pTabs->tabText(0), QString("Basic control"));
        QCOMPARE(pTabs->tabText(1), QString("Modified Parameters"));
        QCOMPARE(Headers(pTable),
            QStringList({ "ID", "Name", "Type", "Min", "Max", "Default", "Value" }));
        QCOMPARE(Headers(pWin->GetModifiedPage()->GetModel()), Headers(pTable));
        // Names and choices from the model's English forms; none given: its own.
        QCOMPARE(Column(pTable, ParamsDataPage::COL_NAME),
            QStringList({ "Control mode", "Speed command", "增益" }));
        // The raw value is still the default 0, so the cell shows that choice's English name.
        QCOMPARE(pTable->item(0, ParamsDataPage::COL_VALUE)->text(), QString("Position mode"));
        QString strShown;
        // Raw value 2 is the choice without an English name, so its Chinese text is shown.
        // strShown is not checked.
        pWin->GetGroupPage(0)->OnUpdateParamsData(0, "2", strShown);
        QCOMPARE(pTable->item(0, ParamsDataPage::COL_VALUE)->text(), QString("转矩模式"));
        pWin->GetGroupPage(0)->OnUpdateParamsData(0, "1", strShown);
        QCOMPARE(pTable->item(0, ParamsDataPage::COL_VALUE)->text(), QString("Speed mode"));

        {
            // Message boxes of the window, in English.
            ModalBoxCloser closer;
            // No device is open at this point, so both buttons end in the same error box. The
            // closer records each box as title|text.
            Child<QPushButton>(pWin.get(), "pushBtn_SaveParams")->click();
            Child<QPushButton>(pWin.get(), "pushBtn_ReadParams")->click();
            QCOMPARE(closer.listSeen,
                QStringList({ "Error|Device not open!", "Error|Device not open!" }));
        }

        // The editor: name, limits with the English unit, choices.
        QTableView* pView = Child<QTableView>(pWin->GetGroupPage(0), "tabView_Data");
        pView->setCurrentIndex(pTable->index(1, 0));
        // invokeMethod returns false when no slot has this name, which is why the call sits inside
        // QVERIFY.
        QVERIFY(QMetaObject::invokeMethod(pWin->GetGroupPage(0), "on_tabView_Data_doubleClicked",
            Q_ARG(QModelIndex, pTable->index(1, 0))));
        ParamesEditor* pEditor = pWin->GetGroupPage(0)->GetLastEditor();
        QVERIFY(pEditor);
        QCOMPARE(pEditor->windowTitle(), QString("Edit Parameter"));
        QCOMPARE(Child<QLineEdit>(pEditor, "lineEdit_Describe")->text(), QString("Speed command"));
        // min -3000 times coef 0.1 gives -300.0, followed by the English unit.
        QCOMPARE(Child<QLineEdit>(pEditor, "lineEdit_Min")->text(), QString("-300.0rpm"));
        {
            ModalBoxCloser closer;
            // The value field is empty, so writing is refused with a note.
            Child<QPushButton>(pEditor, "pushBtn_Write")->click();
            QCOMPARE(closer.listSeen, QStringList({ "Note|The value must not be empty!" }));
        }
        // Switched back while open: the editor follows as well.
        Switch(ServoLanguage::Chinese);
        QCOMPARE(Child<QLineEdit>(pEditor, "lineEdit_Describe")->text(), QString("速度,指令"));
        QCOMPARE(Child<QLineEdit>(pEditor, "lineEdit_Min")->text(), QString("-300.0转/分"));
        pEditor->close();

        QCOMPARE(Headers(pTable), listChinese);
        QCOMPARE(pTabs->tabText(0), QString("基本控制"));
        QCOMPARE(pTabs->tabText(1), QString("改动过的参数"));
        // The option row still holds raw value 1 from the last update, now shown in Chinese.
        QCOMPARE(pTable->item(0, ParamsDataPage::COL_VALUE)->text(), QString("速度模式"));
        QCOMPARE(
            Child<QPushButton>(pWin.get(), "pushBtn_SaveParams")->text(), QString("保存所有参数"));
    }

    // The file format's headers, names, units and choices are data: a file saved
    // in English is the one saved in Chinese, and downloads as it.
    void filesStayAsTheyAre()
    {
        PtyPair pty;
        ServoManageCtl* pManager = ServoManageCtl::GetInstance();
        // The manager opens the slave end of the pseudo-terminal, and the peer answers reads and
        // stores writes through mapRegs.
        QVERIFY(pManager->OpenServo(pty.SlavePath(), 115200, 0));
        ParamsPeer peer(pty);
        peer.mapRegs[0x2001] = 1;
        // As I16 with coef 0.1 this is read back as -25.0.
        peer.mapRegs[0x2002] = quint16(-250);
        peer.mapRegs[0x2003] = 7;
        QByteArray listSaved[2];
        for (int i = 0; i < 2; ++i) {
            // Pass 0 saves saved0.csv in Chinese and pass 1 saves saved1.csv in English.
            Switch(i == 0 ? ServoLanguage::Chinese : ServoLanguage::English);
            const QString strPath = m_dir.filePath(QStringLiteral("saved%1.csv").arg(i));
            ModalBoxCloser closer;
            auto pWin = NewWindow(strPath);
            pWin->SaveParamsFile();
            // The save reports its end in a single message box. The test waits for it for up to
            // ten seconds.
            QTRY_COMPARE_WITH_TIMEOUT(closer.Shown(), 1, 10000);
            listSaved[i] = Bytes(strPath);
        }
        // The value column holds the choice's Chinese name and the scaled numbers, as written to
        // the file.
        QCOMPARE(Lines(listSaved[0]),
            QStringList({ "标签,说明,地址,类型,最小值,最大值,系数,单位,真实值,默认值",
                "P0.01,控制模式,2001,U16,0,2,1,,速度模式,0",
                "P0.02,速度，指令,2002,I16,-300.0,300.0,0.1,转/分,-25.0,100",
                "P0.03,增益,2003,U16,0,100,1,,7,5" }));
        // The byte comparison also covers encoding and line endings, not only the texts.
        QCOMPARE(listSaved[1], listSaved[0]);

        // Downloaded in English: the choice's text in the file is the model's own.
        peer.mapRegs[0x2001] = 0;
        peer.mapRegs[0x2002] = 0;
        ModalBoxCloser closer;
        // This is the file saved in English. Its choice text 速度模式 has to map back to raw value 1.
        auto pWin = NewWindow(m_dir.filePath("saved1.csv"));
        pWin->ChooseParamsFile();
        pWin->ReadParamsFile();
        QTRY_COMPARE_WITH_TIMEOUT(
            closer.listSeen, QStringList({ "Note|Download succeeded 3/3" }), 10000);
        QCOMPARE(peer.mapRegs.value(0x2001), quint16(1));
        QCOMPARE(peer.mapRegs.value(0x2002), quint16(-250));
        // Closing the device leaves it closed for the tests that run after this one.
        pManager->CloseServo();
    }

    // The comparison window shows its result in the new language, ticks kept.
    void comparisonFollowsTheSwitch()
    {
        auto pWin = NewWindow();
        const QList<STU_PARAM_GROUP> listGroups = [] {
            QDomElement params;
            ServoDataCtl::GetInstance()->GetSection(QStringLiteral("PARAMS"), params);
            // The groups come from the PARAMS section of the model loaded in initTestCase.
            return ReadParamsSection(params);
        }();
        const STU_PARAM_MODEL stuModel = BuildParamModel(listGroups, {});
        ParamsCompareDialog dialog;
        // Drive values 1 and -250 are compared with the defaults 0 and 100, so both rows differ.
        // The empty third value counts as unread, which gives the Unknown state and the 2/0/1
        // summary.
        dialog.ShowResult(CompareWithDefaults(stuModel, { "1", "-250", "" }), stuModel, true);
        QStandardItemModel* pTable = dialog.GetModel();
        // Row 1 is unticked before the switch, to check that ticks survive the retranslation.
        pTable->item(1, ParamsCompareDialog::COL_ID)->setCheckState(Qt::Unchecked);
        QCOMPARE(pTable->item(0, ParamsCompareDialog::COL_DRIVE)->text(), QString("速度模式"));

        Switch(ServoLanguage::English);
        QCOMPARE(Headers(pTable),
            QStringList({ "ID", "Name", "Drive value", "Defaults", "Unit", "Result" }));
        QCOMPARE(Column(pTable, ParamsCompareDialog::COL_NAME),
            QStringList({ "Control mode", "Speed command", "增益" }));
        QCOMPARE(Column(pTable, ParamsCompareDialog::COL_DRIVE),
            QStringList({ "Speed mode", "-25.0", "Read failed" }));
        QCOMPARE(Column(pTable, ParamsCompareDialog::COL_REF),
            QStringList({ "Position mode", "10.0", "5" }));
        QCOMPARE(Column(pTable, ParamsCompareDialog::COL_UNIT), QStringList({ "", "rpm", "" }));
        QCOMPARE(Column(pTable, ParamsCompareDialog::COL_STATE),
            QStringList({ "Different", "Different", "Unknown" }));
        QCOMPARE(dialog.SummaryText(), QString("2 different, 0 equal, 1 unread (unknown)"));
        QCOMPARE(dialog.TickedRows(), QList<int>({ 0 }));
        // Its export is a report in the interface's language; the line it would
        // download keeps the file's texts.
        const QString strCsv = QString::fromUtf8(
            CompareCsv(dialog.Result(), stuModel, QStringLiteral("Defaults")).mid(3));
        QVERIFY2(strCsv.startsWith("ID,Name,Drive value,Defaults,Unit,Result,Line\r\n"
                                   "P0.01,Control mode,Speed mode,Position mode,,Different,\r\n"),
            qPrintable(strCsv));
        // The row's file line keeps the choice's Chinese name for default 0, whatever the
        // interface language.
        QCOMPARE(SplitParamLine(dialog.Result().listRows.at(0).strLine).at(PFILE_VALUE),
            QString("位置模式"));
    }
};

QTEST_MAIN(TstParamsLanguage)
#include "tst_paramslanguage.moc"

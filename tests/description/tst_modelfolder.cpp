#include "devicewidget.h"
#include "servodatactl.h"

#include <QComboBox>
#include <QLabel>
#include <QtTest>

// The store of the running program over a servodata folder holding one broken
// description file between two good ones, as the connection panel shows it.
class TstModelFolder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Written before the store exists: it lists the folder once.
        const QString strFolder = QCoreApplication::applicationDirPath() + "/servodata";
        QDir(strFolder).removeRecursively();
        QVERIFY(QDir().mkpath(strFolder));
        const QList<QPair<QString, QByteArray>> listFiles {
            { "a.xml", "<SERV name=\"A\" commode=\"MODBUS\"><ALARM/></SERV>" },
            { "b.xml", "<SERV name=\"B\" commode=\"MODBUS\">\n<ALARM>\n<ADDR id=\"x\"></SERV>" },
            { "c.xml", "<SERV name=\"C\" commode=\"CANBUS\"><ALARM/></SERV>" },
        };
        for (const auto& file : listFiles) {
            QFile out(strFolder + "/" + file.first);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file.second);
        }
    }

    void panelListsGoodModelsAndNamesTheBrokenFile()
    {
        DeviceWidget panel(STU_SERVO_COMM {});
        auto* pModels = panel.findChild<QComboBox*>("comBox_Model");
        QCOMPARE(pModels->count(), 2);
        QCOMPARE(pModels->itemText(0), QString("A"));
        QCOMPARE(pModels->itemText(1), QString("C"));
        // The second listed model is c.xml's: its link types follow.
        pModels->setCurrentIndex(1);
        auto* pTypes = panel.findChild<QComboBox*>("comBox_Type");
        QCOMPARE(pTypes->count(), 1);
        QCOMPARE(pTypes->itemText(0), QString("CANBUS"));

        auto* pError = panel.findChild<QLabel*>("label_LoadError");
        QVERIFY(pError);
        const QString strText = pError->text();
        QVERIFY2(strText.contains(QRegularExpression("b\\.xml：第 3 行第 \\d+ 列：\\S")),
            qPrintable(strText));
        QVERIFY(!strText.contains("a.xml") && !strText.contains("c.xml"));
        // The window grows to show it rather than cutting it off.
        QVERIFY(panel.height() > 324);
        QCOMPARE(panel.width(), 388);
    }
};

QTEST_MAIN(TstModelFolder)
#include "tst_modelfolder.moc"

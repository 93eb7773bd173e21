#include "filedialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

// The pages' file dialogs: start folder and the extension a typed name gets.

namespace {

// Acts on the file dialog once it is up: remembers its folder, then runs fnAnswer.
class DialogAnswer : public QObject
{
public:
    QString strOpenedIn;
    bool bSeen = false;

    explicit DialogAnswer(std::function<void(QFileDialog*)> fnAnswer)
        : m_fnAnswer(std::move(fnAnswer))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* pDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!pDialog || bSeen)
                return;
            bSeen = true;
            strOpenedIn = pDialog->directory().absolutePath();
            m_fnAnswer(pDialog);
        });
        m_timer.start(20);
    }

private:
    std::function<void(QFileDialog*)> m_fnAnswer;
    QTimer m_timer;
};

// Types the name into the dialog's own name field and presses its accept button.
void TypeAndAccept(QFileDialog* pDialog, const QString& strName)
{
    pDialog->findChild<QLineEdit*>("fileNameEdit")->setText(strName);
    QMetaObject::invokeMethod(pDialog, "accept");
}

} // namespace

class TstFileDialogs : public QObject
{
    Q_OBJECT
private slots:
    void defaultSuffix_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("no extension") << "/data/rec"
                                      << "/data/rec.csv";
        QTest::newRow("own extension kept") << "/data/rec.txt"
                                            << "/data/rec.txt";
        QTest::newRow("dot in the folder only") << "/data/v1.2/rec"
                                                << "/data/v1.2/rec.csv";
        QTest::newRow("trailing dot: left as typed") << "/data/rec."
                                                     << "/data/rec.";
        QTest::newRow("nothing chosen") << ""
                                        << "";
    }
    void defaultSuffix()
    {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        QCOMPARE(WithDefaultSuffix(typed, "csv"), saved);
    }

    // The first dialog opens in the page's own folder, every later one, open or
    // save, in the folder of the last choice; a typed name without extension is
    // saved as .csv.
    void dialogsFollowTheLastFolder()
    {
        QTemporaryDir dirFirst;
        QTemporaryDir dirOther;
        QVERIFY(dirFirst.isValid() && dirOther.isValid());
        LastFileDir().clear();

        {
            DialogAnswer answer([](QFileDialog* p) { TypeAndAccept(p, "rec"); });
            const QString strSaved = ChooseFileToSave(
                nullptr, "选择要保存的文件", dirFirst.path(), "数据文件 (*.csv)", "csv");
            QVERIFY(answer.bSeen);
            QCOMPARE(answer.strOpenedIn, QDir(dirFirst.path()).absolutePath());
            QCOMPARE(strSaved, QDir(dirFirst.path()).absoluteFilePath("rec.csv"));
        }

        const QString strExisting = dirOther.filePath("params.csv");
        QFile file(strExisting);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        {
            // The page asks for its own folder, but the last one used wins.
            DialogAnswer answer([&](QFileDialog* p) { TypeAndAccept(p, strExisting); });
            const QString strOpened = ChooseFileToOpen(
                nullptr, "选择要打开的文件", dirOther.path(), "数据文件 (*.csv)");
            QCOMPARE(answer.strOpenedIn, QDir(dirFirst.path()).absolutePath());
            QCOMPARE(strOpened, QDir(dirOther.path()).absoluteFilePath("params.csv"));
        }
        {
            DialogAnswer answer([](QFileDialog* p) { QMetaObject::invokeMethod(p, "reject"); });
            QCOMPARE(ChooseFileToSave(
                         nullptr, "选择要保存的文件", dirFirst.path(), "数据文件 (*.csv)", "csv"),
                QString());
            QCOMPARE(answer.strOpenedIn, QDir(dirOther.path()).absolutePath());
        }
        // A cancelled dialog leaves the folder as it was.
        QCOMPARE(StartFileDir(dirFirst.path()), QDir(dirOther.path()).absolutePath());

        // A folder that has gone since is not offered.
        LastFileDir() = dirOther.path() + "/gone";
        QCOMPARE(StartFileDir(dirFirst.path()), dirFirst.path());
    }
};

QTEST_MAIN(TstFileDialogs)
#include "tst_filedialogs.moc"

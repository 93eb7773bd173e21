/*
 * Tests ServoDataCtl over temporary folders of description files. Model builds a SERV file whose
 * ALARM section names its own file in a FILE entry, so LoadedFile can tell which file SelectModel
 * read. The tests show that GetModelList appends one name per listed file in file-name order.
 * Files whose root is not SERV, or that fail to parse, are left out, and the failures are reported
 * through GetLoadErrors. GetCommModes and SelectModel number only the listed files. Alarm tables,
 * sections and failure cases are checked after a selection.
 */
#include "servodatactl.h"

#include <QtTest>
#include <unistd.h>

using FileMap = QMap<QString, QString>; // file name -> content

// Each file carries its own name in an ALARM entry, so a test can see which
// file a model number loaded.
static QString Model(const QString& strName, const QString& strFile,
    const QString& strCommode = QStringLiteral("MODBUS"))
{
    // %3 is the commode attribute (MODBUS by default); the empty ADJUST gives GetSection a section
    // to find.
    return QStringLiteral("<SERV name=\"%1\" commode=\"%3\"><ALARM>"
                          "<ADDR id=\"FILE\" name=\"%2\"/></ALARM><ADJUST/></SERV>")
        .arg(strName, strFile, strCommode);
}

// Files are written in the map's key order. Opening with WriteOnly truncates an existing file, so
// a later call can replace content. Returns false at the first file that cannot be opened or
// written.
static bool WriteFolder(const QTemporaryDir& dir, const FileMap& files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile file(dir.filePath(it.key()));
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value().toUtf8()) < 0)
            return false;
    }
    return true;
}

// Returns the name of the FILE entry in the current model's address table, or an empty string when
// no model has been loaded.
static QString LoadedFile(ServoDataCtl& store)
{
    QList<STU_XML_ITEM> listAddr;
    store.GetAddrTable(listAddr);
    for (const STU_XML_ITEM& item : listAddr) {
        if (item.strId == QLatin1String("FILE"))
            return item.strName;
    }
    return QString();
}

class TstServoData : public QObject
{
    Q_OBJECT
private slots:
    // listResult is GetModelList's return, select the model number passed to SelectModel,
    // selectResult its return.
    void listAndSelect_data()
    {
        QTest::addColumn<FileMap>("files");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("listResult");
        QTest::addColumn<int>("select");
        QTest::addColumn<int>("selectResult");
        QTest::addColumn<QString>("loaded"); // the FILE entry of the loaded model

        // Names come back in file-name order, so model 1 is b.xml.
        QTest::newRow("sorted by file name")
            << FileMap { { "b.xml", Model("B", "b.xml") }, { "a.xml", Model("A", "a.xml") } }
            << QStringList { "A", "B" } << 0 << 1 << 0 << "b.xml";
        // A file with another root is skipped without making the listing fail (result 0), and
        // c.xml becomes model 1.
        QTest::newRow("other root not listed, numbering follows the listed files")
            << FileMap { { "a.xml", Model("A", "a.xml") }, { "b.xml", "<OTHER name=\"X\"/>" },
                   { "c.xml", Model("C", "c.xml") } }
            << QStringList { "A", "C" } << 0 << 1 << 0 << "c.xml";
        // A broken file makes the listing return -1, yet the good files around it are still listed
        // and numbered.
        QTest::newRow("broken file skipped, the models after it still listed")
            << FileMap { { "a.xml", Model("A", "a.xml") }, { "b.xml", "<SERV name=\"B\">" },
                   { "c.xml", Model("C", "c.xml") } }
            << QStringList { "A", "C" } << -1 << 1 << 0 << "c.xml";
        // Only names ending in .xml are listed; b.txt and c.XML.bak are ignored even though they
        // hold valid models.
        QTest::newRow("only *.xml files") << FileMap { { "a.xml", Model("A", "a.xml") },
            { "b.txt", Model("B", "b.txt") }, { "c.XML.bak", Model("C", "c") } }
                                          << QStringList { "A" } << 0 << 0 << 0 << "a.xml";
        // A SERV root without a name attribute is still listed, as an empty name.
        QTest::newRow("missing name reads empty")
            << FileMap { { "a.xml", "<SERV commode=\"MODBUS\"><ALARM/></SERV>" } }
            << QStringList { "" } << 0 << 0 << 0 << "";
        // An empty folder gives -1 for the listing and for selecting model 0.
        QTest::newRow("empty folder") << FileMap {} << QStringList {} << -1 << 0 << -1 << "";
        // With one model, number 1 is past the end and fails.
        QTest::newRow("model number equal to the count")
            << FileMap { { "a.xml", Model("A", "a.xml") } } << QStringList { "A" } << 0 << 1 << -1
            << "";
        QTest::newRow("negative model number") << FileMap { { "a.xml", Model("A", "a.xml") } }
                                               << QStringList { "A" } << 0 << -1 << -1 << "";
    }
    void listAndSelect()
    {
        QFETCH(FileMap, files);
        QFETCH(QStringList, names);
        QFETCH(int, listResult);
        QFETCH(int, select);
        QFETCH(int, selectResult);
        QFETCH(QString, loaded);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(WriteFolder(dir, files));
        ServoDataCtl store(dir.path());
        // Starting with "kept" shows that GetModelList appends rather than replacing the list.
        QStringList listNames { "kept" };
        QCOMPARE(store.GetModelList(listNames), listResult);
        QCOMPARE(listNames, QStringList { "kept" } + names);

        QCOMPARE(store.SelectModel(select), selectResult);
        QCOMPARE(LoadedFile(store), loaded);
    }

    // The files that did not load are named with the reader's reason, XML
    // errors with line and column; a later listing of a repaired folder is clean.
    void loadErrorsNameTheFile()
    {
        QTemporaryDir dir;
        QVERIFY(WriteFolder(dir,
            { { "a.xml", Model("A", "a.xml") },
                { "b.xml", "<SERV name=\"B\">\n  <ALARM>\n</SERV>" },
                { "c.xml", Model("C", "c.xml") }, { "d.xml", "" } }));
        ServoDataCtl store(dir.path());
        QStringList listNames;
        // -1 because b.xml and d.xml failed, although A and C were listed.
        QCOMPARE(store.GetModelList(listNames), -1);
        QCOMPARE(listNames, QStringList({ "A", "C" }));
        const QList<STU_MODEL_FILE_ERROR> listErrors = store.GetLoadErrors();
        QCOMPARE(listErrors.size(), 2);
        QCOMPARE(listErrors.at(0).strPath, dir.filePath("b.xml"));
        // The missing </ALARM> is noticed at </SERV>, on the third line.
        QCOMPARE(listErrors.at(0).nLine, 3);
        QVERIFY(listErrors.at(0).nColumn > 0);
        QVERIFY(!listErrors.at(0).strMessage.isEmpty());
        // The text is the file name, a full-width colon, the line and column in Chinese wording,
        // then the message.
        QVERIFY2(listErrors.at(0).Text().startsWith(
                     QStringLiteral("b.xml：第 3 行第 %1 列：").arg(listErrors.at(0).nColumn)),
            qPrintable(listErrors.at(0).Text()));
        // An empty file is an error as well, with its own message.
        QVERIFY(listErrors.at(1).Text().startsWith(QStringLiteral("d.xml：")));

        // Link types and selection count the listed models only.
        QStringList listModes;
        // Number 1 is c.xml, the second listed file, not b.xml.
        QCOMPARE(store.GetCommModes(1, listModes), 0);
        QCOMPARE(store.SelectModel(1), 0);
        QCOMPARE(LoadedFile(store), QString("c.xml"));
        QCOMPARE(store.SelectModel(2), -1);

        // Repairing the two files and listing again re-reads the folder: all four are listed and
        // the old errors are gone.
        QVERIFY(
            WriteFolder(dir, { { "b.xml", Model("B", "b.xml") }, { "d.xml", Model("D", "d") } }));
        // Cleared because GetModelList appends.
        listNames.clear();
        QCOMPARE(store.GetModelList(listNames), 0);
        QCOMPARE(listNames, QStringList({ "A", "B", "C", "D" }));
        QVERIFY(store.GetLoadErrors().isEmpty());
    }

    // A directory named like a description file and an unreadable file are not
    // taken into the file list at all.
    void fileListSkipsDirectoriesAndUnreadable()
    {
        QTemporaryDir dir;
        QVERIFY(WriteFolder(dir,
            { { "a.xml", Model("A", "a.xml") }, { "b.xml", Model("B", "b.xml") },
                { "c.xml", Model("C", "c.xml") } }));
        QVERIFY(QDir(dir.path()).mkdir("d.xml"));
        // Under root, permissions do not stop reading, so b.xml stays readable and is listed.
        const bool bRoot = geteuid() == 0;
        if (!bRoot)
            QVERIFY(QFile::setPermissions(dir.filePath("b.xml"), QFileDevice::WriteOwner));
        ServoDataCtl store(dir.path());
        QStringList listNames;
        QCOMPARE(store.GetModelList(listNames), 0);
        QCOMPARE(listNames, bRoot ? QStringList({ "A", "B", "C" }) : QStringList({ "A", "C" }));
        // FileList holds full paths, and the directory named d.xml is never among them.
        QCOMPARE(store.FileList().size(), bRoot ? 3 : 2);
        QCOMPARE(store.FileList().first(), dir.path() + "/a.xml");
    }

    // The installed models, then the user's own: each folder in name order, one
    // after the other, and a model is selected by its place in that list.
    void severalFoldersListedInTurn()
    {
        QTemporaryDir dirShared;
        QTemporaryDir dirUser;
        QVERIFY(WriteFolder(
            dirShared, { { "b.xml", Model("B", "b.xml") }, { "c.xml", Model("C", "c.xml") } }));
        QVERIFY(WriteFolder(dirUser, { { "a.xml", Model("A", "a.xml") } }));
        // Folders are taken in the order given, each sorted on its own, so the user's A comes
        // after the shared B and C.
        ServoDataCtl store(QStringList { dirShared.path(), dirUser.path() });
        QStringList listNames;
        QCOMPARE(store.GetModelList(listNames), 0);
        QCOMPARE(listNames, QStringList({ "B", "C", "A" }));
        QCOMPARE(store.SelectModel(2), 0);
        QCOMPARE(LoadedFile(store), QString("a.xml"));
    }

    void commModes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("modes");
        const QString strNone = QStringLiteral("<SERV name=\"A\"/>");
        // The attribute is split on ';' and empty parts are dropped.
        QTest::newRow("empty parts dropped")
            << Model("A", "a", "MODBUS;;CANBUS;") << 0 << 0 << QStringList { "MODBUS", "CANBUS" };
        QTest::newRow("single") << Model("A", "a", "CANBUS") << 0 << 0 << QStringList { "CANBUS" };
        // Without a commode attribute the call still succeeds, with an empty list.
        QTest::newRow("missing attribute") << strNone << 0 << 0 << QStringList {};
        // On failure the list is left as it was.
        QTest::newRow("model out of range")
            << Model("A", "a") << 1 << -1 << QStringList { "untouched" };
    }
    void commModes()
    {
        QFETCH(QString, file);
        QFETCH(int, model);
        QFETCH(int, result);
        QFETCH(QStringList, modes);
        QTemporaryDir dir;
        QVERIFY(WriteFolder(dir, { { "a.xml", file } }));
        ServoDataCtl store(dir.path());
        // On success the list is replaced, not appended to, as the expected rows without
        // "untouched" show.
        QStringList listModes { "untouched" };
        QCOMPARE(store.GetCommModes(model, listModes), result);
        QCOMPARE(listModes, modes);
    }

    // The model number of GetCommModes counts listed models, not files.
    void commModesSkipOtherRoots()
    {
        QTemporaryDir dir;
        QVERIFY(WriteFolder(dir,
            { { "a.xml", Model("A", "a", "MODBUS") }, { "b.xml", "<OTHER commode=\"X\"/>" },
                { "c.xml", Model("C", "c", "CANBUS") } }));
        ServoDataCtl store(dir.path());
        QStringList listModes;
        QCOMPARE(store.GetCommModes(1, listModes), 0);
        QCOMPARE(listModes, QStringList { "CANBUS" });
    }

    void alarmTables()
    {
        QTemporaryDir dir;
        QVERIFY(WriteFolder(dir,
            { { "a.xml",
                "<SERV name=\"A\"><ALARM>"
                "<ADDR id=\"ERRORALARM\" name=\"Phase\" addr=\"2001H\" val=\"10h\"/>"
                "<NOTE id=\"skip\"/>"
                "<ERRCODE id=\"1\" name=\"过流h\" code=\"Er.01\" mask=\"000Ah\"/>"
                "<ADDR id=\"RECADDRS\"/>"
                "<ERRCODE id=\"2\" name=\"过压\" code=\"Er.02\" mask=\"0x0B\"/>"
                "</ALARM></SERV>" } }));
        ServoDataCtl store(dir.path());
        QCOMPARE(store.SelectModel(0), 0);

        QList<STU_XML_ITEM> listAddr;
        store.GetAddrTable(listAddr);
        // The ADDR entries come in document order, including the one with no attributes.
        QCOMPARE(listAddr.size(), 2);
        // Only addr loses its hexadecimal marks; the other texts stay as written.
        QCOMPARE(listAddr[0].strId, QString("ERRORALARM"));
        QCOMPARE(listAddr[0].strName, QString("Phase"));
        // addr "2001H" loses its trailing H, while val "10h" keeps its h.
        QCOMPARE(listAddr[0].strValue1, QString("2001"));
        QCOMPARE(listAddr[0].strValue2, QString("10h"));
        QCOMPARE(listAddr[1].strId, QString("RECADDRS"));
        QVERIFY(listAddr[1].strName.isEmpty() && listAddr[1].strValue1.isEmpty());

        QList<STU_XML_ITEM> listCodes;
        store.GetErrCodeTable(listCodes);
        QCOMPARE(listCodes.size(), 2);
        QCOMPARE(listCodes[0].strName, QString("过流h"));
        QCOMPARE(listCodes[0].strValue1, QString("Er.01"));
        // The mask "000Ah" loses its trailing h, and the name "过流h" keeps its h.
        QCOMPARE(listCodes[0].strValue2, QString("000A"));
        // A 0x prefix is not a mark that is removed.
        QCOMPARE(listCodes[1].strValue2, QString("0x0B"));
    }

    // A model without an ALARM section keeps the tables of the previous one.
    void missingAlarmKeepsTables()
    {
        QTemporaryDir dir;
        QVERIFY(WriteFolder(dir,
            { { "a.xml", Model("A", "a.xml") },
                { "b.xml", "<SERV name=\"B\"><ADJUST/></SERV>" } }));
        ServoDataCtl store(dir.path());
        QCOMPARE(store.SelectModel(0), 0);
        // The -1 here comes after b.xml was read: its document replaces a.xml's, while the alarm
        // tables stay those of a.xml.
        QCOMPARE(store.SelectModel(1), -1);
        QCOMPARE(LoadedFile(store), QString("a.xml"));
        QDomElement section;
        QCOMPARE(store.GetSection("ADJUST", section), 0); // b.xml is the document now
        QCOMPARE(store.GetSection("ALARM", section), -1);
    }

    void matchAlarm_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<bool>("match");
        // "000A", "0A", "A" and "a" all give 10; "000B" gives 11, and an empty mask matches
        // nothing.
        QTest::newRow("000A") << "000A" << true;
        QTest::newRow("0A") << "0A" << true;
        QTest::newRow("A") << "A" << true;
        QTest::newRow("a") << "a" << true;
        QTest::newRow("000B") << "000B" << false;
        QTest::newRow("empty") << "" << false;
    }
    void matchAlarm()
    {
        QFETCH(QString, mask);
        QFETCH(bool, match);
        // The first code's mask 0009 is 9 and never matches, so at most the second code is found.
        const QList<STU_XML_ITEM> listCodes { { "1", "其它", "Er.09", "0009" },
            { "2", "目标", "Er.0A", mask } };
        // MatchAlarm is static and works on a given table without any loaded model.
        const QList<STU_XML_ITEM> listFound = ServoDataCtl::MatchAlarm(listCodes, 10);
        QCOMPARE(listFound.size(), match ? 1 : 0);
        if (match)
            QCOMPARE(listFound.first().strName, QString("目标"));
    }

    void sections()
    {
        QTemporaryDir dir;
        QVERIFY(WriteFolder(dir,
            { { "a.xml",
                "<SERV name=\"A\"><ALARM/><ADJUST n=\"1\"/><ADJUST n=\"2\"/>"
                "<X><MONITOR/></X></SERV>" } }));
        ServoDataCtl store(dir.path());
        QDomElement section;
        // Before any selection there is no document, and the section is left null.
        QCOMPARE(store.GetSection("ADJUST", section), -1); // nothing selected yet
        QVERIFY(section.isNull());
        QCOMPARE(store.SelectModel(0), 0);
        QCOMPARE(store.GetSection("ADJUST", section), 0);
        // Of the two ADJUST sections, the first in the document is returned.
        QCOMPARE(section.attribute("n"), QString("1"));
        // Only direct children of the root are sections.
        QCOMPARE(store.GetSection("MONITOR", section), -1);
        // A failed lookup leaves the previous section in the out parameter.
        QCOMPARE(section.attribute("n"), QString("1"));
    }

    // A failed selection never replaces the model in use.
    void failedSelectKeepsDocument_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("file removed after listing") << "remove";
        QTest::newRow("file broken after listing") << "break";
        QTest::newRow("number equal to the count") << "none";
    }
    void failedSelectKeepsDocument()
    {
        QFETCH(QString, damage);
        QTemporaryDir dir;
        QVERIFY(WriteFolder(
            dir, { { "a.xml", Model("A", "a.xml") }, { "b.xml", Model("B", "b.xml") } }));
        ServoDataCtl store(dir.path());
        QCOMPARE(store.SelectModel(0), 0);
        // In the "none" case, 2 is past the two listed models.
        int nModel = 1;
        if (damage == "remove")
            QVERIFY(QFile::remove(dir.filePath("b.xml")));
        else if (damage == "break")
            QVERIFY(WriteFolder(dir, { { "b.xml", "<SERV name=\"B\"><ALARM>" } }));
        else
            nModel = 2;
        // Removing or breaking b.xml shortens the model list for the next lookup,
        // so model 1 is then out of range or unreadable: either way a failure.
        QCOMPARE(store.SelectModel(nModel), -1);
        QCOMPARE(LoadedFile(store), QString("a.xml"));
        QDomElement section;
        // a.xml's document is still in use, since its ADJUST section is found.
        QCOMPARE(store.GetSection("ADJUST", section), 0);
    }

    void loadFile()
    {
        QTemporaryDir dir;
        QVERIFY(WriteFolder(dir, { { "x.xml", Model("X", "x.xml") }, { "bad.xml", "<SERV" } }));
        ServoDataCtl store(dir.path());
        // LoadFile reads a path directly, whether or not it was listed.
        QCOMPARE(store.LoadFile(dir.filePath("x.xml")), 0);
        QCOMPARE(store.LoadFile(dir.filePath("bad.xml")), -1);
        QCOMPARE(store.LoadFile(dir.filePath("missing.xml")), -1);
        // The failed loads of a broken and of an absent file left x.xml in use.
        QCOMPARE(LoadedFile(store), QString("x.xml"));
    }
};

QTEST_GUILESS_MAIN(TstServoData)
#include "tst_servodata.moc"

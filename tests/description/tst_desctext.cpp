/*
 * Checks that description texts follow the interface language at the time they are read. DescText
 * and STU_XML_ITEM::DisplayName return the attribute with the English suffix when the language is
 * English and that form is present and not blank, and the Chinese attribute otherwise.
 * ServoLanguageCode and ParseServoLanguageCode convert between languages and codes. LanguageScope
 * switches the process-wide language for one test. The last test walks the bundled model and
 * requires an English form for every Chinese text in it.
 */
#include "servodatactl.h"
#include "servolanguage.h"

#include <QDomDocument>
#include <QtTest>
#include <algorithm>

// Texts of a description file in the interface's language: the optional
// English attributes, read where they exist and the Chinese text elsewhere.

namespace {

// Switches the language for one test and back to Chinese after it.
struct LanguageScope
{
    explicit LanguageScope(ServoLanguage language) { SetCurrentServoLanguage(language); }
    // Always restores Chinese rather than the language that was set before, so each test relies on
    // starting from Chinese.
    ~LanguageScope() { SetCurrentServoLanguage(ServoLanguage::Chinese); }
};

// Each call reloads the one shared document, so an element is used before the next call replaces
// the content.
QDomElement Element(const QString& strXml)
{
    static QDomDocument s_doc; // keeps the element alive after return
    s_doc.setContent(strXml);
    return s_doc.documentElement();
}

// CJK punctuation and ideographs, full-width forms.
bool HasChinese(const QString& strText)
{
    // One character in either range is enough; an empty string or plain ASCII English returns
    // false.
    return std::any_of(strText.cbegin(), strText.cend(), [](QChar ch) {
        return (ch.unicode() >= 0x3000 && ch.unicode() <= 0x9fff)
            || (ch.unicode() >= 0xff00 && ch.unicode() <= 0xffef);
    });
}

} // namespace

class TstDescText : public QObject
{
    Q_OBJECT
private slots:
    // attr is the base attribute name; chinese and english are what DescText must return under
    // each language.
    void descTextFollowsLanguage_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("attr");
        QTest::addColumn<QString>("chinese");
        QTest::addColumn<QString>("english");

        QTest::newRow("both forms") << "<PARAM name=\"电机转速\" name_en=\"Motor speed\"/>"
                                    << "name"
                                    << "电机转速"
                                    << "Motor speed";
        QTest::newRow("no English form") << "<PARAM name=\"电机转速\"/>"
                                         << "name"
                                         << "电机转速"
                                         << "电机转速";
        // An English form of only spaces counts as absent, so the Chinese text is shown instead.
        QTest::newRow("blank English form") << "<PARAM name=\"电机转速\" name_en=\"  \"/>"
                                            << "name"
                                            << "电机转速"
                                            << "电机转速";
        // The name_en here must not leak into unit: only the English form of the requested
        // attribute is used.
        QTest::newRow("other attribute") << "<PARAM unit=\"圈\" unit_en=\"rev\" name_en=\"x\"/>"
                                         << "unit"
                                         << "圈"
                                         << "rev";
        QTest::newRow("switch caption") << "<SWITCH off=\"0-关闭\" off_en=\"0-Off\"/>"
                                        << "off"
                                        << "0-关闭"
                                        << "0-Off";
        // With neither form present, both languages give an empty string.
        QTest::newRow("missing attribute") << "<PARAM/>"
                                           << "name"
                                           << ""
                                           << "";
    }
    void descTextFollowsLanguage()
    {
        QFETCH(QString, xml);
        QFETCH(QString, attr);
        QFETCH(QString, chinese);
        QFETCH(QString, english);
        const QDomElement element = Element(xml);
        // Read first under the default Chinese, then under English; the scope ends when the
        // function returns, so the next row starts in Chinese again.
        QCOMPARE(DescText(element, attr), chinese);
        LanguageScope english_(ServoLanguage::English);
        QCOMPARE(DescText(element, attr), english);
    }

    void languageCodes()
    {
        ServoLanguage language = ServoLanguage::Chinese;
        // Surrounding spaces are trimmed before the code is matched.
        QVERIFY(ParseServoLanguageCode(" en ", language));
        QCOMPARE(language, ServoLanguage::English);
        // A code that is not accepted returns false and leaves the out parameter as it was.
        QVERIFY(!ParseServoLanguageCode("EN_us", language));
        QCOMPARE(language, ServoLanguage::English); // unchanged
        QVERIFY(ParseServoLanguageCode("zh_CN", language));
        QCOMPARE(language, ServoLanguage::Chinese);
        // Round trip for each language. back starts at the other language, so a parse that wrote
        // nothing fails the compare.
        for (ServoLanguage one : { ServoLanguage::Chinese, ServoLanguage::English }) {
            ServoLanguage back
                = one == ServoLanguage::English ? ServoLanguage::Chinese : ServoLanguage::English;
            QVERIFY(ParseServoLanguageCode(ServoLanguageCode(one), back));
            QCOMPARE(back, one);
        }
    }

    // The store keeps both names of the alarm tables; the one shown follows
    // the language at the time it is shown, not when the model was loaded.
    void alarmTablesCarryBothNames()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("m.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"(<SERV name="M"><ALARM>
            <ADDR id="ERRORALARM" name="当前报警代码" name_en="Current alarm code" addr="3000H"/>
            <ERRCODE id="1" name="过流" name_en="Overcurrent" code="Er.201" mask="0201H"/>
            <ERRCODE id="2" name="超速" code="Er.500" mask="0500H"/>
            </ALARM></SERV>)");
        file.close();
        ServoDataCtl store(dir.path());
        // The folder holds only m.xml, so model 0 is that file.
        QCOMPARE(store.SelectModel(0), 0);
        QList<STU_XML_ITEM> listCodes;
        store.GetErrCodeTable(listCodes);
        QCOMPARE(listCodes.size(), 2);
        QCOMPARE(listCodes.at(0).strName, QString("过流")); // the Chinese text stays as it was
        QCOMPARE(listCodes.at(0).DisplayName(), QString("过流"));
        LanguageScope english(ServoLanguage::English);
        // DisplayName reads the language on each call, so the same list changes its text when the
        // scope switches to English.
        QCOMPARE(listCodes.at(0).DisplayName(), QString("Overcurrent"));
        // This code has no name_en, so it falls back to its Chinese name even in English.
        QCOMPARE(listCodes.at(1).DisplayName(), QString("超速"));
        QList<STU_XML_ITEM> listAddr;
        store.GetAddrTable(listAddr);
        // value(0) yields a default item when the table is empty, so the compare fails instead of
        // crashing.
        QCOMPARE(listAddr.value(0).DisplayName(), QString("Current alarm code"));
    }

    // The bundled model carries an English form of every text in Chinese, in
    // English, and a switch caption's English form writes the same value.
    void bundledModelIsComplete()
    {
        QFile file(qEnvironmentVariable("SERVO_SOURCE_DIR") + "/servodata/TV-S200.xml");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QDomDocument doc;
        QVERIFY(doc.setContent(&file));
        QStringList listFaults;
        int nChecked = 0;
        // The list grows while it is walked, giving a breadth-first visit of every element under
        // the root.
        QList<QDomElement> listAll { doc.documentElement() };
        for (int i = 0; i < listAll.size(); ++i) {
            const QDomElement el = listAll.at(i);
            for (QDomElement child = el.firstChildElement(); !child.isNull();
                 child = child.nextSiblingElement())
                listAll.append(child);
            for (const char* szAttr : { "name", "unit", "off", "on" }) {
                const QString strText = el.attribute(szAttr);
                if (!HasChinese(strText))
                    continue;
                ++nChecked;
                // EnglishAttr gives the English attribute name for the base name. Trimming makes a
                // whitespace-only form count as missing.
                const QString strEnglish = el.attribute(EnglishAttr(szAttr)).trimmed();
                if (strEnglish.isEmpty() || HasChinese(strEnglish))
                    listFaults << QStringLiteral("%1 %2=\"%3\": English form \"%4\"")
                                      .arg(el.tagName(), szAttr, strText, strEnglish);
                else if (QByteArray(szAttr) == "off" || QByteArray(szAttr) == "on") {
                    // For a caption such as "0-关闭" and "0-Off", both sections before the first '-'
                    // are "0". A caption without '-' compares the whole texts.
                    if (strText.section('-', 0, 0) != strEnglish.section('-', 0, 0))
                        listFaults << QStringLiteral("%1 writes another value than %2")
                                          .arg(strEnglish, strText);
                }
            }
        }
        QVERIFY2(listFaults.isEmpty(), qPrintable(listFaults.join('\n')));
        // The lower bound shows that the walk actually reached the model's texts, not just that no
        // fault was found.
        QVERIFY2(nChecked > 300, qPrintable(QString::number(nChecked)));
    }
};

QTEST_GUILESS_MAIN(TstDescText)
#include "tst_desctext.moc"

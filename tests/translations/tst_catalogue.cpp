/*
 * Runs lupdate into a temporary copy of the English catalogue, compares the result with the kept
 * catalogue, then scans the tool's sources for Chinese string literals. ReadTs turns a TS file
 * into messages keyed by context and source. initTestCase fills the kept and updated lists once,
 * and the tests only read them. ChineseLiterals is a small lexer that records each Chinese
 * double-quoted literal with its line and its innermost enclosing call.
 * noChineseOutsideTheCatalogue checks those literals against the translation calls and a list of
 * allowed data, and literalsAndTheirCalls pins the lexer down on a sample.
 */
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>
#include <algorithm>

// The English catalogue against the tool's sources: lupdate, run on a copy of
// translations/servo_en.ts, finds no text without its English and none that
// the catalogue holds but no source has any more; and no Chinese text of the
// sources reaches the user without passing the catalogue.

namespace {

struct TsMessage
{
    QString strContext;
    QString strSource;
    QString strTranslation;
    bool bUnfinished = false;
    bool bGone = false; // vanished or obsolete: no source has it any more

    // The same source text in two contexts gives two keys, so the two are compared separately.
    QString Key() const { return strContext + QStringLiteral(" | ") + strSource; }
};

// If the file cannot be opened, returns an empty list with strError set. On a parse error, returns
// the messages read so far together with the error. strError is only written here, never cleared.
QList<TsMessage> ReadTs(const QString& strPath, QString& strError)
{
    QList<TsMessage> listMessages;
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly)) {
        strError = file.errorString();
        return listMessages;
    }
    QXmlStreamReader xml(&file);
    QString strContext;
    TsMessage message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("context")) {
            // Each context resets the name, so only its first name child is taken; later name
            // elements fail the isEmpty test and are ignored.
            strContext.clear();
        } else if (name == QLatin1String("name") && strContext.isEmpty()) {
            strContext = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            // The message is rebuilt for each message element so that flags and texts from the
            // previous one do not carry over.
            message = TsMessage();
            message.strContext = strContext;
        } else if (name == QLatin1String("source")) {
            message.strSource = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            const QString strType = xml.attributes().value(QLatin1String("type")).toString();
            // A translation with no type attribute counts as finished and current.
            message.bUnfinished = strType == QLatin1String("unfinished");
            message.bGone
                = strType == QLatin1String("vanished") || strType == QLatin1String("obsolete");
            // A message is appended only at its translation element, so its source must come
            // first. IncludeChildElements keeps the text of numerus forms nested inside the
            // translation.
            message.strTranslation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            listMessages.append(message);
        }
    }
    if (xml.hasError())
        strError = xml.errorString();
    return listMessages;
}

bool HasChinese(const QString& strText)
{
    // Matches CJK symbols and punctuation (U+3000–U+303F), CJK unified ideographs (U+4E00–U+9FFF)
    // and halfwidth and fullwidth forms (U+FF00–U+FFEF). One such character is enough, so
    // fullwidth punctuation alone also counts.
    static const QRegularExpression reChinese(
        QStringLiteral("[\\x{3000}-\\x{303f}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return strText.contains(reChinese);
}

// A string literal of a source file holding Chinese, with the name of the
// call whose parentheses enclose it (empty at the top level).
struct ChineseLiteral
{
    // The line where the literal opens, counted from 1.
    int nLine = 0;
    QString strCall;
    QString strText;
};

// Reads C++ as far as needed: comments, character and string literals (raw
// ones too) and parentheses.
QList<ChineseLiteral> ChineseLiterals(const QString& strCode)
{
    QList<ChineseLiteral> listFound;
    // A stack of call names, one per open parenthesis with the innermost last. A parenthesis with
    // no identifier before it pushes an empty name.
    QStringList listCalls;
    static const QRegularExpression reName(QStringLiteral("([A-Za-z_][A-Za-z_0-9]*)\\s*$"));
    int nLine = 1;
    const int nSize = strCode.size();
    int i = 0;
    while (i < nSize) {
        const QChar c = strCode.at(i);
        const QChar cNext = i + 1 < nSize ? strCode.at(i + 1) : QChar();
        if (c == QLatin1Char('/') && cNext == QLatin1Char('/')) {
            // Stops at the newline without consuming it, so the main loop still counts that line.
            const int nEnd = strCode.indexOf(QLatin1Char('\n'), i);
            i = nEnd < 0 ? nSize : nEnd;
            continue;
        }
        if (c == QLatin1Char('/') && cNext == QLatin1Char('*')) {
            int nEnd = strCode.indexOf(QLatin1String("*/"), i + 2);
            nEnd = nEnd < 0 ? nSize : nEnd + 2;
            // Newlines inside block comments are counted so that later literals keep correct line
            // numbers.
            nLine += int(
                std::count(strCode.cbegin() + i, strCode.cbegin() + nEnd, QLatin1Char('\n')));
            i = nEnd;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString strText;
            int nEnd = i + 1;
            // A quote right after R opens a raw string. The delimiter between the quote and '('
            // builds the closing sequence: R"x(ab)x" closes on )x" and gives the text ab. Prefixes
            // such as u8R also end in R.
            if (c == QLatin1Char('"') && i > 0 && strCode.at(i - 1) == QLatin1Char('R')) {
                const int nOpen = strCode.indexOf(QLatin1Char('('), i);
                const QString strClose
                    = QLatin1Char(')') + strCode.mid(i + 1, nOpen - i - 1) + QLatin1Char('"');
                const int nClose = strCode.indexOf(strClose, nOpen);
                strText = strCode.mid(nOpen + 1, nClose - nOpen - 1);
                nEnd = nClose < 0 ? nSize : nClose + strClose.size();
            } else {
                // A backslash steps over the next character, so \" does not end the literal. An
                // unterminated literal stops at the end of its line.
                while (
                    nEnd < nSize && strCode.at(nEnd) != c && strCode.at(nEnd) != QLatin1Char('\n'))
                    nEnd += strCode.at(nEnd) == QLatin1Char('\\') ? 2 : 1;
                strText = strCode.mid(i + 1, nEnd - i - 1);
                // Steps past the closing quote.
                ++nEnd;
            }
            // Character literals are scanned only to skip them, so '"' cannot open a string. Only
            // double-quoted literals are recorded.
            if (c == QLatin1Char('"') && HasChinese(strText))
                listFound.append(
                    { nLine, listCalls.isEmpty() ? QString() : listCalls.last(), strText });
            // Only raw strings can span lines here. Their newlines are counted after recording, so
            // nLine stays at the opening line.
            nLine += strText.count(QLatin1Char('\n'));
            i = nEnd;
            continue;
        }
        if (c == QLatin1Char('\n')) {
            ++nLine;
        } else if (c == QLatin1Char('(')) {
            const QRegularExpressionMatch match
                = reName.match(strCode.mid(qMax(0, i - 80), qMin(i, 80)));
            listCalls.append(match.hasMatch() ? match.captured(1) : QString());
        } else if (c == QLatin1Char(')') && !listCalls.isEmpty()) {
            // A closing parenthesis with an empty stack is ignored.
            listCalls.removeLast();
        }
        ++i;
    }
    return listFound;
}

} // namespace

class TstCatalogue : public QObject
{
    Q_OBJECT
private:
    QString m_strSourceDir;
    QStringList m_listFolders;
    QTemporaryDir m_dir;
    QList<TsMessage> m_listKept; // the catalogue as the sources have it
    QList<TsMessage> m_listUpdated; // the same after lupdate

private slots:
    void initTestCase()
    {
        m_strSourceDir = qEnvironmentVariable("SERVO_SOURCE_DIR");
        // The compiled-in folder list, relative to the source folder; the same list is given to
        // lupdate and scanned below.
        m_listFolders = QString::fromUtf8(SERVO_TR_SOURCES).split(QLatin1Char(','));
        QVERIFY(!m_strSourceDir.isEmpty() && m_dir.isValid());
        const QString strKept = m_strSourceDir + QStringLiteral("/translations/servo_en.ts");
        const QString strCopy = m_dir.filePath(QStringLiteral("servo_en.ts"));
        QVERIFY(QFile::copy(strKept, strCopy));
        // The copy may keep read-only permissions from the source tree, and lupdate must write to
        // it.
        QFile(strCopy).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        // As the update_translations target runs it, into the copy.
        QProcess lupdate;
        // Run from the source folder so that the relative folder names resolve.
        lupdate.setWorkingDirectory(m_strSourceDir);
        lupdate.setProcessChannelMode(QProcess::MergedChannels);
        lupdate.start(QString::fromUtf8(SERVO_LUPDATE),
            QStringList { QStringLiteral("-silent"), QStringLiteral("-locations"),
                QStringLiteral("none"), QStringLiteral("-source-language"), QStringLiteral("zh_CN"),
                QStringLiteral("-target-language"), QStringLiteral("en") }
                + m_listFolders + QStringList { QStringLiteral("-ts"), strCopy });
        QVERIFY2(lupdate.waitForFinished(120000), qPrintable(lupdate.errorString()));
        QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
            lupdate.readAll().constData());

        QString strError;
        m_listKept = ReadTs(strKept, strError);
        QVERIFY2(strError.isEmpty(), qPrintable(strError));
        m_listUpdated = ReadTs(strCopy, strError);
        QVERIFY2(strError.isEmpty(), qPrintable(strError));
        // A floor on the message count, so the checks below run on a catalogue of real size.
        QVERIFY(m_listUpdated.size() > 100);
    }

    // Every text of the sources has a real English translation.
    void everyTextTranslated()
    {
        QStringList listMissing;
        for (const TsMessage& message : qAsConst(m_listUpdated)) {
            // Entries no source uses need no English.
            if (message.bGone)
                continue;
            // An unfinished mark, a blank translation and a translation still in Chinese each
            // count as missing English.
            if (message.bUnfinished || message.strTranslation.trimmed().isEmpty()
                || HasChinese(message.strTranslation))
                listMissing.append(message.Key());
        }
        // The full list goes to the log, because the failure message carries only the count.
        if (!listMissing.isEmpty())
            qWarning().noquote() << listMissing.join(QLatin1Char('\n'));
        QVERIFY2(listMissing.isEmpty(),
            qPrintable(QStringLiteral("%1 texts without English (listed above; cmake --build build "
                                      "--target update_translations, then translate them)")
                           .arg(listMissing.size())));
    }

    // The catalogue holds what the sources have: nothing new and nothing gone.
    void catalogueMatchesTheSources()
    {
        QSet<QString> setKept;
        QSet<QString> setUpdated;
        // Gone entries are left out on both sides, so only current texts are compared.
        for (const TsMessage& message : qAsConst(m_listKept)) {
            if (!message.bGone)
                setKept.insert(message.Key());
        }
        for (const TsMessage& message : qAsConst(m_listUpdated)) {
            if (!message.bGone)
                setUpdated.insert(message.Key());
        }
        // New keys are texts lupdate found in the sources that the kept file lacks. Gone keys are
        // texts the kept file holds as current but lupdate marked vanished or obsolete. Sorting
        // keeps the report in a stable order.
        QStringList listNew = (setUpdated - setKept).values();
        QStringList listGone = (setKept - setUpdated).values();
        listNew.sort();
        listGone.sort();
        QVERIFY2(listNew.isEmpty() && listGone.isEmpty(),
            qPrintable(
                QStringLiteral("servo_en.ts is not up to date with the sources (cmake "
                               "--build build --target update_translations).\nNew:\n%1\nNo "
                               "longer in the sources:\n%2")
                    .arg(listNew.join(QLatin1Char('\n')), listGone.join(QLatin1Char('\n')))));
    }

    // Chinese string literals of the tool's sources are sources of the catalogue
    // (tr, translate, the QT_TR*_NOOP marks, ServoText with its English), or
    // data that must not change with the language.
    void noChineseOutsideTheCatalogue()
    {
        // A literal passes when its innermost enclosing call has one of these names. Only the
        // innermost call counts, so tr(QStringLiteral("...")) is still reported.
        const QSet<QString> setCalls { QStringLiteral("tr"), QStringLiteral("translate"),
            QStringLiteral("QT_TR_NOOP"), QStringLiteral("QT_TRANSLATE_NOOP"),
            QStringLiteral("QT_TRANSLATE_NOOP3"), QStringLiteral("QT_TR_N_NOOP"),
            QStringLiteral("ServoText") };
        // Data: the font family, file names, the headers of the parameter file
        // and of the recording's CSV (its reader looks for them), and the
        // example file the tour writes.
        const QList<QPair<QString, QRegularExpression>> listData {
            { QString(), QRegularExpression(QStringLiteral("^微软雅黑$")) },
            { QString(), QRegularExpression(QStringLiteral("^[^ ,]*\\.(pdf|csv)$")) },
            { QStringLiteral("app/tour.cpp"),
                QRegularExpression(QStringLiteral("^P9\\.01,其他型号的参数,")) },
            { QStringLiteral("scope/scopecsv.cpp"),
                QRegularExpression(QStringLiteral("^时间(\\(s\\))?$")) },
            { QStringLiteral("params/paramsfile.cpp"),
                QRegularExpression(QStringLiteral(
                    "^(标签|说明|地址|类型|最小值|最大值|系数|单位|真实值|默认值)$")) },
        };
        QStringList listFound;
        int nFiles = 0;
        for (const QString& strFolder : qAsConst(m_listFolders)) {
            // Takes .cpp and .h files under each folder, including subfolders.
            QDirIterator it(m_strSourceDir + QLatin1Char('/') + strFolder,
                { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files,
                QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString strPath = it.next();
                // Relative paths such as "scope/scopecsv.cpp" are what the listData entries
                // compare against and what the report shows.
                const QString strFile = QDir(m_strSourceDir).relativeFilePath(strPath);
                QFile file(strPath);
                QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(strPath));
                ++nFiles;
                for (const ChineseLiteral& literal :
                    ChineseLiterals(QString::fromUtf8(file.readAll()))) {
                    if (setCalls.contains(literal.strCall))
                        continue;
                    const bool bData = std::any_of(listData.cbegin(), listData.cend(),
                        [&](const QPair<QString, QRegularExpression>& data) {
                            // An entry with an empty file name applies to every file. The regex is
                            // matched against the literal as written in the source, escapes
                            // included.
                            return (data.first.isEmpty() || data.first == strFile)
                                && data.second.match(literal.strText).hasMatch();
                        });
                    if (!bData)
                        listFound.append(QStringLiteral("%1:%2: %3(\"%4\")")
                                             .arg(strFile)
                                             .arg(literal.nLine)
                                             .arg(literal.strCall, literal.strText));
                }
            }
        }
        // A floor on the file count, so a wrong folder list cannot pass by scanning nothing.
        QVERIFY(nFiles > 50);
        if (!listFound.isEmpty())
            qWarning().noquote() << listFound.join(QLatin1Char('\n'));
        QVERIFY2(listFound.isEmpty(),
            qPrintable(QStringLiteral("%1 Chinese texts do not pass the catalogue (listed above)")
                           .arg(listFound.size())));
    }

    // The reading of sources above, on the cases it must tell apart.
    void literalsAndTheirCalls()
    {
        // Covers comments, string concatenation, a nested call, a qualified name, a quote inside a
        // character literal, an escaped quote, a raw string and sibling calls.
        const QString strCode = QStringLiteral(
            "// \"注释\"\n"
            "/* \"注释\" */ a = tr(\"甲\" \"乙\").arg(QStringLiteral(\"丙\"));\n"
            "b = QCoreApplication::translate(\"Ctx\", \"丁\"); c = '\"'; d = \"x\\\"戊\";\n"
            "e = QStringLiteral(R\"(己)\"); f = g(h(\"庚\"), \"辛\");\n");
        QStringList listSeen;
        for (const ChineseLiteral& literal : ChineseLiterals(strCode))
            listSeen.append(QStringLiteral("%1:%2:%3")
                                .arg(literal.nLine)
                                .arg(literal.strCall, literal.strText));
        QCOMPARE(listSeen,
            QStringList({ "2:tr:甲", "2:tr:乙", "2:QStringLiteral:丙", "3:translate:丁",
                "3::x\\\"戊", "4:QStringLiteral:己", "4:h:庚", "4:g:辛" }));
    }
};

// No widgets are involved, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TstCatalogue)
#include "tst_catalogue.moc"

// The printed manuals: every chapter has a picture, counted in the PDF itself
// (the image objects of each page, and the pages each chapter heading starts),
// and the manual build refuses a chapter without a picture or a picture it
// cannot read.
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Just enough of a PDF reader for what QPdfWriter writes: numbered objects,
// the page tree, each page's image objects, and its text through the fonts'
// ToUnicode maps.
class PdfPages
{
public:
    // One leaf of the page tree, in tree order: nImages counts the XObjects in the page's
    // resources whose dictionary says /Subtype /Image, and strText joins the mapped text of its Tj
    // strings.
    struct Page
    {
        int nImages = 0;
        QString strText; // without white space
    };

    // Indexes every "N 0 obj" body by its object number, then follows the trailer's /Root to the
    // catalog and its /Pages to the tree. Fails with strError set when the file can't be opened or
    // no page tree is found. It also returns false, with strError left as it was, when the tree
    // yields no pages.
    bool Load(const QString& strPath, QString& strError)
    {
        QFile file(strPath);
        if (!file.open(QIODevice::ReadOnly)) {
            strError = file.errorString();
            return false;
        }
        const QByteArray baPdf = file.readAll();
        static const QRegularExpression reObj(QStringLiteral("(\\d+) 0 obj\\s"));
        // Whole, binary streams and all (fromLatin1 of a byte array stops at a zero byte).
        const QString strLatin = QString::fromLatin1(baPdf.constData(), baPdf.size());
        auto it = reObj.globalMatch(strLatin);
        while (it.hasNext()) {
            const auto match = it.next();
            // fromLatin1 turns each byte into one character, so offsets in strLatin equal offsets
            // in baPdf, and capturedEnd can index the byte array directly.
            const int nStart = match.capturedEnd();
            const int nEnd = baPdf.indexOf("endobj", nStart);
            // A header with no endobj after it ends the scan; the objects read so far are kept.
            if (nEnd < 0)
                break;
            // A later object with the same number replaces an earlier one in the hash.
            m_objects.insert(match.captured(1).toInt(), baPdf.mid(nStart, nEnd - nStart));
        }
        // Only the section after the last "trailer" is searched. A missing /Root gives -1,
        // Dict(-1) is empty, and so nPages is -1 too.
        const int nRoot = Ref(Trailer(baPdf), "/Root");
        const int nPages = Ref(Dict(nRoot), "/Pages");
        if (nPages < 0) {
            strError = QStringLiteral("no page tree");
            return false;
        }
        AddPages(nPages);
        return !m_listPages.isEmpty();
    }

    const QList<Page>& Pages() const { return m_listPages; }

private:
    static QByteArray Trailer(const QByteArray& baPdf)
    {
        return baPdf.mid(baPdf.lastIndexOf("trailer"));
    }

    // The object's text before its stream keyword, so binary stream bytes can't feed false matches
    // to the key searches. An object without a stream comes back whole, and an unknown number
    // gives an empty array.
    QByteArray Dict(int nObject) const
    {
        const QByteArray& ba = m_objects.value(nObject);
        const int nStream = ba.indexOf("stream");
        return nStream < 0 ? ba : ba.left(nStream);
    }

    // The object a key refers to ("/Key 12 0 R"), -1 when none.
    static int Ref(const QByteArray& baDict, const char* pszKey)
    {
        // The key is escaped and the first match wins: with "/Pages 3 0 R" in the dictionary,
        // Ref(dict, "/Pages") gives 3.
        const QRegularExpression re(
            QRegularExpression::escape(QLatin1String(pszKey)) + QStringLiteral("\\s+(\\d+) 0 R"));
        const auto match = re.match(QString::fromLatin1(baDict));
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }

    // The "/Name N 0 R" entries of the sub-dictionary under a key.
    static QHash<QString, int> RefTable(const QByteArray& baDict, const char* pszKey)
    {
        QHash<QString, int> table;
        // Reads the first << after the key up to the next >>: "/XObject << /Im1 7 0 R /Im2 9 0 R
        // >>" gives {Im1: 7, Im2: 9}.
        const int nKey = baDict.indexOf(pszKey);
        if (nKey < 0)
            return table;
        const int nOpen = baDict.indexOf("<<", nKey);
        const int nClose = baDict.indexOf(">>", nOpen);
        static const QRegularExpression reEntry(QStringLiteral("/(\\w+)\\s+(\\d+) 0 R"));
        auto it = reEntry.globalMatch(QString::fromLatin1(baDict.mid(nOpen, nClose - nOpen)));
        while (it.hasNext()) {
            const auto match = it.next();
            table.insert(match.captured(1), match.captured(2).toInt());
        }
        return table;
    }

    // The bytes between "stream" and the last "endstream", skipping one CR, LF or CRLF after the
    // keyword. They are inflated when the dictionary part names /FlateDecode. The result is empty
    // when either keyword is missing.
    QByteArray Stream(int nObject) const
    {
        const QByteArray& ba = m_objects.value(nObject);
        int nStart = ba.indexOf("stream");
        const int nEnd = ba.lastIndexOf("endstream");
        if (nStart < 0 || nEnd < nStart)
            return QByteArray();
        // 6 is the length of "stream".
        nStart += 6;
        if (ba.at(nStart) == '\r')
            ++nStart;
        if (ba.at(nStart) == '\n')
            ++nStart;
        QByteArray baData = ba.mid(nStart, nEnd - nStart);
        if (!ba.left(nStart).contains("/FlateDecode"))
            return baData;
        // qUncompress wants the expected size in front; it grows the buffer as needed.
        const quint32 nGuess = quint32(baData.size()) * 8 + 1024;
        // Big-endian, as qUncompress reads its size header; 1000 compressed bytes give a guess of
        // 1000 * 8 + 1024 = 9024.
        const char size[4]
            = { char(nGuess >> 24), char(nGuess >> 16), char(nGuess >> 8), char(nGuess) };
        return qUncompress(QByteArray(size, 4) + baData);
    }

    // Glyph number to text, from a font's ToUnicode map.
    QHash<uint, QString> GlyphMap(int nFont)
    {
        // Each font's map is built once and cached. Font number -1 (a name not in the page's /Font
        // table) yields an empty map, which is cached as well.
        if (m_glyphMaps.contains(nFont))
            return m_glyphMaps.value(nFont);
        QHash<uint, QString> map;
        const QString strCMap = QString::fromLatin1(Stream(Ref(Dict(nFont), "/ToUnicode")));
        // Hex as UTF-16 code units, four digits each: "00480069" gives "Hi". Trailing digits short
        // of four are dropped.
        auto unicode = [](const QString& strHex) {
            QString str;
            for (int i = 0; i + 4 <= strHex.size(); i += 4)
                str.append(QChar(strHex.mid(i, 4).toUShort(nullptr, 16)));
            return str;
        };
        static const QRegularExpression reChar(
            QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>"));
        // A range maps to consecutive codes from one code, or to a list of codes.
        static const QRegularExpression reRange(QStringLiteral(
            "<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*(?:<([0-9A-Fa-f]+)>|\\[([^\\]]*)\\])"));
        // Lazy match with a back-reference, so a beginbfchar block ends at its own endbfchar and
        // the two kinds of section can follow each other.
        static const QRegularExpression reSection(
            QStringLiteral("begin(bfchar|bfrange)(.*?)end\\1"),
            QRegularExpression::DotMatchesEverythingOption);
        auto sections = reSection.globalMatch(strCMap);
        while (sections.hasNext()) {
            const auto section = sections.next();
            if (section.captured(1) == QLatin1String("bfchar")) {
                auto it = reChar.globalMatch(section.captured(2));
                while (it.hasNext()) {
                    const auto m = it.next();
                    // A line "<0003> <0041>" maps glyph 3 to "A".
                    map.insert(m.captured(1).toUInt(nullptr, 16), unicode(m.captured(2)));
                }
            } else {
                auto it = reRange.globalMatch(section.captured(2));
                while (it.hasNext()) {
                    const auto m = it.next();
                    const uint nFirst = m.captured(1).toUInt(nullptr, 16);
                    const uint nLast = m.captured(2).toUInt(nullptr, 16);
                    // Array form: the glyphs from nFirst on take the listed strings in turn,
                    // stopping when either the range or the list runs out.
                    if (!m.captured(4).isEmpty()) {
                        static const QRegularExpression reCode(QStringLiteral("<([0-9A-Fa-f]+)>"));
                        auto codes = reCode.globalMatch(m.captured(4));
                        for (uint n = nFirst; n <= nLast && codes.hasNext(); ++n)
                            map.insert(n, unicode(codes.next().captured(1)));
                        continue;
                    }
                    const uint nCode = m.captured(3).toUInt(nullptr, 16);
                    // Offset form: glyph n maps to nCode plus its distance from nFirst, so <0010>
                    // <0012> <0041> gives 0x10→A, 0x11→B, 0x12→C. At most 65536 glyphs are taken
                    // from one range.
                    for (uint n = nFirst; n <= nLast && n - nFirst < 0x10000; ++n)
                        map.insert(n, QString(QChar(char16_t(nCode + n - nFirst))));
                }
            }
        }
        m_glyphMaps.insert(nFont, map);
        return map;
    }

    // Depth-first walk: a node whose dictionary contains "/Type /Pages" recurses into its /Kids in
    // order, and any other node counts as a page, so m_listPages follows document order.
    void AddPages(int nNode)
    {
        const QByteArray baDict = Dict(nNode);
        if (baDict.contains("/Type /Pages")) {
            const int nKids = baDict.indexOf("/Kids");
            const QByteArray baKids = baDict.mid(nKids, baDict.indexOf(']', nKids) - nKids);
            static const QRegularExpression reRef(QStringLiteral("(\\d+) 0 R"));
            auto it = reRef.globalMatch(QString::fromLatin1(baKids));
            while (it.hasNext())
                AddPages(it.next().captured(1).toInt());
            return;
        }
        Page page;
        // Resources are read only through an indirect reference. A page whose /Resources
        // dictionary is written inline gets no images and no fonts.
        int nResources = Ref(baDict, "/Resources");
        const QByteArray baResources = Dict(nResources);
        const auto images = RefTable(baResources, "/XObject");
        // Only image XObjects count; form XObjects in the same table are skipped.
        for (int nImage : images) {
            if (Dict(nImage).contains("/Subtype /Image"))
                ++page.nImages;
        }
        const auto fonts = RefTable(baResources, "/Font");
        // Alternates between font selections like "/F1 12 Tf", which switch the glyph map, and hex
        // strings shown with Tj, whose four-digit glyph numbers are looked up. Glyphs missing from
        // the current map add nothing.
        static const QRegularExpression reText(
            QStringLiteral("/(\\w+)\\s+[\\d.]+\\s+Tf|<([0-9A-Fa-f]*)>\\s*Tj"));
        QHash<uint, QString> glyphs;
        auto it = reText.globalMatch(QString::fromLatin1(Stream(Ref(baDict, "/Contents"))));
        while (it.hasNext()) {
            const auto match = it.next();
            if (!match.captured(1).isEmpty()) {
                glyphs = GlyphMap(fonts.value(match.captured(1), -1));
                continue;
            }
            const QString strHex = match.captured(2);
            for (int i = 0; i + 4 <= strHex.size(); i += 4)
                page.strText.append(glyphs.value(strHex.mid(i, 4).toUInt(nullptr, 16)));
        }
        // Compatibility forms (Kangxi radicals, ligatures) as the plain characters.
        page.strText = page.strText.normalized(QString::NormalizationForm_KC);
        // The white space goes after normalizing, so spaces that NFKC produces from compatibility
        // characters are removed too.
        page.strText.remove(QRegularExpression(QStringLiteral("\\s")));
        m_listPages.append(page);
    }

    QHash<int, QByteArray> m_objects;
    QHash<int, QHash<uint, QString>> m_glyphMaps;
    QList<Page> m_listPages;
};

// The texts as the PDF's text is compared: without the number in front (the
// fonts print digits with glyphs of their own that the PDF does not map back to
// text), white space and marks.
QString Comparable(QString str)
{
    // For example "3.2 Connect `drive`" loses "3.2 ", then its space and backticks, and becomes
    // "Connectdrive".
    str.remove(QRegularExpression(QStringLiteral("^[\\s\\d.]+")));
    str.remove(QRegularExpression(QStringLiteral("[\\s`*]")));
    return str;
}

// The chapter headings ("## ") of a manual.
QStringList Chapters(const QString& strMarkdown)
{
    QStringList listChapters;
    // Only second-level headings count; "### " lines don't, since their third character is #
    // rather than a space.
    for (const QString& strLine : strMarkdown.split(QLatin1Char('\n'))) {
        if (strLine.startsWith(QLatin1String("## ")))
            listChapters.append(Comparable(strLine.mid(3)));
    }
    return listChapters;
}

// Pictures per chapter in the PDF: a chapter starts a page with its heading,
// and runs to the page before the next chapter's.
QList<int> PicturesPerChapter(const PdfPages& pdf, const QStringList& listChapters)
{
    QList<int> listCounts;
    int nChapter = -1;
    // Chapters are matched strictly in order, at most one new chapter per page. A page opens the
    // next chapter only when its comparable text begins with that heading, so one heading never
    // found leaves the list short from there on. Pages before the first chapter, such as the title
    // and preface, count toward none.
    for (const PdfPages::Page& page : pdf.Pages()) {
        if (nChapter + 1 < listChapters.size()
            && Comparable(page.strText).startsWith(listChapters.at(nChapter + 1))) {
            ++nChapter;
            listCounts.append(0);
        }
        if (nChapter >= 0)
            listCounts[nChapter] += page.nImages;
    }
    return listCounts;
}

QString ReadText(const QString& strPath)
{
    QFile file(strPath);
    // An unreadable file gives an empty text and so no chapters, which the size check in the test
    // then rejects.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestManual : public QObject
{
    Q_OBJECT

private slots:
    void everyChapterHasAPicture_data();
    void everyChapterHasAPicture();
    void buildRefusesAManualWithoutPictures_data();
    void buildRefusesAManualWithoutPictures();
};

void TestManual::everyChapterHasAPicture_data()
{
    QTest::addColumn<QString>("strManual");
    QTest::addColumn<QString>("strPdf");
    QTest::newRow("Chinese") << QStringLiteral("manual.md") << QStringLiteral("说明.pdf");
    QTest::newRow("English") << QStringLiteral("manual_en.md") << QStringLiteral("Manual.pdf");
}

void TestManual::everyChapterHasAPicture()
{
    QFETCH(QString, strManual);
    QFETCH(QString, strPdf);
    // Both folders come from the environment: the manuals' markdown is read from the source tree
    // and the built PDFs from the binary tree.
    const QString strSource = qEnvironmentVariable("SERVO_SOURCE_DIR");
    const QString strBinary = qEnvironmentVariable("SERVO_BINARY_DIR");
    QVERIFY2(!strSource.isEmpty() && !strBinary.isEmpty(), "SERVO_SOURCE_DIR/SERVO_BINARY_DIR");
    const QStringList listChapters
        = Chapters(ReadText(QDir(strSource).filePath(QStringLiteral("help/") + strManual)));
    // At least ten chapters, so a manual that was misread or is nearly empty can't pass with few
    // checks.
    QVERIFY(listChapters.size() >= 10);

    PdfPages pdf;
    QString strError;
    QVERIFY2(pdf.Load(QDir(strBinary).filePath(QStringLiteral("help/") + strPdf), strError),
        qPrintable(strError));
    const QList<int> listCounts = PicturesPerChapter(pdf, listChapters);
    // On failure, listChapters.value(listCounts.size()) is the first heading that no page started
    // with.
    QVERIFY2(listCounts.size() == listChapters.size(),
        qPrintable(QStringLiteral("chapter \"%1\" not found in the PDF")
                       .arg(listChapters.value(listCounts.size()))));
    for (int i = 0; i < listChapters.size(); ++i) {
        QVERIFY2(listCounts.at(i) >= 1,
            qPrintable(QStringLiteral("no picture in chapter \"%1\"").arg(listChapters.at(i))));
    }
}

void TestManual::buildRefusesAManualWithoutPictures_data()
{
    QTest::addColumn<QString>("strMarkdown");
    QTest::addColumn<bool>("bWritten");
    // Title, preface and chapter 1 with one picture; each row then adds a chapter 2 that has a
    // picture, has none, or names a picture file that doesn't exist.
    const QString strHead
        = QStringLiteral("# 手册\n\n前言\n\n## 1 第一章\n\n![图](pictures/one.png)\n\n");
    QTest::newRow("every chapter pictured")
        << strHead + QStringLiteral("## 2 第二章\n\n文字\n\n![图](pictures/one.png)\n") << true;
    QTest::newRow("a chapter without picture")
        << strHead + QStringLiteral("## 2 第二章\n\n文字\n") << false;
    QTest::newRow("a picture that is not there")
        << strHead + QStringLiteral("## 2 第二章\n\n![图](pictures/two.png)\n") << false;
}

void TestManual::buildRefusesAManualWithoutPictures()
{
    QFETCH(QString, strMarkdown);
    QFETCH(bool, bWritten);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Only shots/one.png is created, and that folder is passed with --pictures, so two.png in the
    // third row is never there.
    QDir(dir.path()).mkdir(QStringLiteral("shots"));
    QImage picture(200, 120, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(dir.filePath(QStringLiteral("shots/one.png"))));
    QFile md(dir.filePath(QStringLiteral("manual.md")));
    QVERIFY(md.open(QIODevice::WriteOnly));
    md.write(strMarkdown.toUtf8());
    md.close();

    const QString strPdf = dir.filePath(QStringLiteral("out.pdf"));
    QProcess make;
    make.start(
        QDir(qEnvironmentVariable("SERVO_BINARY_DIR")).filePath(QStringLiteral("help/makemanual")),
        { QStringLiteral("--pictures"), dir.filePath(QStringLiteral("shots")), md.fileName(),
            strPdf });
    QVERIFY(make.waitForFinished(30000));
    // The build must exit with zero exactly when the PDF is expected, and leave no PDF behind when
    // it refuses.
    QCOMPARE(make.exitCode() == 0, bWritten);
    QCOMPARE(QFileInfo::exists(strPdf), bWritten);
    if (!bWritten) {
        // A refusal is reported on standard error under the program's "makemanual:" prefix.
        QVERIFY(make.readAllStandardError().contains("makemanual:"));
        return;
    }
    // The reader finds both chapters and the one picture each has.
    PdfPages pdf;
    QString strError;
    QVERIFY2(pdf.Load(strPdf, strError), qPrintable(strError));
    // The title and preface page count toward no chapter, so only the two chapters' single
    // pictures are expected.
    QCOMPARE(PicturesPerChapter(pdf, Chapters(strMarkdown)), QList<int>({ 1, 1 }));
}

QTEST_GUILESS_MAIN(TestManual)
#include "tst_manual.moc"

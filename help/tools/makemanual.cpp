// Turns the user manual (Markdown) into the PDF the help menu opens, and the
// text of a terminal session into a picture of it for the manual.
//
//   makemanual [--pictures DIR]... <manual.md> <output.pdf>
//   makemanual --terminal <session.txt> <output.png>
//
// A picture named in the manual is looked up by its file name in each
// --pictures folder (the screenshots the build makes), then relative to the
// manual. Every chapter ("## " heading) starts on a new page and must have a
// picture; a picture that cannot be read, or a chapter without one, fails.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <cstdio>

namespace {

void Fail(const QString& strMessage)
{
    std::fprintf(stderr, "makemanual: %s\n", qPrintable(strMessage));
}

// Finds the manual's pictures in the build's pictures folders first.
class ManualDocument : public QTextDocument
{
public:
    ManualDocument(const QStringList& listFolders, const QString& strManualFolder)
        : m_listFolders(listFolders)
        , m_strManualFolder(strManualFolder)
    {
    }

    // The file of a picture named in the manual, empty when there is none.
    QString PictureFile(const QString& strName) const
    {
        const QString strFileName = QFileInfo(strName).fileName();
        for (const QString& strFolder : m_listFolders) {
            const QString strPath = QDir(strFolder).filePath(strFileName);
            if (QFileInfo(strPath).isFile())
                return strPath;
        }
        const QString strPath = QDir(m_strManualFolder).filePath(strName);
        return QFileInfo(strPath).isFile() ? strPath : QString();
    }

protected:
    QVariant loadResource(int nType, const QUrl& name) override
    {
        if (nType == QTextDocument::ImageResource) {
            const QString strPath = PictureFile(name.toString());
            const QImage image(strPath);
            if (!image.isNull())
                return image;
        }
        return QTextDocument::loadResource(nType, name);
    }

private:
    QStringList m_listFolders;
    QString m_strManualFolder;
};

// Pictures (screenshots) no wider than the printed text, their proportions kept;
// each chapter on a new page. False when a picture cannot be read or a chapter
// has none.
bool LayOut(ManualDocument& doc)
{
    constexpr qreal kMaxWidth = 560; // document pixels; the text is a little wider
    bool bOk = true;
    QString strChapter;
    int nChapterPictures = 0;
    auto endChapter = [&]() {
        if (!strChapter.isEmpty() && nChapterPictures == 0) {
            Fail(QStringLiteral("chapter \"%1\" has no picture").arg(strChapter));
            bOk = false;
        }
    };
    QList<QPair<QTextFragment, QTextImageFormat>> listFits;
    QList<QTextBlock> listChapters;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 2) {
            endChapter();
            strChapter = block.text();
            nChapterPictures = 0;
            listChapters.append(block);
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextImageFormat image = it.fragment().charFormat().toImageFormat();
            if (!image.isValid())
                continue;
            const QImage picture(doc.PictureFile(image.name()));
            if (picture.isNull()) {
                Fail(QStringLiteral("picture %1 not found or not readable").arg(image.name()));
                bOk = false;
                continue;
            }
            ++nChapterPictures;
            if (picture.width() <= kMaxWidth)
                continue;
            image.setWidth(kMaxWidth);
            image.setHeight(picture.height() * kMaxWidth / picture.width());
            listFits.append(qMakePair(it.fragment(), image));
        }
    }
    endChapter();
    for (const auto& fit : qAsConst(listFits)) {
        QTextCursor cursor(&doc);
        cursor.setPosition(fit.first.position());
        cursor.setPosition(fit.first.position() + fit.first.length(), QTextCursor::KeepAnchor);
        cursor.setCharFormat(fit.second);
    }
    for (const QTextBlock& block : qAsConst(listChapters)) {
        QTextBlockFormat format = block.blockFormat();
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        QTextCursor(block).setBlockFormat(format);
    }
    return bOk;
}

QFont ManualFont()
{
    QFont::insertSubstitutions(QStringLiteral("微软雅黑"),
        { QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"),
            QStringLiteral("WenQuanYi Micro Hei") });
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(10);
    return font;
}

int WriteManual(const QStringList& listFolders, const QString& strSource, const QString& strTarget)
{
    QFile source(strSource);
    if (!source.open(QIODevice::ReadOnly)) {
        Fail(QStringLiteral("cannot read %1").arg(strSource));
        return 1;
    }
    QDir().mkpath(QFileInfo(strTarget).absolutePath());

    const QString strMarkdown = QString::fromUtf8(source.readAll());
    // The document title is the manual's first heading.
    QString strTitle = strMarkdown.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (strTitle.startsWith(QLatin1String("# ")))
        strTitle = strTitle.mid(2).trimmed();

    const QString strFolder = QFileInfo(strSource).absolutePath();
    ManualDocument doc(listFolders, strFolder);
    doc.setDefaultFont(ManualFont());
    doc.setDefaultStyleSheet(QStringLiteral("table { border-collapse: collapse; }"));
    const QUrl folder = QUrl::fromLocalFile(strFolder + QLatin1Char('/'));
    doc.setBaseUrl(folder);
    doc.setMetaInformation(QTextDocument::DocumentUrl, folder.toString());
    doc.setMarkdown(strMarkdown);
    if (!LayOut(doc)) {
        Fail(QStringLiteral("%1 not written").arg(strTarget));
        return 1;
    }

    // Written beside the target and moved in place whole: a failed run leaves no
    // half-written manual for the build to take as done.
    const QString strPartial = strTarget + QStringLiteral(".part");
    {
        QPdfWriter writer(strPartial);
        writer.setTitle(strTitle);
        writer.setCreator(QStringLiteral("TalvorTool"));
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
            QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter));
        doc.print(&writer);
    }
    QFile::remove(strTarget);
    if (!QFileInfo(strPartial).isFile() || !QFile::rename(strPartial, strTarget)) {
        Fail(QStringLiteral("%1 was not written").arg(strTarget));
        return 1;
    }
    return 0;
}

// A terminal window with the session's text: commands (lines starting "$ ")
// in green, their output in grey, long lines wrapped.
int WriteTerminalPicture(const QString& strSource, const QString& strTarget)
{
    QFile source(strSource);
    if (!source.open(QIODevice::ReadOnly)) {
        Fail(QStringLiteral("cannot read %1").arg(strSource));
        return 1;
    }
    constexpr int kColumns = 92;
    QStringList listLines;
    const QStringList listSource
        = QString::fromUtf8(source.readAll()).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    for (QString strLine : listSource) {
        do {
            listLines.append(strLine.left(kColumns));
            strLine = strLine.mid(kColumns);
        } while (!strLine.isEmpty());
    }
    while (!listLines.isEmpty() && listLines.last().isEmpty())
        listLines.removeLast();

    QFont font(QStringLiteral("Noto Sans Mono CJK SC"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(14);
    const QFontMetrics metrics(font);
    constexpr int kMargin = 10;
    const int nLineH = metrics.lineSpacing();
    int nWidth = metrics.horizontalAdvance(QString(kColumns, QLatin1Char('M')));
    for (const QString& strLine : qAsConst(listLines))
        nWidth = qMax(nWidth, metrics.horizontalAdvance(strLine));
    QImage image(
        nWidth + 2 * kMargin, int(listLines.size()) * nLineH + 2 * kMargin, QImage::Format_RGB32);
    image.fill(QColor(30, 32, 36));
    {
        QPainter painter(&image);
        painter.setFont(font);
        int nY = kMargin + metrics.ascent();
        for (const QString& strLine : qAsConst(listLines)) {
            painter.setPen(strLine.startsWith(QLatin1String("$ ")) ? QColor(120, 220, 120)
                                                                   : QColor(225, 225, 225));
            painter.drawText(kMargin, nY, strLine);
            nY += nLineH;
        }
    }
    if (listLines.isEmpty() || !image.save(strTarget)) {
        Fail(QStringLiteral("%1 not written").arg(strTarget));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QStringList listArgs = app.arguments().mid(1);
    if (listArgs.size() == 3 && listArgs.first() == QLatin1String("--terminal"))
        return WriteTerminalPicture(listArgs.at(1), listArgs.at(2));
    QStringList listFolders;
    while (listArgs.size() > 2 && listArgs.first() == QLatin1String("--pictures")) {
        listFolders.append(listArgs.at(1));
        listArgs = listArgs.mid(2);
    }
    if (listArgs.size() != 2) {
        std::fprintf(stderr,
            "usage: makemanual [--pictures DIR]... <manual.md> <output.pdf>\n"
            "       makemanual --terminal <session.txt> <output.png>\n");
        return 2;
    }
    return WriteManual(listFolders, listArgs.at(0), listArgs.at(1));
}

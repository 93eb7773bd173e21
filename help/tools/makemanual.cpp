// Turns the user manual (Markdown) into the PDF the help menu opens.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <cstdio>

namespace {

// Pictures (screenshots) no wider than the printed text, their proportions kept.
void FitPictures(QTextDocument& doc, const QString& strFolder)
{
    constexpr qreal kMaxWidth = 560; // document pixels; the text is a little wider
    QList<QPair<QTextFragment, QTextImageFormat>> listFits;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextImageFormat image = it.fragment().charFormat().toImageFormat();
            if (!image.isValid())
                continue;
            const QImage picture(strFolder + QLatin1Char('/') + image.name());
            if (picture.isNull() || picture.width() <= kMaxWidth)
                continue;
            image.setWidth(kMaxWidth);
            image.setHeight(picture.height() * kMaxWidth / picture.width());
            listFits.append(qMakePair(it.fragment(), image));
        }
    }
    for (const auto& fit : qAsConst(listFits)) {
        QTextCursor cursor(&doc);
        cursor.setPosition(fit.first.position());
        cursor.setPosition(fit.first.position() + fit.first.length(), QTextCursor::KeepAnchor);
        cursor.setCharFormat(fit.second);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: makemanual <manual.md> <output.pdf>\n");
        return 2;
    }
    const QString strSource = QString::fromLocal8Bit(argv[1]);
    const QString strTarget = QString::fromLocal8Bit(argv[2]);
    QFile source(strSource);
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "makemanual: cannot read %s\n", argv[1]);
        return 1;
    }
    QDir().mkpath(QFileInfo(strTarget).absolutePath());

    const QString strMarkdown = QString::fromUtf8(source.readAll());
    // The document title is the manual's first heading.
    QString strTitle = strMarkdown.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (strTitle.startsWith(QLatin1String("# ")))
        strTitle = strTitle.mid(2).trimmed();

    QPdfWriter writer(strTarget);
    writer.setTitle(strTitle);
    writer.setCreator(QStringLiteral("TalvorTool"));
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
        QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter));

    QFont::insertSubstitutions(QStringLiteral("微软雅黑"),
        { QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"),
            QStringLiteral("WenQuanYi Micro Hei") });
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(10);

    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setDefaultStyleSheet(QStringLiteral("table { border-collapse: collapse; }"));
    // Pictures are named relative to the manual's folder (the printed copy of
    // the document finds them through its document address).
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(strSource).absolutePath() + QLatin1Char('/'));
    doc.setBaseUrl(folder);
    doc.setMetaInformation(QTextDocument::DocumentUrl, folder.toString());
    doc.setMarkdown(strMarkdown);
    FitPictures(doc, QFileInfo(strSource).absolutePath());
    doc.print(&writer);
    if (!QFileInfo(strTarget).isFile()) {
        std::fprintf(stderr, "makemanual: %s was not written\n", argv[2]);
        return 1;
    }
    return 0;
}

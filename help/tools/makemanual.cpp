// Turns the user manual (Markdown) into the PDF the help menu opens.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>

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
    doc.setMarkdown(strMarkdown);
    doc.print(&writer);
    if (!QFileInfo(strTarget).isFile()) {
        std::fprintf(stderr, "makemanual: %s was not written\n", argv[2]);
        return 1;
    }
    return 0;
}

// Draws the tool's icons. Run once by make-icons.sh; the PNG files it writes are
// committed under resources/image, so the build does not run it.
#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#ifdef DRAWICONS_SVG
#include <QSvgGenerator>
#endif
#include <functional>

namespace {

// The shared palette; every icon below draws with these colours or a few local ones.
const QColor kBlue(0x2b, 0x6c, 0xc4);
const QColor kDarkBlue(0x1d, 0x3f, 0x72);
const QColor kGreen(0x2e, 0x9e, 0x4f);
const QColor kRed(0xd6, 0x3b, 0x32);
const QColor kOrange(0xf0, 0x9a, 0x1a);
const QColor kGrey(0x5f, 0x67, 0x70);
const QColor kLight(0xf4, 0xf6, 0xf8);

using Painter = std::function<void(QPainter&)>;

// Returns a font sized in pixels, so that text scales with the painter's transform like every
// other shape.
QFont Font(const QString& strFamily, int nPixel, bool bBold = true)
{
    QFont font(strFamily);
    font.setPixelSize(nPixel);
    font.setBold(bBold);
    return font;
}

// Centres the text in rc, using the pen colour as the text colour.
void Text(
    QPainter& p, const QRectF& rc, const QString& strText, const QFont& font, const QColor& color)
{
    p.setFont(font);
    p.setPen(color);
    p.drawText(rc, Qt::AlignCenter, strText);
}

// All icons are drawn on a 64 x 64 canvas and scaled by the writer.
void Plug(QPainter& p, bool bJoined)
{
    p.setPen(Qt::NoPen);
    // Left half: socket with cable.
    const qreal nGap = bJoined ? 0 : 10;
    p.setBrush(kGrey);
    p.drawRoundedRect(QRectF(2, 29, 14, 6), 3, 3);
    p.setBrush(bJoined ? kGreen : kGrey);
    p.drawRoundedRect(QRectF(14, 20, 16 - nGap / 2, 24), 4, 4);
    // Right half: plug with two pins.
    p.setBrush(bJoined ? kGreen : kGrey);
    p.drawRoundedRect(QRectF(34 + nGap / 2, 20, 16 - nGap / 2, 24), 4, 4);
    p.setBrush(kGrey);
    p.drawRoundedRect(QRectF(48, 29, 14, 6), 3, 3);
    p.setBrush(bJoined ? kDarkBlue : kGrey);
    // Apart, the pins move 6 units left to x=27, so they stick out of the plug into the gap.
    // Joined, they span 28 to 36 and bridge both bodies.
    p.drawRect(QRectF(28 + nGap / 2 - (bJoined ? 0 : 6), 24, 8, 4));
    p.drawRect(QRectF(28 + nGap / 2 - (bJoined ? 0 : 6), 36, 8, 4));
    if (!bJoined) {
        // The red slash across the gap marks the broken connection.
        p.setPen(QPen(kRed, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(22, 54), QPointF(42, 10));
    }
}

void Scope(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kGrey);
    p.drawRoundedRect(QRectF(2, 8, 60, 48), 6, 6);
    p.setBrush(QColor(0x12, 0x24, 0x1a));
    p.drawRect(QRectF(7, 13, 50, 38));
    p.setPen(QPen(QColor(0x2f, 0x55, 0x3c), 1));
    // Grid lines every 10 units inside the screen: x at 17, 27, 37 and 47; y at 22, 32 and 42.
    for (int x = 17; x < 57; x += 10)
        p.drawLine(QPointF(x, 13), QPointF(x, 51));
    for (int y = 22; y < 51; y += 10)
        p.drawLine(QPointF(7, y), QPointF(57, y));
    QPainterPath path;
    for (int i = 0; i <= 50; ++i) {
        // With 50 steps and a period of 25 the trace shows two full waves, from y=19 to y=45,
        // inside the screen that runs from 13 to 51.
        const qreal y = 32 - 13 * qSin(i * 2 * M_PI / 25);
        if (i == 0)
            path.moveTo(7, y);
        else
            path.lineTo(7 + i, y);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x5c, 0xf0, 0x7c), 3));
    p.drawPath(path);
}

void Sheet(QPainter& p)
{
    p.setPen(QPen(kGrey, 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(10, 4, 40, 54), 4, 4);
}

void ParamPage(QPainter& p)
{
    Sheet(p);
    p.setPen(QPen(kBlue, 3, Qt::SolidLine, Qt::RoundCap));
    const qreal knob[] = { 34, 22, 40 };
    for (int i = 0; i < 3; ++i) {
        // Slider rows at y=16, 29 and 42, with the knobs at the x positions in knob.
        const qreal y = 16 + i * 13;
        p.setPen(QPen(kGrey, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(17, y), QPointF(43, y));
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QPointF(knob[i], y), 5, 5);
    }
    p.setBrush(kOrange);
    p.drawEllipse(QPointF(48, 50), 11, 11);
    // The 22-unit square from (37,39) is centred on the orange disc at (48,50), so the letter sits
    // in the middle of it.
    Text(p, QRectF(37, 39, 22, 22), QStringLiteral("P"), Font("DejaVu Sans", 15), Qt::white);
}

void Wrench(QPainter& p, const QColor& color)
{
    p.save();
    // Drawn around the canvas centre and turned 45 degrees, so the handle and the head lie along
    // the diagonal.
    p.translate(32, 32);
    p.rotate(-45);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(-5, -8, 10, 36), 4, 4);
    QPainterPath head;
    head.addEllipse(QPointF(0, -16), 13, 13);
    QPainterPath jaw;
    jaw.addRect(QRectF(-5, -32, 10, 16));
    // Cutting the 10-unit-wide rectangle out of the upper half of the head leaves the open jaw of
    // the wrench.
    p.drawPath(head.subtracted(jaw));
    p.restore();
}

void RunPage(QPainter& p)
{
    Wrench(p, kGrey);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    QPolygonF play;
    // The play triangle overlaps the lower right of the wrench.
    play << QPointF(36, 34) << QPointF(36, 60) << QPointF(60, 47);
    p.drawPolygon(play);
}

void Analyse(QPainter& p)
{
    p.setPen(Qt::NoPen);
    const qreal bar[] = { 20, 34, 26, 44 };
    for (int i = 0; i < 4; ++i) {
        p.setBrush(i == 3 ? kBlue : QColor(0x7f, 0xa7, 0xdc));
        // The bars stand on y=58 and grow upward by their heights; only the last one is drawn in
        // the full blue.
        p.drawRect(QRectF(6 + i * 11, 58 - bar[i], 8, bar[i]));
    }
    p.setPen(QPen(kDarkBlue, 4));
    // A translucent white (alpha 160) lens lets the bars behind the magnifier show through.
    p.setBrush(QColor(255, 255, 255, 160));
    p.drawEllipse(QPointF(40, 24), 12, 12);
    p.setPen(QPen(kDarkBlue, 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(49, 33), QPointF(59, 43));
}

void StatusPage(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kDarkBlue);
    p.drawRoundedRect(QRectF(4, 10, 56, 44), 6, 6);
    const QColor lamp[] = { kGreen, kOrange, kRed, kGreen, kGreen, QColor(0x6b, 0x77, 0x84) };
    for (int i = 0; i < 6; ++i) {
        p.setBrush(lamp[i]);
        // Two rows of three lamps: i%3 picks x at 16, 32 or 48, and i/3 picks y at 22 or 42.
        p.drawEllipse(QPointF(16 + (i % 3) * 16, 22 + (i / 3) * 20), 6, 6);
    }
}

void Upgrade(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kGrey);
    p.drawRoundedRect(QRectF(8, 40, 48, 18), 3, 3);
    // Five pins under the board, 9 units apart, starting at x=12.
    for (int i = 0; i < 5; ++i)
        p.drawRect(QRectF(12 + i * 9, 58, 4, 5));
    p.setBrush(kLight);
    p.drawEllipse(QPointF(48, 49), 3, 3);
    p.setBrush(kGreen);
    QPolygonF arrow;
    // An upward arrow drawn as a single polygon: the tip at (32,2), the head's edges at y=22, then
    // the shaft from x=25 to 39 down to y=36.
    arrow << QPointF(32, 2) << QPointF(50, 22) << QPointF(39, 22) << QPointF(39, 36)
          << QPointF(25, 36) << QPointF(25, 22) << QPointF(14, 22);
    p.drawPolygon(arrow);
}

void Help(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(QPointF(32, 32), 29, 29);
    Text(p, QRectF(0, 0, 64, 64), QStringLiteral("?"), Font("DejaVu Sans", 40), Qt::white);
}

void Alarm(QPainter& p)
{
    QPolygonF tri;
    tri << QPointF(32, 4) << QPointF(62, 58) << QPointF(2, 58);
    p.setPen(QPen(kRed, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0xff, 0xd5, 0x4f));
    p.drawPolygon(tri);
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    // The 7-unit bar starts at 28.5, which centres it on x=32 above the dot.
    p.drawRoundedRect(QRectF(28.5, 20, 7, 22), 3, 3);
    p.drawEllipse(QPointF(32, 50), 4, 4);
}

void Badge(
    QPainter& p, const QColor& color, const QString& strText, const QString& strFamily, int nPixel)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(4, 8, 56, 48), 8, 8);
    Text(p, QRectF(4, 8, 56, 48), strText, Font(strFamily, nPixel), Qt::white);
}

void Internet(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(QPointF(32, 32), 29, 29);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 2.5));
    // A narrow ellipse and three straight lines draw the globe's meridian and parallels.
    p.drawEllipse(QPointF(32, 32), 12, 27);
    p.drawLine(QPointF(32, 4), QPointF(32, 60));
    p.drawLine(QPointF(4, 32), QPointF(60, 32));
    p.drawLine(QPointF(9, 18), QPointF(55, 18));
    p.drawLine(QPointF(9, 46), QPointF(55, 46));
}

void Versions(QPainter& p)
{
    Sheet(p);
    p.setPen(QPen(QColor(0xb8, 0xc2, 0xcc), 3, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(18, 14 + i * 8), QPointF(42, 14 + i * 8));
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(QPointF(44, 46), 15, 15);
    // Same centring as ParamPage: the 30-unit square from (29,31) sits on the disc at (44,46).
    Text(p, QRectF(29, 31, 30, 30), QStringLiteral("i"), Font("DejaVu Serif", 24), Qt::white);
}

void Translation(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawRoundedRect(QRectF(2, 4, 36, 32), 6, 6);
    QPolygonF tail1;
    tail1 << QPointF(10, 34) << QPointF(10, 44) << QPointF(20, 34);
    p.drawPolygon(tail1);
    // Two speech bubbles, the second drawn later and overlapping the first's lower right.
    Text(p, QRectF(2, 4, 36, 32), QStringLiteral("文"), Font("Noto Sans CJK SC", 22), Qt::white);
    p.setBrush(kOrange);
    p.drawRoundedRect(QRectF(26, 26, 36, 32), 6, 6);
    QPolygonF tail2;
    tail2 << QPointF(54, 56) << QPointF(54, 63) << QPointF(46, 56);
    p.drawPolygon(tail2);
    Text(p, QRectF(26, 26, 36, 32), QStringLiteral("A"), Font("DejaVu Sans", 22), Qt::white);
}

void Edit(QPainter& p)
{
    p.save();
    p.translate(32, 32);
    // The pencil is laid out along the vertical axis and then turned 45 degrees about the canvas
    // centre.
    p.rotate(45);
    p.setPen(Qt::NoPen);
    p.setBrush(kOrange);
    p.drawRect(QRectF(-7, -26, 14, 38));
    p.setBrush(QColor(0xe8, 0x8b, 0x9b));
    p.drawRoundedRect(QRectF(-7, -30, 14, 8), 3, 3);
    p.setBrush(QColor(0xf3, 0xd9, 0xa4));
    QPolygonF tip;
    tip << QPointF(-7, 12) << QPointF(7, 12) << QPointF(0, 26);
    p.drawPolygon(tip);
    p.setBrush(kGrey);
    QPolygonF lead;
    lead << QPointF(-2.5, 21) << QPointF(2.5, 21) << QPointF(0, 26);
    p.drawPolygon(lead);
    p.restore();
    p.setPen(QPen(kGrey, 3, Qt::SolidLine, Qt::RoundCap));
    // The stroke under the pencil is drawn after restore, in plain canvas coordinates.
    p.drawLine(QPointF(8, 60), QPointF(36, 60));
}

// The application: a servo motor face (gear rim) with the letter T.
void AppIcon(QPainter& p)
{
    QPainterPath gear;
    const int nTeeth = 10;
    // Twenty arcs of 18 degrees each: even ones at radius 31 form teeth, odd ones at 25 form gaps.
    // Joining them gives the radial flanks.
    for (int i = 0; i < nTeeth * 2; ++i) {
        const qreal a0 = (i - 0.5) * M_PI / nTeeth;
        const qreal a1 = (i + 0.5) * M_PI / nTeeth;
        const qreal r = (i % 2 == 0) ? 31 : 25;
        const QPointF p0(32 + r * qCos(a0), 32 + r * qSin(a0));
        const QPointF p1(32 + r * qCos(a1), 32 + r * qSin(a1));
        if (i == 0)
            gear.moveTo(p0);
        else
            gear.lineTo(p0);
        gear.lineTo(p1);
    }
    gear.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kDarkBlue);
    p.drawPath(gear);
    p.setBrush(kBlue);
    p.drawEllipse(QPointF(32, 32), 21, 21);
    // As an outline, so the scalable icon needs no font where it is shown.
    QPainterPath letter;
    letter.addText(0, 0, Font("DejaVu Sans", 30), QStringLiteral("T"));
    // The glyph is placed at the origin and then moved so that its bounding box is centred on
    // (32,32).
    letter.translate(QPointF(32, 32) - letter.boundingRect().center());
    p.fillPath(letter, Qt::white);
}

bool WriteSvg(const QString& strPath, const Painter& draw)
{
#ifdef DRAWICONS_SVG
    QSvgGenerator svg;
    svg.setFileName(strPath);
    // Size and view box are both 64, so the drawing's coordinates carry over one to one.
    svg.setSize(QSize(64, 64));
    svg.setViewBox(QRect(0, 0, 64, 64));
    svg.setTitle(QStringLiteral("TalvorTool"));
    QPainter p(&svg);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    // The result reports whether painting on the generator finished.
    return p.end();
#else
    Q_UNUSED(draw)
    qWarning("%s: not written, drawicons was built without Qt SVG", qPrintable(strPath));
    return false;
#endif
}

bool Write(const QString& strPath, int nSize, const Painter& draw)
{
    // Premultiplied ARGB filled with transparent keeps the corners outside each shape clear.
    QImage image(nSize, nSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Maps the 64-unit canvas onto the image; for 16 pixels that is a factor of 0.25.
    p.scale(nSize / 64.0, nSize / 64.0);
    draw(p);
    p.end();
    return image.save(strPath, "PNG");
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    // Both output directories are required; without them the program prints usage and exits with
    // code 2.
    if (argc < 3) {
        qWarning("usage: drawicons <image dir> <app icon dir> [<hicolor dir> <icon name>]");
        return 2;
    }
    const QDir dirImage(QString::fromLocal8Bit(argv[1]));
    const QDir dirApp(QString::fromLocal8Bit(argv[2]));
    const QList<QPair<QString, Painter>> listIcons {
        { "connector", [](QPainter& p) { Plug(p, true); } },
        { "disconnected", [](QPainter& p) { Plug(p, false); } },
        { "oscilloscope", Scope },
        { "param_page", ParamPage },
        { "run_page", RunPage },
        { "analyse", Analyse },
        { "status_page", StatusPage },
        { "upgrade", Upgrade },
        { "Help", Help },
        { "alarm", Alarm },
        { "Chinese",
            [](QPainter& p) {
                Badge(p, kRed, QStringLiteral("中"), QStringLiteral("Noto Sans CJK SC"), 34);
            } },
        { "English",
            [](QPainter& p) { Badge(p, kBlue, QStringLiteral("EN"), "DejaVu Sans", 24); } },
        { "Internet", Internet },
        { "versions", Versions },
        { "translation", Translation },
        { "edit", Edit },
    };
    bool bOk = true;
    // With &= a failed file does not stop the others from being written; any failure ends with
    // exit code 1.
    for (const auto& icon : listIcons)
        bOk &= Write(dirImage.filePath(icon.first + ".png"), 64, icon.second);
    for (int nSize : { 16, 24, 32, 48, 64, 128, 256 })
        bOk &= Write(
            dirApp.filePath(QStringLiteral("TalvorTool-%1.png").arg(nSize)), nSize, AppIcon);
    // The desktop's icon theme: hicolor/<size>/apps/<name>.png and the scalable one.
    if (argc >= 5) {
        // The theme files are written only when both the theme directory and the icon name are
        // given.
        const QDir dirTheme(QString::fromLocal8Bit(argv[3]));
        const QString strName = QString::fromLocal8Bit(argv[4]);
        for (int nSize : { 16, 22, 24, 32, 48, 64, 128, 256 }) {
            const QString strDir = QStringLiteral("%1x%1/apps").arg(nSize);
            // Each size directory is created before the image is written into it.
            bOk &= dirTheme.mkpath(strDir);
            bOk &= Write(
                dirTheme.filePath(strDir + QLatin1Char('/') + strName + ".png"), nSize, AppIcon);
        }
        bOk &= dirTheme.mkpath(QStringLiteral("scalable/apps"));
        bOk &= WriteSvg(dirTheme.filePath("scalable/apps/" + strName + ".svg"), AppIcon);
    }
    return bOk ? 0 : 1;
}

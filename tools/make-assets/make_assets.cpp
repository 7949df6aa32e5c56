// Draws the image assets that ship in Data/Pref. The files carry the ".@Marrowind" extension;
// the application recognises their format from their content.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

// These shared colours tie the assets together: kNight ends both the icon tile's gradient and the
// background's vertical gradient, and kBlue draws both the tile outline and the icon's cross.
const QColor kNight(1, 10, 30);
const QColor kBlue(73, 170, 255);
const QColor kGreen(152, 255, 88);

// The format is passed explicitly because Qt would otherwise try to infer it from the
// ".@Marrowind" suffix. A quality of -1 keeps Qt's default. On failure it reports to stderr and
// returns false; on success it prints the path and pixel size.
bool save(const QImage& image, const QString& dir, const char* name, const char* format, int quality = -1)
{
    const QString path = dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".@Marrowind");
    if (!image.save(path, format, quality)) {
        std::fprintf(stderr, "make_assets: can't write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s %dx%d\n", qPrintable(path), image.width(), image.height());
    return true;
}

// The app icon: a ring with the four face-button marks on a night-blue tile.
QImage appIcon()
{
    // Premultiplied ARGB is filled transparent so the corners outside the rounded tile stay clear.
    QImage img(256, 256, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient tile(0, 0, 256, 256);
    tile.setColorAt(0, QColor(16, 40, 92));
    tile.setColorAt(1, kNight);
    p.setBrush(tile);
    p.setPen(QPen(kBlue, 6));
    // The 8-pixel inset leaves room inside the 256-pixel canvas for half of the 6-pixel outline.
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255), 16));
    // The four marks sit around the centre (128,128): the triangle above (y 78–108), the circle to
    // the right (x 164), the cross below (y 152–176) and the square to the left (x 79–105).
    p.drawEllipse(QPointF(128, 128), 76, 76);
    p.setPen(QPen(kGreen, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath triangle;
    triangle.moveTo(128, 78);
    triangle.lineTo(146, 108);
    triangle.lineTo(110, 108);
    triangle.closeSubpath();
    p.drawPath(triangle);
    p.setPen(QPen(QColor(255, 96, 110), 9));
    p.drawEllipse(QPointF(164, 128), 15, 15);
    p.setPen(QPen(kBlue, 9, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(116, 152), QPointF(140, 176));
    p.drawLine(QPointF(140, 152), QPointF(116, 176));
    p.setPen(QPen(QColor(236, 130, 255), 9, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawRect(QRectF(79, 115, 26, 26));
    return img;
}

QImage solid(int w, int h, const QColor& color)
{
    // Plain ARGB32 stores the colour unpremultiplied, so "Black" keeps alpha 190 as given.
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(color);
    return img;
}

// An editor background: night blue with soft light from the upper left and a faint ring.
QImage background(int w, int h)
{
    // There is no initial fill, but the opaque gradient fillRect that follows sets every pixel.
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient base(0, 0, 0, h);
    base.setColorAt(0, QColor(8, 24, 60));
    base.setColorAt(1, kNight);
    p.fillRect(img.rect(), base);
    // For 1920x1080, the glow is centred at (384,162) with a radius of 1152, fading to fully
    // transparent at its edge.
    QRadialGradient glow(QPointF(w * 0.2, h * 0.15), w * 0.6);
    glow.setColorAt(0, QColor(40, 110, 200, 120));
    glow.setColorAt(1, QColor(40, 110, 200, 0));
    p.fillRect(img.rect(), glow);
    // Pen widths scale with height. At 1080 pixels, the ring is 27 pixels wide and the lines are
    // 6.75 pixels.
    p.setPen(QPen(QColor(73, 170, 255, 28), h / 40.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(w * 0.82, h * 0.7), h * 0.42, h * 0.42);
    p.setPen(QPen(QColor(255, 255, 255, 14), h / 160.0));
    // Each line rises from x = 0.1·i·w at the bottom to 0.55 width further right at the top, so
    // all six are parallel.
    for (int i = 0; i < 6; ++i)
        p.drawLine(QPointF(w * (0.1 * i), h), QPointF(w * (0.1 * i + 0.55), 0));
    return img;
}

// Shown in place of an account's original avatar when it has none.
QImage noAvatar()
{
    QImage img(440, 440, QImage::Format_ARGB32);
    img.fill(QColor(30, 34, 44));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 98, 116));
    p.drawEllipse(QPointF(220, 160), 70, 70);
    // Angles are in sixteenths of a degree, so 180*16 gives the upper half-ellipse (y 240–350),
    // forming the shoulders.
    p.drawPie(QRectF(100, 240, 240, 220), 0, 180 * 16);
    p.setPen(QPen(QColor(232, 60, 60), 22, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(70, 70), QPointF(370, 370));
    p.setPen(QColor(255, 255, 255));
    QFont f(QStringLiteral("DejaVu Sans"), 22);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(0, 370, 440, 60), Qt::AlignCenter, QStringLiteral("No original avatar"));
    return img;
}

} // namespace

int main(int argc, char* argv[])
{
    // This must be set before QGuiApplication is constructed so that painting text needs no
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_assets <Data/Pref folder>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // The && chain stops at the first failure, leaving later assets unwritten. A missing folder
    // also yields exit code 1.
    bool ok = QDir(dir).exists();
    ok = ok && save(appIcon(), dir, "ic1", "PNG");
    ok = ok && save(solid(8, 8, Qt::white), dir, "White", "PNG");
    ok = ok && save(solid(16, 16, QColor(0, 0, 0, 190)), dir, "Black", "PNG");
    ok = ok && save(background(1366, 768), dir, "SDbg", "JPEG", 88);
    ok = ok && save(background(1920, 1080), dir, "HDbg", "JPEG", 88);
    ok = ok && save(background(2048, 1152), dir, "2kbg", "JPEG", 88);
    // The 4K background uses quality 85 rather than 88.
    ok = ok && save(background(3840, 2160), dir, "4kbg", "JPEG", 85);
    ok = ok && save(noAvatar(), dir, "error", "PNG");
    return ok ? 0 : 1;
}

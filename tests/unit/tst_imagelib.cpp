/*
 * Tests ImageLib's reading, gating, resizing and encoding, along with png2dds and Framing, on
 * fixtures written to a temporary folder. initTestCase must write every fixture with Magick++ and
 * QImage before ImageLib::loadBinding narrows ImageMagick to the project's coders. It then makes
 * that folder the current directory, so relative names resolve there, until cleanupTestCase
 * restores the old one. The tests then open fixtures by content rather than by name, refuse
 * hostile or oversized files before decoding, and check that the PNGs come out 8-bit. They also
 * check that the DDS output is DXT1 with the expected mipmaps, and that the in-memory encodings
 * match the file ones.
 */
#include "platform/ImageLib.h"
#include "platform/OrvelleError.h"
#include "platform/png2dds.h"
#include "support/HostilePictures.h"
#include "support/ImageHeader.h"
#include "support/PictureKinds.h"

#include "core/Framing.h"

#include <Magick++.h>
#include <QPainter>
#include <QtTest>

#include <cstdint>
#include <functional>
#include <vector>

// Lets ImageLib::Format and ImageLib::Accept serve as QTest data columns.
Q_DECLARE_METATYPE(ImageLib::Format)
Q_DECLARE_METATYPE(ImageLib::Accept)

namespace {

// A colour expected at a place of a picture, the place given as fractions of its sides.
struct Expect {
    // Fractions of the width and height: (0.75, 0.25) on a 128x96 picture is pixel (96, 24).
    QPointF at;
    QRgb colour;
};
using Expects = QVector<Expect>;

// What transparency is laid on in the table below: no picture there has this colour.
const QRgb kPad = qRgb(255, 0, 255);

// The centres of the four quadrants, each with the colour PictureKinds gives for that place.
Expects quadrantsExpected()
{
    Expects e;
    for (const QPointF at : {QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75), QPointF(0.75, 0.75)})
        e.append({at, PictureKinds::quadrantColour(at.x(), at.y())});
    return e;
}

// The chunk types of a PNG, in order.
QByteArrayList pngChunks(const QByteArray& png)
{
    QByteArrayList types;
    for (int at = 8; at + 8 <= png.size();) {
        types.append(png.mid(at + 4, 4));
        // Each chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC, so
        // the next one starts 12 + length further on: an IHDR with 13 bytes of data at offset 8
        // puts the next chunk at 33. The loop starts past the 8-byte signature and stops when
        // fewer than 8 bytes remain.
        at += 12 + static_cast<int>(qFromBigEndian<quint32>(png.constData() + at));
    }
    return types;
}

int channelDistance(QRgb a, QRgb b)
{
    // The largest difference over red, green and blue, with alpha ignored: (255, 0, 0) against
    // (240, 10, 0) gives 15.
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

QString rgbText(QRgb c)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

void checkColours(const QImage& image, const Expects& expects, int tolerance, const char* what)
{
    for (const Expect& e : expects) {
        // Clamped to the last column and row, so a fraction of 1.0 doesn't index past the edge;
        // 0.8 on a width of 16 gives column 12.
        const QPoint p(std::min(image.width() - 1, int(e.at.x() * image.width())),
                       std::min(image.height() - 1, int(e.at.y() * image.height())));
        const QRgb got = image.pixel(p);
        QVERIFY2(channelDistance(got, e.colour) <= tolerance, qPrintable(QStringLiteral("%1 at %2,%3: %4, expected %5")
                                                                             .arg(QLatin1String(what))
                                                                             .arg(p.x())
                                                                             .arg(p.y())
                                                                             .arg(rgbText(got), rgbText(e.colour))));
    }
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// PNG stores its integers big-endian; the DDS header below is read little-endian.
quint32 bigEndian32(const QByteArray& b, int at)
{
    return qFromBigEndian<quint32>(b.constData() + at);
}

quint32 littleEndian32(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// What a PNG's IHDR chunk says (it is always the first chunk, at a fixed place).
struct PngHeader {
    QSize size;
    // -1 is left in place when the file has no valid IHDR, so comparisons against real depths and
    // colour types fail.
    int bitDepth = -1;
    int colourType = -1;
};

PngHeader pngHeader(const QString& path)
{
    const QByteArray b = readFile(path);
    // 29 bytes reach the end of the IHDR data: an 8-byte signature, then length and type, then 13
    // bytes. Width and height are at 16 and 20, bit depth at 24 and colour type at 25.
    if (b.size() < 29 || !b.startsWith("\x89PNG\r\n\x1a\n") || b.mid(12, 4) != "IHDR")
        return {};
    return {QSize(static_cast<int>(bigEndian32(b, 16)), static_cast<int>(bigEndian32(b, 20))), b.at(24), b.at(25)};
}

// A picture whose every pixel differs, in 16-bit samples that 8 bits can't hold, so ImageMagick
// keeps it 16-bit. Alpha ramps from opaque to half transparent when asked for.
Magick::Image ramp(int width, int height, bool alpha)
{
    std::vector<std::uint16_t> px;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Four 16-bit samples per pixel, in RGBA order, each stepped by a different amount
            // along x or y.
            px.push_back(static_cast<std::uint16_t>(0x1234 + 977 * x));
            px.push_back(static_cast<std::uint16_t>(0x4321 + 613 * y));
            px.push_back(static_cast<std::uint16_t>(0x0101 + 131 * (x + y)));
            px.push_back(static_cast<std::uint16_t>(0xffff - 257 * x));
        }
    Magick::Image image;
    image.read(static_cast<size_t>(width), static_cast<size_t>(height), "RGBA", Magick::ShortPixel, px.data());
    // Decides whether the alpha channel is kept in what is written.
    image.matte(alpha);
    return image;
}

void save(Magick::Image image, const QString& format, const QString& path, size_t depth = 8)
{
    // Sets the sample depth before writing; the "format:" prefix makes ImageMagick choose the
    // coder whatever the extension says.
    image.depth(depth);
    image.write(QString(format + QLatin1Char(':') + path).toStdString());
}

void expectFailure(const std::function<void()>& call, const QString& path)
{
    try {
        call();
        // QFAIL returns from this function instead of throwing, so the catch below only sees an
        // OrvelleError from the call.
        QFAIL(qPrintable(QStringLiteral("no failure for ") + path));
    } catch (const OrvelleError& e) {
        // The message must name the path and carry at least a few characters of reason after it.
        QVERIFY2(e.text().contains(path), qPrintable(e.text()));
        // More than the path: ImageMagick's reason follows it.
        QVERIFY2(e.text().size() > e.text().indexOf(path) + path.size() + 4, qPrintable(e.text()));
    }
}

} // namespace

Q_DECLARE_METATYPE(Expects)

class TestImageLib : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The working directory before initTestCase changed it, restored in cleanupTestCase.
    QString m_previousCurrent;

    QString file(const QString& name) const { return m_dir.filePath(name); }

    // The pictures of peoplesPictures, written before the image module restricts ImageMagick.
    void makePeoplesPictures()
    {
        QDir().mkpath(file("people"));
        const QImage upright = PictureKinds::quadrants(QSize(128, 96));
        for (int o = 1; o <= 8; ++o) {
            QFile f(file(QStringLiteral("people/orientation%1.jpg").arg(o)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Each JPEG holds the quadrants picture stored turned for its orientation tag, so
            // every file shows the same upright 128x96 picture.
            f.write(PictureKinds::jpegWithOrientation(PictureKinds::stored(upright, o), o));
        }
        // Pure red in CMYK: read as RGB it would be cyan.
        PictureKinds::writeCmykJpeg(file("people/cmyk.jpg"), QSize(32, 32), 0, 1, 1, 0);
        // The same CMYK values, but with a profile attached; its row below expects green at the
        // centre.
        PictureKinds::writeCmykJpeg(file("people/cmyk-profiled.jpg"), QSize(32, 32), 0, 1, 1, 0,
                                    PictureKinds::swappedCmykProfile());
        PictureKinds::writeProfiledPng(file("people/p3.png"), QSize(32, 32), kP3Colour, PictureKinds::p3Profile());
        PictureKinds::writePng16(file("people/grey16.png"), QSize(32, 32), 0x80c0, 0x80c0, 0x80c0, true);
        PictureKinds::writePng16(file("people/rgb16.png"), QSize(32, 32), 0x1234, 0xabcd, 0x6000, false);
        // Opaque red on the left; on the right, transparent above and half-transparent white below.
        QImage alpha(32, 32, QImage::Format_ARGB32);
        alpha.fill(qRgba(0, 255, 0, 0)); // a colour that must never show
        QPainter painter(&alpha);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(0, 0, 16, 32, QColor(255, 0, 0));
        painter.fillRect(16, 16, 16, 16, QColor(255, 255, 255, 128));
        painter.end();
        QVERIFY(alpha.save(file("people/alpha.png"), "PNG"));
        QImage palette(32, 32, QImage::Format_Indexed8);
        // Index 0 is fully transparent and index 1 opaque, so the left half is transparent and the
        // right half a solid colour.
        palette.setColorTable({qRgba(0, 0, 0, 0), qRgb(0, 128, 255)});
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                palette.setPixel(x, y, x < 16 ? 0 : 1);
        QVERIFY(palette.save(file("people/palette.png"), "PNG"));
        QCOMPARE(pngHeader(file("people/palette.png")).colourType, 3); // a palette, with tRNS
        // Three large wallpapers, each split into four solid quadrants, for checking reduced
        // decoding.
        for (const QSize size : {QSize(2560, 1440), QSize(3840, 2160), QSize(7680, 4320)}) {
            QImage wallpaper(size, QImage::Format_RGB32);
            QPainter p(&wallpaper);
            const int w = size.width() / 2;
            const int h = size.height() / 2;
            p.fillRect(0, 0, w, h, QColor(255, 0, 0));
            p.fillRect(w, 0, w, h, QColor(0, 255, 0));
            p.fillRect(0, h, w, h, QColor(0, 0, 255));
            p.fillRect(w, h, w, h, QColor(255, 255, 255));
            p.end();
            QVERIFY(wallpaper.save(file(QStringLiteral("people/%1x%2.jpg").arg(size.width()).arg(size.height())),
                                   "JPEG", 90));
        }
        // Only the first frame counts.
        std::vector<Magick::Image> frames{Magick::Image(Magick::Geometry(24, 24), Magick::Color("red")),
                                          Magick::Image(Magick::Geometry(24, 24), Magick::Color("blue"))};
        // The first frame is red and the second blue; the row expects red throughout.
        Magick::writeImages(frames.begin(), frames.end(), QString("gif:" + file("people/frames.gif")).toStdString());
    }

    static constexpr QRgb kP3Colour = 0xff3cb450; // a green that shifts in sRGB

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const Magick::Image opaque = ramp(40, 24, false);
        const Magick::Image alpha = ramp(40, 24, true);
        save(opaque, "png", file("rgb.png"));
        save(alpha, "png", file("rgba.png"));
        // png64 with depth 16 writes a 16-bit RGBA PNG, as the header check below confirms.
        save(alpha, "png64", file("rgba16.png"), 16);
        save(ramp(300, 120, false), "png", file("wide.png"));
        save(ramp(64, 64, false), "png", file("square64.png"));
        save(Magick::Image(Magick::Geometry(30, 50), Magick::Color("red")), "png", file("solid.png"));
        save(opaque, "jpeg", file("photo.jpg"));
        // 48x32 with alpha, so the ICO rows expect a non-square size and colour type 6.
        save(ramp(48, 32, true), "ico", file("icon.ico"));
        save(opaque, "dds", file("texture.dds"));
        save(opaque, "bmp", file("bitmap.bmp"));
        save(alpha, "gif", file("anim.gif"));
        save(alpha, "webp", file("photo.webp"));
        save(alpha, "tiff", file("scan.tif"));
        // The format is in the content; these extensions lie.
        save(opaque, "png", file("asset.@Marrowind"));
        // These three files carry a .png extension but hold JPEG, DDS and PNG content
        // respectively, so identification has to go by bytes.
        save(opaque, "jpeg", file("photo-as.png"));
        save(opaque, "dds", file("texture-as.png"));
        save(alpha, "png", file("asset-alpha.@Marrowind"));
        // Names ImageMagick could take for a format prefix or a frame number.
        save(opaque, "png", file("dds:rgb.png"));
        // Colons, spaces and brackets in file names must reach the disk unchanged.
        save(opaque, "png", file("a:b [1].png"));

        QCOMPARE(pngHeader(file("rgba16.png")).bitDepth, 16);
        // A solid colour written with plain png comes out at 1 bit, which tests that resizing
        // still yields 8-bit output.
        QCOMPARE(pngHeader(file("solid.png")).bitDepth, 1); // what plain png: does to few colours

        QFile truncated(file("truncated.png"));
        QVERIFY(truncated.open(QIODevice::WriteOnly));
        // 40 bytes: the signature and IHDR take 33, so the header is readable but no pixel data
        // follows.
        truncated.write(readFile(file("rgb.png")).left(40));
        truncated.close();
        QFile garbage(file("garbage.@Marrowind"));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("this is not a picture");
        garbage.close();
        QFile empty(file("empty.png"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        // Written here because these fixtures need coders that the image module shuts off once it
        // loads.
        makePeoplesPictures();

        // Last: the image module lets ImageMagick use the coders Orvelle reads and writes, and no
        // other, from here on (the fixtures above need some of those others).
        ImageLib::loadBinding();

        m_previousCurrent = QDir::currentPath();
        // From here on, relative names such as "dds:rgb.png" resolve inside the temporary folder.
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }
    void cleanupTestCase() { QDir::setCurrent(m_previousCurrent); }

    void binding()
    {
        // A second call must not fail.
        ImageLib::loadBinding(); // again: starting twice is harmless
        QCOMPARE(ImageLib::bindingName(), QStringLiteral("Magick++"));
        QVERIFY(ImageLib::ddsWriterPresent());
    }

    void size_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("PNG") << "rgb.png" << QSize(40, 24);
        QTest::newRow("16-bit PNG") << "rgba16.png" << QSize(40, 24);
        QTest::newRow("JPEG") << "photo.jpg" << QSize(40, 24);
        QTest::newRow("ICO") << "icon.ico" << QSize(48, 32);
        QTest::newRow("DDS") << "texture.dds" << QSize(40, 24);
        QTest::newRow("PNG named .@Marrowind") << "asset.@Marrowind" << QSize(40, 24);
        QTest::newRow("JPEG named .png") << "photo-as.png" << QSize(40, 24);
        QTest::newRow("DDS named .png") << "texture-as.png" << QSize(40, 24);
        QTest::newRow("relative name like a format prefix") << "dds:rgb.png" << QSize(40, 24);
        QTest::newRow("colon, space and brackets") << "a:b [1].png" << QSize(40, 24);
        QTest::newRow("non-square") << "wide.png" << QSize(300, 120);
    }
    void size()
    {
        QFETCH(QString, name);
        QFETCH(QSize, expected);
        const auto accept = ImageLib::Accept::PicturesOrDds;
        // The same size three ways: the name relative to the current directory, the full path, and
        // through an opened Image.
        QCOMPARE(ImageLib::size(name, accept), expected);
        QCOMPARE(ImageLib::size(file(name), accept), expected);
        QCOMPARE(ImageLib::Image::open(name, accept).size(), expected);
    }

    // Each format of the list is told by its first bytes, whatever the name says, and still
    // decodes and converts; DDS is taken only where it is asked for.
    void gateNamesEachFormat_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<ImageLib::Format>("format");
        QTest::newRow("PNG") << "rgba.png" << ImageLib::Format::Png;
        QTest::newRow("JPEG") << "photo.jpg" << ImageLib::Format::Jpeg;
        QTest::newRow("BMP") << "bitmap.bmp" << ImageLib::Format::Bmp;
        QTest::newRow("GIF") << "anim.gif" << ImageLib::Format::Gif;
        QTest::newRow("WebP") << "photo.webp" << ImageLib::Format::WebP;
        QTest::newRow("TIFF") << "scan.tif" << ImageLib::Format::Tiff;
        QTest::newRow("ICO") << "icon.ico" << ImageLib::Format::Ico;
        QTest::newRow("DDS") << "texture.dds" << ImageLib::Format::Dds;
        QTest::newRow("JPEG named .png") << "photo-as.png" << ImageLib::Format::Jpeg;
        QTest::newRow("DDS named .png") << "texture-as.png" << ImageLib::Format::Dds;
    }
    void gateNamesEachFormat()
    {
        QFETCH(QString, name);
        QFETCH(ImageLib::Format, format);
        const QString path = file(name);
        // With DDS accepted, every row is identified by content, including the files named .png.
        QCOMPARE(ImageLib::identify(path, ImageLib::Accept::PicturesOrDds), format);
        if (format == ImageLib::Format::Dds) {
            try {
                ImageLib::identify(path);
                QFAIL("DDS is taken only where asked for");
            } catch (const OrvelleError& e) {
                // Without DDS accepted, the refusal names only the seven picture formats.
                QCOMPARE(e.text(), path + " is not a PNG, JPEG, BMP, GIF, WebP, TIFF or ICO picture");
            }
        } else {
            QCOMPARE(ImageLib::identify(path), format);
        }
        // Whatever the source format, the result can be resized and encoded both ways; the DDS
        // header must report the new width.
        const ImageLib::Image resized =
            ImageLib::Image::open(path, ImageLib::Accept::PicturesOrDds).resized(QSize(16, 16));
        QCOMPARE(imageHeader(resized.pngBytes()).magic, QByteArray("PNG"));
        QCOMPARE(imageHeader(resized.ddsBytes()).width, 16);
    }

    // The watch the hostile pictures' tests rely on sees a plain open and read.
    void watchedSecretSeesAnOpen()
    {
        WatchedSecret secret;
        QVERIFY(secret.isWatching());
        QVERIFY(!secret.wasOpened());
        // The size is read from the file's first bytes, which must count as an open.
        QCOMPARE(ImageLib::size(secret.path()), QSize(16, 16)); // the gate reads its first bytes
        QVERIFY(secret.wasOpened());
        // The test expects the record to clear once read, so a second query reports no open.
        QVERIFY(!secret.wasOpened());
    }

    // Nothing that is not one of the formats reaches ImageMagick, whichever way it is asked for:
    // the text names the file, and the local file the picture names is never opened.
    void hostilePictureIsRefusedBeforeDecoding_data() { addHostilePictureRows(); }
    void hostilePictureIsRefusedBeforeDecoding()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        // Each row is written with bytes aimed at the watched file, and the check at the end makes
        // sure that file is never opened.
        WatchedSecret secret;
        QVERIFY(secret.isWatching());
        const QString path = file(name);
        const QByteArray aimed = secret.aim(bytes);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(aimed) == aimed.size());
        out.close();
        const QString pictures = path + " is not a PNG, JPEG, BMP, GIF, WebP, TIFF or ICO picture";
        // With DDS accepted, the refusal text lists DDS too; png2dds uses the pictures-only
        // wording.
        const QString withDds = path + " is not a PNG, JPEG, BMP, GIF, WebP, TIFF, ICO or DDS picture";
        const std::vector<std::pair<std::function<void()>, QString>> calls{
            {[&] { ImageLib::size(path); }, pictures},
            {[&] { ImageLib::size(path, ImageLib::Accept::PicturesOrDds); }, withDds},
            {[&] { ImageLib::Image::open(path); }, pictures},
            {[&] { ImageLib::Image::open(path, ImageLib::Accept::PicturesOrDds); }, withDds},
            {[&] { png2dds(path, file("hostile.dds")); }, pictures}};
        // Every entry point must refuse with exactly the expected text, not a decoder's own error.
        for (const auto& call : calls) {
            try {
                call.first();
                QFAIL("a hostile picture must be refused");
            } catch (const OrvelleError& e) {
                QCOMPARE(e.text(), call.second);
            }
        }
        // No output is left behind by the refused png2dds.
        QVERIFY(!QFile::exists(file("hostile.dds")));
        QVERIFY(!secret.wasOpened());
    }

    void resizedPngIsExactAnd8Bit_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<int>("colourType");
        QTest::newRow("8-bit RGB up") << "rgb.png" << QSize(512, 512) << 2;
        // Colour type 2 is RGB and 6 is RGBA: 16-bit sources with alpha keep alpha but drop to
        // 8-bit samples.
        QTest::newRow("16-bit RGBA, keeps alpha") << "rgba16.png" << QSize(512, 512) << 6;
        QTest::newRow("non-square to square") << "wide.png" << QSize(64, 64) << 2;
        QTest::newRow("square to 16:9") << "square64.png" << QSize(192, 108) << 2;
        QTest::newRow("few colours") << "solid.png" << QSize(20, 20) << 2;
        QTest::newRow("JPEG") << "photo.jpg" << QSize(33, 7) << 2;
        QTest::newRow("ICO with alpha") << "icon.ico" << QSize(256, 256) << 6;
        QTest::newRow("DDS") << "texture.dds" << QSize(20, 12) << 2;
        // A 1x1 target, at the smallest extreme.
        QTest::newRow("alpha PNG named .@Marrowind") << "asset-alpha.@Marrowind" << QSize(1, 1) << 6;
    }
    void resizedPngIsExactAnd8Bit()
    {
        QFETCH(QString, source);
        QFETCH(QSize, target);
        QFETCH(int, colourType);
        const ImageLib::Image image = ImageLib::Image::open(file(source), ImageLib::Accept::PicturesOrDds);
        const QSize before = image.size();
        // The data tag goes into the name, so each row writes its own file.
        const QString out = file(QStringLiteral("out ") + QTest::currentDataTag() + QStringLiteral(".png"));

        image.resized(target).writePng(out);

        // resized leaves the source picture untouched and returns a new one.
        QCOMPARE(image.size(), before);
        const PngHeader header = pngHeader(out);
        QCOMPARE(header.size, target);
        QCOMPARE(header.bitDepth, 8);
        QCOMPARE(header.colourType, colourType);
    }

    void resizeKeepsTheColour()
    {
        // The output name looks like a format prefix and a frame number; neither may be taken as such.
        const QString out = file("jpeg:red[0].png");
        ImageLib::Image::open(file("solid.png")).resized(QSize(7, 90)).writePng(out);
        QCOMPARE(pngHeader(out).size, QSize(7, 90));
        // Read back with an explicit png: prefix, since the name alone would point ImageMagick at
        // a JPEG coder and a frame.
        Magick::Image back(QString("png:" + out).toStdString());
        // Checks the first pixel, one in the middle and the last one of the 7x90 result.
        for (const auto& at : {std::pair<int, int>{0, 0}, {3, 45}, {6, 89}})
            QCOMPARE(Magick::ColorRGB(back.pixelColor(at.first, at.second)), Magick::ColorRGB(1.0, 0.0, 0.0));
    }

    // A run encodes once in memory and copies the bytes under every name; the DDS is made from the
    // resized picture instead of the PNG just written. Both must be what the file forms give.
    void inMemoryFormsMatchTheFiles_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QSize>("target");
        QTest::newRow("8-bit RGB, not a power of two") << "rgb.png" << QSize(100, 60);
        QTest::newRow("16-bit with alpha") << "rgba16.png" << QSize(40, 24);
        QTest::newRow("power of two: mipmaps") << "photo.jpg" << QSize(64, 64);
        QTest::newRow("few colours") << "solid.png" << QSize(20, 20);
    }
    void inMemoryFormsMatchTheFiles()
    {
        QFETCH(QString, source);
        QFETCH(QSize, target);
        const ImageLib::Image resized = ImageLib::Image::open(file(source)).resized(target);
        const QString png = file(QStringLiteral("memory ") + QTest::currentDataTag() + QStringLiteral(".png"));
        const QString dds = file(QStringLiteral("memory ") + QTest::currentDataTag() + QStringLiteral(".dds"));
        resized.writePng(png);
        png2dds(png, dds);

        // The in-memory PNG is the same bytes as the file writePng made.
        QCOMPARE(resized.pngBytes(), readFile(png));
        const QByteArray ddsBytes = png2dds(resized);
        QCOMPARE(ddsBytes.left(4), QByteArray("DDS "));
        // png2dds on the resized picture must equal png2dds on the PNG file written from it.
        QCOMPARE(ddsBytes, readFile(dds));

        // The smaller encoding holds the same pixels in the same 8-bit form.
        const QByteArray small = resized.pngBytes(ImageLib::PngEffort::Small);
        // Bytes 24 and 25 are the IHDR bit depth and colour type, so the two encodings agree on
        // both.
        QCOMPARE(small.mid(24, 2), readFile(png).mid(24, 2)); // bit depth and colour type
        Magick::Image fast(Magick::Blob(readFile(png).constData(), static_cast<size_t>(readFile(png).size())));
        Magick::Image smaller(Magick::Blob(small.constData(), static_cast<size_t>(small.size())));
        // Both decode to the same pixels, so the smaller encoding loses nothing.
        QVERIFY(fast.compare(smaller));
    }

    void png2ddsHeader_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<quint32>("mipmaps");
        QTest::newRow("opaque, not a power of two") << "rgb.png"
                                                    << "rgb.dds" << QSize(40, 24) << 1u;
        // A power-of-two square gets a full chain: 64, 32, 16, 8, 4, 2 and 1 make 7 levels.
        QTest::newRow("power of two gets mipmaps") << "square64.png"
                                                   << "square64.dds" << QSize(64, 64) << 7u;
        // Alpha in the source doesn't switch the output to another compression.
        QTest::newRow("alpha is still DXT1") << "rgba.png"
                                             << "rgba.dds" << QSize(40, 24) << 1u;
        QTest::newRow("16-bit alpha") << "rgba16.png"
                                      << "rgba16.dds" << QSize(40, 24) << 1u;
        QTest::newRow("non-square") << "wide.png"
                                    << "wide.dds" << QSize(300, 120) << 1u;
        // A source with a lying extension and a target that looks like a format prefix with a
        // frame number.
        QTest::newRow("odd names both ways") << "asset-alpha.@Marrowind"
                                             << "png:out[1].png" << QSize(40, 24) << 1u;
    }
    void png2ddsHeader()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QSize, expected);
        QFETCH(quint32, mipmaps);

        png2dds(file(source), file(target));

        const QByteArray dds = readFile(file(target));
        // More than the 128-byte header, so some compressed data follows.
        QVERIFY(dds.size() > 128);
        QCOMPARE(dds.left(4), QByteArray("DDS "));
        // The DDS header after the 4-byte magic: height at 12, width at 16, the mipmap count at 28
        // and the pixel format's four-character code at 84.
        QCOMPARE(littleEndian32(dds, 12), quint32(expected.height()));
        QCOMPARE(littleEndian32(dds, 16), quint32(expected.width()));
        QCOMPARE(littleEndian32(dds, 28), mipmaps);
        QCOMPARE(dds.mid(84, 4), QByteArray("DXT1"));
        // The written DDS must read back at the expected size.
        QCOMPARE(ImageLib::size(file(target), ImageLib::Accept::PicturesOrDds), expected);
    }

    void unreadableFileFails_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << "missing.png";
        QTest::newRow("empty") << "empty.png";
        QTest::newRow("not a picture") << "garbage.@Marrowind";
        QTest::newRow("truncated PNG") << "truncated.png";
        // An empty name stands for the temporary folder itself, which can't be read as a picture.
        QTest::newRow("a folder") << "";
    }
    void unreadableFileFails()
    {
        QFETCH(QString, name);
        const QString path = name.isEmpty() ? m_dir.path() : file(name);
        expectFailure([&] { ImageLib::size(path); }, path);
        expectFailure([&] { ImageLib::Image::open(path); }, path);
        expectFailure([&] { png2dds(path, file("never.dds")); }, path);
        // A failed png2dds creates no output file.
        QVERIFY(!QFile::exists(file("never.dds")));
    }

    void unwritableOutputFails()
    {
        const QString dds = file("no such folder/icon.dds");
        const QString png = file("no such folder/icon.png");
        // The parent folder doesn't exist; the message must name the output path rather than the
        // source.
        expectFailure([&] { png2dds(file("rgb.png"), dds); }, dds);
        expectFailure([&] { ImageLib::Image::open(file("rgb.png")).writePng(png); }, png);
    }

    void emptyTargetSizeFails_data()
    {
        QTest::addColumn<QSize>("target");
        QTest::newRow("zero width") << QSize(0, 10);
        QTest::newRow("zero height") << QSize(10, 0);
        // Both sides negative is also refused.
        QTest::newRow("negative") << QSize(-1, -1);
    }
    void emptyTargetSizeFails()
    {
        QFETCH(QSize, target);
        const ImageLib::Image image = ImageLib::Image::open(file("rgb.png"));
        try {
            image.resized(target);
            QFAIL("an empty size must be refused");
        } catch (const OrvelleError& e) {
            // The message gives the source size, 40x24 for rgb.png.
            QVERIFY2(e.text().contains(QStringLiteral("40x24")), qPrintable(e.text()));
        }
    }

    // A small file can declare a picture that takes gigabytes to decode: the size is read from the
    // header alone (these files hold no rows to decode), and over 8192 on a side nothing is decoded.
    void pictureOverTheSideLimitIsRefusedByItsHeader_data()
    {
        QTest::addColumn<QSize>("declared");
        QTest::addColumn<bool>("refused");
        QTest::newRow("8192x8192") << QSize(8192, 8192) << false;
        QTest::newRow("8193 wide") << QSize(8193, 1) << true;
        QTest::newRow("8193 high") << QSize(1, 8193) << true;
        QTest::newRow("20000x20000") << QSize(20000, 20000) << true;
    }
    void pictureOverTheSideLimitIsRefusedByItsHeader()
    {
        QFETCH(QSize, declared);
        QFETCH(bool, refused);
        const QString path = file(QStringLiteral("declares %1x%2.png").arg(declared.width()).arg(declared.height()));
        QFile out(path);
        // pngDeclaring writes a header claiming the given size; the file stays under 200 bytes.
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(pngDeclaring(declared.width(), declared.height())) > 0);
        out.close();
        QVERIFY(out.size() < 200);
        // The size comes from the header alone, without decoding rows.
        QCOMPARE(ImageLib::declaredSize(path, ImageLib::Format::Png), declared);
        // 8192 on a side is still allowed, and 8193 on either side is refused.
        QCOMPARE(ImageLib::withinMaxSide(declared), !refused);
        if (!refused) {
            QCOMPARE(ImageLib::size(path), declared);
            return;
        }
        // Every refused call must end its message with this text, which names the path, the
        // declared size and the 8192 limit.
        const QString text = ImageLib::tooLargeText(path, declared);
        QVERIFY2(text.contains(path) &&
                     text.contains(QStringLiteral("%1x%2").arg(declared.width()).arg(declared.height())) &&
                     text.contains(QLatin1String("8192")),
                 qPrintable(text));
        for (const auto& call :
             std::vector<std::function<void()>>{[&] { ImageLib::size(path); }, [&] { ImageLib::Image::open(path); },
                                                [&] { png2dds(path, file("bomb.dds")); }}) {
            try {
                call();
                QFAIL("a picture over the limit must be refused");
            } catch (const OrvelleError& e) {
                QVERIFY2(e.text().endsWith(text), qPrintable(e.text()));
            }
        }
        QVERIFY(!QFile::exists(file("bomb.dds")));
    }

    // Set once, before any picture: no conversion can take more than this.
    void resourceLimits()
    {
        ImageLib::loadBinding(); // the image module sets them when it starts ImageMagick
        using namespace MagickCore;
        // Width and height are each capped at ImageLib::kMaxSide.
        QCOMPARE(GetMagickResourceLimit(WidthResource), MagickSizeType(ImageLib::kMaxSide));
        QCOMPARE(GetMagickResourceLimit(HeightResource), MagickSizeType(ImageLib::kMaxSide));
        // Upper bounds: memory at most 1 GiB, maps 2 GiB, area 128 million pixels and disk 4 GiB.
        QVERIFY(GetMagickResourceLimit(MemoryResource) <= 1024ull * 1024 * 1024);
        QVERIFY(GetMagickResourceLimit(MapResource) <= 2048ull * 1024 * 1024);
        QVERIFY(GetMagickResourceLimit(AreaResource) <= 128ull * 1000 * 1000);
        QVERIFY(GetMagickResourceLimit(DiskResource) <= 4096ull * 1024 * 1024);
    }

    // Pictures as phones, print shops and wallpaper sites make them, through the library as a run
    // takes them: upright, in 8-bit sRGB without a profile, opaque, the same in the PNG and the DDS.
    void peoplesPictures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("upright");
        QTest::addColumn<QSize>("target");
        // Reduced rows are JPEGs larger than their target, which may be decoded smaller but not
        // below the target.
        QTest::addColumn<bool>("reduced"); // decoded at a fraction of its size
        QTest::addColumn<Expects>("expects");
        QTest::addColumn<int>("tolerance");
        for (int o = 1; o <= 8; ++o)
            QTest::addRow("orientation %d", o) << QStringLiteral("orientation%1.jpg").arg(o) << QSize(128, 96)
                                               << QSize(32, 24) << true << quadrantsExpected() << 24;
        const Expects wholeRed{{QPointF(0.5, 0.5), qRgb(255, 0, 0)}};
        // Plain CMYK must come out red, not the cyan that reading the values as RGB would give.
        QTest::newRow("CMYK") << "cmyk.jpg" << QSize(32, 32) << QSize(16, 16) << true << wholeRed << 16;
        QTest::newRow("CMYK through its profile") << "cmyk-profiled.jpg" << QSize(32, 32) << QSize(16, 16) << true
                                                  << Expects{{QPointF(0.5, 0.5), qRgb(0, 255, 0)}} << 16;
        QTest::newRow("Display P3") << "p3.png" << QSize(32, 32) << QSize(16, 16) << false
                                    << Expects{{QPointF(0.5, 0.5), PictureKinds::p3ToSrgb(kP3Colour)}} << 3;
        QTest::newRow("grey, 16-bit") << "grey16.png" << QSize(32, 32) << QSize(16, 16) << false
                                      << Expects{{QPointF(0.5, 0.5), qRgb(128, 128, 128)}} << 1;
        // 16-bit samples divided by 257 and rounded: 0x1234 gives 18, 0xabcd gives 171 and 0x6000
        // gives 96. The grey row's 0x80c0 gives 128 the same way.
        QTest::newRow("RGB, 16-bit") << "rgb16.png" << QSize(32, 32) << QSize(16, 16) << false
                                     << Expects{{QPointF(0.5, 0.5), qRgb(18, 171, 96)}} << 1;
        QTest::newRow("alpha") << "alpha.png" << QSize(32, 32) << QSize(16, 16) << false
                               << Expects{{QPointF(0.2, 0.5), qRgb(255, 0, 0)},
                                          {QPointF(0.8, 0.2), kPad},
                                          {QPointF(0.8, 0.8), qRgb(255, 128, 255)}}
                               << 3;
        QTest::newRow("palette with transparency")
            << "palette.png" << QSize(32, 32) << QSize(16, 16) << false
            << Expects{{QPointF(0.2, 0.5), kPad}, {QPointF(0.8, 0.5), qRgb(0, 128, 255)}} << 3;
        QTest::newRow("frames") << "frames.gif" << QSize(24, 24) << QSize(12, 12) << false << wholeRed << 3;
        for (const QSize size : {QSize(2560, 1440), QSize(3840, 2160), QSize(7680, 4320)})
            QTest::addRow("%dx%d", size.width(), size.height())
                << QStringLiteral("%1x%2.jpg").arg(size.width()).arg(size.height()) << size << QSize(480, 270) << true
                << quadrantsExpected() << 16;
    }
    void peoplesPictures()
    {
        QFETCH(QString, name);
        QFETCH(QSize, upright);
        QFETCH(QSize, target);
        QFETCH(bool, reduced);
        QFETCH(Expects, expects);
        QFETCH(int, tolerance);
        const QString path = file(QStringLiteral("people/") + name);

        // Sizes come from the headers as the picture is shown, so every orientation reports
        // 128x96.
        QCOMPARE(ImageLib::size(path), upright); // from the headers, turned as shown
        // Passing the target lets a large JPEG decode at a reduced scale.
        const ImageLib::Image picture = ImageLib::Image::open(path, ImageLib::Accept::Pictures, target);
        if (reduced) {
            QVERIFY2(picture.size().width() < upright.width() && picture.size().height() < upright.height(),
                     "a JPEG larger than needed is decoded at a fraction of its size");
            QVERIFY(picture.size().width() >= target.width() && picture.size().height() >= target.height());
        } else {
            QCOMPARE(picture.size(), upright);
        }
        Framing framing;
        framing.pad = kPad;
        // source crops or fits the picture for the target; sized then scales it and lays
        // transparency on kPad.
        const ImageLib::Image made = framing.sized(framing.source(picture, target), target);
        // After padding, no pixel may remain transparent.
        QVERIFY(made.opaque());

        const QByteArray png = made.pngBytes();
        const QByteArrayList chunks = pngChunks(png);
        // No colour profile or EXIF block may be carried over into the PNG.
        QVERIFY2(!chunks.contains("iCCP") && !chunks.contains("sRGB") && !chunks.contains("eXIf"),
                 "the PNG carries no profile");
        // Byte 24 is the bit depth and byte 25 the colour type in the IHDR.
        QCOMPARE(png.at(24), char(8)); // bit depth
        QCOMPARE(png.at(25), char(2)); // RGB, no alpha: the console's pictures are opaque
        const QImage pngImage = QImage::fromData(png, "PNG");
        QCOMPARE(pngImage.size(), target);
        checkColours(pngImage, expects, tolerance, "PNG");

        const QString dds = file(QStringLiteral("people-made.dds"));
        QFile ddsFile(dds);
        QVERIFY(ddsFile.open(QIODevice::WriteOnly));
        // Written to disk so it can be read back through the DDS path of ImageLib.
        ddsFile.write(made.ddsBytes());
        ddsFile.close();
        const QImage ddsImage = ImageLib::Image::open(dds, ImageLib::Accept::PicturesOrDds).toQImage();
        QCOMPARE(ddsImage.size(), target);
        // DXT1 keeps 5 or 6 bits of each channel.
        checkColours(ddsImage, expects, tolerance + 8, "DDS");
    }

    // The fixture itself: a P3 colour that sRGB shows otherwise, so the row above tells.
    void p3ColourShifts() { QVERIFY(channelDistance(PictureKinds::p3ToSrgb(kP3Colour), kP3Colour) >= 10); }

    void pickerListsEveryFormat_data()
    {
        QTest::addColumn<ImageLib::Accept>("accept");
        QTest::addColumn<QStringList>("names");
        const QStringList pictures{"PNG", "JPEG", "BMP", "GIF", "WebP", "TIFF", "ICO"};
        QTest::newRow("pictures") << ImageLib::Accept::Pictures << pictures;
        QTest::newRow("with DDS") << ImageLib::Accept::PicturesOrDds << pictures + QStringList{"DDS"};
    }
    void pickerListsEveryFormat()
    {
        QFETCH(ImageLib::Accept, accept);
        QFETCH(QStringList, names);
        const QStringList entries = ImageLib::pickerFilter(accept).split(QStringLiteral(";;"));
        // One entry per format, plus "All pictures" first and "All files (*)" last.
        QCOMPARE(entries.size(), names.size() + 2);
        QVERIFY(entries.first().startsWith(QLatin1String("All pictures (")));
        QCOMPARE(entries.last(), QStringLiteral("All files (*)"));
        for (int i = 0; i < names.size(); ++i) {
            QVERIFY2(entries.at(i + 1).startsWith(names.at(i) + QStringLiteral(" (*.")), qPrintable(entries.at(i + 1)));
            // "All pictures" takes every pattern of every format.
            const QString patterns = entries.at(i + 1).section(QLatin1Char('('), 1).chopped(1);
            // A pattern must be followed by a space or ')' inside "All pictures", so it can't
            // match merely as the start of a longer pattern.
            for (const QString& pattern : patterns.split(QLatin1Char(' ')))
                QVERIFY2(entries.first().contains(pattern + QLatin1Char(' ')) ||
                             entries.first().contains(pattern + QLatin1Char(')')),
                         qPrintable(pattern));
        }
        // *.dds appears only when DDS is accepted.
        QCOMPARE(entries.join(QString()).contains(QLatin1String("*.dds")), accept == ImageLib::Accept::PicturesOrDds);
    }

    void imageMoves()
    {
        ImageLib::Image a = ImageLib::Image::open(file("wide.png"));
        // Move construction keeps the picture; b is then move-assigned a different one.
        ImageLib::Image b = std::move(a);
        QCOMPARE(b.size(), QSize(300, 120));
        b = ImageLib::Image::open(file("icon.ico"));
        QCOMPARE(b.size(), QSize(48, 32));
    }
};

QTEST_GUILESS_MAIN(TestImageLib)
#include "tst_imagelib.moc"

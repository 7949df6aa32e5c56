#include "platform/ImageLib.h"
#include "platform/OrvelleError.h"
#include "platform/png2dds.h"
#include "support/HostilePictures.h"
#include "support/ImageHeader.h"

#include <Magick++.h>
#include <QtTest>

#include <cstdint>
#include <functional>
#include <vector>

Q_DECLARE_METATYPE(ImageLib::Format)

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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
    int bitDepth = -1;
    int colourType = -1;
};

PngHeader pngHeader(const QString& path)
{
    const QByteArray b = readFile(path);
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
            px.push_back(static_cast<std::uint16_t>(0x1234 + 977 * x));
            px.push_back(static_cast<std::uint16_t>(0x4321 + 613 * y));
            px.push_back(static_cast<std::uint16_t>(0x0101 + 131 * (x + y)));
            px.push_back(static_cast<std::uint16_t>(0xffff - 257 * x));
        }
    Magick::Image image;
    image.read(static_cast<size_t>(width), static_cast<size_t>(height), "RGBA", Magick::ShortPixel, px.data());
    image.matte(alpha);
    return image;
}

void save(Magick::Image image, const QString& format, const QString& path, size_t depth = 8)
{
    image.depth(depth);
    image.write(QString(format + QLatin1Char(':') + path).toStdString());
}

void expectFailure(const std::function<void()>& call, const QString& path)
{
    try {
        call();
        QFAIL(qPrintable(QStringLiteral("no failure for ") + path));
    } catch (const OrvelleError& e) {
        QVERIFY2(e.text().contains(path), qPrintable(e.text()));
        // More than the path: ImageMagick's reason follows it.
        QVERIFY2(e.text().size() > e.text().indexOf(path) + path.size() + 4, qPrintable(e.text()));
    }
}

} // namespace

class TestImageLib : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_previousCurrent;

    QString file(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const Magick::Image opaque = ramp(40, 24, false);
        const Magick::Image alpha = ramp(40, 24, true);
        save(opaque, "png", file("rgb.png"));
        save(alpha, "png", file("rgba.png"));
        save(alpha, "png64", file("rgba16.png"), 16);
        save(ramp(300, 120, false), "png", file("wide.png"));
        save(ramp(64, 64, false), "png", file("square64.png"));
        save(Magick::Image(Magick::Geometry(30, 50), Magick::Color("red")), "png", file("solid.png"));
        save(opaque, "jpeg", file("photo.jpg"));
        save(ramp(48, 32, true), "ico", file("icon.ico"));
        save(opaque, "dds", file("texture.dds"));
        save(opaque, "bmp", file("bitmap.bmp"));
        save(alpha, "gif", file("anim.gif"));
        save(alpha, "webp", file("photo.webp"));
        save(alpha, "tiff", file("scan.tif"));
        // The format is in the content; these extensions lie.
        save(opaque, "png", file("asset.@Marrowind"));
        save(opaque, "jpeg", file("photo-as.png"));
        save(opaque, "dds", file("texture-as.png"));
        save(alpha, "png", file("asset-alpha.@Marrowind"));
        // Names ImageMagick could take for a format prefix or a frame number.
        save(opaque, "png", file("dds:rgb.png"));
        save(opaque, "png", file("a:b [1].png"));

        QCOMPARE(pngHeader(file("rgba16.png")).bitDepth, 16);
        QCOMPARE(pngHeader(file("solid.png")).bitDepth, 1); // what plain png: does to few colours

        QFile truncated(file("truncated.png"));
        QVERIFY(truncated.open(QIODevice::WriteOnly));
        truncated.write(readFile(file("rgb.png")).left(40));
        truncated.close();
        QFile garbage(file("garbage.@Marrowind"));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("this is not a picture");
        garbage.close();
        QFile empty(file("empty.png"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        // Last: the image module lets ImageMagick use the coders Orvelle reads and writes, and no
        // other, from here on (the fixtures above need some of those others).
        ImageLib::loadBinding();

        m_previousCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }
    void cleanupTestCase() { QDir::setCurrent(m_previousCurrent); }

    void binding()
    {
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
        QCOMPARE(ImageLib::identify(path, ImageLib::Accept::PicturesOrDds), format);
        if (format == ImageLib::Format::Dds) {
            try {
                ImageLib::identify(path);
                QFAIL("DDS is taken only where asked for");
            } catch (const OrvelleError& e) {
                QCOMPARE(e.text(), path + " is not a PNG, JPEG, BMP, GIF, WebP, TIFF or ICO picture");
            }
        } else {
            QCOMPARE(ImageLib::identify(path), format);
        }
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
        QCOMPARE(ImageLib::size(secret.path()), QSize(16, 16)); // the gate reads its first bytes
        QVERIFY(secret.wasOpened());
        QVERIFY(!secret.wasOpened());
    }

    // Nothing that is not one of the formats reaches ImageMagick, whichever way it is asked for:
    // the text names the file, and the local file the picture names is never opened.
    void hostilePictureIsRefusedBeforeDecoding_data() { addHostilePictureRows(); }
    void hostilePictureIsRefusedBeforeDecoding()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        WatchedSecret secret;
        QVERIFY(secret.isWatching());
        const QString path = file(name);
        const QByteArray aimed = secret.aim(bytes);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(aimed) == aimed.size());
        out.close();
        const QString pictures = path + " is not a PNG, JPEG, BMP, GIF, WebP, TIFF or ICO picture";
        const QString withDds = path + " is not a PNG, JPEG, BMP, GIF, WebP, TIFF, ICO or DDS picture";
        const std::vector<std::pair<std::function<void()>, QString>> calls{
            {[&] { ImageLib::size(path); }, pictures},
            {[&] { ImageLib::size(path, ImageLib::Accept::PicturesOrDds); }, withDds},
            {[&] { ImageLib::Image::open(path); }, pictures},
            {[&] { ImageLib::Image::open(path, ImageLib::Accept::PicturesOrDds); }, withDds},
            {[&] { png2dds(path, file("hostile.dds")); }, pictures}};
        for (const auto& call : calls) {
            try {
                call.first();
                QFAIL("a hostile picture must be refused");
            } catch (const OrvelleError& e) {
                QCOMPARE(e.text(), call.second);
            }
        }
        QVERIFY(!QFile::exists(file("hostile.dds")));
        QVERIFY(!secret.wasOpened());
    }

    void resizedPngIsExactAnd8Bit_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<int>("colourType");
        QTest::newRow("8-bit RGB up") << "rgb.png" << QSize(512, 512) << 2;
        QTest::newRow("16-bit RGBA, keeps alpha") << "rgba16.png" << QSize(512, 512) << 6;
        QTest::newRow("non-square to square") << "wide.png" << QSize(64, 64) << 2;
        QTest::newRow("square to 16:9") << "square64.png" << QSize(192, 108) << 2;
        QTest::newRow("few colours") << "solid.png" << QSize(20, 20) << 2;
        QTest::newRow("JPEG") << "photo.jpg" << QSize(33, 7) << 2;
        QTest::newRow("ICO with alpha") << "icon.ico" << QSize(256, 256) << 6;
        QTest::newRow("DDS") << "texture.dds" << QSize(20, 12) << 2;
        QTest::newRow("alpha PNG named .@Marrowind") << "asset-alpha.@Marrowind" << QSize(1, 1) << 6;
    }
    void resizedPngIsExactAnd8Bit()
    {
        QFETCH(QString, source);
        QFETCH(QSize, target);
        QFETCH(int, colourType);
        const ImageLib::Image image = ImageLib::Image::open(file(source), ImageLib::Accept::PicturesOrDds);
        const QSize before = image.size();
        const QString out = file(QStringLiteral("out ") + QTest::currentDataTag() + QStringLiteral(".png"));

        image.resized(target).writePng(out);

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
        Magick::Image back(QString("png:" + out).toStdString());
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

        QCOMPARE(resized.pngBytes(), readFile(png));
        const QByteArray ddsBytes = png2dds(resized);
        QCOMPARE(ddsBytes.left(4), QByteArray("DDS "));
        QCOMPARE(ddsBytes, readFile(dds));

        // The smaller encoding holds the same pixels in the same 8-bit form.
        const QByteArray small = resized.pngBytes(ImageLib::PngEffort::Small);
        QCOMPARE(small.mid(24, 2), readFile(png).mid(24, 2)); // bit depth and colour type
        Magick::Image fast(Magick::Blob(readFile(png).constData(), static_cast<size_t>(readFile(png).size())));
        Magick::Image smaller(Magick::Blob(small.constData(), static_cast<size_t>(small.size())));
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
        QTest::newRow("power of two gets mipmaps") << "square64.png"
                                                   << "square64.dds" << QSize(64, 64) << 7u;
        QTest::newRow("alpha is still DXT1") << "rgba.png"
                                             << "rgba.dds" << QSize(40, 24) << 1u;
        QTest::newRow("16-bit alpha") << "rgba16.png"
                                      << "rgba16.dds" << QSize(40, 24) << 1u;
        QTest::newRow("non-square") << "wide.png"
                                    << "wide.dds" << QSize(300, 120) << 1u;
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
        QVERIFY(dds.size() > 128);
        QCOMPARE(dds.left(4), QByteArray("DDS "));
        QCOMPARE(littleEndian32(dds, 12), quint32(expected.height()));
        QCOMPARE(littleEndian32(dds, 16), quint32(expected.width()));
        QCOMPARE(littleEndian32(dds, 28), mipmaps);
        QCOMPARE(dds.mid(84, 4), QByteArray("DXT1"));
        QCOMPARE(ImageLib::size(file(target), ImageLib::Accept::PicturesOrDds), expected);
    }

    void unreadableFileFails_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << "missing.png";
        QTest::newRow("empty") << "empty.png";
        QTest::newRow("not a picture") << "garbage.@Marrowind";
        QTest::newRow("truncated PNG") << "truncated.png";
        QTest::newRow("a folder") << "";
    }
    void unreadableFileFails()
    {
        QFETCH(QString, name);
        const QString path = name.isEmpty() ? m_dir.path() : file(name);
        expectFailure([&] { ImageLib::size(path); }, path);
        expectFailure([&] { ImageLib::Image::open(path); }, path);
        expectFailure([&] { png2dds(path, file("never.dds")); }, path);
        QVERIFY(!QFile::exists(file("never.dds")));
    }

    void unwritableOutputFails()
    {
        const QString dds = file("no such folder/icon.dds");
        const QString png = file("no such folder/icon.png");
        expectFailure([&] { png2dds(file("rgb.png"), dds); }, dds);
        expectFailure([&] { ImageLib::Image::open(file("rgb.png")).writePng(png); }, png);
    }

    void emptyTargetSizeFails_data()
    {
        QTest::addColumn<QSize>("target");
        QTest::newRow("zero width") << QSize(0, 10);
        QTest::newRow("zero height") << QSize(10, 0);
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
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(pngDeclaring(declared.width(), declared.height())) > 0);
        out.close();
        QVERIFY(out.size() < 200);
        QCOMPARE(ImageLib::declaredSize(path, ImageLib::Format::Png), declared);
        QCOMPARE(ImageLib::withinMaxSide(declared), !refused);
        if (!refused) {
            QCOMPARE(ImageLib::size(path), declared);
            return;
        }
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
        QCOMPARE(GetMagickResourceLimit(WidthResource), MagickSizeType(ImageLib::kMaxSide));
        QCOMPARE(GetMagickResourceLimit(HeightResource), MagickSizeType(ImageLib::kMaxSide));
        QVERIFY(GetMagickResourceLimit(MemoryResource) <= 1024ull * 1024 * 1024);
        QVERIFY(GetMagickResourceLimit(MapResource) <= 2048ull * 1024 * 1024);
        QVERIFY(GetMagickResourceLimit(AreaResource) <= 128ull * 1000 * 1000);
        QVERIFY(GetMagickResourceLimit(DiskResource) <= 4096ull * 1024 * 1024);
    }

    void imageMoves()
    {
        ImageLib::Image a = ImageLib::Image::open(file("wide.png"));
        ImageLib::Image b = std::move(a);
        QCOMPARE(b.size(), QSize(300, 120));
        b = ImageLib::Image::open(file("icon.ico"));
        QCOMPARE(b.size(), QSize(48, 32));
    }
};

QTEST_GUILESS_MAIN(TestImageLib)
#include "tst_imagelib.moc"

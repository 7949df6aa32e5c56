/*
 * Finds out what kind of picture a file holds from its first bytes, refuses pictures whose
 * declared size is too large, and passes decoding and conversion to a backend from the module
 * orvelle_magick, loaded at the first call that needs it. Each public entry runs the same path:
 * identify picks the Format, declaredSize or the backend's header checks the size, and magickCoder
 * names the one coder the backend may use. The backend is shared through a function-local static,
 * so a load that failed fails every later call with the same text. Image wraps a Picture and
 * checks rectangles before handing any work to it.
 */
#include "platform/ImageLib.h"

#include "platform/ImageBackend.h"
#include "platform/Module.h"
#include "platform/OrvelleError.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <optional>

namespace ImageLib {

namespace {

// Either backend is set, or failure holds the text to throw; load fills failure through
// Module::entry or through the check below.
struct Loaded {
    Backend* backend = nullptr;
    QString failure;
};

Loaded load()
{
    Loaded loaded;
    const auto entry = reinterpret_cast<OrvelleImageBackendEntry>(
        Module::entry("orvelle_magick", ORVELLE_IMAGE_BACKEND_ENTRY, loaded.failure));
    if (entry)
        loaded.backend = entry();
    // The module was found but its entry returned null, which backend() must still refuse.
    if (entry && !loaded.backend)
        loaded.failure = QStringLiteral("The module orvelle_magick gave no image library");
    return loaded;
}

Backend& backend()
{
    // Initialised once, on the first call; a failed load is kept and rethrown at every call rather
    // than tried again.
    static const Loaded loaded = load();
    if (!loaded.backend)
        throw OrvelleError(loaded.failure);
    return *loaded.backend;
}

} // namespace

void loadBinding()
{
    backend().loadBinding();
}

// Answers false when the module can't be loaded, so the caller asks a question instead of handling
// an error.
bool ddsWriterPresent()
{
    try {
        return backend().ddsWriterPresent();
    } catch (const OrvelleError&) {
        return false;
    }
}

QString bindingName()
{
    return QStringLiteral("Magick++");
}

namespace {

// Enough for every signature below.
constexpr int kHeadBytes = 32;

// The sizes a BMP's info header can have: its two letters alone start too many other files.
constexpr quint32 kBmpInfoSizes[] = {12, 16, 40, 52, 56, 64, 108, 124};

std::optional<Format> byMagic(const QByteArray& head)
{
    // The length check comes first, so a short file can't be compared past its end: a 5-byte file
    // fails the 8-byte PNG test.
    auto at = [&](int offset, const char* magic, int length) {
        return head.size() >= offset + length && std::memcmp(head.constData() + offset, magic, length) == 0;
    };
    // Callers check head.size() before each use, so the 4 bytes at `offset` are present.
    auto le32 = [&](int offset) { return qFromLittleEndian<quint32>(head.constData() + offset); };
    if (at(0, "\x89PNG\r\n\x1a\n", 8))
        return Format::Png;
    if (at(0, "\xff\xd8\xff", 3))
        return Format::Jpeg;
    if (at(0, "GIF87a", 6) || at(0, "GIF89a", 6))
        return Format::Gif;
    if (at(0, "RIFF", 4) && at(8, "WEBP", 4))
        return Format::WebP;
    if (at(0, "II*\0", 4) || at(0, "MM\0*", 4) || at(0, "II+\0", 4) || at(0, "MM\0+", 4)) // classic and BigTIFF
        return Format::Tiff;
    // Needs 18 bytes so that le32(14) stays inside head; a usual Windows BMP has 40 there.
    if (at(0, "BM", 2) && head.size() >= 18 &&
        std::find(std::begin(kBmpInfoSizes), std::end(kBmpInfoSizes), le32(14)) != std::end(kBmpInfoSizes))
        return Format::Bmp;
    // An icon directory (type 1; 2 would be a cursor) holding at least one picture.
    if (at(0, "\0\0\1\0", 4) && head.size() >= 6 && qFromLittleEndian<quint16>(head.constData() + 4) > 0)
        return Format::Ico;
    // The size field at offset 4 must read 124, the fixed length of the DDS header.
    if (at(0, "DDS ", 4) && head.size() >= 8 && le32(4) == 124)
        return Format::Dds;
    return std::nullopt;
}

// Whether bytes follow a PNG's IEND chunk, where a file can hide another format's content from a
// reader that takes the first bytes for the whole. Chunks that run past the end (a file cut
// short) are the decoder's to judge.
bool bytesAfterPngEnd(QFile& file)
{
    // Walks the chunks by their lengths alone: a PNG with a 13-byte IHDR moves from 8 to 8 + 12 +
    // 13 = 33.
    const qint64 size = file.size();
    qint64 at = 8; // after the signature
    // Each chunk's length and type only: a few hundred reads of 8 bytes for a large picture.
    while (at + 8 <= size && file.seek(at)) {
        const QByteArray head = file.read(8);
        // A short read means the file ends inside a chunk header, which is left for the decoder.
        if (head.size() < 8)
            return false;
        // The 32-bit length is widened before the addition, so a huge declared length can't
        // overflow `at`; it only pushes it past `size` and ends the loop.
        at += 12 + static_cast<qint64>(qFromBigEndian<quint32>(head.constData())); // length, type, data, CRC
        if (head.endsWith("IEND"))
            return at < size;
    }
    return false;
}

} // namespace

// A DDS is accepted only with Accept::PicturesOrDds, and a PNG is refused when any bytes follow
// its IEND.
Format identify(const QString& path, Accept accept)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw OrvelleError(
            QStringLiteral("Couldn't open %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    // A file shorter than kHeadBytes gives a shorter array; byMagic's length checks then return
    // nullopt.
    const std::optional<Format> found = byMagic(file.read(kHeadBytes));
    if (!found || (*found == Format::Dds && accept != Accept::PicturesOrDds) ||
        (*found == Format::Png && bytesAfterPngEnd(file)))
        throw OrvelleError(notPictureText(path, accept));
    return *found;
}

QString notPictureText(const QString& path, Accept accept)
{
    return QDir::toNativeSeparators(path) +
           (accept == Accept::PicturesOrDds
                ? QStringLiteral(" is not a PNG, JPEG, BMP, GIF, WebP, TIFF, ICO or DDS picture")
                : QStringLiteral(" is not a PNG, JPEG, BMP, GIF, WebP, TIFF or ICO picture"));
}

// Builds a Qt file dialog filter, such as "All pictures (*.png ...);;PNG (*.png);;...;;All files
// (*)", with DDS only when it is accepted.
QString pickerFilter(Accept accept)
{
    QList<QPair<QString, QString>> kinds{{QStringLiteral("PNG"), QStringLiteral("*.png")},
                                         {QStringLiteral("JPEG"), QStringLiteral("*.jpg *.jpeg *.jpe *.jfif")},
                                         {QStringLiteral("BMP"), QStringLiteral("*.bmp *.dib")},
                                         {QStringLiteral("GIF"), QStringLiteral("*.gif")},
                                         {QStringLiteral("WebP"), QStringLiteral("*.webp")},
                                         {QStringLiteral("TIFF"), QStringLiteral("*.tif *.tiff")},
                                         {QStringLiteral("ICO"), QStringLiteral("*.ico")}};
    if (accept == Accept::PicturesOrDds)
        kinds.append({QStringLiteral("DDS"), QStringLiteral("*.dds")});
    QStringList all;
    QStringList entries;
    for (const auto& kind : kinds) {
        all << kind.second;
        entries << kind.first + QStringLiteral(" (") + kind.second + QLatin1Char(')');
    }
    return QStringLiteral("All pictures (") + all.join(QLatin1Char(' ')) + QStringLiteral(");;") +
           entries.join(QStringLiteral(";;")) + QStringLiteral(";;All files (*)");
}

// The empty string is reached only for a value outside the enum.
const char* magickCoder(Format format)
{
    switch (format) {
    case Format::Png:
        return "PNG";
    case Format::Jpeg:
        return "JPEG";
    case Format::Bmp:
        return "BMP";
    case Format::Gif:
        return "GIF";
    case Format::WebP:
        return "WEBP";
    case Format::Tiff:
        return "TIFF";
    case Format::Ico:
        return "ICO";
    case Format::Dds:
        return "DDS";
    }
    return "";
}

const char* qtFormat(Format format)
{
    switch (format) {
    case Format::Png:
        return "png";
    case Format::Jpeg:
        return "jpeg";
    case Format::Bmp:
        return "bmp";
    case Format::Gif:
        return "gif";
    case Format::WebP:
        return "webp";
    case Format::Tiff:
        return "tiff";
    case Format::Ico:
        return "ico";
    case Format::Dds:
        return "dds";
    }
    return "";
}

// QImageReader gives an invalid QSize when it can't read the header, which the callers take as
// "unknown" rather than "too large".
QSize declaredSize(const QString& path, Format format)
{
    // Qt's guess would ask every reader it has, the SVG one too.
    QImageReader reader(path, qtFormat(format));
    reader.setAutoDetectImageFormat(false);
    return reader.size();
}

bool withinMaxSide(QSize size)
{
    return size.width() <= kMaxSide && size.height() <= kMaxSide;
}

QString tooLargeText(const QString& path, QSize size)
{
    return QStringLiteral("%1 declares a picture of %2x%3 pixels: more than %4 on a side is refused")
        .arg(QDir::toNativeSeparators(path))
        .arg(size.width())
        .arg(size.height())
        .arg(kMaxSide);
}

// EXIF orientations 5 to 8 turn the picture by a quarter, so a stored 300x200 with orientation 6
// is 200x300 upright.
QSize upright(QSize stored, int orientation)
{
    return orientation >= 5 && orientation <= 8 ? stored.transposed() : stored;
}

// Size is checked twice: once as Qt reads it before ImageMagick runs, and again as ImageMagick
// reports it, which covers the formats Qt doesn't size.
QSize size(const QString& path, Accept accept)
{
    const Format format = identify(path, accept);
    // Qt reads the headers it knows without ImageMagick's limits in the way, so a bomb is named as
    // one; ImageMagick sizes the rest (ICO, DDS) and finds the orientation (EXIF, in any format).
    const QSize declared = declaredSize(path, format);
    if (declared.isValid() && !withinMaxSide(declared))
        throw OrvelleError(tooLargeText(path, declared));
    Header header;
    // When the backend fails but Qt read a valid size, header keeps its default value and the size
    // Qt read is used below.
    try {
        header = backend().header(path, magickCoder(format));
    } catch (const OrvelleError&) {
        // A header Qt could read is enough for the size; the decode will say what is wrong.
        if (!declared.isValid())
            throw;
    }
    if (header.stored.isEmpty())
        header.stored = declared;
    // Quiet, a picture past ImageMagick's width or height limit pings as empty.
    if (header.stored.isEmpty())
        throw OrvelleError(QStringLiteral("Couldn't read the size of ") + QDir::toNativeSeparators(path) +
                           QStringLiteral(": no picture could be read from it"));
    // Covers sizes only ImageMagick could read, such as ICO and DDS, that the first check couldn't
    // see.
    if (!withinMaxSide(header.stored))
        throw OrvelleError(tooLargeText(path, header.stored));
    return upright(header.stored, header.orientation);
}

namespace {

// The header first: a picture too large to hold is refused before anything decodes it.
void refuseTooLarge(const QString& path, Format format)
{
    const QSize declared = declaredSize(path, format);
    if (declared.isValid() && !withinMaxSide(declared))
        throw OrvelleError(tooLargeText(path, declared));
}

} // namespace

// The file is identified and sized before the backend sees it, so a mislabelled or oversized file
// never reaches ImageMagick.
void pngFileToDds(const QString& pngPath, const QString& ddsPath)
{
    const Format format = identify(pngPath);
    refuseTooLarge(pngPath, format);
    backend().png2dds(pngPath, magickCoder(format), ddsPath);
}

// Image is move-only; each operation below returns a new Image and leaves this one as it was.
Image::Image(std::unique_ptr<Picture> picture) : m_picture(std::move(picture)) {}
Image::Image(Image&& other) noexcept = default;
Image& Image::operator=(Image&& other) noexcept = default;
Image::~Image() = default;

// `atLeast` goes to the backend unchanged.
Image Image::open(const QString& path, Accept accept, QSize atLeast)
{
    const Format format = identify(path, accept);
    refuseTooLarge(path, format);
    return Image(backend().open(path, magickCoder(format), atLeast));
}

QSize Image::size() const
{
    return m_picture->size();
}

Image Image::resized(QSize size) const
{
    return Image(m_picture->resized(size));
}

Image Image::cropped(QRect rect) const
{
    // A 10x10 crop at 95,0 from a 100x100 picture reaches x = 104 and is refused here before the
    // backend is called.
    if (rect.isEmpty() || !QRect(QPoint(0, 0), size()).contains(rect))
        throw OrvelleError(QStringLiteral("Couldn't crop %1x%2 at %3,%4 from a picture of %5x%6: it lies outside")
                               .arg(rect.width())
                               .arg(rect.height())
                               .arg(rect.x())
                               .arg(rect.y())
                               .arg(size().width())
                               .arg(size().height()));
    return Image(m_picture->cropped(rect));
}

Image Image::padded(QSize canvas, QPoint at, quint32 colour) const
{
    // The picture must lie wholly on the canvas: 50x50 at 60,0 on 100x100 ends at x = 109 and is
    // refused.
    if (!QRect(QPoint(0, 0), canvas).contains(QRect(at, size())))
        throw OrvelleError(QStringLiteral("Couldn't place a picture of %1x%2 at %3,%4 on a canvas of %5x%6")
                               .arg(size().width())
                               .arg(size().height())
                               .arg(at.x())
                               .arg(at.y())
                               .arg(canvas.width())
                               .arg(canvas.height()));
    return Image(m_picture->padded(canvas, at, colour));
}

Image Image::flattened(quint32 colour) const
{
    return Image(m_picture->flattened(colour));
}

bool Image::opaque() const
{
    return m_picture->opaque();
}

// The byte count must equal 4 × width × height, 24 for a 3x2 picture, before any row is copied;
// copying through scanLine leaves the row stride to QImage.
QImage Image::toQImage() const
{
    const QSize s = size();
    const QByteArray bytes = m_picture->rgba();
    if (bytes.size() != 4 * s.width() * s.height())
        throw OrvelleError(
            QStringLiteral("Couldn't read the pixels of a picture of %1x%2").arg(s.width()).arg(s.height()));
    QImage image(s, QImage::Format_RGBA8888);
    for (int y = 0; y < s.height(); ++y)
        std::memcpy(image.scanLine(y), bytes.constData() + 4 * s.width() * y, 4 * static_cast<size_t>(s.width()));
    return image;
}

// The whole PNG is encoded in memory before the file is opened, so a failed encode doesn't create
// the file.
void Image::writePng(const QString& path, PngEffort effort) const
{
    const QByteArray bytes = m_picture->png(effort);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw OrvelleError(QStringLiteral("Couldn't write ") + QDir::toNativeSeparators(path) + QStringLiteral(": ") +
                           file.errorString());
}

// The same encoding as writePng, kept in memory for callers that don't need a file.
QByteArray Image::pngBytes(PngEffort effort) const
{
    return m_picture->png(effort);
}

QByteArray Image::ddsBytes() const
{
    return m_picture->dds();
}

} // namespace ImageLib

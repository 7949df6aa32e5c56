#include "platform/ImageLib.h"

#include "platform/MagickSupport.h"

#include <QDir>
#include <QFile>

#include <png.h>

#include <csetjmp>
#include <mutex>
#include <vector>

namespace MagickSupport {

void init()
{
    static std::once_flag once;
    std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

std::string fileName(const QString& path, const char* format)
{
    QByteArray name = QFile::encodeName(path);
    if (format)
        name.prepend(QByteArray(format) + ':');
    return name.toStdString();
}

Magick::Image read(const QString& path)
{
    init();
    return guarded(QStringLiteral("Couldn't open ") + QDir::toNativeSeparators(path), [&] {
        Magick::Image image;
        // A coder warning (an odd colour profile, say) must not fail a picture that was read.
        image.quiet(true);
        image.read(fileName(path));
        return image;
    });
}

void toPngSamples(Magick::Image& image)
{
    using MagickCore::Quantum;
    constexpr Quantum range = QuantumRange;
    auto round8 = [](Quantum q) { return static_cast<Quantum>(MagickCore::ScaleQuantumToChar(q) * (range / 255)); };
    image.modifyImage();
    const bool alpha = image.matte();
    Magick::Pixels view(image);
    MagickCore::PixelPacket* p = view.get(0, 0, image.columns(), image.rows());
    if (!p)
        throw OrvelleError(QStringLiteral("Couldn't reach the picture's pixels"));
    for (size_t i = 0, n = image.columns() * image.rows(); i < n; ++i, ++p) {
        p->red = round8(p->red);
        p->green = round8(p->green);
        p->blue = round8(p->blue);
        // The PNG holds alpha, the picture opacity.
        p->opacity = alpha ? static_cast<Quantum>(range - round8(static_cast<Quantum>(range - p->opacity))) : 0;
    }
    view.sync();
    image.depth(8);
}

namespace {

struct PngOutput {
    QByteArray bytes;
    QString error;
};

void pngWrite(png_structp png, png_bytep data, size_t length)
{
    static_cast<PngOutput*>(png_get_io_ptr(png))->bytes.append(reinterpret_cast<const char*>(data),
                                                               static_cast<int>(length));
}

void pngFlush(png_structp) {}

void pngError(png_structp png, png_const_charp message)
{
    static_cast<PngOutput*>(png_get_error_ptr(png))->error = QString::fromUtf8(message);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// Kept apart from anything with a destructor: libpng leaves through longjmp on an error.
bool encodeRows(PngOutput* out, const unsigned char* pixels, png_uint_32 width, png_uint_32 height, bool alpha,
                int level, int filters)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, out, pngError, pngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(width) * (alpha ? 4 : 3);
    png_set_write_fn(png, out, pngWrite, pngFlush);
    png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    png_write_info(png, info);
    for (png_uint_32 y = 0; y < height; ++y)
        png_write_row(png, pixels + y * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

QByteArray encodePng(const Magick::Image& image, int level, int filters)
{
    const bool alpha = image.matte();
    const size_t width = image.columns();
    const size_t height = image.rows();
    std::vector<unsigned char> pixels(width * height * (alpha ? 4 : 3));
    // Export rounds each sample to the nearest 8-bit value.
    Magick::Image(image).write(0, 0, width, height, alpha ? "RGBA" : "RGB", Magick::CharPixel, pixels.data());
    PngOutput out;
    out.bytes.reserve(static_cast<int>(pixels.size() / 2));
    if (!encodeRows(&out, pixels.data(), static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), alpha,
                    level, filters))
        throw OrvelleError(QStringLiteral("libpng: ") +
                           (out.error.isEmpty() ? QStringLiteral("out of memory") : out.error));
    return out.bytes;
}

} // namespace MagickSupport

namespace ImageLib {

using namespace MagickSupport;

namespace {

const int kFastLevel = 2;
const int kFastFilters = PNG_FILTER_UP;
const int kSmallLevel = 4;
const int kSmallFilters = PNG_ALL_FILTERS;

QSize sizeOf(const Magick::Image& image)
{
    return QSize(static_cast<int>(image.columns()), static_cast<int>(image.rows()));
}

QString sizeText(QSize size)
{
    return QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
}

// Why ImageMagick can't write the coder here, or an empty text when it can.
QString writeProblem(const char* coder)
{
    const bool writable = guarded(QStringLiteral("ImageMagick has no ") + QLatin1String(coder) + " coder",
                                  [&] { return Magick::CoderInfo(coder).isWritable(); });
    if (!writable)
        return QStringLiteral("ImageMagick can't write ") + QLatin1String(coder) + " here";
    if (!MagickCore::IsRightsAuthorized(MagickCore::CoderPolicyDomain, MagickCore::WritePolicyRights, coder))
        return QStringLiteral("ImageMagick's security policy forbids writing ") + QLatin1String(coder);
    return QString();
}

} // namespace

void loadBinding()
{
    init();
    for (const char* coder : {"PNG", "DDS"}) {
        const QString problem = writeProblem(coder);
        if (!problem.isEmpty())
            throw OrvelleError(problem);
    }
}

bool ddsWriterPresent()
{
    init();
    try {
        return writeProblem("DDS").isEmpty();
    } catch (const OrvelleError&) {
        return false;
    }
}

QString bindingName()
{
    return QStringLiteral("Magick++");
}

QSize size(const QString& path)
{
    init();
    return guarded(QStringLiteral("Couldn't read the size of ") + QDir::toNativeSeparators(path), [&] {
        Magick::Image image;
        image.quiet(true);
        image.ping(fileName(path));
        return sizeOf(image);
    });
}

Image::Image(std::unique_ptr<Magick::Image> image) : m_image(std::move(image)) {}
Image::Image(Image&& other) noexcept = default;
Image& Image::operator=(Image&& other) noexcept = default;
Image::~Image() = default;

Image Image::open(const QString& path)
{
    return Image(std::make_unique<Magick::Image>(MagickSupport::read(path)));
}

QSize Image::size() const
{
    return sizeOf(*m_image);
}

Image Image::resized(QSize size) const
{
    const QString attempt =
        QStringLiteral("Couldn't resize ") + sizeText(this->size()) + QStringLiteral(" to ") + sizeText(size);
    // ImageMagick reads a zero side as "keep that side", which would not give the size asked for.
    if (size.width() <= 0 || size.height() <= 0)
        throw OrvelleError(attempt + QStringLiteral(": the size must be positive"));
    return guarded(attempt, [&] {
        // Magick::Image copies share pixels until one is changed, so this leaves *m_image as it is.
        auto copy = std::make_unique<Magick::Image>(*m_image);
        Magick::Geometry geometry(static_cast<size_t>(size.width()), static_cast<size_t>(size.height()));
        geometry.aspect(true);
        copy->filterType(Magick::LanczosFilter);
        copy->resize(geometry);
        return Image(std::move(copy));
    });
}

namespace {

// zlib level and row filters of each effort; see PngEffort.
QByteArray pngOf(const Magick::Image& image, PngEffort effort)
{
    return effort == PngEffort::Fast ? encodePng(image, kFastLevel, kFastFilters)
                                     : encodePng(image, kSmallLevel, kSmallFilters);
}

} // namespace

void Image::writePng(const QString& path, PngEffort effort) const
{
    const QString attempt = QStringLiteral("Couldn't write ") + QDir::toNativeSeparators(path);
    const QByteArray bytes = guarded(attempt, [&] { return pngOf(*m_image, effort); });
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw OrvelleError(attempt + QStringLiteral(": ") + file.errorString());
}

QByteArray Image::pngBytes(PngEffort effort) const
{
    return guarded(QStringLiteral("Couldn't make a PNG"), [&] { return pngOf(*m_image, effort); });
}

} // namespace ImageLib

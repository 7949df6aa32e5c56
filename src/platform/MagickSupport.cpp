#include "platform/MagickSupport.h"

#include "platform/ImageLib.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <png.h>

#include <csetjmp>
#include <mutex>
#include <vector>

namespace MagickSupport {

namespace {

// The coders of the formats ImageLib::identify tells.
constexpr const char* kAllowedCoders[] = {"PNG", "JPEG", "BMP", "GIF", "WEBP", "TIFF", "ICO", "DDS"};

// Coders that read other files or addresses, or run scripts, named in what they decode.
constexpr const char* kDangerousCoders[] = {"SVG",       "MSVG",    "MVG", "MSL",  "TEXT",  "TXT",
                                            "LABEL",     "CAPTION", "URL", "HTTP", "HTTPS", "FTP",
                                            "EPHEMERAL", "PS",      "PDF", "EPS",  "INLINE"};

// The security policy init hands ImageMagick: added after the policy files it read, so it has the
// last word. `readable` and `writable` are the allowed coders the files let through.
QByteArray restrictingPolicy(const QStringList& readable, const QStringList& writable)
{
    // ImageMagick takes the last rule that matches a name.
    QByteArray policy = "<policymap>\n"
                        "  <policy domain=\"delegate\" rights=\"none\" pattern=\"*\"/>\n"
                        "  <policy domain=\"path\" rights=\"none\" pattern=\"@*\"/>\n"
                        "  <policy domain=\"coder\" rights=\"none\" pattern=\"*\"/>\n";
    for (const char* coder : kAllowedCoders) {
        QStringList rights;
        if (readable.contains(QLatin1String(coder)))
            rights << QStringLiteral("read");
        if (writable.contains(QLatin1String(coder)))
            rights << QStringLiteral("write");
        if (!rights.isEmpty())
            policy += "  <policy domain=\"coder\" rights=\"" + rights.join(QLatin1Char('|')).toLatin1() +
                      "\" pattern=\"" + coder + "\"/>\n";
    }
    return policy + "</policymap>\n";
}

void restrictCoders()
{
    using namespace MagickCore;
    QStringList readable;
    QStringList writable;
    for (const char* coder : kAllowedCoders) {
        if (IsRightsAuthorized(CoderPolicyDomain, ReadPolicyRights, coder))
            readable << QLatin1String(coder);
        if (IsRightsAuthorized(CoderPolicyDomain, WritePolicyRights, coder))
            writable << QLatin1String(coder);
    }
    ExceptionInfo* exception = AcquireExceptionInfo();
    const bool set = SetMagickSecurityPolicy(restrictingPolicy(readable, writable).constData(), exception);
    const QString reason = exception->reason ? QString::fromLocal8Bit(exception->reason) : QString();
    DestroyExceptionInfo(exception);
    if (!set)
        throw OrvelleError(QStringLiteral("ImageMagick refused Orvelle's restriction of its coders: ") +
                           (reason.isEmpty() ? QStringLiteral("no reason given") : reason));
    // A build that took the rules but ignored them would decode whatever it is handed: then it
    // decodes nothing.
    for (const char* coder : kDangerousCoders) {
        if (IsRightsAuthorized(CoderPolicyDomain, ReadPolicyRights, coder) ||
            IsRightsAuthorized(DelegatePolicyDomain, ExecutePolicyRights, coder))
            throw OrvelleError(QStringLiteral("ImageMagick still allows ") + QLatin1String(coder) +
                               QStringLiteral(" after Orvelle restricted its coders"));
    }
}

// ImageMagick fills its lists of coders, delegates, magic numbers and colours the first time a
// picture needs them, behind checks that are not thread-safe: done here, once, before any two
// threads (a run's picture and its DDS, a preview) read them.
void warmLists()
{
    using namespace MagickCore;
    ExceptionInfo* exception = AcquireExceptionInfo();
    for (const char* coder : kAllowedCoders)
        (void)GetMagickInfo(coder, exception);
    (void)GetDelegateInfo("*", "*", exception);
    (void)GetMagicInfo(nullptr, 0, exception);
    (void)GetColorInfo("black", exception);
    (void)GetCoderInfo("*", exception);
    DestroyExceptionInfo(exception);
}

} // namespace

void init()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        restrictCoders();
        using namespace MagickCore;
        // Set once, before any picture: width and height make ImageMagick itself refuse a bomb in
        // a format Qt can't size, right after reading its header.
        SetMagickResourceLimit(WidthResource, ImageLib::kMaxSide);
        SetMagickResourceLimit(HeightResource, ImageLib::kMaxSide);
        SetMagickResourceLimit(MemoryResource, kMemoryLimit);
        SetMagickResourceLimit(MapResource, kMapLimit);
        SetMagickResourceLimit(AreaResource, kAreaLimit);
        SetMagickResourceLimit(DiskResource, kDiskLimit);
        warmLists();
    });
}

std::string fileName(const QString& path, const char* format)
{
    QByteArray name = QFile::encodeName(path);
    if (format)
        name.prepend(QByteArray(format) + ':');
    return name.toStdString();
}

Magick::Image read(const QString& path, const char* coder)
{
    init();
    const QString attempt = QStringLiteral("Couldn't open ") + QDir::toNativeSeparators(path);
    Magick::Image image = guarded(attempt, [&] {
        Magick::Image image;
        // A coder warning (an odd colour profile, say) must not fail a picture that was read.
        image.quiet(true);
        image.read(fileName(path, coder));
        return image;
    });
    // Quiet, a picture past a resource limit comes back empty instead of failing.
    if (image.columns() == 0 || image.rows() == 0)
        throw OrvelleError(attempt + QStringLiteral(": no picture could be read from it"));
    return image;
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
    static_cast<PngOutput*>(png_get_io_ptr(png))
        ->bytes.append(reinterpret_cast<const char*>(data), static_cast<int>(length));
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
                int level, int filters, int strategy)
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
    png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level);
    if (strategy != kLibpngStrategy)
        png_set_compression_strategy(png, strategy);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    png_write_info(png, info);
    for (png_uint_32 y = 0; y < height; ++y)
        png_write_row(png, pixels + y * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

QByteArray encodePng(const Magick::Image& image, int level, int filters, int strategy)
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
                    level, filters, strategy))
        throw OrvelleError(QStringLiteral("libpng: ") +
                           (out.error.isEmpty() ? QStringLiteral("out of memory") : out.error));
    return out.bytes;
}

} // namespace MagickSupport

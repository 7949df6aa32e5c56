#include "platform/ImageLib.h"

#include "platform/MagickSupport.h"

#include <QDir>
#include <QFile>

#include <mutex>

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

} // namespace MagickSupport

namespace ImageLib {

using namespace MagickSupport;

namespace {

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

// Plain "png:" picks a palette or a smaller depth for pictures with few colours; PNG32 and PNG24
// always give 8-bit truecolour.
const char* pngFormat(const Magick::Image& image)
{
    return image.matte() ? "png32" : "png24";
}

Magick::Image pngReady(const Magick::Image& image, PngEffort effort)
{
    Magick::Image out(image);
    // Rounded here, so the PNG coder has nothing left to round (it would truncate RGB and round
    // RGBA) and a DDS made from this picture in memory sees exactly the PNG's samples.
    toPngSamples(out);
    out.defineValue("png", "compression-level", effort == PngEffort::Fast ? "1" : "4");
    out.defineValue("png", "compression-filter", "5"); // adaptive
    return out;
}

} // namespace

void Image::writePng(const QString& path, PngEffort effort) const
{
    guarded(QStringLiteral("Couldn't write ") + QDir::toNativeSeparators(path), [&] {
        Magick::Image out = pngReady(*m_image, effort);
        out.write(fileName(path, pngFormat(out)));
    });
}

QByteArray Image::pngBytes(PngEffort effort) const
{
    return guarded(QStringLiteral("Couldn't make a PNG"), [&] {
        Magick::Image out = pngReady(*m_image, effort);
        Magick::Blob blob;
        out.magick(pngFormat(out));
        out.write(&blob);
        return QByteArray(static_cast<const char*>(blob.data()), static_cast<int>(blob.length()));
    });
}

} // namespace ImageLib

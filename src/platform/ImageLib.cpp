#include "platform/ImageLib.h"

#include "platform/MagickSupport.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

#include <mutex>

namespace MagickSupport {

void init()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        using namespace MagickCore;
        // Set once, before any picture: width and height make ImageMagick itself refuse a bomb in
        // a format Qt can't size, right after reading its header.
        SetMagickResourceLimit(WidthResource, ImageLib::kMaxSide);
        SetMagickResourceLimit(HeightResource, ImageLib::kMaxSide);
        SetMagickResourceLimit(MemoryResource, kMemoryLimit);
        SetMagickResourceLimit(MapResource, kMapLimit);
        SetMagickResourceLimit(AreaResource, kAreaLimit);
        SetMagickResourceLimit(DiskResource, kDiskLimit);
    });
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
    const QString attempt = QStringLiteral("Couldn't open ") + QDir::toNativeSeparators(path);
    const QSize declared = ImageLib::declaredSize(path);
    if (declared.isValid() && !ImageLib::withinMaxSide(declared))
        throw OrvelleError(ImageLib::tooLargeText(path, declared));
    Magick::Image image = guarded(attempt, [&] {
        Magick::Image image;
        // A coder warning (an odd colour profile, say) must not fail a picture that was read.
        image.quiet(true);
        image.read(fileName(path));
        return image;
    });
    // Quiet, a picture past a resource limit comes back empty instead of failing.
    if (image.columns() == 0 || image.rows() == 0)
        throw OrvelleError(attempt + QStringLiteral(": no picture could be read from it"));
    return image;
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

QSize declaredSize(const QString& path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.size();
}

bool withinMaxSide(QSize size)
{
    return size.width() <= kMaxSide && size.height() <= kMaxSide;
}

QString tooLargeText(const QString& path, QSize size)
{
    return QStringLiteral("%1 declares a picture of %2 pixels: more than %3 on a side is refused")
        .arg(QDir::toNativeSeparators(path), sizeText(size))
        .arg(kMaxSide);
}

QSize size(const QString& path)
{
    init();
    // Qt reads the headers it knows without ImageMagick's limits in the way, so a bomb is named as
    // one; ImageMagick sizes the rest (ICO, DDS).
    QSize found = declaredSize(path);
    if (!found.isValid()) {
        const QString attempt = QStringLiteral("Couldn't read the size of ") + QDir::toNativeSeparators(path);
        found = guarded(attempt, [&] {
            Magick::Image image;
            image.quiet(true);
            image.ping(fileName(path));
            return sizeOf(image);
        });
        // Quiet, a picture past ImageMagick's width or height limit pings as empty.
        if (found.isEmpty())
            throw OrvelleError(attempt + QStringLiteral(": no picture could be read from it"));
    }
    if (!withinMaxSide(found))
        throw OrvelleError(tooLargeText(path, found));
    return found;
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

void Image::writePng(const QString& path) const
{
    guarded(QStringLiteral("Couldn't write ") + QDir::toNativeSeparators(path), [&] {
        Magick::Image out(*m_image);
        out.depth(8);
        // Plain "png:" picks a palette or a smaller depth for pictures with few colours; PNG32 and
        // PNG24 always give 8-bit truecolour.
        out.write(fileName(path, out.matte() ? "png32" : "png24"));
    });
}

} // namespace ImageLib

#include "platform/ImageLib.h"

#include "platform/ImageBackend.h"
#include "platform/Module.h"
#include "platform/OrvelleError.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

namespace ImageLib {

namespace {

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
    if (entry && !loaded.backend)
        loaded.failure = QStringLiteral("The module orvelle_magick gave no image library");
    return loaded;
}

Backend& backend()
{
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
    return QStringLiteral("%1 declares a picture of %2x%3 pixels: more than %4 on a side is refused")
        .arg(QDir::toNativeSeparators(path))
        .arg(size.width())
        .arg(size.height())
        .arg(kMaxSide);
}

QSize size(const QString& path)
{
    // Qt reads the headers it knows without ImageMagick's limits in the way, so a bomb is named as
    // one; ImageMagick sizes the rest (ICO, DDS).
    QSize found = declaredSize(path);
    if (!found.isValid()) {
        found = backend().size(path);
        // Quiet, a picture past ImageMagick's width or height limit pings as empty.
        if (found.isEmpty())
            throw OrvelleError(QStringLiteral("Couldn't read the size of ") + QDir::toNativeSeparators(path) +
                               QStringLiteral(": no picture could be read from it"));
    }
    if (!withinMaxSide(found))
        throw OrvelleError(tooLargeText(path, found));
    return found;
}

namespace {

// The header first: a picture too large to hold is refused before anything decodes it.
void refuseTooLarge(const QString& path)
{
    const QSize declared = declaredSize(path);
    if (declared.isValid() && !withinMaxSide(declared))
        throw OrvelleError(tooLargeText(path, declared));
}

} // namespace

void pngFileToDds(const QString& pngPath, const QString& ddsPath)
{
    refuseTooLarge(pngPath);
    backend().png2dds(pngPath, ddsPath);
}

Image::Image(std::unique_ptr<Picture> picture) : m_picture(std::move(picture)) {}
Image::Image(Image&& other) noexcept = default;
Image& Image::operator=(Image&& other) noexcept = default;
Image::~Image() = default;

Image Image::open(const QString& path)
{
    refuseTooLarge(path);
    return Image(backend().open(path));
}

QSize Image::size() const
{
    return m_picture->size();
}

Image Image::resized(QSize size) const
{
    return Image(m_picture->resized(size));
}

void Image::writePng(const QString& path, PngEffort effort) const
{
    const QByteArray bytes = m_picture->png(effort);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw OrvelleError(QStringLiteral("Couldn't write ") + QDir::toNativeSeparators(path) + QStringLiteral(": ") +
                           file.errorString());
}

QByteArray Image::pngBytes(PngEffort effort) const
{
    return m_picture->png(effort);
}

QByteArray Image::ddsBytes() const
{
    return m_picture->dds();
}

} // namespace ImageLib

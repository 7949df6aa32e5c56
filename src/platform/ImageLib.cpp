#include "platform/ImageLib.h"

#include "platform/ImageBackend.h"
#include "platform/OrvelleError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QStringList>

namespace ImageLib {

namespace {

// Where the module may be: beside the program (as installed, and the run folder), then the build
// tree's run folder, which is where the tests and benchmarks find it.
QStringList moduleCandidates()
{
    QStringList candidates;
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/orvelle_magick");
#ifdef ORVELLE_MODULE_DIR
    candidates << QStringLiteral(ORVELLE_MODULE_DIR "/orvelle_magick");
#endif
    candidates << QStringLiteral("orvelle_magick");
    return candidates;
}

struct Loaded {
    Backend* backend = nullptr;
    QString failure;
};

Loaded load()
{
    Loaded loaded;
    QStringList errors;
    for (const QString& name : moduleCandidates()) {
        QLibrary library(name); // stays loaded for the rest of the run
        if (!library.load()) {
            errors << library.errorString();
            continue;
        }
        const auto entry = reinterpret_cast<OrvelleImageBackendEntry>(library.resolve(ORVELLE_IMAGE_BACKEND_ENTRY));
        if (entry)
            loaded.backend = entry();
        if (loaded.backend)
            return loaded;
        errors << library.errorString();
    }
    loaded.failure =
        QStringLiteral("Couldn't load the image library module orvelle_magick: ") + errors.join(QStringLiteral("; "));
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

QSize size(const QString& path)
{
    return backend().size(path);
}

void pngFileToDds(const QString& pngPath, const QString& ddsPath)
{
    backend().png2dds(pngPath, ddsPath);
}

Image::Image(std::unique_ptr<Picture> picture) : m_picture(std::move(picture)) {}
Image::Image(Image&& other) noexcept = default;
Image& Image::operator=(Image&& other) noexcept = default;
Image::~Image() = default;

Image Image::open(const QString& path)
{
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

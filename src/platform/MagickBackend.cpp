#include "platform/ImageBackend.h"
#include "platform/MagickSupport.h"

#include <QDir>
#include <QFile>

#include <png.h>
#include <zlib.h>

namespace {

using namespace MagickSupport;
using ImageLib::PngEffort;

// zlib's run-length strategy ignores the level; it takes a fraction of the time of any level's
// search and, after a row filter, makes files as small as level 4 does on photo-like pictures.
const int kLevel = 1;
const int kFastFilters = PNG_FILTER_SUB;
const int kSmallFilters = PNG_FILTER_PAETH;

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

void setDxt1(Magick::Image& image)
{
    // Without it a picture with alpha would be written as DXT5.
    image.defineValue("dds", "compression", "dxt1");
}

class MagickPicture : public ImageLib::Picture {
public:
    explicit MagickPicture(Magick::Image image) : m_image(std::move(image)) {}

    QSize size() const override { return sizeOf(m_image); }

    std::unique_ptr<ImageLib::Picture> resized(QSize size) const override
    {
        const QString attempt =
            QStringLiteral("Couldn't resize ") + sizeText(this->size()) + QStringLiteral(" to ") + sizeText(size);
        // ImageMagick reads a zero side as "keep that side", which would not give the size asked for.
        if (size.width() <= 0 || size.height() <= 0)
            throw OrvelleError(attempt + QStringLiteral(": the size must be positive"));
        return guarded(attempt, [&] {
            // Magick::Image copies share pixels until one is changed, so this leaves m_image as it is.
            Magick::Image copy(m_image);
            Magick::Geometry geometry(static_cast<size_t>(size.width()), static_cast<size_t>(size.height()));
            geometry.aspect(true);
            copy.filterType(Magick::LanczosFilter);
            copy.resize(geometry);
            return std::make_unique<MagickPicture>(std::move(copy));
        });
    }

    std::unique_ptr<ImageLib::Picture> cropped(QRect rect) const override
    {
        return guarded(QStringLiteral("Couldn't crop ") + sizeText(size()), [&] {
            Magick::Image copy(m_image);
            copy.crop(Magick::Geometry(static_cast<size_t>(rect.width()), static_cast<size_t>(rect.height()), rect.x(),
                                       rect.y()));
            // The crop keeps its place in the old picture as an offset, which a PNG would carry.
            copy.repage();
            return std::make_unique<MagickPicture>(std::move(copy));
        });
    }

    std::unique_ptr<ImageLib::Picture> padded(QSize canvas, QPoint at, quint32 colour) const override
    {
        return guarded(
            QStringLiteral("Couldn't pad ") + sizeText(size()) + QStringLiteral(" to ") + sizeText(canvas), [&] {
                Magick::Image out(m_image);
                out.backgroundColor(Magick::ColorRGB(((colour >> 16) & 0xff) / 255.0, ((colour >> 8) & 0xff) / 255.0,
                                                     (colour & 0xff) / 255.0));
                // Copy rather than blend: a picture with alpha keeps it, the bars stay opaque.
                out.compose(Magick::CopyCompositeOp);
                // The canvas's corner lies up and to the left of the picture's.
                out.extent(Magick::Geometry(static_cast<size_t>(canvas.width()), static_cast<size_t>(canvas.height()),
                                            -at.x(), -at.y()));
                out.page(Magick::Geometry(0, 0, 0, 0));
                return std::make_unique<MagickPicture>(std::move(out));
            });
    }

    std::unique_ptr<ImageLib::Picture> flattened(quint32 colour) const override
    {
        return guarded(QStringLiteral("Couldn't flatten ") + sizeText(size()), [&] {
            Magick::Image out(m_image);
            if (out.matte()) {
                out.backgroundColor(Magick::ColorRGB(((colour >> 16) & 0xff) / 255.0, ((colour >> 8) & 0xff) / 255.0,
                                                     (colour & 0xff) / 255.0));
                out.alphaChannel(Magick::RemoveAlphaChannel);
                out.matte(false);
            }
            return std::make_unique<MagickPicture>(std::move(out));
        });
    }

    bool opaque() const override
    {
        return guarded(QStringLiteral("Couldn't read the pixels of ") + sizeText(size()),
                       [&] { return !m_image.matte() || m_image.isOpaque(); });
    }

    QByteArray rgba() const override
    {
        return guarded(QStringLiteral("Couldn't read the pixels of ") + sizeText(size()), [&] {
            QByteArray bytes(4 * static_cast<int>(m_image.columns() * m_image.rows()), Qt::Uninitialized);
            Magick::Image copy(m_image);
            copy.write(0, 0, copy.columns(), copy.rows(), "RGBA", Magick::CharPixel, bytes.data());
            return bytes;
        });
    }

    QByteArray png(PngEffort effort) const override
    {
        return guarded(QStringLiteral("Couldn't make a PNG"), [&] {
            return encodePng(m_image, kLevel, effort == PngEffort::Fast ? kFastFilters : kSmallFilters, Z_RLE);
        });
    }

    QByteArray dds() const override
    {
        return guarded(QStringLiteral("Couldn't make a DDS"), [&] {
            Magick::Image out(m_image);
            // The DXT1 encoder fits its colours to the full samples; the PNG holds 8 bits of each.
            toPngSamples(out);
            setDxt1(out);
            out.magick("DDS");
            Magick::Blob blob;
            out.write(&blob);
            return QByteArray(static_cast<const char*>(blob.data()), static_cast<int>(blob.length()));
        });
    }

private:
    Magick::Image m_image;
};

class MagickBackend : public ImageLib::Backend {
public:
    void loadBinding() override
    {
        init();
        for (const char* coder : {"PNG", "DDS"}) {
            const QString problem = writeProblem(coder);
            if (!problem.isEmpty())
                throw OrvelleError(problem);
        }
    }

    bool ddsWriterPresent() override
    {
        init();
        try {
            return writeProblem("DDS").isEmpty();
        } catch (const OrvelleError&) {
            return false;
        }
    }

    ImageLib::Header header(const QString& path, const char* coder) override { return ping(path, coder); }

    std::unique_ptr<ImageLib::Picture> open(const QString& path, const char* coder, QSize atLeast) override
    {
        return std::make_unique<MagickPicture>(read(path, coder, atLeast));
    }

    void png2dds(const QString& path, const char* coder, const QString& ddsPath) override
    {
        Magick::Image image = read(path, coder);
        guarded(QStringLiteral("Couldn't write ") + QDir::toNativeSeparators(ddsPath), [&] {
            setDxt1(image);
            image.write(fileName(ddsPath, "dds"));
        });
    }
};

} // namespace

extern "C" Q_DECL_EXPORT ImageLib::Backend* orvelleImageBackend()
{
    static MagickBackend backend;
    return &backend;
}

/*
 * Converts PNGs to DXT1-compressed DDS through ImageMagick, either from a file on disk to a file,
 * or from an in-memory image to DDS bytes. Each conversion runs inside MagickSupport::guarded with
 * a text naming what failed. magickPresent decides whether a conversion is tried at all, and a
 * test can fix its answer.
 */
#include "Confirm/png2dds.h"

#include "platform/ImageLib.h"
#include "platform/MagickSupport.h"

#include <QDir>
#include <QFile>

namespace {
// Set only by setMagickPresentForTesting; while it holds a value, magickPresent returns it without
// looking any further.
std::optional<bool> g_presentForTesting;

void setDxt1(Magick::Image& image)
{
    // Without it a picture with alpha would be written as DXT5.
    image.defineValue("dds", "compression", "dxt1");
}

} // namespace

void png2dds(const QString& pngPath, const QString& ddsPath)
{
    // The read sits outside the guarded block, which covers only the setting and the write and is
    // labelled as a write failure.
    Magick::Image image = MagickSupport::read(pngPath);
    MagickSupport::guarded(QStringLiteral("Couldn't write ") + QDir::toNativeSeparators(ddsPath), [&] {
        setDxt1(image);
        image.write(MagickSupport::fileName(ddsPath, "dds"));
    });
}

QByteArray png2dds(const ImageLib::Image& image)
{
    return MagickSupport::guarded(QStringLiteral("Couldn't make a DDS"), [&] {
        Magick::Image out(image.magick());
        // The DXT1 encoder fits its colours to the full samples; the PNG holds 8 bits of each.
        MagickSupport::toPngSamples(out);
        setDxt1(out);
        // Without this the blob would be encoded in the source image's own format rather than as
        // DDS.
        out.magick("DDS");
        Magick::Blob blob;
        out.write(&blob);
        return QByteArray(static_cast<const char*>(blob.data()), static_cast<int>(blob.length()));
    });
}

bool magickPresent()
{
    if (g_presentForTesting)
        return *g_presentForTesting;
#ifdef Q_OS_WIN
    return QFile::exists(QStringLiteral("C:/Program Files/ImageMagick-6.9.10-Q16/convert.exe")) ||
           QFile::exists(QStringLiteral("C:/Program Files (x86)/ImageMagick-7.1.0-Q16/convert.exe"));
#else
    return ImageLib::ddsWriterPresent();
#endif
}

void setMagickPresentForTesting(std::optional<bool> present)
{
    g_presentForTesting = present;
}

/*
 * Forwards both DDS conversions to ImageLib and answers whether the conversion is available. A
 * test can override that answer through a process-wide optional.
 */
#include "platform/png2dds.h"

#include "platform/ImageLib.h"

#include <QFile>

namespace {
std::optional<bool> g_presentForTesting;
}

void png2dds(const QString& pngPath, const QString& ddsPath)
{
    ImageLib::pngFileToDds(pngPath, ddsPath);
}

QByteArray png2dds(const ImageLib::Image& image)
{
    return image.ddsBytes();
}

bool magickPresent()
{
    // A set override wins; std::nullopt falls through to the platform check below.
    if (g_presentForTesting)
        return *g_presentForTesting;
#ifdef Q_OS_WIN
    // Only these two fixed install paths count on Windows.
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

#include "Confirm/png2dds.h"

#include "platform/MagickSupport.h"

#include <QDir>

void png2dds(const QString& pngPath, const QString& ddsPath)
{
    Magick::Image image = MagickSupport::read(pngPath);
    MagickSupport::guarded(QStringLiteral("Couldn't write ") + QDir::toNativeSeparators(ddsPath), [&] {
        // Without it a picture with alpha would be written as DXT5.
        image.defineValue("dds", "compression", "dxt1");
        image.write(MagickSupport::fileName(ddsPath, "dds"));
    });
}

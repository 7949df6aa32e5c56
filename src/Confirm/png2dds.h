#pragma once

#include <QString>

// Converts a PNG to a DXT1-compressed DDS, every other ImageMagick setting (mipmaps included) at
// its default. Throws OrvelleError with ImageMagick's text when the input can't be read or the
// output can't be written.
void png2dds(const QString& pngPath, const QString& ddsPath);

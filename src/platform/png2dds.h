#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ImageLib {
class Image;
}

// Converts a PNG to a DXT1-compressed DDS, every other ImageMagick setting (mipmaps included) at
// its default. Throws OrvelleError with ImageMagick's text when the input can't be read or the
// output can't be written.
void png2dds(const QString& pngPath, const QString& ddsPath);

// The same conversion from a picture in memory, taken at 8 bits per channel as its PNG would hold
// it, so a run needn't read back the PNG it just wrote: the bytes png2dds would write for that PNG.
QByteArray png2dds(const ImageLib::Image& image);

// Whether an avatar run tries the conversion at all. On Windows: one of the two ImageMagick
// installs the application is made for is there. Elsewhere there is no such install to look
// for, so it asks the linked ImageMagick whether it can write DDS.
bool magickPresent();

// Used for testing: forces the answer; std::nullopt goes back to looking.
void setMagickPresentForTesting(std::optional<bool> present);

#pragma once

#include <QString>

#include <optional>

// Converts a PNG to a DXT1-compressed DDS, every other ImageMagick setting (mipmaps included) at
// its default. Throws OrvelleError with ImageMagick's text when the input can't be read or the
// output can't be written.
void png2dds(const QString& pngPath, const QString& ddsPath);

// Whether an avatar run tries the conversion at all. On Windows: one of the two ImageMagick
// installs the application is made for is there. Elsewhere there is no such install to look
// for, so it asks the linked ImageMagick whether it can write DDS.
bool magickPresent();

// Used for testing: forces the answer; std::nullopt goes back to looking.
void setMagickPresentForTesting(std::optional<bool> present);

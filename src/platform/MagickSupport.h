#pragma once

// Shared by the orvelle_core files that call Magick++ directly; the rest of the application goes
// through ImageLib and never sees Magick++ headers.

#include "platform/OrvelleError.h"

#include <Magick++.h>
#include <QString>

#include <string>

namespace MagickSupport {

// Starts ImageMagick once per process, leaves it only the coders of the formats ImageLib::identify
// tells, and sets its resource limits; every entry point calls it, so no caller depends on order.
// Every other coder (SVG, MSVG, MVG, MSL, TEXT, TXT, LABEL, CAPTION, URL, HTTP, FTP, EPHEMERAL, PS,
// PDF, EPS, ...) and every external delegate is refused, whatever the system's or the user's
// policy.xml allows; a coder of ours that a policy forbids stays forbidden. Throws when ImageMagick
// won't take that: then nothing is decoded at all.
void init();

// What one ImageMagick operation may take, so no picture can exhaust the machine: an 8K picture
// (8192x8192, 512 MiB of 16-bit pixels) still converts, in memory where the policy allows it.
// ImageMagick keeps the lower of these and its policy.xml's values.
constexpr qulonglong kMemoryLimit = 1024ull * 1024 * 1024; // pixel cache on the heap
constexpr qulonglong kMapLimit = 2048ull * 1024 * 1024;    // pixel cache mapped from disk
constexpr qulonglong kAreaLimit = 128ull * 1000 * 1000;    // pixels of one picture held in memory
constexpr qulonglong kDiskLimit = 4096ull * 1024 * 1024;   // pixel cache on disk

// The file name handed to Magick++. A format prefix, when given, fixes the coder whatever the
// extension or a colon in the path says; without one the coder comes from the content.
std::string fileName(const QString& path, const char* format = nullptr);

// Decodes the first picture of a file with that coder alone (an ImageLib::magickCoder).
Magick::Image read(const QString& path, const char* coder);

// Rounds every sample to the nearest 8-bit value, as an 8-bit PNG of it holds it: an encoder given
// this picture sees what it would see in the PNG read back.
void toPngSamples(Magick::Image& image);

// An 8-bit PNG of the picture (RGBA when it has alpha, RGB otherwise), made with libpng at that
// zlib level (0 to 9) with those row filters (PNG_FILTER_* flags), and a zlib strategy (Z_RLE, ...)
// when one is given (libpng's own choice, Z_FILTERED for filtered rows, otherwise). Each sample is
// rounded to the nearest 8-bit value, as toPngSamples rounds it.
constexpr int kLibpngStrategy = -1;
QByteArray encodePng(const Magick::Image& image, int level, int filters, int strategy = kLibpngStrategy);

// Runs a Magick++ call; ImageMagick's exception becomes an OrvelleError with what we tried first.
template <class F> auto guarded(const QString& attempt, F&& call) -> decltype(call())
{
    try {
        return call();
    } catch (const Magick::Exception& e) {
        throw OrvelleError(attempt + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
    }
}

} // namespace MagickSupport

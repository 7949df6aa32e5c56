#pragma once

// Shared by the orvelle_core files that call Magick++ directly; the rest of the application goes
// through ImageLib and never sees Magick++ headers.

#include "platform/ImageLib.h"
#include "platform/OrvelleError.h"

#include <Magick++.h>
#include <QSize>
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

// What ImageMagick may hold, so no picture can exhaust the machine or push the process past a
// quarter of a GiB: pixels past the memory budget live in a cache file read and written through
// the file system (a mapped file would count as resident again), so an 8K picture (8192x8192, 512
// MiB of 16-bit pixels) still converts, a little slower. The budget is shared by every picture
// open at once. ImageMagick keeps the lower of these and its policy.xml's values.
constexpr qulonglong kMemoryLimit = 128ull * 1024 * 1024; // pixel caches on the heap, all pictures
constexpr qulonglong kMapLimit = 0;                       // no cache mapped from a file
constexpr qulonglong kAreaLimit = 128ull * 1000 * 1000;   // pixels of one picture
constexpr qulonglong kDiskLimit = 4096ull * 1024 * 1024;  // pixel caches in files

// The file name handed to Magick++. A format prefix, when given, fixes the coder whatever the
// extension or a colon in the path says; without one the coder comes from the content.
std::string fileName(const QString& path, const char* format = nullptr);

// What the header of a file's first picture says, from ImageMagick (any format's EXIF).
ImageLib::Header ping(const QString& path, const char* coder);

// Decodes the first picture of a file with that coder alone (an ImageLib::magickCoder), never the
// frames after it, and makes it what every viewer shows (upright) in what the console shows (8-bit
// sRGB, no profile): see normalize. With `atLeast` valid, a format that can decode at a reduced
// scale (JPEG) does so, keeping at least that size upright.
Magick::Image read(const QString& path, const char* coder, QSize atLeast = QSize());

// Turns a picture upright by its orientation, takes it into sRGB (through its ICC profile when it
// has one, CMYK and grey included), to 8-bit samples, and drops its profiles. Alpha is kept: it is
// flattened after resizing, onto a colour the user picks.
void normalize(Magick::Image& image);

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

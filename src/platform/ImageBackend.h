#pragma once

// What ImageLib hands to the image library module (orvelle_magick), which holds every call into
// ImageMagick and libpng. The module is loaded at the first picture the application works on, not
// with the program: ImageMagick and the libraries it brings cost start-up about 3 MiB and a
// tenth of its time, though most runs never convert a picture.

#include "platform/ImageLib.h"

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>

namespace ImageLib {

// A decoded picture in the module. Every failure throws OrvelleError.
class Picture {
public:
    virtual ~Picture() = default;
    virtual QSize size() const = 0;
    virtual std::unique_ptr<Picture> resized(QSize size) const = 0;
    // The part inside `rect`, which lies within the picture.
    virtual std::unique_ptr<Picture> cropped(QRect rect) const = 0;
    // The picture at `at` on a canvas of `canvas` filled with an opaque `colour` (0xAARRGGBB).
    virtual std::unique_ptr<Picture> padded(QSize canvas, QPoint at, quint32 colour) const = 0;
    // Opaque, on a `colour` (0xAARRGGBB, taken as opaque) where it had transparency.
    virtual std::unique_ptr<Picture> flattened(quint32 colour) const = 0;
    // Whether every pixel is opaque.
    virtual bool opaque() const = 0;
    // 8-bit RGBA samples, row after row, not premultiplied.
    virtual QByteArray rgba() const = 0;
    virtual QByteArray png(PngEffort effort) const = 0;
    // DXT1, taken at 8 bits per channel as its PNG holds it.
    virtual QByteArray dds() const = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual void loadBinding() = 0;
    virtual bool ddsWriterPresent() = 0;
    // Each reads the file with that coder alone (ImageLib::magickCoder): ImageMagick never guesses.
    // The first picture's header only.
    virtual Header header(const QString& path, const char* coder) = 0;
    // The first picture, upright, 8-bit sRGB (ImageLib::Image::open).
    virtual std::unique_ptr<Picture> open(const QString& path, const char* coder, QSize atLeast) = 0;
    virtual void png2dds(const QString& path, const char* coder, const QString& ddsPath) = 0;
};

} // namespace ImageLib

// The module's one entry point: its backend, made once.
#define ORVELLE_IMAGE_BACKEND_ENTRY "orvelleImageBackend"
using OrvelleImageBackendEntry = ImageLib::Backend* (*)();

#pragma once

#include <QSize>
#include <QString>

#include <memory>

namespace Magick {
class Image;
}

// Pictures through ImageMagick's Magick++. Calls block; the pictures are icons and backgrounds,
// small enough for the GUI thread. Every failure throws OrvelleError carrying ImageMagick's text.
namespace ImageLib {

// Starts ImageMagick (once per process) and checks that it can write PNG and DDS here: distro
// builds and policy.xml files can leave a coder out.
void loadBinding();

// Whether the linked ImageMagick can write DDS files here; never throws.
bool ddsWriterPresent();

// Names the image library for the about text and the log.
QString bindingName();

// Width and height of a PNG, JPEG, ICO or DDS file, without decoding its pixels. The format comes
// from the content, never from the extension.
QSize size(const QString& path);

// A decoded picture. Movable, not copyable; a moved-from Image may only be assigned or destroyed.
class Image {
public:
    // Decodes the first picture of a file, format taken from its content.
    static Image open(const QString& path);

    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image();

    QSize size() const;

    // Exactly that size, aspect not kept, Lanczos filter. Throws on an empty size.
    Image resized(QSize size) const;

    // 8 bits per channel whatever the source depth; RGBA when the picture has alpha, RGB otherwise.
    void writePng(const QString& path) const;

private:
    explicit Image(std::unique_ptr<Magick::Image> image);
    std::unique_ptr<Magick::Image> m_image;
};

} // namespace ImageLib

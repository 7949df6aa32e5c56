#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <memory>

// Pictures through ImageMagick's Magick++ (and libpng for PNG files), in a module loaded at the
// first call (ImageBackend.h). Calls block: only size() and identify() are for the GUI thread, as
// they read headers alone. Every picture is taken as a viewer shows it: its first frame, turned
// upright by its EXIF orientation, in 8-bit sRGB. Every failure throws OrvelleError carrying
// ImageMagick's text, or why the module couldn't be loaded.
class QImage;

namespace ImageLib {

class Picture;

// Starts ImageMagick (once per process, with the resource limits of MagickSupport::init) and checks
// that it can write PNG and DDS here: distro builds and policy.xml files can leave a coder out.
void loadBinding();

// Whether the linked ImageMagick can write DDS files here; never throws.
bool ddsWriterPresent();

// Names the image library for the about text and the log.
QString bindingName();

// The formats Orvelle decodes, each told by its leading bytes (magic numbers). A picture from the
// console, an avatar server or the user goes to a decoder only as one of these, and that decoder
// only: ImageMagick and Qt's readers can also take formats (SVG, MVG, MSL, text, PostScript) that
// name local files or addresses and draw what they read there, and either would pick one of those
// from the content or the name if asked to guess.
enum class Format { Png, Jpeg, Bmp, Gif, WebP, Tiff, Ico, Dds };

// What a caller takes: the pictures, or those and DDS where a DDS is read (an avatar the user picks).
enum class Accept { Pictures, PicturesOrDds };

// The format of a file, from its leading bytes; it reads bytes and decodes nothing. Anything that
// is not one of the accepted formats throws OrvelleError with notPictureText, and so does a PNG
// with bytes after its last chunk (another format's file hidden behind a PNG). A file that can't
// be read throws with the reason.
Format identify(const QString& path, Accept accept = Accept::Pictures);

// "<file> is not a PNG, JPEG, BMP, GIF, WebP, TIFF or ICO picture" (or "..., ICO or DDS picture").
QString notPictureText(const QString& path, Accept accept = Accept::Pictures);

// The filter list of a file picker for the pictures a caller takes: "All pictures" first, then
// each format by name with its usual extensions, then "All files" (identify judges by content).
QString pickerFilter(Accept accept = Accept::Pictures);

// ImageMagick's coder for a format ("PNG", "JPEG", ...), and Qt's ("png", "jpeg", ...).
const char* magickCoder(Format format);
const char* qtFormat(Format format);

// Longest side, in pixels, of a picture that is decoded or shown. A picture declares its size in
// its header, and a small file can declare one that takes gigabytes to decode (a console's icon, an
// avatar server's answer), so the header is read first and a larger picture is refused.
constexpr int kMaxSide = 8192;

// The size a picture's header declares, read by Qt's reader for that format alone without decoding
// a pixel; an invalid size when Qt can't read the header (or has no reader for the format).
QSize declaredSize(const QString& path, Format format);

// Whether a size is a picture's, at most kMaxSide on either side.
bool withinMaxSide(QSize size);

// The failure text for a picture whose header declares a size over kMaxSide; names the file.
QString tooLargeText(const QString& path, QSize size);

// What a picture's header says: its size as stored and its EXIF orientation (1 to 8, 1 when none).
struct Header {
    QSize stored;
    int orientation = 1;
};

// The size a picture of `stored` sides has once turned upright by `orientation`.
QSize upright(QSize stored, int orientation);

// Width and height of a picture as it is shown, upright, from its headers alone: no pixel is
// decoded. The format comes from identify, never from the extension. A picture over kMaxSide on a
// side fails like an unreadable one, with tooLargeText.
QSize size(const QString& path, Accept accept = Accept::Pictures);

// How the PNG encoder works, chosen by encode time plus upload time at 100 Mbit/s, measured on a
// noisy and a smooth plasma and a drawn graphic as 512x512 icons and 1920x1080 pictures
// (`bench_imagelib png`): zlib's run-length strategy after the Sub filter for a file sent once or
// twice (a picture: within 13% of the cheapest setting on all three, and 0.6x the encode time of
// level 2), after the Paeth filter once a file goes out eight times or more (an icon with its
// numbered variants: within 7%, as level 4 with adaptive filtering was, at a fifth of its time).
enum class PngEffort { Fast, Small };

// A decoded picture. Movable, not copyable; a moved-from Image may only be assigned or destroyed.
class Image {
public:
    // Decodes the first picture of a file as the format identify finds, upright and in 8-bit sRGB
    // (alpha kept); one whose header declares more than kMaxSide on a side fails before any pixel
    // is decoded. With `atLeast`, a format that can decode at a reduced scale (JPEG) does, keeping
    // at least that size: the size of the result is then not the file's.
    static Image open(const QString& path, Accept accept = Accept::Pictures, QSize atLeast = QSize());

    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image();

    QSize size() const;

    // Exactly that size, aspect not kept, Lanczos filter. Throws on an empty size.
    Image resized(QSize size) const;

    // The part inside `rect`; throws unless the rectangle is non-empty and inside the picture.
    Image cropped(QRect rect) const;

    // The picture placed at `at` on a canvas of size `canvas` filled with the opaque `colour` (a
    // QRgb); the picture keeps its alpha where it has one. Throws unless it lies within the canvas.
    Image padded(QSize canvas, QPoint at, quint32 colour) const;

    // Opaque: where the picture has transparency it is laid on the opaque `colour` (a QRgb).
    Image flattened(quint32 colour) const;
    // Whether no pixel has any transparency.
    bool opaque() const;

    // The pixels for showing on screen, 8 bits per channel.
    QImage toQImage() const;

    // 8 bits per channel whatever the source depth, each sample rounded to the nearest 8-bit value;
    // RGBA when the picture has alpha, RGB otherwise.
    void writePng(const QString& path, PngEffort effort = PngEffort::Fast) const;

    // The bytes writePng writes, made in memory.
    QByteArray pngBytes(PngEffort effort = PngEffort::Fast) const;

    // A DXT1 DDS of the picture as its PNG holds it (png2dds of a picture in memory).
    QByteArray ddsBytes() const;

private:
    explicit Image(std::unique_ptr<Picture> picture);
    std::unique_ptr<Picture> m_picture;
};

// Converts a picture file (a PNG, as its name says, or another picture identify accepts) to a DXT1
// DDS file (png2dds).
void pngFileToDds(const QString& pngPath, const QString& ddsPath);

} // namespace ImageLib

/*
 * Makes test pictures with Qt, Magick++ and lcms2: quadrants gives an upright reference, stored
 * turns it into a camera's stored pixels, and jpegWithOrientation writes those with an EXIF tag so
 * a reader applying it should get the reference back. The profile functions build ICC profiles in
 * memory for the Magick++ writers to embed, and p3ToSrgb gives the colour a profile-aware reader
 * should show.
 */
#include "support/PictureKinds.h"

#include <Magick++.h>
#include <QBuffer>
#include <QtEndian>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace PictureKinds {

namespace {

// Asks for the size with a null buffer first, then fills a buffer of that size; it closes the
// profile, so the handle must not be used afterwards.
QByteArray saved(cmsHPROFILE profile)
{
    cmsUInt32Number length = 0;
    cmsSaveProfileToMem(profile, nullptr, &length);
    QByteArray bytes(static_cast<int>(length), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &length);
    cmsCloseProfile(profile);
    return bytes;
}

cmsHPROFILE openP3()
{
    // D65 white and the P3 primaries; one 2.2 gamma curve serves all three channels.
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(gamma);
    return profile;
}

// The CLUT sampler of swappedCmykProfile: CMYK in, Lab out.
cmsInt32Number swappedCmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void* transform)
{
    // Samples arrive as 0 to 65535 and f maps them to 0 to 1. For C=1, M=Y=K=0: r=0, g=1, b=1, and
    // after the swap the Lab is that of RGB (1,0,1), magenta.
    auto f = [&](int i) { return in[i] / 65535.0; };
    const double k = f(3);
    const double r = (1 - f(0)) * (1 - k);
    const double g = (1 - f(1)) * (1 - k);
    const double b = (1 - f(2)) * (1 - k);
    // Red and green swap places.
    const cmsUInt16Number rgb[3] = {static_cast<cmsUInt16Number>(std::lround(g * 65535)),
                                    static_cast<cmsUInt16Number>(std::lround(r * 65535)),
                                    static_cast<cmsUInt16Number>(std::lround(b * 65535))};
    // transform is the sRGB-to-Lab transform passed as cargo to cmsStageSampleCLut16bit, so each
    // grid point ends up in Lab, the profile's connection space.
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform), rgb, out, 1);
    return TRUE;
}

void write(Magick::Image& image, const QString& path)
{
    // The path's prefix (jpeg: or png:) picks the coder, whatever the file's extension.
    image.write(path.toStdString());
}

} // namespace

QImage quadrants(QSize upright)
{
    QImage image(upright, QImage::Format_RGB32);
    for (int y = 0; y < upright.height(); ++y)
        for (int x = 0; x < upright.width(); ++x)
            image.setPixel(x, y, quadrantColour((x + 0.5) / upright.width(), (y + 0.5) / upright.height()));
    return image;
}

QRgb quadrantColour(double fx, double fy)
{
    if (fy < 0.5)
        return fx < 0.5 ? qRgb(255, 0, 0) : qRgb(0, 255, 0);
    return fx < 0.5 ? qRgb(0, 0, 255) : qRgb(255, 255, 255);
}

QImage stored(const QImage& upright, int orientation)
{
    // Orientations 5 to 8 swap axes, so the stored picture is the upright one's height by width.
    const bool turned = orientation >= 5;
    const int sw = turned ? upright.height() : upright.width();
    const int sh = turned ? upright.width() : upright.height();
    QImage out(sw, sh, QImage::Format_RGB32);
    for (int sy = 0; sy < sh; ++sy)
        for (int sx = 0; sx < sw; ++sx) {
            // Where a viewer puts the stored pixel (sx, sy), by the EXIF definitions.
            int ux = sx;
            int uy = sy;
            // For orientation 6 on an upright 4 by 2, the stored picture is 2 by 4 and stored
            // (0,0) takes upright (3,0), the top right corner.
            switch (orientation) {
            case 2:
                ux = sw - 1 - sx;
                break;
            case 3:
                ux = sw - 1 - sx;
                uy = sh - 1 - sy;
                break;
            case 4:
                uy = sh - 1 - sy;
                break;
            case 5:
                ux = sy;
                uy = sx;
                break;
            case 6:
                ux = sh - 1 - sy;
                uy = sx;
                break;
            case 7:
                ux = sh - 1 - sy;
                uy = sw - 1 - sx;
                break;
            case 8:
                ux = sy;
                uy = sw - 1 - sx;
                break;
            default:
                break;
            }
            out.setPixel(sx, sy, upright.pixel(ux, uy));
        }
    return out;
}

QByteArray jpegWithOrientation(const QImage& storedPixels, int orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    storedPixels.save(&buffer, "JPEG", 95);
    // A big-endian TIFF block with one entry, Orientation (0x0112), a SHORT.
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);
    // The SHORT sits in the first two of the four value bytes, big-endian, so orientation fills
    // the low byte.
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0'); // no next block
    // The TIFF block follows the Exif identifier and its two zero bytes; its offsets count from
    // the block's own start.
    const QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    // The big-endian length counts its own two bytes but not the two marker bytes before it.
    segment += char((app1.size() + 2) >> 8);
    segment += char((app1.size() + 2) & 0xff);
    segment += app1;
    return jpeg.left(2) + segment + jpeg.mid(2); // right after the start of image
}

QByteArray p3Profile()
{
    return saved(openP3());
}

QByteArray swappedCmykProfile()
{
    // The sRGB-to-Lab transform is only needed while the table is sampled, and is deleted with its
    // profiles after the pipeline is written.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    // A version 4 output profile, CMYK on the device side and Lab as connection space: the form an
    // AToB0 pipeline with a lookup table maps.
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    // 5 grid points per input across 4 inputs gives 625 entries of 3 outputs; lcms2 interpolates
    // between them.
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 5, 4, 3, nullptr);
    cmsStageSampleCLut16bit(clut, swappedCmyk, toLab, 0);
    // The tag's form needs curves around the table: identities.
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, clut);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Swapped CMYK");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    // D50, the connection space's own white.
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipelineFree(pipeline);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return saved(profile);
}

QRgb p3ToSrgb(QRgb p3)
{
    // Builds and frees both profiles and the transform on every call, for a single pixel.
    cmsHPROFILE from = openP3();
    cmsHPROFILE to = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_RGB_8, to, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    const unsigned char in[3] = {static_cast<unsigned char>(qRed(p3)), static_cast<unsigned char>(qGreen(p3)),
                                 static_cast<unsigned char>(qBlue(p3))};
    unsigned char out[3] = {};
    cmsDoTransform(t, in, out, 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    return qRgb(out[0], out[1], out[2]);
}

void writeCmykJpeg(const QString& path, QSize size, double c, double m, double y, double k, const QByteArray& profile)
{
    // Made from samples, not from a colour name: a test that already started the image module has
    // left ImageMagick only the coders Orvelle reads.
    const auto q = [](double v) { return static_cast<unsigned char>(std::lround(v * 255)); };
    std::vector<unsigned char> samples;
    for (int i = 0; i < size.width() * size.height(); ++i)
        samples.insert(samples.end(), {q(c), q(m), q(y), q(k)});
    Magick::Image image;
    image.read(static_cast<size_t>(size.width()), static_cast<size_t>(size.height()), "CMYK", Magick::CharPixel,
               samples.data());
    if (!profile.isEmpty())
        image.profile("ICC", Magick::Blob(profile.constData(), static_cast<size_t>(profile.size())));
    image.quality(95);
    write(image, QStringLiteral("jpeg:") + path);
}

void writeProfiledPng(const QString& path, QSize size, QRgb colour, const QByteArray& profile)
{
    std::vector<unsigned char> samples;
    for (int i = 0; i < size.width() * size.height(); ++i)
        samples.insert(samples.end(),
                       {static_cast<unsigned char>(qRed(colour)), static_cast<unsigned char>(qGreen(colour)),
                        static_cast<unsigned char>(qBlue(colour))});
    Magick::Image image;
    image.read(static_cast<size_t>(size.width()), static_cast<size_t>(size.height()), "RGB", Magick::CharPixel,
               samples.data());
    image.profile("ICC", Magick::Blob(profile.constData(), static_cast<size_t>(profile.size())));
    // Keeps the PNG at 8 bits per sample, like the samples given.
    image.depth(8);
    write(image, QStringLiteral("png:") + path);
}

void writePng16(const QString& path, QSize size, quint16 r, quint16 g, quint16 b, bool grey)
{
    std::vector<quint16> samples;
    for (int i = 0; i < size.width() * size.height(); ++i)
        samples.insert(samples.end(), {r, g, b});
    Magick::Image image;
    image.read(static_cast<size_t>(size.width()), static_cast<size_t>(size.height()), "RGB", Magick::ShortPixel,
               samples.data());
    image.depth(16);
    // Greyscale type plus an explicit colour type 0 asks the PNG coder for one sample per pixel.
    if (grey) {
        image.type(Magick::GrayscaleType);
        image.defineValue("png", "color-type", "0");
    }
    // Set as a PNG option as well as through depth, naming the bit depth the file must carry.
    image.defineValue("png", "bit-depth", "16");
    write(image, QStringLiteral("png:") + path);
}

} // namespace PictureKinds

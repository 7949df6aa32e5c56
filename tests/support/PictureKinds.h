#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Pictures as people's devices and programs make them, written by the tests themselves: camera
// orientations, CMYK with and without a profile, a wide-gamut profile, grey, 16-bit, alpha and
// palette transparency. Built with Qt, Magick++ and lcms2, never with the code under test.
namespace PictureKinds {

// Four quadrants of an upright picture: red top left, green top right, blue bottom left, white
// bottom right, so every turn and mirror shows.
QImage quadrants(QSize upright);
QRgb quadrantColour(double fx, double fy);

// The stored pixels a camera writes for an upright picture with that EXIF orientation (1 to 8):
// turned or mirrored so that a viewer applying the orientation shows `upright`.
QImage stored(const QImage& upright, int orientation);

// A JPEG (from Qt) with an EXIF block naming that orientation.
QByteArray jpegWithOrientation(const QImage& storedPixels, int orientation);

// Display P3 primaries with a 2.2 gamma, and sRGB, as ICC profiles.
QByteArray p3Profile();
// A CMYK profile that gives each CMYK value the colour ImageMagick's own formula gives, with red
// and green swapped: a picture converted through it shows that the profile was used.
QByteArray swappedCmykProfile();

// An sRGB colour of a pixel given in Display P3, through lcms2.
QRgb p3ToSrgb(QRgb p3);

// Files written by Magick++.
// A JPEG in CMYK of one colour, with the profile embedded when one is given.
void writeCmykJpeg(const QString& path, QSize size, double c, double m, double y, double k,
                   const QByteArray& profile = QByteArray());
// A PNG of one colour with that profile embedded (assigned, not converted to).
void writeProfiledPng(const QString& path, QSize size, QRgb colour, const QByteArray& profile);
// A 16-bit PNG: grey (one sample per pixel) or RGB, of one 16-bit colour.
void writePng16(const QString& path, QSize size, quint16 r, quint16 g, quint16 b, bool grey);

} // namespace PictureKinds

#pragma once

#include <QByteArray>

// What a test reads from the start of a PNG or DDS file: the format, the size, a PNG's bit depth
// and a DDS's compression fourCC. Anything else leaves magic empty.
struct ImageHeader {
    QByteArray magic; // "PNG" or "DDS"
    int width = 0;
    int height = 0;
    int depth = 0;
    QByteArray fourCC;
};

ImageHeader imageHeader(const QByteArray& bytes);

// A small PNG whose header declares width x height (8-bit RGB) while its data holds a few hundred
// zero bytes: its header reads as a picture that size, and decoding it would allocate for the
// whole picture before finding the data short. The decompression bomb a console could send.
QByteArray pngDeclaring(int width, int height);

#include "support/ImageHeader.h"

#include <QtEndian>

ImageHeader imageHeader(const QByteArray& b)
{
    ImageHeader h;
    if (b.startsWith("\x89PNG") && b.size() >= 25) {
        h.magic = "PNG";
        h.width = int(qFromBigEndian<quint32>(b.constData() + 16));
        h.height = int(qFromBigEndian<quint32>(b.constData() + 20));
        h.depth = quint8(b.at(24));
    } else if (b.startsWith("DDS ") && b.size() >= 88) {
        h.magic = "DDS";
        h.height = int(qFromLittleEndian<quint32>(b.constData() + 12));
        h.width = int(qFromLittleEndian<quint32>(b.constData() + 16));
        h.fourCC = b.mid(84, 4);
    }
    return h;
}

namespace {

// The CRC-32 a PNG chunk ends with (the zlib polynomial, bit by bit: a few bytes only).
quint32 crc32Of(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray chunk(const QByteArray& kind, const QByteArray& data)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    const QByteArray body = kind + data;
    QByteArray crc(4, Qt::Uninitialized);
    qToBigEndian<quint32>(crc32Of(body), crc.data());
    return out + body + crc;
}

} // namespace

QByteArray pngDeclaring(int width, int height)
{
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(quint32(width), ihdr.data());
    qToBigEndian<quint32>(quint32(height), ihdr.data() + 4);
    ihdr[8] = 8; // bits per sample
    ihdr[9] = 2; // RGB
    // qCompress puts a 4-byte length before the zlib stream; the PNG wants the stream alone.
    const QByteArray rows = qCompress(QByteArray(600, '\0')).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", rows) + chunk("IEND", QByteArray());
}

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

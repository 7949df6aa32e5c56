#include "shell/Discovery.h"

#include <QVector>

namespace Discovery {

bool addressIsValid(const QString& ip, const QString& port)
{
    // Whole code points, so letters outside the basic plane are caught too.
    const QVector<uint> points = QString(ip + port).toUcs4();
    for (uint c : points) {
        if (QChar::isLetter(c))
            return false;
    }
    return true;
}

} // namespace Discovery

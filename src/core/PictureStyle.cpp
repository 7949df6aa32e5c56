/*
 * Builds style-sheet fragments that wrap a path in a quoted CSS url().
 */
#include "core/PictureStyle.h"

namespace PictureStyle {

QString url(const QString& path)
{
    QString quoted = path;
    // Backslashes go first, so the backslashes added before quotes aren't doubled: a"b becomes
    // a\"b.
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QStringLiteral("url(\"") + quoted + QStringLiteral("\")");
}

QString borderImage(const QString& path)
{
    return QStringLiteral("border-image: ") + url(path) + QStringLiteral(";");
}

QString backgroundImage(const QString& path)
{
    return QStringLiteral("background-image: ") + url(path) + QStringLiteral(";");
}

} // namespace PictureStyle

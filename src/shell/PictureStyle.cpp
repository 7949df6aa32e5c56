/*
 * Builds style sheet text that shows a picture file through url("..."), either as a border image
 * or as a background image. consolePicture reads the picture's declared size from ImageLib first.
 * An invalid size gives an empty string, and an oversized one gives an empty string plus a warning
 * in the log.
 */
#include "shell/PictureStyle.h"

#include "platform/ImageLib.h"
#include "shell/Log.h"

namespace PictureStyle {

QString url(const QString& path)
{
    // Backslashes are doubled before quotes are escaped, so the backslash added for a quote is not
    // doubled again: C:\a"b becomes C:\\a\"b.
    QString quoted = path;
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

QString consolePicture(const QString& path)
{
    const QSize declared = ImageLib::declaredSize(path);
    if (!declared.isValid())
        return QString();
    if (!ImageLib::withinMaxSide(declared)) {
        logIt(QStringLiteral("Not showing a picture: ") + ImageLib::tooLargeText(path, declared),
              QStringLiteral("Warning"));
        return QString();
    }
    return borderImage(path);
}

} // namespace PictureStyle

#include "core/PictureStyle.h"

#include "core/Log.h"
#include "platform/ImageLib.h"
#include "platform/OrvelleError.h"

#include <QFileInfo>

namespace PictureStyle {

QString url(const QString& path)
{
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
    // Qt picks the reader for a style sheet's picture by the name and the content, and would take
    // an SVG (which draws the local files it names) as readily as a PNG: only a picture the gate
    // names as one of the raster formats may reach it.
    ImageLib::Format format;
    try {
        format = ImageLib::identify(path);
    } catch (const OrvelleError& e) {
        // An empty file is a download that failed, already reported: the panel just stays empty.
        if (QFileInfo(path).size() > 0)
            logIt(QStringLiteral("Not showing a picture: ") + e.text(), QStringLiteral("Warning"));
        return QString();
    }
    const QSize declared = ImageLib::declaredSize(path, format);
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

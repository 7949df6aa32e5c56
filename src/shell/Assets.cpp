/*
 * Identifies an image file's format from its leading bytes and decodes the application icon with
 * that format forced. The icon is cached per resolved asset path.
 */
#include "shell/Assets.h"

#include "shell/DataPaths.h"

#include <QFile>
#include <QImageReader>
#include <QPixmap>

namespace Assets {

QByteArray sniffFormat(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // Twelve bytes cover the longest signature compared; a shorter or unreadable file just yields
    // fewer bytes and matches less.
    const QByteArray head = file.read(12);
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return QByteArrayLiteral("png");
    if (head.startsWith("\xff\xd8\xff"))
        return QByteArrayLiteral("jpg");
    if (head.startsWith("DDS "))
        return QByteArrayLiteral("dds");
    if (head.startsWith("GIF8"))
        return QByteArrayLiteral("gif");
    if (head.startsWith("BM"))
        return QByteArrayLiteral("bmp");
    return QByteArray();
}

QIcon appIcon()
{
    // Every window shows the same icon: decode it once per data folder.
    static QString cachedPath;
    static QIcon cached;
    const QString path = DataPaths::asset(QStringLiteral("ic1"));
    // Compared with the last decoded path, so a changed data folder decodes again while repeated
    // calls reuse the icon; a failed decode is cached as a null icon too.
    if (path != cachedPath) {
        QImageReader reader(path, sniffFormat(path));
        // The reader is held to the sniffed format, so no other image plugin is probed.
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        cached = image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
        cachedPath = path;
    }
    return cached;
}

} // namespace Assets

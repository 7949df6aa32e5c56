/*
 * Supplies hostile picture rows for data-driven tests and the watched file they point at. A test
 * aims each row's bytes with WatchedSecret::aim, hands them to the code under test, then asks
 * wasOpened whether the secret file was touched. The watch starts right after the file is written,
 * so only later opens count.
 */
#include "support/HostilePictures.h"

#include <QBuffer>
#include <QImage>
#include <QUrl>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace {

// 16 by 16 of one colour, encoded in memory; used for the secret file and as the real PNG that
// tail.png hides an SVG behind.
QByteArray smallPng(QRgb colour)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(colour);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

const QByteArray kSvgOpen = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                            "width=\"512\" height=\"512\">\n";

QByteArray svgImage(const QByteArray& href)
{
    return kSvgOpen + "<image xlink:href=\"" + href + "\" x=\"0\" y=\"0\" width=\"512\" height=\"512\"/>\n</svg>\n";
}

} // namespace

QList<HostilePicture> hostilePictures()
{
    return {
        {QStringLiteral("SVG naming a local picture"), QStringLiteral("local.svg"), svgImage("@SECRET@")},
        {QStringLiteral("SVG with an external image URL"), QStringLiteral("external.svg"), svgImage("@SECRET_URL@")},
        {QStringLiteral("MVG drawing a local file"), QStringLiteral("draw.mvg"),
         "push graphic-context\nviewbox 0 0 512 512\nimage over 0,0 512,512 '@SECRET@'\npop graphic-context\n"},
        {QStringLiteral("MSL script reading a local file"), QStringLiteral("script.msl"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<image>\n<read filename=\"@SECRET@\"/>\n"
         "<resize geometry=\"512x512\"/>\n</image>\n"},
        {QStringLiteral("SVG drawing a local file as text:"), QStringLiteral("text.svg"), svgImage("text:@SECRET@")},
        {QStringLiteral("ImageMagick's pixel text"), QStringLiteral("pixels.txt"),
         "# ImageMagick pixel enumeration: 2,1,255,srgb\n0,0: (255,0,0)  #FF0000  red\n"
         "1,0: (255,0,0)  #FF0000  red\n"},
        {QStringLiteral("PostScript reading a local file"), QStringLiteral("read.ps"),
         "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 512 512\n"
         "(@SECRET@) (r) file 64 string readstring pop pop showpage\n"},
        {QStringLiteral("PNG with an SVG after its end"), QStringLiteral("tail.png"),
         smallPng(qRgb(20, 20, 20)) + svgImage("@SECRET@")},
    };
}

void addHostilePictureRows()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // The tag names the row; the file name and the still unaimed bytes fill the columns.
    for (const HostilePicture& p : hostilePictures())
        QTest::newRow(qPrintable(p.tag)) << p.name << p.bytes;
}

WatchedSecret::WatchedSecret() : m_path(m_dir.filePath(QStringLiteral("secret.png")))
{
    QFile file(m_path);
    // If the file can't be written no watch is set, so isWatching stays false and a test can tell
    // its check would prove nothing.
    if (!file.open(QIODevice::WriteOnly) || file.write(smallPng(qRgb(200, 30, 30))) <= 0)
        return;
    file.close();
#ifdef Q_OS_LINUX
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Non-blocking so wasOpened can drain the queue without waiting; a failed watch closes the
    // descriptor and leaves isWatching false.
    if (m_fd >= 0 && inotify_add_watch(m_fd, QFile::encodeName(m_path).constData(), IN_OPEN | IN_ACCESS) < 0) {
        ::close(m_fd);
        m_fd = -1;
    }
#endif
}

WatchedSecret::~WatchedSecret()
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

QByteArray WatchedSecret::aim(QByteArray bytes) const
{
    // The URL form is percent-encoded, the plain form in the file system's encoding.
    return bytes.replace("@SECRET_URL@", QUrl::fromLocalFile(m_path).toEncoded())
        .replace("@SECRET@", QFile::encodeName(m_path));
}

bool WatchedSecret::wasOpened()
{
    bool seen = false;
#ifdef Q_OS_LINUX
    char events[4096];
    // Reads until nothing is queued, so any event sets seen and empties the queue for the next
    // call; off Linux the result is always false.
    while (m_fd >= 0 && ::read(m_fd, events, sizeof events) > 0)
        seen = true;
#endif
    return seen;
}

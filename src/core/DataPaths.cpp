/*
 * Keeps the working folder in one file-scope string, set by init or initFrom, and builds every
 * data path from it by plain concatenation, so init or initFrom must run before any path is asked
 * for. It also checks whether a path below that folder passes through a symbolic link or junction,
 * walking from the path up to the working folder.
 */
#include "core/DataPaths.h"

#include "platform/OrvelleError.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString g_local;
}

namespace DataPaths {

void init()
{
    initFrom(QDir::currentPath());
}

void initFrom(const QString& workingFolder)
{
    g_local = workingFolder;
}

QString local_path()
{
    return g_local;
}

QString temp_path()
{
    // The trailing slash lets workDir and the cache folders append their names without a
    // separator.
    return g_local + QStringLiteral("/Data/prxUserMeta/");
}

QString setting_path()
{
    return convert2Url(g_local);
}

QString prefDir()
{
    return g_local + QStringLiteral("/Data/Pref/");
}

QString prefFile()
{
    return prefDir() + QStringLiteral("pref.ini");
}

QString workDir()
{
    return temp_path() + QStringLiteral("Tarnhold/");
}

QString iconCacheDir()
{
    return workDir() + QStringLiteral("metadata/");
}

QString profileCacheDir()
{
    return workDir() + QStringLiteral("metaprodata/");
}

QString originalsDir()
{
    return workDir() + QStringLiteral("originals/");
}

QString logFile()
{
    return g_local + QStringLiteral("/Logs.txt");
}

QString asset(const QString& name)
{
    // For example, asset("ic1") gives "<working folder>/Data/Pref/ic1.@Marrowind".
    return prefDir() + name + QStringLiteral(".@Marrowind");
}

namespace {

bool isLink(const QFileInfo& info)
{
#if QT_VERSION >= QT_VERSION_CHECK(5, 14, 0)
    if (info.isJunction())
        return true;
#endif
    return info.isSymLink();
}

// The first link from the working folder down to `path`; empty when there is none.
QString linkOnTheWay(const QString& path)
{
    // With no working folder set, nothing is checked, so isPlain reduces to an existence test.
    if (g_local.isEmpty())
        return QString();
    // The added slash keeps a sibling such as "<working folder>2" from matching the prefix. It
    // also means the working folder itself is never tested.
    const QString base = QDir::cleanPath(g_local) + QLatin1Char('/');
    QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString found;
    // Checked from the path up: a link anywhere below the working folder counts.
    while (at.startsWith(base)) {
        // Each step up overwrites found, so the link kept is the one nearest the working folder.
        if (isLink(QFileInfo(at)))
            found = at;
        const QString up = QFileInfo(at).path();
        // At a filesystem root, path() returns the same string, which ends the walk.
        if (up == at)
            break;
        at = up;
    }
    return found;
}

} // namespace

bool isPlain(const QString& path)
{
    return QFileInfo::exists(path) && linkOnTheWay(path).isEmpty();
}

void requirePlain(const QString& path)
{
    const QString link = linkOnTheWay(path);
    if (!link.isEmpty())
        throw OrvelleError(
            QStringLiteral("%1 is a symbolic link, which Orvelle doesn't follow in its data folder").arg(link));
}

} // namespace DataPaths

QString convert2Url(const QString& path)
{
    QString url = path;
    // For example, "C:\Orvelle\Data" becomes "C:/Orvelle/Data".
    url.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return url;
}

#include "core/DataPaths.h"

#include <QDir>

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
    return prefDir() + name + QStringLiteral(".@Marrowind");
}

} // namespace DataPaths

QString convert2Url(const QString& path)
{
    QString url = path;
    url.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return url;
}

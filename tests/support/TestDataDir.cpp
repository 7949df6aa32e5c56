/*
 * Sets up each test's data folder: both constructors settle m_path, then layOut copies the shipped
 * Data tree when it is absent, makes the cache folders, removes any pref.ini, enters the folder
 * and initialises DataPaths; the destructor returns to the previous working folder. m_valid
 * records whether every step worked.
 */
#include "support/TestDataDir.h"

#include "core/DataPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

// QFile::copy goes through a temporary file and a rename per file: ten times slower on a
// console tree of a hundred and fifty files, which every FTP peer copies.
bool copyFile(const QString& from, const QString& to)
{
    QFile in(from);
    QFile out(to);
    // Truncate so a shorter file fully replaces a longer one; the whole file passes through
    // memory.
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = in.readAll();
    return out.write(bytes) == bytes.size();
}

} // namespace

bool copyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        // The destination keeps the source's relative path: with from = /a and src = /a/Pref/x it
        // is to + /Pref/x.
        const QString dst = to + src.mid(from.size());
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(dst))
                return false;
        } else if (!copyFile(src, dst)) {
            return false;
        }
    }
    return true;
}

TestDataDir::TestDataDir()
    : m_temporary(std::make_unique<QTemporaryDir>()), m_path(m_temporary->path()), m_previous(QDir::currentPath())
{
    m_valid = m_temporary->isValid();
    layOut();
}

TestDataDir::TestDataDir(const QString& keptFolder)
    : m_path(QDir(keptFolder).absolutePath()), m_previous(QDir::currentPath())
{
    m_valid = QDir().mkpath(m_path);
    layOut();
}

void TestDataDir::layOut()
{
    const QString data = m_path + QStringLiteral("/Data");
    const bool laidOut = QDir(data).exists();
    // Short-circuit: a failed copy skips the mkpaths and setCurrent, leaving the working folder
    // unchanged.
    m_valid = m_valid && (laidOut || copyTree(QStringLiteral(ORVELLE_SOURCE_DIR "/Data"), data)) &&
              QDir().mkpath(data + QStringLiteral("/prxUserMeta/Tarnhold/metadata")) &&
              QDir().mkpath(data + QStringLiteral("/prxUserMeta/Tarnhold/metaprodata")) &&
              QDir().mkpath(data + QStringLiteral("/prxUserMeta/Tarnhold/originals")) && QDir::setCurrent(m_path);
    // The user's own pref.ini from a run folder must not leak into a test.
    QFile::remove(data + QStringLiteral("/Pref/pref.ini"));
    DataPaths::init();
}

TestDataDir::~TestDataDir()
{
    // Restores the working folder recorded at construction.
    QDir::setCurrent(m_previous);
}

QByteArray TestDataDir::read(const QString& relative) const
{
    QFile f(file(relative));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void TestDataDir::write(const QString& relative, const QByteArray& bytes) const
{
    QFile f(file(relative));
    // A failed write stops the whole run rather than leave a test on partial data.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("can't write test file %s", qPrintable(file(relative)));
}

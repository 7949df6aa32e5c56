#include "core/BackgroundFetch.h"

#include "core/DataPaths.h"
#include "core/Scratch.h"
#include "core/TitleCache.h"
#include "core/WholeFile.h"
#include "platform/FtpClient.h"
#include "platform/OrvelleError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// A name from the console goes into a local path only as letters, digits, '-' and '_'.
QString safe(QString name)
{
    static const QRegularExpression kOther(QStringLiteral("[^A-Za-z0-9_-]"));
    return name.replace(kOther, QStringLiteral("_"));
}

} // namespace

BackgroundFetch::BackgroundFetch(const QString& ip, const QString& port, const QString& titleId,
                                 const QStringList& exGames, const std::optional<QStringList>& listing, QObject* parent)
    : Job(parent), m_ip(ip), m_port(port), m_titleId(titleId), m_folder(folderOf(titleId, exGames)), m_listing(listing)
{
}

QString BackgroundFetch::folderOf(const QString& titleId, const QStringList& exGames)
{
    return QStringLiteral("user/appmeta") +
           (exGames.contains(titleId) ? QStringLiteral("/external/") : QStringLiteral("/")) + titleId;
}

BackgroundFetch::~BackgroundFetch()
{
    stopAndWait();
}

QString BackgroundFetch::cachedFile(const QString& ip, const QString& port, const QString& titleId)
{
    return DataPaths::workDir() + QStringLiteral("backgrounds/") + safe(ip + QLatin1Char('_') + port) +
           QLatin1Char('/') + safe(titleId) + QStringLiteral(".png");
}

namespace {

// The console background a listing shows: pic1.png, else pic0.png; empty when neither.
QString shownBackground(const QMap<QString, CacheManifest::Listed>& listed)
{
    for (const QString& candidate : {QStringLiteral("pic1.png"), QStringLiteral("pic0.png")}) {
        if (listed.contains(candidate) && listed.value(candidate).size > 0)
            return candidate;
    }
    return QString();
}

// Beside each cached background, what its listing gave when it was fetched: name, size, date,
// and the cached file's write time (ms since the epoch), one per line.
QString recordOf(const QString& cached)
{
    return cached + QStringLiteral(".listed");
}

bool matchesRecord(const QString& cached, const QString& name, const CacheManifest::Listed& now)
{
    const QFileInfo info(cached);
    if (!info.isFile() || info.isSymLink() || info.size() != now.size || now.date.isEmpty())
        return false;
    QFile file(recordOf(cached));
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024)
        return false;
    const QStringList r = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    return r.size() == 4 && r.at(0) == name && r.at(1) == QString::number(now.size) && r.at(2) == now.date &&
           r.at(3) == QString::number(info.lastModified().toMSecsSinceEpoch());
}

} // namespace

bool BackgroundFetch::cachedIsCurrent(const QString& ip, const QString& port, const QString& titleId,
                                      const QStringList& listing)
{
    const auto listed = TitleCache::listedFiles(listing);
    const QString name = shownBackground(listed);
    return !name.isEmpty() && matchesRecord(cachedFile(ip, port, titleId), name, listed.value(name));
}

void BackgroundFetch::run()
{
    FtpClient ftp;
    auto connect = [&] {
        ftp.open(m_ip, m_port);
        ftp.cwd(m_folder);
    };
    if (!m_listing) {
        connect();
        m_listing = ftp.list(QStringLiteral("LIST"));
    }
    const auto listed = TitleCache::listedFiles(*m_listing);
    // Only a name the listing shows is asked for: the payload mishandles a RETR of a missing file.
    const QString name = shownBackground(listed);
    if (name.isEmpty())
        return;
    const QString target = cachedFile(m_ip, m_port, m_titleId);
    if (matchesRecord(target, name, listed.value(name))) {
        m_fetched = name;
        return;
    }
    if (!ftp.isConnected())
        connect();
    QFile::remove(recordOf(target));
    if (!QDir().mkpath(QFileInfo(target).path()))
        throw OrvelleError(QStringLiteral("Couldn't make the folder %1").arg(QFileInfo(target).path()));
    WholeFile file(target, WholeFile::Scratch);
    if (!file.open(QIODevice::WriteOnly))
        throw OrvelleError(QStringLiteral("Couldn't write %1: %2").arg(target, file.errorString()));
    ftp.retrieve(name, file, FtpClient::kMaxPicture);
    file.commit();
    // A file being rewritten by a run meanwhile comes short: not the console's background.
    const qint64 got = QFileInfo(target).size();
    if (got != listed.value(name).size) {
        QFile::remove(target);
        throw OrvelleError(
            QStringLiteral("%1 came with %2 of its %3 bytes").arg(name).arg(got).arg(listed.value(name).size));
    }
    const CacheManifest::Listed& was = listed.value(name);
    // A listing without a date can't vouch for the file later: no record, so it is fetched again.
    if (!was.date.isEmpty()) {
        const qint64 written = QFileInfo(target).lastModified().toMSecsSinceEpoch();
        Scratch::writeFile(recordOf(target),
                           QStringList{name, QString::number(was.size), was.date, QString::number(written)}
                               .join(QLatin1Char('\n'))
                               .toUtf8());
    }
    m_fetched = name;
}

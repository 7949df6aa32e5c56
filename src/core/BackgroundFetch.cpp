#include "core/BackgroundFetch.h"

#include "core/DataPaths.h"
#include "core/TitleCache.h"
#include "core/WholeFile.h"
#include "platform/FtpClient.h"
#include "platform/OrvelleError.h"

#include <QDir>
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
                                 const QStringList& exGames, QObject* parent)
    : Job(parent), m_ip(ip), m_port(port), m_titleId(titleId),
      m_folder(QStringLiteral("user/appmeta") +
               (exGames.contains(titleId) ? QStringLiteral("/external/") : QStringLiteral("/")) + titleId)
{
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

void BackgroundFetch::run()
{
    FtpClient ftp;
    ftp.open(m_ip, m_port);
    ftp.cwd(m_folder);
    const auto listed = TitleCache::listedFiles(ftp.list(QStringLiteral("LIST")));
    // Only a name the listing shows is asked for: the payload mishandles a RETR of a missing file.
    QString name;
    for (const QString& candidate : {QStringLiteral("pic1.png"), QStringLiteral("pic0.png")}) {
        if (listed.contains(candidate) && listed.value(candidate).size > 0) {
            name = candidate;
            break;
        }
    }
    if (name.isEmpty())
        return;
    const QString target = cachedFile(m_ip, m_port, m_titleId);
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
    m_fetched = name;
}

#include "core/TitleCache.h"

#include "core/DataPaths.h"
#include "core/Scratch.h"
#include "core/TitleRule.h"
#include "platform/FtpClient.h"

#include <QBuffer>
#include <QMutex>

namespace TitleCache {

QString iconFile(const QString& id)
{
    return DataPaths::iconCacheDir() + id + QStringLiteral(".png");
}

namespace {
// Titles are cached on several connections at once; the scratch files are one set, so each title
// writes and reads them back whole before the next may.
QMutex g_scratch;
} // namespace

std::optional<QString> cacheTitle(FtpClient& ftp, const QString& id)
{
    ftp.cwd(id);
    const QStringList lines = ftp.list(QStringLiteral("LIST"));
    const QString listing = [&] {
        const QMutexLocker locked(&g_scratch);
        return Scratch::writeJoined(DataPaths::temp_path() + QStringLiteral("files_in_dir.dat"), lines);
    }();
    const QString icon = iconFile(id);

    if (listing.contains(QLatin1String("pronunciation.xml"))) {
        QBuffer downloaded;
        downloaded.open(QIODevice::WriteOnly);
        ftp.retrieve(QStringLiteral("pronunciation.xml"), downloaded, FtpClient::kMaxTextFile);
        ftp.retrieveToFile(QStringLiteral("icon0.png"), icon, FtpClient::kMaxPicture);
        const QMutexLocker locked(&g_scratch);
        const QString pronunciation = DataPaths::temp_path() + QStringLiteral("pronunciation.xml");
        Scratch::writeFile(pronunciation, downloaded.data());
        const QString possible = TitleRule::possibleTitleLines(Scratch::readFile(pronunciation));
        const QString possiblePath = DataPaths::temp_path() + QStringLiteral("Possible game title.dat");
        Scratch::writeFile(possiblePath, possible.toUtf8());
        // Decoded with its length: a NUL in a title line must not end the text early.
        const QByteArray kept = Scratch::readFile(possiblePath);
        // A pronunciation file without a "text" line names nothing: the editor still needs a title.
        return TitleRule::titleFrom(QString::fromUtf8(kept.constData(), kept.size()))
            .value_or(TitleRule::fallbackTitle(id));
    }
    if (listing.contains(QLatin1String("icon0.png"))) {
        ftp.retrieveToFile(QStringLiteral("icon0.png"), icon, FtpClient::kMaxPicture);
        return TitleRule::fallbackTitle(id);
    }
    return std::nullopt;
}

} // namespace TitleCache

#include "shell/ConnectJob.h"

#include "platform/FtpClient.h"
#include "platform/HttpClient.h"
#include "platform/PlatformText.h"
#include "shell/DataPaths.h"
#include "shell/Discovery.h"
#include "shell/Log.h"
#include "shell/ProfileCache.h"
#include "shell/Scratch.h"
#include "shell/TitleCache.h"

#include <QFile>

ConnectJob::ConnectJob(Mode mode, const QString& ip, const QString& port, const QString& userHB, QObject* parent)
    : Job(parent), m_mode(mode), m_ip(ip), m_port(port), m_userHB(userHB)
{
}

void ConnectJob::run()
{
    // Made and dropped on this thread: its sockets belong to it.
    FtpClient ftp;
    m_ftp = &ftp;
    struct Forget {
        FtpClient*& ftp;
        ~Forget() { ftp = nullptr; }
    } forget{m_ftp};

    emit status(QStringLiteral("Connecting to %1:%2\u2026").arg(m_ip, m_port));
    Scratch::emptyFolder(DataPaths::iconCacheDir());
    if (m_mode == Titles) {
        discoverTitles();
        cacheTitles();
    } else {
        discoverAccounts();
        cacheAccounts();
    }
}

void ConnectJob::discoverTitles()
{
    FtpClient& ftp = *m_ftp;
    m_found.iconDirs = QStringList{QStringLiteral("user/appmeta")};
    ftp.open(m_ip, m_port);
    ftp.cwd(QStringLiteral("user/appmeta"));
    const QStringList top = ftp.list(QStringLiteral("LIST "));
    for (const QString& line : top) {
        if (line.contains(QLatin1String("external"))) {
            m_found.iconDirs.append(QStringLiteral("user/appmeta/external"));
            break;
        }
    }
    emit connected();

    const QString listingFile = DataPaths::temp_path() + QStringLiteral("directories in system.dat");
    const QString gamesFile = DataPaths::temp_path() + QStringLiteral("All Games.dat");
    for (const QString& dir : qAsConst(m_found.iconDirs)) {
        ftp.open(m_ip, m_port);
        try {
            ftp.cwd(dir);
        } catch (const OrvelleError&) {
            // Ignored: the listing below is then that of the login folder.
        }
        const QStringList lines = Scratch::writeLines(listingFile, ftp.list(QStringLiteral("LIST ")));
        const Discovery::Found found = Discovery::titleIds(lines, m_userHB);
        noteUnsafe(found.unsafe, QStringLiteral("title"), dir);
        QByteArray games;
        QStringList& ids = dir.contains(QLatin1String("external")) ? m_found.all_CUSA_ex : m_found.all_CUSA;
        for (const QString& id : found.ids) {
            games += PlatformText::encodeStrict(id) + PlatformText::lineEnd();
            ids.append(id);
        }
        Scratch::writeFile(gamesFile, games);
    }
}

void ConnectJob::cacheTitles()
{
    FtpClient& ftp = *m_ftp;
    const int numGames = m_found.all_CUSA.size() + m_found.all_CUSA_ex.size();
    setBar(0, 1);
    // One odd title (a plain file named like one, a broken pronunciation file, a missing icon)
    // is left out with a warning; the attempt fails only when the console itself does, or when
    // nothing could be cached at all.
    QString firstFailure;
    int position = 0;
    for (const QString& dir : qAsConst(m_found.iconDirs)) {
        ftp.open(m_ip, m_port);
        ftp.cwd(dir);
        const QStringList& ids = dir.contains(QLatin1String("external")) ? m_found.all_CUSA_ex : m_found.all_CUSA;
        for (int counter = 0; counter < ids.size(); ++counter) {
            const QString& id = ids.at(counter);
            if (counter == numGames / 2)
                emit bar(0, 25, 49);
            else if (counter == numGames / 4)
                emit bar(0, 2, 24);
            emit status(
                QStringLiteral("Caching %1 of %2: %3").arg(++position).arg(numGames).arg(Discovery::shownName(id)));
            try {
                if (const std::optional<QString> title = TitleCache::cacheTitle(ftp, id))
                    m_found.Game.insert(id, *title);
            } catch (const Cancelled&) {
                QFile::remove(TitleCache::iconFile(id));
                throw;
            } catch (const OrvelleError& e) {
                const QString text = QStringLiteral("Couldn't cache %1: %2").arg(Discovery::shownName(id), e.text());
                logIt(text, QStringLiteral("Warning"));
                m_found.skipped.append(Discovery::shownName(id) + QStringLiteral(": ") + e.text());
                // A partial icon with no title would make the editor refuse the whole cache.
                QFile::remove(TitleCache::iconFile(id));
                if (firstFailure.isEmpty())
                    firstFailure = text;
            }
            // A new connection after every title, whatever happened: the next ID is again relative
            // to the folder, and nothing a failed dialogue left in flight can be read as its answer.
            ftp.open(m_ip, m_port);
            ftp.cwd(dir);
        }
    }
    if (m_found.Game.isEmpty() && !firstFailure.isEmpty()) {
        const int failed = m_found.skipped.size();
        throw OrvelleError(QStringLiteral("No title could be cached: %1 of the %2 titles failed (Logs.txt names "
                                          "each). The first: %3")
                               .arg(failed)
                               .arg(numGames)
                               .arg(firstFailure));
    }
    emit bar(0, 51, 99);
}

void ConnectJob::discoverAccounts()
{
    FtpClient& ftp = *m_ftp;
    ftp.open(m_ip, m_port);
    ftp.cwd(ProfileCache::sysProfileRoot);
    emit connected();
    const QStringList lines = Scratch::writeLines(DataPaths::temp_path() + QStringLiteral("directories in system.dat"),
                                                  ftp.list(QStringLiteral("LIST ")));
    const Discovery::Found found = Discovery::accountIds(lines);
    noteUnsafe(found.unsafe, QStringLiteral("account"), ProfileCache::sysProfileRoot);
    m_found.userID = found.ids;
}

void ConnectJob::cacheAccounts()
{
    const QString cache = DataPaths::profileCacheDir();
    if (!Scratch::emptyFolder(cache))
        throw OrvelleError(QStringLiteral("Couldn't list the profile cache %1").arg(cache));
    const QStringList accounts = m_found.userID;
    if (accounts.isEmpty())
        throw OrvelleError(QStringLiteral("No user account was found on the console"));
    const int step = 100 / accounts.size();
    setBar(0, 1);
    int done = 0;
    HttpClient http;
    // An account that can't be cached is left out of the editor's list with a warning; the
    // attempt fails only when the console itself does, or when no account could be cached.
    QStringList cached;
    QString firstFailure;
    for (int i = 0; i < accounts.size(); ++i) {
        const QString& id = accounts.at(i);
        emit status(QStringLiteral("Caching accounts %1 of %2: %3").arg(i + 1).arg(accounts.size()).arg(id));
        // A new connection for each account; one that can't be made or logged into ends the attempt.
        m_ftp->open(m_ip, m_port);
        try {
            const QString note = ProfileCache::cacheAccount(*m_ftp, http, m_ip, m_port, id);
            if (!note.isEmpty())
                m_found.notes.append(note);
            cached.append(id);
        } catch (const Cancelled&) {
            ProfileCache::forget(id);
            throw;
        } catch (const OrvelleError& e) {
            const QString text = QStringLiteral("Couldn't cache the account %1: %2").arg(id, e.text());
            logIt(text, QStringLiteral("Warning"));
            ProfileCache::forget(id);
            m_found.notes.append(QStringLiteral("Left out %1: %2.").arg(id, e.text()));
            if (firstFailure.isEmpty())
                firstFailure = text;
        }
        emit bar(0, done + 1, done + step - 1);
        done += step;
    }
    if (cached.isEmpty())
        throw OrvelleError(accounts.size() == 1
                               ? firstFailure
                               : QStringLiteral("No account could be cached: all %1 failed (Logs.txt names "
                                                "each). The first: %2")
                                     .arg(accounts.size())
                                     .arg(firstFailure));
    m_found.userID = cached;
    setBar(0, 100);
}

void ConnectJob::noteUnsafe(const QStringList& unsafe, const QString& kind, const QString& dir)
{
    if (unsafe.isEmpty())
        return;
    // One bounded line per listing: a console can list any number of such names.
    const QString reason = QStringLiteral("its name can't be used as a local file name");
    const QString folders = unsafe.size() == 1 ? QStringLiteral("folder") : QStringLiteral("folders");
    logIt(QStringLiteral("Skipped %1 %2 %3 in %4 whose names can't be used as local file names: %5")
              .arg(unsafe.size())
              .arg(kind, folders, dir, Discovery::unsafeNames(unsafe)),
          QStringLiteral("Warning"));
    if (kind != QLatin1String("title"))
        return;
    for (const QString& id : unsafe.mid(0, Discovery::kNamedUnsafe))
        m_found.skipped.append(Discovery::shownName(id) + QStringLiteral(": ") + reason);
    if (unsafe.size() > Discovery::kNamedUnsafe)
        m_found.skipped.append(
            QStringLiteral("%1 more title folders in %2: their names can't be used as local file names")
                .arg(unsafe.size() - Discovery::kNamedUnsafe)
                .arg(dir));
}

#include "core/ConnectJob.h"

#include "core/DataPaths.h"
#include "core/Discovery.h"
#include "core/Lend.h"
#include "core/Log.h"
#include "core/ProfileCache.h"
#include "core/Scratch.h"
#include "core/TitleCache.h"
#include "platform/FtpClient.h"
#include "platform/HttpClient.h"
#include "platform/PlatformText.h"

#include <QFile>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace {
std::atomic<int> g_connections{0};

// A console that serves few clients may not have let the last connection go yet when the next
// one comes: a refusal is tried again a few times before it counts.
constexpr int kRetries = 5;

void openPatiently(FtpClient& ftp, const QString& ip, const QString& port)
{
    for (int attempt = 1;; ++attempt) {
        try {
            ftp.open(ip, port);
            return;
        } catch (const FtpRefusedError&) {
            if (attempt > kRetries)
                throw;
            QThread::msleep(unsigned(100 * attempt));
            Cancel::check();
        }
    }
}
} // namespace

int ConnectJob::connections()
{
    const int forced = g_connections.load();
    return forced > 0 ? forced : kConnections;
}

void ConnectJob::setConnectionsForTesting(int count)
{
    g_connections = count;
}

ConnectJob::ConnectJob(Mode mode, const QString& ip, const QString& port, const QString& userHB, QObject* parent)
    : Job(parent), m_mode(mode), m_ip(ip), m_port(port), m_userHB(userHB)
{
}

void ConnectJob::run()
{
    emit status(QStringLiteral("Connecting to %1:%2\u2026").arg(m_ip, m_port));
    Scratch::emptyFolder(DataPaths::iconCacheDir());
    {
        // Made and dropped on this thread: its sockets belong to it. Its connection is closed
        // before caching, so a console that serves few clients has them all for the caching.
        FtpClient ftp;
        const Lend<FtpClient> lent(m_ftp, ftp);
        if (m_mode == Titles)
            discoverTitles();
        else
            discoverAccounts();
    }
    if (m_mode == Titles)
        cacheTitles();
    else
        cacheAccounts();
}

void ConnectJob::discoverTitles()
{
    FtpClient& ftp = *m_ftp;
    m_found.iconDirs = QStringList{QStringLiteral("user/appmeta")};
    openPatiently(ftp, m_ip, m_port);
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
        openPatiently(ftp, m_ip, m_port);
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
    const int numGames = m_found.all_CUSA.size() + m_found.all_CUSA_ex.size();
    setBar(0, 1);
    // One odd title (a plain file named like one, a broken pronunciation file, a missing icon)
    // is left out with a warning; the attempt fails only when the console itself does, or when
    // nothing could be cached at all.
    QString firstFailure;
    int position = 0;
    for (const QString& dir : qAsConst(m_found.iconDirs)) {
        const QStringList& ids = dir.contains(QLatin1String("external")) ? m_found.all_CUSA_ex : m_found.all_CUSA;
        // Each title's outcome, by its place in the listing: the editor and the log keep that order.
        std::vector<std::optional<QString>> titles(size_t(ids.size()));
        std::vector<QString> failures(size_t(ids.size()));
        inParallel(
            ids.size(), true,
            [&](FtpClient& ftp) {
                // A new connection for every title: the next ID is again relative to the folder,
                // and nothing a failed dialogue left in flight can be read as its answer.
                ftp.open(m_ip, m_port);
                ftp.cwd(dir);
            },
            [&](int counter) {
                if (counter == numGames / 2)
                    emit bar(0, 25, 49);
                else if (counter == numGames / 4)
                    emit bar(0, 2, 24);
                emit status(QStringLiteral("Caching %1 of %2: %3")
                                .arg(++position)
                                .arg(numGames)
                                .arg(Discovery::shownName(ids.at(counter))));
            },
            [&](FtpClient& ftp, int counter) {
                const QString& id = ids.at(counter);
                try {
                    titles[size_t(counter)] = TitleCache::cacheTitle(ftp, id);
                } catch (const Cancelled&) {
                    QFile::remove(TitleCache::iconFile(id));
                    throw;
                } catch (const OrvelleError& e) {
                    failures[size_t(counter)] = e.text();
                    logIt(QStringLiteral("Couldn't cache %1: %2").arg(Discovery::shownName(id), e.text()),
                          QStringLiteral("Warning"));
                    // A partial icon with no title would make the editor refuse the whole cache.
                    QFile::remove(TitleCache::iconFile(id));
                }
            });
        for (int i = 0; i < ids.size(); ++i) {
            const QString& id = ids.at(i);
            if (titles[size_t(i)])
                m_found.Game.insert(id, *titles[size_t(i)]);
            if (failures[size_t(i)].isEmpty())
                continue;
            m_found.skipped.append(Discovery::shownName(id) + QStringLiteral(": ") + failures[size_t(i)]);
            if (firstFailure.isEmpty())
                firstFailure =
                    QStringLiteral("Couldn't cache %1: %2").arg(Discovery::shownName(id), failures[size_t(i)]);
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

void ConnectJob::inParallel(int count, bool connectFirst, const std::function<void(FtpClient&)>& open,
                            const std::function<void(int)>& take, const std::function<void(FtpClient&, int)>& work)
{
    // The threads watch a flag of their own: the job's Cancel, or one thread's failure, stops all.
    const Cancel::Flag crew = Cancel::makeFlag();
    QMutex lock;
    int next = 0;
    std::deque<int> returned; // items a retiring thread gave back, taken first
    int working = 0;          // threads not yet retired
    QString failure;

    QWaitCondition changed;
    int pending = 0; // items taken whose connection is still being made: one may come back
    auto takeItem = [&]() -> int {
        const QMutexLocker locked(&lock);
        for (;;) {
            if (!failure.isEmpty() || crew->load() >= Cancel::Now)
                return -1;
            int item = -1;
            if (!returned.empty()) {
                item = returned.front();
                returned.pop_front();
            } else if (next < count) {
                take(next);
                item = next++;
            } else if (pending == 0) {
                return -1;
            }
            if (item >= 0) {
                if (!connectFirst)
                    ++pending;
                return item;
            }
            changed.wait(&lock, 50);
        }
    };
    auto lastOne = [&] {
        const QMutexLocker locked(&lock);
        return working == 1;
    };
    auto giveBack = [&](int item) {
        const QMutexLocker locked(&lock);
        returned.push_front(item);
        --pending;
        changed.wakeAll();
    };
    auto connected = [&] {
        const QMutexLocker locked(&lock);
        --pending;
        changed.wakeAll();
    };
    auto fail = [&](const QString& text) {
        const QMutexLocker locked(&lock);
        if (failure.isEmpty())
            failure = text;
        crew->store(Cancel::Now);
    };
    // A connection that can't be made: with another thread still at work it only retires this
    // one (its item goes back); as the last, it fails the attempt.
    auto retire = [&](int item, const QString& why) {
        const QMutexLocker locked(&lock);
        if (item >= 0) {
            returned.push_back(item);
            --pending;
            changed.wakeAll();
        }
        if (--working > 0)
            return;
        if (failure.isEmpty() && (!returned.empty() || next < count))
            failure = why;
        crew->store(Cancel::Now);
    };

    const int width = qBound(1, connections(), qMax(1, count));
    working = width;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < width; ++t) {
        threads.emplace_back(QThread::create([&] {
            const Cancel::Scope scope(crew);
            // Made and dropped on this thread: its sockets belong to it.
            FtpClient ftp;
            int refusals = 0;
            try {
                for (;;) {
                    int item = -1;
                    try {
                        if (connectFirst) {
                            open(ftp);
                            item = takeItem();
                        } else {
                            item = takeItem();
                            if (item >= 0) {
                                open(ftp);
                                connected();
                            }
                        }
                    } catch (const FtpRefusedError& e) {
                        // A console that takes fewer clients: this thread gives way, unless it is
                        // the last, which tries again a few times (a connection just dropped may
                        // not have left the console yet).
                        if (++refusals <= kRetries && lastOne()) {
                            if (item >= 0)
                                giveBack(item);
                            QThread::msleep(unsigned(100 * refusals));
                            continue;
                        }
                        retire(item, e.text());
                        return;
                    } catch (const OrvelleError& e) {
                        if (item >= 0)
                            giveBack(item);
                        fail(e.text());
                        break;
                    }
                    refusals = 0;
                    if (item < 0)
                        break;
                    work(ftp, item);
                }
            } catch (const OrvelleError& e) {
                fail(e.text());
            } catch (const Cancelled&) {
                // The job's Cancel or another thread's failure: it is said there.
            }
            const QMutexLocker locked(&lock);
            --working;
        }));
        threads.back()->start();
    }
    for (const auto& thread : threads) {
        while (!thread->wait(50)) {
            if (cancelLevel() >= Cancel::Stop)
                crew->store(Cancel::Now);
        }
    }
    Cancel::check();
    if (!failure.isEmpty())
        throw OrvelleError(failure);
}

void ConnectJob::discoverAccounts()
{
    FtpClient& ftp = *m_ftp;
    openPatiently(ftp, m_ip, m_port);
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
    int taken = 0;
    // An account that can't be cached is left out of the editor's list with a warning; the
    // attempt fails only when the console itself does, or when no account could be cached.
    std::vector<QString> failures(size_t(accounts.size()));
    std::vector<bool> cached(size_t(accounts.size()), false);
    std::vector<QString> notes(size_t(accounts.size())); // for the avatar editor's status line
    QMutex progress;
    inParallel(
        accounts.size(), false,
        // A new connection for each account; one that can't be made or logged into ends the attempt.
        [&](FtpClient& ftp) { ftp.open(m_ip, m_port); },
        [&](int i) {
            emit status(
                QStringLiteral("Caching accounts %1 of %2: %3").arg(++taken).arg(accounts.size()).arg(accounts.at(i)));
        },
        [&](FtpClient& ftp, int i) {
            const QString& id = accounts.at(i);
            // Each thread its own: a libcurl handle serves one request at a time.
            thread_local std::unique_ptr<HttpClient> http;
            if (!http)
                http = std::make_unique<HttpClient>();
            try {
                notes[size_t(i)] = ProfileCache::cacheAccount(ftp, *http, m_ip, m_port, id);
                cached[size_t(i)] = true;
            } catch (const Cancelled&) {
                ProfileCache::forget(id);
                throw;
            } catch (const OrvelleError& e) {
                failures[size_t(i)] = QStringLiteral("Couldn't cache the account %1: %2").arg(id, e.text());
                logIt(failures[size_t(i)], QStringLiteral("Warning"));
                ProfileCache::forget(id);
                notes[size_t(i)] = QStringLiteral("Left out %1: %2.").arg(id, e.text());
            }
            // The bar moves as accounts complete, its values in the same order whatever the order.
            const QMutexLocker locked(&progress);
            emit bar(0, done + 1, done + step - 1);
            done += step;
        });
    QStringList kept;
    QString firstFailure;
    for (int i = 0; i < accounts.size(); ++i) {
        if (cached[size_t(i)])
            kept.append(accounts.at(i));
        else if (firstFailure.isEmpty())
            firstFailure = failures[size_t(i)];
        if (!notes[size_t(i)].isEmpty())
            m_found.notes.append(notes[size_t(i)]);
    }
    if (kept.isEmpty())
        throw OrvelleError(accounts.size() == 1
                               ? firstFailure
                               : QStringLiteral("No account could be cached: all %1 failed (Logs.txt names "
                                                "each). The first: %2")
                                     .arg(accounts.size())
                                     .arg(firstFailure));
    m_found.userID = kept;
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

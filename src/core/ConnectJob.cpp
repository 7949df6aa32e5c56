#include "core/ConnectJob.h"

#include "core/CacheManifest.h"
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

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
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
// A discovery step whose connection drops is made once more on a new connection: only a console
// that drops it again, refuses it or answers with an error ends the attempt.
template <class Step> void onceMore(const Step& step)
{
    try {
        step();
    } catch (const FtpReplyError&) {
        throw;
    } catch (const FtpRefusedError&) {
        throw;
    } catch (const OrvelleError& e) {
        logIt(QStringLiteral("Discovery: %1; trying again on a new connection").arg(e.text()),
              QStringLiteral("Warning"));
        step();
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
    if (m_mode == Titles)
        refuseLinkedFolder(DataPaths::iconCacheDir(), QStringLiteral("icon cache"));
    else
        refuseLinkedFolder(DataPaths::profileCacheDir(), QStringLiteral("profile cache"));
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

void ConnectJob::refuseLinkedFolder(const QString& dir, const QString& what)
{
    QString path = dir;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (QFileInfo(path).isSymLink())
        throw OrvelleError(QStringLiteral("The %1 folder %2 is a symbolic link; Orvelle won't empty or fill a "
                                          "folder somewhere else. Make it a plain folder and connect again.")
                               .arg(what, path));
}

void ConnectJob::discoverTitles()
{
    FtpClient& ftp = *m_ftp;
    m_found.iconDirs = QStringList{QStringLiteral("user/appmeta")};
    QStringList top;
    onceMore([&] {
        openPatiently(ftp, m_ip, m_port);
        ftp.cwd(QStringLiteral("user/appmeta"));
        top = ftp.list(QStringLiteral("LIST "));
    });
    for (const QString& line : top) {
        if (line.contains(QLatin1String("external"))) {
            m_found.iconDirs.append(QStringLiteral("user/appmeta/external"));
            break;
        }
    }
    emit connected();
    emit status(QStringLiteral("Listing titles\u2026"));

    const QString listingFile = DataPaths::temp_path() + QStringLiteral("directories in system.dat");
    const QString gamesFile = DataPaths::temp_path() + QStringLiteral("All Games.dat");
    for (const QString& dir : qAsConst(m_found.iconDirs)) {
        QStringList listing;
        onceMore([&] {
            openPatiently(ftp, m_ip, m_port);
            try {
                ftp.cwd(dir);
            } catch (const FtpReplyError&) {
                // Ignored: the listing below is then that of the login folder.
            }
            listing = ftp.list(QStringLiteral("LIST "));
        });
        const QStringList lines = Scratch::writeLines(listingFile, listing);
        const Discovery::Found found = Discovery::titleIds(lines, m_userHB);
        noteUnsafe(found.unsafe, QStringLiteral("title"), dir);
        QByteArray games;
        QStringList& ids = dir.contains(QLatin1String("external")) ? m_found.all_CUSA_ex : m_found.all_CUSA;
        for (int i = 0; i < found.ids.size(); ++i) {
            const QString& id = found.ids.at(i);
            games += PlatformText::encodeStrict(id) + PlatformText::lineEnd();
            ids.append(id);
            m_listed.append(Listed{dir, id});
        }
        Scratch::writeFile(gamesFile, games);
    }
}

void ConnectJob::cacheTitles()
{
    const int numGames = m_found.all_CUSA.size() + m_found.all_CUSA_ex.size();

    // One queue for both storage folders, one item per title ID. An ID listed more than once (on
    // both storages, or a bogus entry) is one cache entry: its copies are tried in turn, the one
    // the icon editor changes (the external one) first, so a bad copy never spoils a good one.
    struct Item {
        QString id;
        QList<Listed> copies;
        // Filled by the one thread that works the item at a time.
        std::optional<QString> title;
        CacheManifest::Entry entry;
        QString folder;    // the console folder the title was cached from
        QStringList lines; // and its listing
        QStringList failures;
        int copy = 0;
        bool retried = false;
        // A copy failed on its way (not merely a folder without icon0.png): the title is shown
        // as failed rather than left out.
        bool broken = false;
    };
    std::vector<Item> items;
    QHash<QString, int> byId;
    for (const Listed& listed : qAsConst(m_listed)) {
        auto at = byId.constFind(listed.id);
        if (at == byId.constEnd()) {
            byId.insert(listed.id, int(items.size()));
            items.push_back(Item{listed.id, {listed}, std::nullopt, {}, {}, {}, {}, 0, false, false});
            continue;
        }
        QList<Listed>& copies = items[size_t(*at)].copies;
        if (std::any_of(copies.begin(), copies.end(), [&](const Listed& c) { return c.dir == listed.dir; }))
            continue; // the same folder twice: the same dialogue
        if (listed.dir.contains(QLatin1String("external")))
            copies.prepend(listed);
        else
            copies.append(listed);
    }

    QStringList ids;
    for (const Item& item : items)
        ids.append(item.id);
    m_done = 0;
    emit listed(ids, m_found.all_CUSA_ex, m_found.skipped);
    emit progress(0, int(items.size()));

    const CacheManifest previous = TitleCache::loadManifest();
    // A title's source: the console's address and the storage folder. With the size and the date
    // (the console's own) that the title's listing gives each file, that tells another console with
    // the same IDs: it would need the same files, byte counts and dates to the minute.
    auto sourceOf = [&](const Listed& c) -> QString {
        return m_ip + QLatin1Char(':') + m_port + QLatin1Char('\n') + c.dir;
    };

    const int total = int(items.size());
    // The editor hears of each title once, as soon as it is settled.
    auto finish = [&](const Item& item) {
        settled(
            [&] {
                if (item.title) {
                    emit titleListed(item.id, item.folder, item.lines);
                    emit arrived(item.id, *item.title);
                } else if (item.broken)
                    emit failed(item.id, item.failures.join(QStringLiteral("; ")));
                else
                    emit dropped(item.id, item.failures.join(QStringLiteral("; ")));
            },
            total);
    };
    auto work = [&](FtpClient& ftp, int index) {
        Item& item = items[size_t(index)];
        const Listed& copy = item.copies.at(item.copy);
        const QString where = item.copies.size() > 1 ? QStringLiteral(" (in %1)").arg(copy.dir) : QString();
        QString failure;
        try {
            ftp.cwd(copy.dir);
            const auto old = previous.entries.constFind(item.id);
            const bool trusted = !m_refresh && old != previous.entries.constEnd();
            const TitleCache::Result r =
                TitleCache::cacheTitle(ftp, item.id, sourceOf(copy), trusted ? &old.value() : nullptr);
            if (r.title) {
                item.title = r.title;
                item.entry = r.entry;
                item.folder = copy.dir + QLatin1Char('/') + item.id;
                item.lines = r.lines;
                finish(item);
                return true;
            }
            failure = r.notShown;
        } catch (const FtpReplyError& e) {
            // 421: the console is closing this connection, which a new one may not meet.
            if (e.code() == 421 && !item.retried) {
                item.retried = true;
                return false;
            }
            failure = e.text();
            item.broken = true;
        } catch (const TitleCache::BadDownload& e) {
            failure = e.text();
            item.broken = true;
        } catch (const OrvelleError& e) {
            // The connection dropped (or stopped answering): the title gets one more go on a new one.
            if (!item.retried) {
                item.retried = true;
                logIt(QStringLiteral("Caching %1: %2; trying it again on a new connection")
                          .arg(Discovery::shownName(item.id), e.text()),
                      QStringLiteral("Warning"));
                return false;
            }
            failure = e.text();
            item.broken = true;
        }
        if (!failure.isEmpty()) {
            item.failures.append(failure + where);
            logIt(QStringLiteral("Couldn't cache %1%2: %3").arg(Discovery::shownName(item.id), where, failure),
                  QStringLiteral("Warning"));
        }
        // The next copy, if any, on a connection of its own, as every title has.
        ++item.copy;
        item.retried = false;
        if (item.copy < item.copies.size())
            return false;
        finish(item);
        return true;
    };

    auto settle = [&](bool complete) {
        CacheManifest next = previous;
        for (const Item& item : items) {
            if (item.title) {
                next.entries.insert(item.id, item.entry);
            } else if (complete || item.copy > 0 || !item.failures.isEmpty()) {
                next.entries.remove(item.id);
                QFile::remove(TitleCache::iconFile(item.id));
            }
        }
        if (complete) {
            // What the console no longer lists leaves the cache: the editor shows every icon it holds.
            QSet<QString> keep{QFileInfo(CacheManifest::fileIn(DataPaths::iconCacheDir())).fileName()};
            for (const Item& item : items) {
                if (item.title)
                    keep.insert(item.id + QStringLiteral(".png"));
            }
            for (auto it = next.entries.begin(); it != next.entries.end();) {
                if (keep.contains(it.key() + QStringLiteral(".png")))
                    ++it;
                else
                    it = next.entries.erase(it);
            }
            QDir cache(DataPaths::iconCacheDir());
            for (const QString& name : cache.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
                if (!keep.contains(name))
                    cache.remove(name);
            }
        }
        TitleCache::saveManifest(next);
    };

    try {
        inParallel(
            int(items.size()), [&](FtpClient& ftp) { ftp.open(m_ip, m_port); }, [](int) {}, work);
    } catch (...) {
        // What was cached so far stays trusted; the rest is checked again next time.
        try {
            settle(false);
        } catch (const OrvelleError& e) {
            logIt(e.text(), QStringLiteral("Warning"));
        }
        throw;
    }
    settle(true);

    QString firstFailure;
    for (const Item& item : items) {
        if (item.title)
            m_found.Game.insert(item.id, *item.title);
        for (const QString& failure : item.failures) {
            m_found.skipped.append(Discovery::shownName(item.id) + QStringLiteral(": ") + failure);
            if (firstFailure.isEmpty())
                firstFailure = QStringLiteral("Couldn't cache %1: %2").arg(Discovery::shownName(item.id), failure);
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
}

void ConnectJob::inParallel(int count, const std::function<void(FtpClient&)>& open,
                            const std::function<void(int)>& take, const std::function<bool(FtpClient&, int)>& work)
{
    // The threads watch a flag of their own: the job's Cancel, or one thread's failure, stops all.
    const Cancel::Flag crew = Cancel::makeFlag();
    std::mutex lock;
    int next = 0;
    std::deque<int> returned; // items given back (a retiring thread's, or wanting a new connection), taken first
    int working = 0;          // threads not yet retired
    QString failure;

    std::condition_variable changed;
    int pending = 0; // items taken and not yet done: one may come back
    auto takeItem = [&]() -> int {
        std::unique_lock<std::mutex> locked(lock);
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
                ++pending;
                return item;
            }
            changed.wait_for(locked, std::chrono::milliseconds(50));
        }
    };
    auto lastOne = [&] {
        const std::lock_guard<std::mutex> locked(lock);
        return working == 1;
    };
    auto giveBack = [&](int item) {
        const std::lock_guard<std::mutex> locked(lock);
        returned.push_front(item);
        --pending;
        changed.notify_all();
    };
    auto done = [&] {
        const std::lock_guard<std::mutex> locked(lock);
        --pending;
        changed.notify_all();
    };
    auto fail = [&](const QString& text) {
        const std::lock_guard<std::mutex> locked(lock);
        if (failure.isEmpty())
            failure = text;
        crew->store(Cancel::Now);
    };
    // A connection that can't be made: with another thread still at work it only retires this
    // one (its item goes back); as the last, it fails the attempt.
    auto retire = [&](int item, const QString& why) {
        const std::lock_guard<std::mutex> locked(lock);
        if (item >= 0) {
            returned.push_back(item);
            --pending;
            changed.notify_all();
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
                    const int item = takeItem();
                    if (item < 0)
                        break;
                    try {
                        open(ftp);
                    } catch (const OrvelleError& e) {
                        // The console answered the login with a refusal: no other connection fares
                        // better. A 421 only says it serves no more clients now.
                        const auto* reply = dynamic_cast<const FtpReplyError*>(&e);
                        if (reply && reply->code() != 421) {
                            giveBack(item);
                            fail(e.text());
                            break;
                        }
                        // A console that takes fewer clients, or a connection that dropped while it
                        // was made: this thread gives way, unless it is the last, which tries again a
                        // few times (a connection just dropped may not have left the console yet).
                        if (++refusals <= kRetries && lastOne()) {
                            giveBack(item);
                            QThread::msleep(unsigned(100 * refusals));
                            Cancel::check();
                            continue;
                        }
                        retire(item, e.text());
                        return;
                    }
                    refusals = 0;
                    if (work(ftp, item))
                        done();
                    else
                        giveBack(item);
                }
            } catch (const OrvelleError& e) {
                fail(e.text());
            } catch (const Cancelled&) {
                // The job's Cancel or another thread's failure: it is said there.
            }
            const std::lock_guard<std::mutex> locked(lock);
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
    bool reached = false;
    QStringList listing;
    onceMore([&] {
        openPatiently(ftp, m_ip, m_port);
        ftp.cwd(ProfileCache::sysProfileRoot);
        if (!reached) {
            emit connected();
            emit status(QStringLiteral("Listing accounts\u2026"));
        }
        reached = true;
        listing = ftp.list(QStringLiteral("LIST "));
    });
    const QStringList lines =
        Scratch::writeLines(DataPaths::temp_path() + QStringLiteral("directories in system.dat"), listing);
    const Discovery::Found found = Discovery::accountIds(lines);
    noteUnsafe(found.unsafe, QStringLiteral("account"), ProfileCache::sysProfileRoot);
    m_found.userID = found.ids;
}

void ConnectJob::cacheAccounts()
{
    const QString cache = DataPaths::profileCacheDir();
    const QStringList accounts = m_found.userID;
    // What the console no longer lists leaves the cache; the rest stays to be checked against
    // its listing (a Refresh fetches everything, so it starts from an empty cache).
    QSet<QString> keep;
    if (!m_refresh && !accounts.isEmpty()) {
        keep.insert(QFileInfo(CacheManifest::fileIn(cache)).fileName());
        for (const QString& id : accounts)
            keep.unite(ProfileCache::localNames(id));
    }
    if (!Scratch::emptyFolder(cache, keep))
        throw OrvelleError(QStringLiteral("Couldn't list the profile cache %1").arg(cache));
    if (accounts.isEmpty())
        throw OrvelleError(QStringLiteral("No user account was found on the console"));
    const CacheManifest previous = m_refresh ? CacheManifest() : ProfileCache::loadManifest();
    m_done = 0;
    emit listed(accounts, {}, {});
    emit progress(0, accounts.size());
    // An account that can't be cached is left out of the editor's list with a warning; the
    // attempt fails only when the console itself does, or when no account could be cached.
    std::vector<QString> failures(size_t(accounts.size()));
    // One byte per account, not std::vector<bool>: its bits share words, and up to
    // connections() threads set them at once.
    std::vector<char> cached(size_t(accounts.size()), 0);
    std::vector<char> touched(size_t(accounts.size()), 0);
    std::vector<std::optional<CacheManifest::Entry>> entries(size_t(accounts.size()));
    std::vector<QString> notes(size_t(accounts.size())); // for the avatar editor's status line
    // The record follows what the cache holds now: an account whose files were (or may have been)
    // written without an entry to show for it is fetched whole next time.
    auto settle = [&] {
        CacheManifest next;
        for (int i = 0; i < accounts.size(); ++i) {
            const QString& id = accounts.at(i);
            if (entries[size_t(i)])
                next.entries.insert(id, *entries[size_t(i)]);
            else if (!touched[size_t(i)] && previous.entries.contains(id))
                next.entries.insert(id, previous.entries.value(id));
        }
        try {
            ProfileCache::saveManifest(next);
        } catch (const OrvelleError& e) {
            logIt(e.text(), QStringLiteral("Warning"));
        }
    };
    try {
        inParallel(
            accounts.size(),
            // A new connection for each account; one that can't be made or logged into ends the attempt.
            [&](FtpClient& ftp) { ftp.open(m_ip, m_port); }, [](int) {},
            [&](FtpClient& ftp, int i) {
                const QString& id = accounts.at(i);
                touched[size_t(i)] = 1;
                // Each thread its own: a libcurl handle serves one request at a time.
                thread_local std::unique_ptr<HttpClient> http;
                if (!http)
                    http = std::make_unique<HttpClient>();
                const auto old = previous.entries.constFind(id);
                try {
                    const ProfileCache::Cached r = ProfileCache::cacheAccount(
                        ftp, *http, m_ip, m_port, id, old == previous.entries.constEnd() ? nullptr : &old.value());
                    notes[size_t(i)] = r.note;
                    entries[size_t(i)] = r.entry;
                    cached[size_t(i)] = 1;
                } catch (const Cancelled&) {
                    ProfileCache::forget(id);
                    throw;
                } catch (const OrvelleError& e) {
                    failures[size_t(i)] = QStringLiteral("Couldn't cache the account %1: %2").arg(id, e.text());
                    logIt(failures[size_t(i)], QStringLiteral("Warning"));
                    ProfileCache::forget(id);
                    notes[size_t(i)] = QStringLiteral("Left out %1: %2.").arg(id, e.text());
                }
                settled(
                    [&] {
                        if (cached[size_t(i)])
                            emit arrived(id, notes[size_t(i)]);
                        else
                            emit failed(id, notes[size_t(i)]);
                    },
                    accounts.size());
                return true;
            });
    } catch (...) {
        settle();
        throw;
    }
    settle();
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
}

void ConnectJob::settled(const std::function<void()>& say, int total)
{
    const std::lock_guard<std::mutex> locked(m_settling);
    say();
    emit progress(++m_done, total);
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

#include "core/RestoreAllJob.h"

#include "core/IdGate.h"
#include "core/Log.h"
#include "core/Originals.h"
#include "core/ProfileCache.h"
#include "core/Scratch.h"
#include "core/TitleCache.h"
#include "platform/FtpClient.h"

#include <algorithm>

RestoreAllJob::RestoreAllJob(const QString& ip, const QString& port, bool accounts, const QList<Item>& items,
                             QObject* parent)
    : Job(parent), m_ip(ip), m_port(port), m_accounts(accounts), m_items(items)
{
}

QString RestoreAllJob::titleFolder(const QString& id, const QStringList& exGames)
{
    return QStringLiteral("user/appmeta") +
           (exGames.contains(id) ? QStringLiteral("/external/") : QStringLiteral("/")) + id;
}

void RestoreAllJob::run()
{
    const int total = int(m_items.size());
    const QString kind = m_accounts ? QStringLiteral("accounts") : QStringLiteral("titles");
    bool cancelled = false;
    int restored = 0;
    setBar(0, 0);
    for (int i = 0; i < total; ++i) {
        const Item& item = m_items.at(i);
        Result r;
        if (!cancelled && cancelLevel() >= Cancel::Stop)
            cancelled = true;
        if (!cancelled) {
            emit status(QStringLiteral("Restoring %1 of %2: %3").arg(i + 1).arg(total).arg(item.id));
            try {
                r = restoreOne(item);
            } catch (const Cancelled&) {
                // Stopped before anything of this ID was sent: it is as it was.
                cancelled = true;
            }
        }
        r.id = item.id;
        if (cancelled) {
            r.state = Result::NotDone;
            r.reason = QStringLiteral("cancelled before it was restored");
        } else if (r.state == Result::Restored) {
            ++restored;
        } else {
            logIt(QStringLiteral("Restoring %1: %2").arg(item.id, r.reason), QStringLiteral("Error"));
        }
        m_results.append(r);
        emit itemEnded(item.id, r.state == Result::Restored);
        emit bar(0, 100 * (i + 1) / total, 100 * (i + 1) / total);
    }
    const int failed = int(
        std::count_if(m_results.begin(), m_results.end(), [](const Result& r) { return r.state == Result::Failed; }));
    QString text = QStringLiteral("Restored %1 of %2 %3.").arg(restored).arg(total).arg(kind);
    if (failed > 0)
        text += QStringLiteral(" %1 failed.").arg(failed);
    if (cancelled)
        text += QStringLiteral(" Cancelled: the rest were left as they are.");
    report(failed == 0 && !cancelled, text);
    if (cancelled)
        throw Cancelled();
}

RestoreAllJob::Result RestoreAllJob::restoreOne(const Item& item)
{
    Result r;
    r.state = Result::Failed;
    // Another job on this ID (a run, a single restore) goes first; this one waits for it.
    const IdGate::Hold hold(item.id);
    try {
        const QList<Originals::Step> plan = Originals::restorePlan(item.id);
        FtpClient ftp;
        ftp.open(m_ip, m_port);
        ftp.cwd(item.folder);
        // Unasked, a batch never overwrites files Orvelle didn't send: that one is restored alone.
        if (Originals::checkConsole(ftp, item.id) == Originals::Check::Differs) {
            r.reason = QStringLiteral("its files on the console are not the ones Orvelle sent last (another console, "
                                      "or changed since); nothing was sent. Restore it on its own to put them back "
                                      "anyway");
            return r;
        }
        {
            // From the first file on, a Stop waits until the whole folder is back.
            const Cancel::Shield shield;
            Originals::restore(ftp, item.id, plan);
        }
        refreshCache(item.id);
        r.state = Result::Restored;
    } catch (const Originals::FileFailure& e) {
        r.reason = Originals::restoreStoppedStatement(e.name(), e.reason());
    } catch (const OrvelleError& e) {
        r.reason = e.text();
    }
    return r;
}

void RestoreAllJob::refreshCache(const QString& id) const
{
    const QString picture = m_accounts ? QStringLiteral("avatar.png") : QStringLiteral("icon0.png");
    // What was put back is fetched again at the next connect, whatever the cache holds of it.
    if (m_accounts)
        ProfileCache::noteStale(id, Originals::files(id));
    if (!Originals::files(id).contains(picture))
        return;
    try {
        Scratch::copyFile(Originals::folderFor(id) + picture,
                          m_accounts ? ProfileCache::avatarFile(id) : TitleCache::iconFile(id));
    } catch (const OrvelleError& e) {
        // The console is what counts; a cache that can't follow is made again at the next connect.
        logIt(e.text(), QStringLiteral("Warning"));
    }
}

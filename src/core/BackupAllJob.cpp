/*
 * Backs up the console's original icon and picture files for many titles at once. run keeps one
 * Result per item and works in two phases. First it surveys every title in parallel to find the
 * files not yet kept and their listed sizes. It then weighs that total against free space and
 * kMargin, asks the user, and fetches the chosen titles in parallel. inParallel shares a
 * mutex-guarded queue among worker threads, each opening a fresh connection per item and handing
 * items back when the console refuses or drops connections. The outcome goes out through report,
 * status, bar and itemEnded.
 */
#include "core/BackupAllJob.h"

#include "core/ConnectJob.h"
#include "core/DataPaths.h"
#include "core/IconPlan.h"
#include "core/IdGate.h"
#include "core/Log.h"
#include "core/Originals.h"
#include "core/TitleCache.h"
#include "core/WholeFile.h"
#include "platform/FtpClient.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Room for a title's record beside its copies.
constexpr qint64 kRecordRoom = 16 * 1024;
// A console that serves few clients may not have let the last connection go yet.
constexpr int kRetries = 5;

// Binary units with one decimal from MiB up. Below that it gives whole KiB rounded half up and
// never less than 1, so 0 bytes reads "1 KiB", 1536 bytes "2 KiB" and 3670016 bytes "3.5 MiB".
QString sizeText(qint64 bytes)
{
    constexpr double kKiB = 1024.0;
    constexpr double kMiB = kKiB * 1024.0;
    constexpr double kGiB = kMiB * 1024.0;
    const double b = double(bytes);
    if (b >= kGiB)
        return QString::number(b / kGiB, 'f', 1) + QStringLiteral(" GiB");
    if (b >= kMiB)
        return QString::number(b / kMiB, 'f', 1) + QStringLiteral(" MiB");
    return QString::number(qMax<qint64>(1, qint64(b / kKiB + 0.5))) + QStringLiteral(" KiB");
}

bool dropped(const OrvelleError& e)
{
    // A reply is the console's answer; anything else is a connection that failed on the way.
    const auto* reply = dynamic_cast<const FtpReplyError*>(&e);
    // True for anything but an FTP reply, or for reply 421 (the server closing the control
    // connection): both mean the connection went away rather than the request being refused.
    return !reply || reply->code() == 421;
}

} // namespace

BackupAllJob::BackupAllJob(const QString& ip, const QString& port, const QList<Item>& items, QObject* parent)
    : Job(parent), m_ip(ip), m_port(port), m_items(items)
{
}

QString BackupAllJob::question(int titles, qint64 bytes, qint64 free)
{
    const QString what = titles == 1 ? QStringLiteral("1 title") : QStringLiteral("%1 titles").arg(titles);
    QString text = QStringLiteral("Back up the console's original icons and pictures of %1 (%2, from the listings)?")
                       .arg(what, sizeText(bytes));
    // A negative free means the space is unknown, and the sentence about it is left out.
    if (free >= 0)
        text += QStringLiteral(" The data folder has %1 free.").arg(sizeText(free));
    return text;
}

QString BackupAllJob::refusal(const QString& folder, qint64 bytes, qint64 free)
{
    return QStringLiteral("Not backed up: the originals take %1 and %2 has %3 free; Orvelle leaves at least %4 free. "
                          "Nothing was fetched.")
        .arg(sizeText(bytes), folder, sizeText(free), sizeText(kMargin));
}

void BackupAllJob::run()
{
    // Every result starts NotDone with no reason, one per item in the given order; survey, fetch
    // and finish reach them by item position.
    m_results.clear();
    for (const Item& item : qAsConst(m_items)) {
        Result r;
        r.id = item.id;
        m_results.append(r);
    }
    // Each result is written by the one thread working its title; the list is not touched meanwhile.
    m_results.detach();
    const int total = int(m_items.size());
    QList<int> all;
    for (int i = 0; i < total; ++i)
        all.append(i);
    // Only titles still NotDone and without a reason get this one, so the reasons given by survey
    // skips and failures stay.
    auto leaveRest = [&](const QString& why) {
        for (Result& r : m_results) {
            if (r.state == Result::NotDone && r.reason.isEmpty())
                r.reason = why;
        }
    };

    setBar(0, 0);
    try {
        // Phase one lists every title; nothing is fetched yet.
        inParallel(all, QStringLiteral("Listing"), [this](FtpClient& ftp, int i) { survey(ftp, i); });
    } catch (const Cancelled&) {
        leaveRest(QStringLiteral("cancelled before it was backed up"));
        throw;
    }
    QList<int> todo;
    qint64 bytes = 0;
    // Only titles that were neither skipped nor failed and still have files to keep go on to the
    // fetch. Their listed sizes add up, e.g. 300 KiB and 700 KiB give 1000 KiB.
    for (int i = 0; i < total; ++i) {
        const Result& r = m_results.at(i);
        if (r.state == Result::NotDone && r.reason.isEmpty() && !r.files.isEmpty()) {
            todo.append(i);
            bytes += r.bytes;
        }
    }
    if (todo.isEmpty()) {
        report(true, QStringLiteral("Nothing to back up: the originals of every title are kept already, or could "
                                    "not be listed."));
        return;
    }
    const QString folder = DataPaths::originalsDir();
    const qint64 free = WholeFile::freeSpace(folder);
    // An unknown free space (negative) skips the check. Each title gets kRecordRoom on top of its
    // files: 10 titles with 1 GiB of files and 2 GiB free leave about 1023.8 MiB, above the 512
    // MiB margin, so the run goes on.
    if (free >= 0 && free - bytes - kRecordRoom * todo.size() < kMargin) {
        const QString text = refusal(folder, bytes, free);
        leaveRest(QStringLiteral("not enough free space"));
        report(false, text);
        // The refusal is reported first, then thrown so the job ends as failed.
        throw OrvelleError(text);
    }
    // A No gives every remaining title a reason and ends the job as cancelled.
    if (!ask(question(int(todo.size()), bytes, free))) {
        leaveRest(QStringLiteral("not backed up: you said No"));
        report(false, QStringLiteral("Nothing was backed up."));
        throw Cancelled();
    }
    setBar(0, 0);
    try {
        inParallel(todo, QStringLiteral("Backing up"), [this](FtpClient& ftp, int i) { fetch(ftp, i); });
    } catch (const Cancelled&) {
        leaveRest(QStringLiteral("cancelled before it was backed up"));
        // Counts the titles whose fetch had completed when the stop came.
        const auto kept =
            std::count_if(m_results.begin(), m_results.end(), [](const Result& r) { return r.state == Result::Kept; });
        report(false,
               QStringLiteral("Cancelled: the originals of %1 titles were backed up, the rest were not.").arg(kept));
        throw;
    }
    int kept = 0;
    int failed = 0;
    // Failed also counts titles whose listing failed in phase one, because finish marks those too;
    // the report is a success only when none failed.
    for (const Result& r : qAsConst(m_results)) {
        kept += r.state == Result::Kept ? 1 : 0;
        failed += r.state == Result::Failed ? 1 : 0;
    }
    QString text = QStringLiteral("Backed up the originals of %1 of %2 titles.").arg(kept).arg(todo.size());
    if (failed > 0)
        text += QStringLiteral(" %1 failed.").arg(failed);
    report(failed == 0, text);
}

void BackupAllJob::survey(FtpClient& ftp, int index)
{
    Result& r = m_results[index];
    const Item& item = m_items.at(index);
    ftp.cwd(item.folder);
    const QStringList lines = ftp.list(QStringLiteral("LIST"));
    // Only names the listing shows are ever asked for: a RETR the console refuses makes it close a
    // descriptor that may be another connection's.
    const QMap<QString, CacheManifest::Listed> listed = TitleCache::listedFiles(lines);
    // IconPlan picks names from the joined lines, and only names the listing itself shows are kept
    // from its choice.
    const QString text = lines.join(QString());
    QStringList names;
    for (const QString& name : IconPlan::iconList(text) + IconPlan::pictureList(text)) {
        if (listed.contains(name))
            names.append(name);
    }
    if (names.isEmpty()) {
        r.state = Result::Skipped;
        r.reason = QStringLiteral("its folder holds no icon or picture file");
        return;
    }
    // Narrowed to the names with no kept copy yet; a title whose files are all kept already is
    // skipped.
    const QStringList missing = Originals::notKept(item.id, names);
    if (missing.isEmpty()) {
        r.state = Result::Skipped;
        r.reason = QStringLiteral("its originals are kept already");
        return;
    }
    // Files Orvelle sent there and this console no longer holds: another console with this ID,
    // whose files are not to be mixed into this record.
    if (Originals::checkConsole(ftp, item.id, lines) == Originals::Check::Differs) {
        r.state = Result::Skipped;
        r.reason = QStringLiteral("its files are not the ones Orvelle sent last (another console, or changed since)");
        return;
    }
    // Only the names not yet kept are fetched, and their size is taken from the listing.
    r.files = missing;
    for (const QString& name : missing)
        r.bytes += listed.value(name).size;
}

void BackupAllJob::fetch(FtpClient& ftp, int index)
{
    Result& r = m_results[index];
    const Item& item = m_items.at(index);
    // A run or a restore of the title goes first; their records are not written by two at once.
    const IdGate::Hold hold(item.id);
    ftp.cwd(item.folder);
    // A Stop lets the title's files all come in, so its record names every copy it holds.
    const Cancel::Shield shield;
    // Fetches and records just the names survey chose for this title; a throw from here is handled
    // in inParallel.
    Originals::keepOnly(ftp, item.id, r.files);
    r.state = Result::Kept;
    r.reason.clear();
}

void BackupAllJob::inParallel(const QList<int>& indexes, const QString& doing,
                              const std::function<void(FtpClient&, int)>& work)
{
    std::mutex lock;
    std::deque<int> queue(indexes.begin(), indexes.end());
    // One flag per item, by item position, so each item gets at most one retry after a dropped
    // connection. The elements are char rather than packed bits, so threads writing different
    // items never share a memory location.
    std::vector<char> retried(size_t(m_items.size()), 0);
    const int count = int(indexes.size());
    // Uses at least one thread and no more than there are items: with 3 items and 8 connections, 3
    // threads run.
    const int width = qBound(1, ConnectJob::connections(), qMax(1, count));
    // The threads still serving; the last one may not give way, so some thread is always left to
    // finish the queue.
    int working = width;
    int taken = 0;
    int done = 0;
    const Cancel::Flag flag = cancelFlag();

    auto take = [&]() -> int {
        const std::lock_guard<std::mutex> locked(lock);
        if (queue.empty())
            return -1;
        const int item = queue.front();
        queue.pop_front();
        // A retried item is not counted again, so the number in the status never passes count.
        if (!retried[size_t(item)])
            ++taken;
        emit status(QStringLiteral("%1 %2 of %3: %4").arg(doing).arg(taken).arg(count).arg(m_items.at(item).id));
        return item;
    };
    // The item goes back to the front, so it is the next one taken.
    auto giveBack = [&](int item) {
        const std::lock_guard<std::mutex> locked(lock);
        queue.push_front(item);
    };
    // A failure is written outside the lock, because the item's Result belongs to the thread that
    // holds the item.
    auto finish = [&](int item, const QString& failure) {
        Result& r = m_results[item];
        if (!failure.isEmpty()) {
            r.state = Result::Failed;
            r.reason = failure;
            logIt(QStringLiteral("%1 %2: %3").arg(doing, m_items.at(item).id, failure), QStringLiteral("Warning"));
        }
        const std::lock_guard<std::mutex> locked(lock);
        ++done;
        // Percent of items done, e.g. the third of 4 gives 75.
        emit bar(0, 100 * done / count, 100 * done / count);
        // While listing, only failures signal itemEnded; while backing up, every title does.
        if (doing != QLatin1String("Listing") || !failure.isEmpty())
            emit itemEnded(m_items.at(item).id, failure.isEmpty() && r.state == Result::Kept);
    };

    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < width; ++t) {
        // The lambda captures the locals by reference; all threads are joined before inParallel
        // returns, so those locals outlive them.
        threads.emplace_back(QThread::create([&] {
            const Cancel::Scope scope(flag);
            // Made and dropped on this thread: its sockets belong to it.
            FtpClient ftp;
            int refusals = 0;
            try {
                for (;;) {
                    // Checked before each item, so a stop ends the thread between items and never
                    // in the middle of one.
                    Cancel::check();
                    const int item = take();
                    if (item < 0)
                        break;
                    try {
                        ftp.open(m_ip, m_port);
                    } catch (const OrvelleError& e) {
                        // A refused connection or a dropped one counts as the console being busy.
                        const bool busy = dynamic_cast<const FtpRefusedError*>(&e) || dropped(e);
                        bool last = false;
                        {
                            const std::lock_guard<std::mutex> locked(lock);
                            last = working == 1;
                        }
                        if (busy && !last) {
                            // A console that takes fewer clients: this connection gives way.
                            giveBack(item);
                            const std::lock_guard<std::mutex> locked(lock);
                            --working;
                            // Returns straight from the thread, so working is decremented here
                            // instead of at the bottom.
                            return;
                        }
                        // The last thread retries up to 5 times, waiting 100, 200, 300, 400 and
                        // 500 ms; a sixth refusal fails the item.
                        if (busy && ++refusals <= kRetries) {
                            giveBack(item);
                            QThread::msleep(unsigned(100 * refusals));
                            continue;
                        }
                        // An open failure that is not busy, or one that is still busy after the
                        // retries, becomes the item's own failure.
                        finish(item, e.text());
                        continue;
                    }
                    refusals = 0;
                    try {
                        work(ftp, item);
                        finish(item, QString());
                    } catch (const OrvelleError& e) {
                        // The first drop during the work puts the item back for a new connection;
                        // a second drop fails it.
                        if (dropped(e) && !retried[size_t(item)]) {
                            retried[size_t(item)] = 1;
                            giveBack(item);
                            continue;
                        }
                        finish(item, e.text());
                    }
                }
            } catch (const Cancelled&) {
                // Said by the job.
            }
            const std::lock_guard<std::mutex> locked(lock);
            --working;
        }));
        threads.back()->start();
    }
    for (const auto& thread : threads)
        thread->wait();
    // Checked after every thread has ended, so a stop is raised in run only once no thread is
    // still working.
    Cancel::check();
}

#include "core/FolderRun.h"

#include "core/ConfirmRun.h"
#include "core/IdGate.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>

FolderRun::FolderRun(const Input& input, QObject* parent) : Job(parent), m_in(input)
{
    qRegisterMetaType<FolderRun::Result>();
}

QList<FolderRun::Result> FolderRun::results() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_results;
}

QString FolderRun::summary(const QList<Result>& results)
{
    int done = 0, failed = 0, cancelled = 0, notRun = 0;
    for (const Result& r : results) {
        switch (r.state) {
        case Result::Done:
            ++done;
            break;
        case Result::Failed:
            ++failed;
            break;
        case Result::Cancelled:
            ++cancelled;
            break;
        case Result::NotRun:
            ++notRun;
            break;
        }
    }
    QStringList parts{done == 1 ? QStringLiteral("1 title changed") : QStringLiteral("%1 titles changed").arg(done)};
    if (failed)
        parts << QStringLiteral("%1 failed").arg(failed);
    if (cancelled)
        parts << QStringLiteral("%1 stopped and put back").arg(cancelled);
    if (notRun)
        parts << QStringLiteral("%1 not begun").arg(notRun);
    return parts.join(QStringLiteral(", ")) + QLatin1Char('.');
}

void FolderRun::run()
{
    const int total = m_in.items.size();
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_results.clear();
        for (const Item& item : m_in.items)
            m_results.append({item.id, Result::NotRun, QStringLiteral("Not begun.")});
    }
    for (int i = 0; i < total; ++i) {
        // A Stop lets the title under way end whole; the next is not begun.
        if (cancelLevel() >= Cancel::Stop)
            break;
        const Item& item = m_in.items.at(i);
        const QString place = QStringLiteral("%1 of %2: %3").arg(i + 1).arg(total).arg(item.id);
        emit titleStarted(i, total, item.id);
        if (IdGate::isHeld(item.id))
            emit status(place + QStringLiteral(", waiting for the other work on it to finish"));
        else
            emit status(place);
        Result result;
        try {
            const IdGate::Hold hold(item.id);
            emit status(place);
            result = runOne(item);
        } catch (const Cancelled&) {
            break; // cancelled while waiting for the title: nothing of it was begun
        }
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_results[i] = result;
        }
        emit titleEnded(i, result);
    }
    const QList<Result> all = results();
    const bool ok = std::all_of(all.begin(), all.end(), [](const Result& r) { return r.state == Result::Done; });
    report(ok, summary(all));
}

FolderRun::Result FolderRun::runOne(const Item& item)
{
    ConfirmRun::Input in;
    in.kind = ConfirmRun::Icon;
    in.iconPath = item.icon;
    in.bgPath = item.background;
    in.ip = m_in.ip;
    in.port = m_in.port;
    in.titleId = item.id;
    in.exGames = m_in.exGames;
    in.iconFraming = item.iconFraming;
    in.bgFraming = item.backgroundFraming;

    ConfirmRun run(in);
    std::mutex lock;
    std::condition_variable wake;
    bool ended = false;
    connect(
        &run, &Job::ended, &run,
        [&] {
            {
                const std::lock_guard<std::mutex> guard(lock);
                ended = true;
            }
            wake.notify_all();
        },
        Qt::DirectConnection);
    run.start();
    {
        std::unique_lock<std::mutex> guard(lock);
        while (!ended) {
            if (const int level = cancelLevel())
                run.cancel(level);
            wake.wait_for(guard, std::chrono::milliseconds(50));
        }
    }
    run.wait();

    Result result;
    result.id = item.id;
    result.text = run.endingText().isEmpty() ? run.failure() : run.endingText();
    if (run.endedGreen())
        result.state = Result::Done;
    else if (run.outcome() == Job::Outcome::Cancelled)
        result.state = Result::Cancelled;
    else
        result.state = Result::Failed;
    if (result.text.isEmpty())
        result.text = result.state == Result::Cancelled ? Cancelled::text() : QStringLiteral("Failed.");
    return result;
}

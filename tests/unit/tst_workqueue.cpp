#include "core/ConsoleWork.h"
#include "core/IdGate.h"
#include "core/TaskJob.h"
#include "platform/OrvelleError.h"
#include "support/TestDataDir.h"

#include <QMutex>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

// ConsoleWork's queue per title or account ID, the gate the work inside other jobs shares with
// it, and the endings no window saw.

namespace {

// What the jobs did, in order, from whichever thread.
struct Trace {
    QMutex lock;
    QStringList events;
    void add(const QString& e)
    {
        const QMutexLocker locker(&lock);
        events.append(e);
    }
    QStringList all()
    {
        const QMutexLocker locker(&lock);
        return events;
    }
};

// A job that notes its start, waits until `go` is set (or it is cancelled), then notes its end.
std::unique_ptr<TaskJob> job(Trace& trace, const QString& name, std::atomic<bool>& go)
{
    return std::make_unique<TaskJob>([&trace, name, &go] {
        trace.add(name + QStringLiteral(" starts"));
        while (!go.load()) {
            Cancel::check();
            QThread::msleep(5);
        }
        trace.add(name + QStringLiteral(" ends"));
    });
}

ConsoleWork::Ticket ticket(const QString& id, const QString& what)
{
    return {id, QStringLiteral("127.0.0.1:1337"), what, QString()};
}

} // namespace

class TestWorkQueue : public QObject {
    Q_OBJECT
private slots:
    // A second job for an ID waits, saying for what, and starts once the first has ended; a job
    // for another ID doesn't wait.
    void jobsForOneIdRunOneAfterAnother()
    {
        ConsoleWork work;
        Trace trace;
        std::atomic<bool> goFirst{false}, goSecond{true}, goOther{false};
        QSignalSpy waiting(&work, &ConsoleWork::waiting);
        TaskJob* first = work.add(job(trace, "first", goFirst), ticket("CUSA00001", "the icon run of CUSA00001"), this);
        TaskJob* second =
            work.add(job(trace, "second", goSecond), ticket("CUSA00001", "the restore of CUSA00001"), this);
        TaskJob* other = work.add(job(trace, "other", goOther), ticket("CUSA00002", "the icon run of CUSA00002"), this);
        work.start(first);
        work.start(second);
        work.start(other);

        QTRY_VERIFY(trace.all().contains("first starts") && trace.all().contains("other starts"));
        QCOMPARE(waiting.count(), 1);
        QCOMPARE(waiting.at(0).at(0).value<Job*>(), second);
        QCOMPARE(waiting.at(0).at(1).toString(), QStringLiteral("Waiting for the icon run of CUSA00001 to finish"));
        QCOMPARE(work.waitingText("CUSA00001"), QStringLiteral("Waiting for the icon run of CUSA00001 to finish"));
        QVERIFY(work.busyWith("CUSA00001"));
        QTest::qWait(100);
        QVERIFY(!trace.all().contains("second starts"));

        goFirst = true;
        goOther = true;
        QTRY_COMPARE(work.count(), 0);
        const QStringList events = trace.all();
        QVERIFY(events.indexOf("first ends") < events.indexOf("second starts"));
        QVERIFY(!IdGate::isHeld("CUSA00001") && !IdGate::isHeld("CUSA00002"));
    }

    // Work inside another job (a connect writing a placeholder record) shares the gate: it waits
    // for a job on the account, and a job waits for it.
    void workInsideAJobSharesTheGate()
    {
        ConsoleWork work;
        Trace trace;
        std::atomic<bool> go{false};
        TaskJob* running = work.add(job(trace, "run", go), ticket("0x10000001", "the avatar run of 0x10000001"), this);
        work.start(running);
        QTRY_VERIFY(trace.all().contains("run starts"));
        std::thread placeholder([&] {
            const IdGate::Hold hold(QStringLiteral("0x10000001"));
            trace.add(QStringLiteral("placeholder written"));
        });
        QTest::qWait(100);
        QVERIFY(!trace.all().contains("placeholder written"));
        go = true;
        // The gate opens once ConsoleWork has taken the job's end, on this thread.
        QTRY_VERIFY(trace.all().contains("placeholder written"));
        placeholder.join();
        QCOMPARE(trace.all().last(), QStringLiteral("placeholder written"));
        QTRY_COMPARE(work.count(), 0);

        std::atomic<bool> held{true};
        std::thread holder([&] {
            const IdGate::Hold hold(QStringLiteral("0x10000002"));
            while (held.load())
                QThread::msleep(5);
        });
        QTRY_VERIFY(IdGate::isHeld("0x10000002"));
        std::atomic<bool> goRename{true};
        QSignalSpy waiting(&work, &ConsoleWork::waiting);
        work.start(work.add(job(trace, "rename", goRename), ticket("0x10000002", "the rename of 0x10000002"), this));
        QCOMPARE(waiting.count(), 1);
        QCOMPARE(waiting.at(0).at(1).toString(), QStringLiteral("Waiting for the work on 0x10000002 to finish"));
        QTest::qWait(150);
        QVERIFY(!trace.all().contains("rename starts"));
        held = false;
        holder.join();
        QTRY_VERIFY(trace.all().contains("rename ends"));
    }

    // A job whose watcher went: its ending is logged and kept for the console's next editor, which
    // gets it once. A watched job's ending is its watcher's to show.
    void anEndingNoWindowSawIsToldOnce()
    {
        TestDataDir data;
        ConsoleWork work;
        QSignalSpy ended(&work, &ConsoleWork::unwatchedEnded);
        auto watcher = std::make_unique<QObject>();
        auto failing = std::make_unique<TaskJob>([] { throw OrvelleError(QStringLiteral("550 No such folder")); });
        work.start(work.add(std::move(failing), ticket("0x10000001", "the rename of 0x10000001"), watcher.get()));
        watcher.reset();
        std::atomic<bool> go{true};
        Trace trace;
        work.start(work.add(job(trace, "watched", go), ticket("0x10000002", "the rename of 0x10000002"), this));
        QTRY_COMPARE(work.count(), 0);

        QCOMPARE(ended.count(), 1);
        const QString text = QStringLiteral("The rename of 0x10000001 failed: 550 No such folder");
        QCOMPARE(ended.at(0).at(1).toString(), text);
        QCOMPARE(ended.at(0).at(2).toBool(), false);
        QVERIFY(QString::fromUtf8(data.read(QStringLiteral("Logs.txt"))).contains(QStringLiteral("ERROR: ") + text));
        using Notes = QList<ConsoleWork::Note>;
        QCOMPARE(work.takeNotes(QStringLiteral("127.0.0.1:2121")), Notes());
        QCOMPARE(work.takeNotes(QStringLiteral("127.0.0.1:1337")), (Notes{{text, false}}));
        QCOMPARE(work.takeNotes(QStringLiteral("127.0.0.1:1337")), Notes());
    }
};

QTEST_GUILESS_MAIN(TestWorkQueue)
#include "tst_workqueue.moc"

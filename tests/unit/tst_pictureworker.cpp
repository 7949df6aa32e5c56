#include "core/PictureWorker.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// The worker behind previews and panels: the newest request wins, one owner's tasks run in turn,
// owners don't hold each other up, and a worker that goes never waits for its task nor gets its
// deliveries.

namespace {

// Holds a task until the test lets it go.
struct Gate {
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    void wait()
    {
        std::unique_lock<std::mutex> hold(lock);
        opened.wait(hold, [this] { return open; });
    }
    void release()
    {
        {
            const std::lock_guard<std::mutex> hold(lock);
            open = true;
        }
        opened.notify_all();
    }
};

// What the tasks did (on the pool) and what reached the GUI thread, in order.
struct Trace {
    QMutex lock;
    QStringList ran;
    QStringList delivered; // GUI thread only
    std::atomic<int> finished{0};
    void noteRun(const QString& name)
    {
        const QMutexLocker hold(&lock);
        ran << name;
    }
    QStringList runs()
    {
        const QMutexLocker hold(&lock);
        return ran;
    }
};

// A task that notes it ran, waits at `gate` when given one, then posts its name for the newest
// request only and "<name> always" whatever came since.
PictureWorker::Task task(Trace& trace, const QString& name, Gate* gate = nullptr)
{
    return [&trace, name, gate](const PictureWorker::Post& post) {
        trace.noteRun(name);
        if (gate)
            gate->wait();
        post.always([&trace, name] {
            QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
            trace.delivered << name + QStringLiteral(" always");
        });
        post.ifNewest([&trace, name] { trace.delivered << name; });
        ++trace.finished;
    };
}

} // namespace

class TestPictureWorker : public QObject {
    Q_OBJECT
private slots:
    // While task A is under way, what comes next decides what runs after it and what is delivered.
    void newestRequestWins_data()
    {
        QTest::addColumn<QStringList>("then");
        QTest::addColumn<QStringList>("ran");
        QTest::addColumn<QStringList>("delivered");
        QTest::newRow("nothing") << QStringList{} << QStringList{"A"} << QStringList{"A always", "A"};
        QTest::newRow("newer requests: the last replaces the others")
            << QStringList{"B", "C", "D"} << QStringList{"A", "D"} << QStringList{"A always", "D always", "D"};
        QTest::newRow("clear: nothing more runs, A's result is stale")
            << QStringList{"B", "clear"} << QStringList{"A"} << QStringList{"A always"};
        QTest::newRow("a request after a clear runs")
            << QStringList{"clear", "E"} << QStringList{"A", "E"} << QStringList{"A always", "E always", "E"};
    }
    void newestRequestWins()
    {
        QFETCH(QStringList, then);
        QFETCH(QStringList, ran);
        QFETCH(QStringList, delivered);
        Trace trace;
        Gate gate;
        PictureWorker worker;
        worker.request(task(trace, QStringLiteral("A"), &gate));
        QTRY_COMPARE(trace.runs(), QStringList{"A"});
        for (const QString& step : then) {
            if (step == QLatin1String("clear"))
                worker.clear();
            else
                worker.request(task(trace, step));
        }
        gate.release();
        QTRY_COMPARE(trace.finished.load(), ran.size());
        QTRY_COMPARE(trace.delivered, delivered);
        QCOMPARE(trace.runs(), ran);
    }

    // A worker destroyed while its task waits returns at once; the task still ends, and nothing it
    // posts is delivered.
    void destroyedWhileRunning()
    {
        Trace trace;
        Gate gate;
        auto worker = std::make_unique<PictureWorker>();
        worker->request(task(trace, QStringLiteral("A"), &gate));
        QTRY_COMPARE(trace.runs(), QStringList{"A"});
        worker->request(task(trace, QStringLiteral("B")));
        worker.reset();
        gate.release();
        QTRY_COMPARE(trace.finished.load(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(trace.delivered, QStringList{});
        QCOMPARE(trace.runs(), QStringList{"A"});
    }

    // A request dropped by clear() while it still waited for a thread: nothing runs, and the worker
    // takes the next request as before.
    void clearedBeforeItBegins()
    {
        Trace trace, blocker;
        Gate gate;
        // Every thread busy, so the request waits in the queue.
        std::vector<std::unique_ptr<PictureWorker>> busy;
        for (int i = 0; i < PictureWorker::threads(); ++i) {
            busy.push_back(std::make_unique<PictureWorker>());
            busy.back()->request(task(blocker, QStringLiteral("busy"), &gate));
        }
        QTRY_COMPARE(blocker.runs().size(), PictureWorker::threads());
        PictureWorker worker;
        worker.request(task(trace, QStringLiteral("A")));
        worker.clear();
        gate.release();
        QTRY_COMPARE(blocker.finished.load(), PictureWorker::threads());
        worker.request(task(trace, QStringLiteral("B")));
        QTRY_COMPARE(trace.delivered, (QStringList{"B always", "B"}));
        QCOMPARE(trace.runs(), QStringList{"B"});
    }

    // One worker's long task doesn't hold up another worker's.
    void ownersDontWaitForEachOther()
    {
        QVERIFY(PictureWorker::threads() >= 2);
        Trace slow, quick;
        Gate gate;
        PictureWorker first, second;
        first.request(task(slow, QStringLiteral("slow"), &gate));
        QTRY_COMPARE(slow.runs(), QStringList{"slow"});
        second.request(task(quick, QStringLiteral("quick")));
        QTRY_COMPARE(quick.delivered, (QStringList{"quick always", "quick"}));
        QCOMPARE(slow.finished.load(), 0);
        gate.release();
        QTRY_COMPARE(slow.delivered, (QStringList{"slow always", "slow"}));
    }

    // A delivery whose signal ends the worker (with its owner): the deliveries after it are dropped.
    void deliveryThatEndsTheWorker()
    {
        auto* worker = new PictureWorker;
        const QPointer<PictureWorker> alive(worker);
        QStringList delivered;
        Gate posted;
        worker->request([&delivered, &posted, worker](const PictureWorker::Post& post) {
            post.always([&delivered, worker] {
                delivered << QStringLiteral("first");
                delete worker;
            });
            post.always([&delivered] { delivered << QStringLiteral("second"); });
            posted.release();
        });
        // Both are posted before the GUI thread takes either: they are delivered together.
        posted.wait();
        QTRY_VERIFY(!alive);
        QCoreApplication::processEvents();
        QCOMPARE(delivered, QStringList{"first"});
    }
};

QTEST_GUILESS_MAIN(TestPictureWorker)
#include "tst_pictureworker.moc"

#pragma once

#include <QObject>

#include <functional>
#include <memory>

// Pictures made off the GUI thread for one owner (a preview, a panel), on a few threads shared by
// every owner and joined as the process exits. The newest request wins: a task not yet begun is
// replaced by a newer one, and a delivery meant for the newest request is dropped once another
// request (or a clear()) came. One owner's tasks run one at a time, in the order asked, so a task
// may keep what the next one reuses in a shared state it captures. Deliveries run on the GUI thread
// in the order posted, only while the worker lives. Destroying it never waits: a task under way is
// left to finish and what it posts is dropped. A task runs when its owner may be gone, so it uses
// only what it captured by value; a pointer to the owner is for its deliveries alone.
class PictureWorker : public QObject {
    Q_OBJECT
public:
    struct Channel;
    // How a task hands its results to the GUI thread; valid while the task runs.
    class Post {
    public:
        // `deliver` runs on the GUI thread, unless the worker is gone by then.
        void always(std::function<void()> deliver) const;
        // The same, and only while no newer request nor a clear() has come since this task's.
        void ifNewest(std::function<void()> deliver) const;

    private:
        friend class PictureWorker;
        Post(Channel& channel, quint64 serial) : m_channel(channel), m_serial(serial) {}
        Channel& m_channel;
        const quint64 m_serial;
    };
    using Task = std::function<void(const Post& post)>;

    explicit PictureWorker(QObject* parent = nullptr);
    ~PictureWorker() override;
    PictureWorker(const PictureWorker&) = delete;
    PictureWorker& operator=(const PictureWorker&) = delete;

    // Runs `task` on a shared thread once this worker's task under way, if any, has ended.
    void request(Task task);
    // Drops the task not yet begun; what an earlier task posts with ifNewest() is dropped too.
    void clear();

    // How many threads the workers share.
    static int threads();

private:
    struct Pool;
    static Pool& pool();
    static void post(Channel& channel, quint64 serial, std::function<void()> deliver);
    Q_INVOKABLE void deliverPosted();

    quint64 m_serial = 0; // the newest request, read on the GUI thread
    std::shared_ptr<Channel> m_channel;
};

#include "core/PanelLoader.h"

#include "core/Workers.h"
#include "platform/OrvelleError.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <list>
#include <thread>

namespace {

struct Key {
    QString path;
    qint64 modified = 0;
    qint64 bytes = 0;
    QSize box;
    ImageLib::Accept accept = ImageLib::Accept::Pictures;
    bool operator==(const Key& o) const
    {
        return path == o.path && modified == o.modified && bytes == o.bytes && box == o.box && accept == o.accept;
    }
};

// Most recent first. Panel-size pictures only: a few hundred KiB each.
struct Cache {
    std::mutex lock;
    std::list<std::pair<Key, QImage>> entries;
};

// Never destroyed: a worker left to the exit may still be making a picture for it.
Cache& theCache()
{
    static Cache* const cache = new Cache;
    return *cache;
}

Key keyOf(const QString& path, QSize box, ImageLib::Accept accept)
{
    const QFileInfo info(path);
    return {path, info.lastModified().toMSecsSinceEpoch(), info.size(), box, accept};
}

bool cached(const Key& key, QImage& out)
{
    Cache& c = theCache();
    std::list<std::pair<Key, QImage>>& cache = c.entries;
    const std::lock_guard<std::mutex> lock(c.lock);
    auto it = std::find_if(cache.begin(), cache.end(), [&](const auto& e) { return e.first == key; });
    if (it == cache.end())
        return false;
    out = it->second;
    cache.splice(cache.begin(), cache, it);
    return true;
}

void keep(const Key& key, const QImage& image)
{
    Cache& c = theCache();
    std::list<std::pair<Key, QImage>>& cache = c.entries;
    const std::lock_guard<std::mutex> lock(c.lock);
    // An older copy of the same file at the same size is stale now.
    cache.remove_if([&](const auto& e) { return e.first.path == key.path && e.first.box == key.box; });
    cache.emplace_front(key, image);
    while (int(cache.size()) > PanelLoader::kCached)
        cache.pop_back();
}

} // namespace

PanelLoader::PanelLoader(QObject* parent) : QObject(parent), m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
    Workers::started();
    std::thread(work, m_shared).detach();
}

PanelLoader::~PanelLoader()
{
    {
        const std::lock_guard<std::mutex> lock(m_shared->lock);
        m_shared->stop = true;
        m_shared->owner = nullptr;
        m_shared->next.reset();
        m_shared->outbox.clear();
    }
    m_shared->wake.notify_all();
}

void PanelLoader::request(const QString& path, QSize box, ImageLib::Accept accept)
{
    if (path.isEmpty() || box.isEmpty())
        return;
    {
        const std::lock_guard<std::mutex> lock(m_shared->lock);
        m_shared->next = Job{++m_serial, path, box, accept};
    }
    m_shared->wake.notify_all();
}

void PanelLoader::clear()
{
    ++m_serial; // a picture under way is for nothing now
    const std::lock_guard<std::mutex> lock(m_shared->lock);
    m_shared->next.reset();
}

QSize PanelLoader::fitted(QSize picture, QSize box)
{
    if (picture.isEmpty() || box.isEmpty())
        return QSize();
    return picture.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage PanelLoader::make(const QString& path, QSize box, ImageLib::Accept accept)
{
    const Key key = keyOf(path, box, accept);
    QImage image;
    if (cached(key, image))
        return image;
    // The header first: a picture over the size cap fails here, before any pixel is decoded.
    const QSize shown = fitted(ImageLib::size(path, accept), box);
    const ImageLib::Image picture = ImageLib::Image::open(path, accept, shown);
    image = picture.size() == shown ? picture.toQImage() : picture.resized(shown).toQImage();
    keep(key, image);
    return image;
}

void PanelLoader::work(std::shared_ptr<Shared> shared)
{
    const Workers::Ending ending;
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(shared->lock);
            shared->wake.wait(lock, [&] { return shared->stop || shared->next; });
            if (shared->stop)
                return;
            job = std::move(*shared->next);
            shared->next.reset();
        }
        QImage image;
        QString failure;
        try {
            image = make(job.path, job.box, job.accept);
        } catch (const OrvelleError& e) {
            failure = e.text();
        }
        // Under the lock the loader can't go between the check and the posting.
        const std::lock_guard<std::mutex> lock(shared->lock);
        if (!shared->owner)
            continue;
        shared->outbox.push_back({job.serial, image, failure});
        if (shared->outbox.size() == 1)
            QMetaObject::invokeMethod(shared->owner, "deliverPosted", Qt::QueuedConnection);
    }
}

void PanelLoader::deliverPosted()
{
    std::vector<Shared::Made> taken;
    {
        const std::lock_guard<std::mutex> lock(m_shared->lock);
        taken.swap(m_shared->outbox);
    }
    // Only the newest request's picture counts; a signal may end the loader's life.
    const QPointer<PanelLoader> alive(this);
    for (const Shared::Made& made : taken) {
        if (!alive)
            return;
        if (made.serial != m_serial)
            continue;
        if (made.failure.isEmpty())
            emit ready(made.image);
        else
            emit failed(made.failure);
    }
}

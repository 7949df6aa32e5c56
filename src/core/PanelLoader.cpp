#include "core/PanelLoader.h"

#include "platform/OrvelleError.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <list>
#include <mutex>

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

PanelLoader::PanelLoader(QObject* parent) : QObject(parent) {}

PanelLoader::~PanelLoader() = default;

void PanelLoader::request(const QString& path, QSize box, ImageLib::Accept accept)
{
    if (path.isEmpty() || box.isEmpty())
        return;
    // `this` is for the delivery, on the GUI thread while the loader lives.
    m_worker.request([this, path, box, accept](const PictureWorker::Post& post) {
        QImage image;
        QString failure;
        try {
            image = make(path, box, accept);
        } catch (const OrvelleError& e) {
            failure = e.text();
        }
        post.ifNewest([this, image, failure] {
            if (failure.isEmpty())
                emit ready(image);
            else
                emit failed(failure);
        });
    });
}

void PanelLoader::clear()
{
    m_worker.clear();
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

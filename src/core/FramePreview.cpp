#include "core/FramePreview.h"

#include "core/Workers.h"
#include "platform/OrvelleError.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

// How many pixels of the copy each preview pixel gets at least: enough that a Lanczos resize of
// the copy matches one of the whole picture.
constexpr double kSpare = 1.25;

} // namespace

FramePreview::FramePreview(QSize target, QObject* parent)
    : QObject(parent), m_target(target), m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
    Workers::started();
    std::thread(work, m_shared, m_target).detach();
}

FramePreview::~FramePreview()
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

void FramePreview::setPicture(const QString& path, ImageLib::Accept accept)
{
    m_path = path;
    m_accept = accept;
}

void FramePreview::clear()
{
    m_path.clear();
    ++m_serial; // a preview under way is for nothing now
    const std::lock_guard<std::mutex> lock(m_shared->lock);
    m_shared->next.reset();
}

void FramePreview::request(const Framing& framing, QSize size)
{
    if (m_path.isEmpty() || size.isEmpty())
        return;
    Job job{++m_serial, m_path, m_accept, framing, size};
    {
        const std::lock_guard<std::mutex> lock(m_shared->lock);
        m_shared->next = std::move(job);
    }
    m_shared->wake.notify_all();
}

QSize FramePreview::fitted(QSize target, QSize area)
{
    return target.scaled(area, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

double FramePreview::reduction(QSize source, QSize target, QSize size)
{
    // Fill's part is the smallest any framing resizes from; a copy that covers it covers the rest.
    const QRect part = Framing().sourceRect(source, target);
    const double needed = kSpare * std::max(double(size.width()) / part.width(), double(size.height()) / part.height());
    return std::min(1.0, needed);
}

QImage FramePreview::render(const ImageLib::Image& copy, const Framing& framing, QSize target, QSize size)
{
    // Cut for the target's shape, then sized as the run sizes, at the preview's size.
    const ImageLib::Image part = framing.source(copy, target);
    return framing.sized(part, size).toQImage();
}

void FramePreview::post(Shared& shared, std::function<void(FramePreview&)> deliver)
{
    // Under the lock the preview can't be destroyed between the check and the posting; an event
    // posted to it that it never handles goes with it. One posted call takes every delivery queued.
    const std::lock_guard<std::mutex> lock(shared.lock);
    FramePreview* owner = shared.owner;
    if (!owner)
        return;
    shared.outbox.push_back(std::move(deliver));
    if (shared.outbox.size() == 1)
        QMetaObject::invokeMethod(owner, "deliverPosted", Qt::QueuedConnection);
}

void FramePreview::deliverPosted()
{
    std::vector<std::function<void(FramePreview&)>> taken;
    {
        const std::lock_guard<std::mutex> lock(m_shared->lock);
        taken.swap(m_shared->outbox);
    }
    // A delivery's signal may end the preview's life: the rest then go with it.
    const QPointer<FramePreview> alive(this);
    for (const auto& deliver : taken) {
        if (!alive)
            return;
        deliver(*this);
    }
}

void FramePreview::work(std::shared_ptr<Shared> shared, QSize target)
{
    const Workers::Ending ending;
    QString decodedPath;
    std::optional<ImageLib::Image> copy;
    double copyScale = 0;
    QSize fullSize;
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
        try {
            if (job.path != decodedPath)
                fullSize = ImageLib::size(job.path, job.accept);
            const double wanted = reduction(fullSize, target, job.size);
            // One decode per picture; again only when a larger preview needs more than the copy kept.
            if (!copy || job.path != decodedPath || wanted > copyScale + 1e-9) {
                copy.reset();
                copyScale = wanted;
                const QSize reduced(std::max(1, int(std::lround(fullSize.width() * copyScale))),
                                    std::max(1, int(std::lround(fullSize.height() * copyScale))));
                // A JPEG decodes at a fraction of its size, never below the copy's.
                ImageLib::Image picture = ImageLib::Image::open(job.path, job.accept, reduced);
                const bool found = !picture.opaque();
                copy = picture.size() == reduced ? std::move(picture) : picture.resized(reduced);
                decodedPath = job.path;
                post(*shared, [found](FramePreview& owner) { emit owner.transparency(found); });
            }
            QImage preview = render(*copy, job.framing, target, job.size);
            post(*shared, [preview, serial = job.serial](FramePreview& owner) {
                if (serial == owner.m_serial)
                    emit owner.ready(preview);
            });
        } catch (const OrvelleError& e) {
            decodedPath.clear();
            copy.reset();
            post(*shared, [text = e.text(), serial = job.serial](FramePreview& owner) {
                if (serial == owner.m_serial)
                    emit owner.failed(text);
            });
        }
    }
}

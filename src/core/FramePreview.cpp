#include "core/FramePreview.h"

#include "platform/OrvelleError.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace {

// How many pixels of the copy each preview pixel gets at least: enough that a Lanczos resize of
// the copy matches one of the whole picture.
constexpr double kSpare = 1.25;

} // namespace

FramePreview::FramePreview(QSize target, QObject* parent)
    : QObject(parent), m_target(target), m_thread([this] { work(); })
{
}

FramePreview::~FramePreview()
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
        m_next.reset();
    }
    m_wake.notify_all();
    m_thread.join();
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
    const std::lock_guard<std::mutex> lock(m_lock);
    m_next.reset();
}

void FramePreview::request(const Framing& framing, QSize size)
{
    if (m_path.isEmpty() || size.isEmpty())
        return;
    Job job{++m_serial, m_path, m_accept, framing, size};
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_next = std::move(job);
    }
    m_wake.notify_all();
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

void FramePreview::work()
{
    QString decodedPath;
    std::optional<ImageLib::Image> copy;
    double copyScale = 0;
    QSize fullSize;
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait(lock, [this] { return m_stop || m_next; });
            if (m_stop)
                return;
            job = std::move(*m_next);
            m_next.reset();
        }
        try {
            const double wanted =
                fullSize.isValid() && job.path == decodedPath ? reduction(fullSize, m_target, job.size) : 1.0;
            // One decode per picture; again only when a larger preview needs more than the copy kept.
            if (!copy || job.path != decodedPath || wanted > copyScale + 1e-9) {
                copy.reset();
                ImageLib::Image picture = ImageLib::Image::open(job.path, job.accept);
                fullSize = picture.size();
                copyScale = reduction(fullSize, m_target, job.size);
                if (copyScale < 1.0) {
                    const QSize reduced(std::max(1, int(std::lround(fullSize.width() * copyScale))),
                                        std::max(1, int(std::lround(fullSize.height() * copyScale))));
                    copy = picture.resized(reduced);
                } else {
                    copy = std::move(picture);
                }
                decodedPath = job.path;
            }
            QImage preview = render(*copy, job.framing, m_target, job.size);
            QMetaObject::invokeMethod(
                this,
                [this, preview, serial = job.serial] {
                    if (serial == m_serial)
                        emit ready(preview);
                },
                Qt::QueuedConnection);
        } catch (const OrvelleError& e) {
            decodedPath.clear();
            copy.reset();
            QMetaObject::invokeMethod(
                this,
                [this, text = e.text(), serial = job.serial] {
                    if (serial == m_serial)
                        emit failed(text);
                },
                Qt::QueuedConnection);
        }
    }
}

#include "core/FramePreview.h"

#include "platform/OrvelleError.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// How many pixels of the copy each preview pixel gets at least: enough that a Lanczos resize of
// the copy matches one of the whole picture.
constexpr double kSpare = 1.25;

} // namespace

struct FramePreview::Decoded {
    QString path;
    std::optional<ImageLib::Image> copy;
    double scale = 0;
    QSize fullSize;
};

FramePreview::FramePreview(QSize target, QObject* parent)
    : QObject(parent), m_target(target), m_decoded(std::make_shared<Decoded>())
{
}

FramePreview::~FramePreview() = default;

void FramePreview::setPicture(const QString& path, ImageLib::Accept accept)
{
    m_path = path;
    m_accept = accept;
}

void FramePreview::clear()
{
    m_path.clear();
    m_worker.clear();
}

void FramePreview::request(const Framing& framing, QSize size)
{
    if (m_path.isEmpty() || size.isEmpty())
        return;
    // `this` is for the deliveries, on the GUI thread while the preview lives.
    m_worker.request([this, decoded = m_decoded, path = m_path, accept = m_accept, framing, size,
                      target = m_target](const PictureWorker::Post& post) {
        make(*decoded, path, accept, framing, target, size, post, this);
    });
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

void FramePreview::make(Decoded& d, const QString& path, ImageLib::Accept accept, const Framing& framing, QSize target,
                        QSize size, const PictureWorker::Post& post, FramePreview* owner)
{
    try {
        if (path != d.path)
            d.fullSize = ImageLib::size(path, accept);
        const double wanted = reduction(d.fullSize, target, size);
        // One decode per picture; again only when a larger preview needs more than the copy kept.
        if (!d.copy || path != d.path || wanted > d.scale + 1e-9) {
            d.copy.reset();
            d.scale = wanted;
            const QSize reduced(std::max(1, int(std::lround(d.fullSize.width() * d.scale))),
                                std::max(1, int(std::lround(d.fullSize.height() * d.scale))));
            // A JPEG decodes at a fraction of its size, never below the copy's.
            ImageLib::Image picture = ImageLib::Image::open(path, accept, reduced);
            const bool found = !picture.opaque();
            d.copy = picture.size() == reduced ? std::move(picture) : picture.resized(reduced);
            d.path = path;
            post.always([owner, found] { emit owner->transparency(found); });
        }
        QImage preview = render(*d.copy, framing, target, size);
        post.ifNewest([owner, preview] { emit owner->ready(preview); });
    } catch (const OrvelleError& e) {
        d.path.clear();
        d.copy.reset();
        post.ifNewest([owner, text = e.text()] { emit owner->failed(text); });
    }
}

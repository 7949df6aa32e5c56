#pragma once

#include "core/Framing.h"
#include "core/PictureWorker.h"
#include "platform/ImageLib.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

// Previews of one chosen picture as a framing makes it for a target, made off the GUI thread
// (PictureWorker) so the window never waits for them. The picture is decoded once and reduced to what a
// preview needs; each request then cuts or pads and resizes that copy with the run's own calls
// (Framing::source, Framing::sized). A request not yet begun is replaced by a newer one, and only
// the newest request's preview is delivered. Destroying it never waits: a preview under way is
// left to finish and dropped.
class FramePreview : public QObject {
    Q_OBJECT
public:
    explicit FramePreview(QSize target, QObject* parent = nullptr);
    ~FramePreview() override;

    QSize target() const { return m_target; }

    // The picture previews are made of from now on; decoded at the next request.
    void setPicture(const QString& path, ImageLib::Accept accept = ImageLib::Accept::Pictures);
    // No picture: requests are dropped until the next one.
    void clear();
    // A preview of `size` (the target's shape, fitted to where it is shown) for the framing.
    void request(const Framing& framing, QSize size);

    // The size of the target's shape that fits inside `area`.
    static QSize fitted(QSize target, QSize area);
    // The scale (at most 1) at which a picture of `source` still gives a preview of `size` for a
    // target of that shape with some pixels to spare, whatever the framing.
    static double reduction(QSize source, QSize target, QSize size);
    // The preview as each request makes it: `copy` is the picture, or a reduced copy of it.
    static QImage render(const ImageLib::Image& copy, const Framing& framing, QSize target, QSize size);

signals:
    void ready(const QImage& preview);
    void failed(const QString& text);
    // After each decode of a picture: whether any of its pixels is transparent (the previews and
    // the run lay those on the framing's pad colour).
    void transparency(bool found);

private:
    // What one preview's tasks keep for the next: the picture decoded last, reduced.
    struct Decoded;
    // One request's work, on a worker thread; `owner` only for what it posts.
    static void make(Decoded& decoded, const QString& path, ImageLib::Accept accept, const Framing& framing,
                     QSize target, QSize size, const PictureWorker::Post& post, FramePreview* owner);

    const QSize m_target;
    QString m_path;
    ImageLib::Accept m_accept = ImageLib::Accept::Pictures;
    std::shared_ptr<Decoded> m_decoded; // used by the worker's tasks only, one at a time
    PictureWorker m_worker;
};

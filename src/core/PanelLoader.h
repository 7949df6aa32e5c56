#pragma once

#include "core/PictureWorker.h"
#include "platform/ImageLib.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

// Pictures for a panel: a file decoded off the GUI thread (PictureWorker), upright and in sRGB as ImageLib
// gives every picture, at a reduced size where the format allows, and resized (Lanczos) to fit
// inside the panel with its shape kept. The newest request wins; a panel that goes never waits for
// a decode under way. Made pictures are kept in a small cache shared by every panel, by file,
// modification time, size and panel size: a changed file is decoded afresh, and only panel-size
// copies are ever kept.
class PanelLoader : public QObject {
    Q_OBJECT
public:
    explicit PanelLoader(QObject* parent = nullptr);
    ~PanelLoader() override;

    // The picture at `path` fitted inside `box`, delivered by ready() unless a newer request or a
    // clear() came first.
    void request(const QString& path, QSize box, ImageLib::Accept accept = ImageLib::Accept::Pictures);
    // Forget what was asked: nothing more is delivered until the next request.
    void clear();

    // The size a picture of `picture` takes inside `box`, its shape kept.
    static QSize fitted(QSize picture, QSize box);
    // The work of one request, on the caller's thread (the cache first). Throws OrvelleError.
    static QImage make(const QString& path, QSize box, ImageLib::Accept accept = ImageLib::Accept::Pictures);
    // How many panel pictures the cache keeps at most.
    static constexpr int kCached = 16;

signals:
    void ready(const QImage& picture);
    void failed(const QString& text);

private:
    PictureWorker m_worker;
};

#pragma once

#include "platform/ImageLib.h"

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>

class PanelLoader;
class QGraphicsView;

// What a picture panel of the editors draws: one picture in its own shape, fitted inside the panel
// and centred, the panel's own background beside it. A file is checked by its header here and
// made into a panel-size picture off the GUI thread (PanelLoader); a picture made elsewhere (a
// framing preview) is drawn as it is, scaled down only if the panel is smaller. Resizing the
// panel asks for the file again at the new size.
class PanelPicture : public QObject {
    Q_OBJECT
public:
    explicit PanelPicture(QGraphicsView* panel, ImageLib::Accept accept = ImageLib::Accept::Pictures);

    // A picture file: the console's, a cache's, or one of the window's assets. A file that is no
    // picture of the accepted formats, or too large to decode, leaves the panel empty (a warning
    // line names it, unless the file is empty: a download that failed, reported already).
    void showFile(const QString& path);
    // A picture made elsewhere from the file `madeFrom` is on its way: the panel is empty until
    // showImage brings it.
    void awaitImage(const QString& madeFrom);
    // A picture made already (from `madeFrom`, when it is given).
    void showImage(const QImage& image, const QString& madeFrom = QString());
    // No picture: the panel's background alone. The one place that says what an empty panel shows.
    void showNothing();

    // The file the picture on show (or on its way) comes from; empty for none.
    QString path() const { return m_path; }
    // The picture drawn now; null while there is none or while a file is still being made.
    QImage image() const { return m_image; }
    QGraphicsView* panel() const { return m_panel; }

signals:
    // A picture is drawn (after showFile, once it is made).
    void shown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void draw();

    QGraphicsView* m_panel;
    QWidget* m_viewport; // where the picture is drawn
    ImageLib::Accept m_accept;
    PanelLoader* m_loader;
    QString m_path;
    bool m_loading = false; // m_path is made here, by the loader
    QImage m_image;
    QPixmap m_shown; // m_image at the size it is drawn
};

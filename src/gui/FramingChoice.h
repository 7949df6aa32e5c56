#pragma once

#include "core/FramePreview.h"
#include "core/Framing.h"
#include "platform/ImageLib.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>

class QGraphicsView;
class QPushButton;
class QToolButton;
class QWidget;

// The framing of one chosen picture in an editor: the row of Fill, Fit and Stretch buttons and the
// bar colour, shown only while the chosen picture's shape differs from its target's; the crop
// moved by dragging in the preview or by the arrow keys while the preview has the focus; and the
// previews, made off the GUI thread whenever the picture, the framing or the preview's size changes.
class FramingChoice : public QObject {
    Q_OBJECT
public:
    // `name` prefixes the object names of the row's widgets ("iconFraming" gives
    // "iconFraming_fill", ...); `target` is the size the run makes of the picture.
    FramingChoice(QWidget* window, const QString& name, QSize target, const QFont& font);

    // The row: Fill, Fit, Stretch and "Bars…" (Fit's colour); hidden until needed.
    QWidget* row = nullptr;
    QToolButton* fill = nullptr;
    QToolButton* fit = nullptr;
    QToolButton* stretch = nullptr;
    QPushButton* colour = nullptr;

    // A newly chosen picture of that size: Fill, centred, black bars; the row shows when its shape
    // differs from the target's. A preview for the area is asked for.
    void choose(const QString& path, QSize size, ImageLib::Accept accept = ImageLib::Accept::Pictures);
    // Style sheet rules added to the row's buttons (the black backing on a chosen background).
    void setBacking(const QString& backing);
    // No picture chosen: the row hides and no preview comes.
    void clear();
    bool chosen() const { return !m_path.isEmpty(); }
    bool differs() const;
    // Whether the chosen picture has transparency, known once its first preview's decode is done.
    bool transparent() const { return m_transparent; }
    const Framing& framing() const { return m_framing; }

    // The framing a picture had when it was chosen before: its mode, bar colour and crop.
    void setFraming(const Framing& framing);
    void setMode(Framing::Mode mode);
    void setPad(QRgb pad);
    // Moves Fill's crop by a fraction of its travel (negative: to the left or the top).
    void moveCrop(double delta);

    // The widget the preview is shown on and measured by; dragging on it moves the crop, and so do
    // the arrow keys of the crop's axis while it has the focus. `view` gets the panel's events
    // when it is a graphics view.
    void setArea(QWidget* area);
    // The preview's size for the area, in the target's shape.
    QSize previewSize() const;
    // Asks for a preview at the area's size.
    void refresh();

signals:
    void previewReady(const QImage& preview);
    void previewFailed(const QString& text);
    // The chosen picture turned out to have transparency (laid on the pad colour).
    void transparencyFound();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showState();
    // How far the crop travels, in the area's pixels, from one edge to the other.
    double travel() const;

    QSize m_target;
    QString m_backing;
    QString m_path;
    QSize m_size;
    Framing m_framing;
    bool m_transparent = false;
    FramePreview* m_preview = nullptr;
    QWidget* m_area = nullptr;
    bool m_dragging = false;
    QPoint m_dragStart;
    double m_offsetAtStart = 0.5;
};

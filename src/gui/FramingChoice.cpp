/*
 * Holds the framing of one chosen picture and the controls for it: a row of Fill, Fit and Stretch
 * buttons with a colour button, a FramePreview that renders previews, and an event filter on the
 * preview area that moves Fill's crop by dragging or by the arrow keys. Every change of picture,
 * mode, colour or offset goes through showState(), which decides what is visible, checked and
 * enabled, and through refresh(), which asks for a preview at the area's size. choose() or clear()
 * sets the picture; until setArea() is called, previewSize() is invalid and the filter ignores
 * every event.
 */
#include "gui/FramingChoice.h"

#include "gui/EditorWidgets.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QEvent>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

namespace {

// The chosen mode stands out in dark blue under its white text; the rest as every editor button.
QString choiceStyle(const QString& backing)
{
    // The sheet is the shared editor button style, then the caller's backing rules, then the rules
    // for the checked button, which must come last to win.
    return EditorWidgets::buttonStyle() + backing +
           QStringLiteral(" QToolButton:checked { background-image: none; background-color: rgb(20, 70, 160); border: "
                          "2px solid rgb(255, 255, "
                          "255); }"
                          " QToolButton:checked:focus { border: 3px solid rgb(255, 200, 40); }");
}

// One arrow key press moves the crop this share of its travel.
constexpr double kKeyStep = 0.05;

} // namespace

// The object is parented to the window so it lives as long as the window; the FramePreview is
// parented to this object and renders at the target size.
FramingChoice::FramingChoice(QWidget* window, const QString& name, QSize target, const QFont& font)
    : QObject(window), m_target(target), m_preview(new FramePreview(target, this))
{
    row = new QWidget(window);
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(row);
    // Builds one checkable mode button. The button group makes the three buttons exclusive, and a
    // click sets that mode.
    auto mode = [&](const char* suffix, const QString& text, const QString& tip, Framing::Mode m) {
        auto* b = new QToolButton(row);
        b->setObjectName(name + QLatin1String(suffix));
        b->setText(text);
        b->setToolTip(QStringLiteral("<p style='color:Black'>") + tip + QStringLiteral("</p>"));
        b->setCheckable(true);
        b->setFont(font);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(choiceStyle(QString()));
        group->addButton(b);
        layout->addWidget(b, 1);
        // clicked, not toggled: showState calls setChecked, which does not emit clicked, so
        // updating the checks never loops back into setMode.
        connect(b, &QToolButton::clicked, this, [this, m] { setMode(m); });
        return b;
    };
    fill = mode("_fill", QStringLiteral("Fill"),
                QStringLiteral("Crop to the shape the console shows; drag the preview "
                               "or use the arrow keys to move the crop"),
                Framing::Fill);
    fit = mode("_fit", QStringLiteral("Fit"), QStringLiteral("Show the whole picture, with bars of a colour around it"),
               Framing::Fit);
    stretch = mode("_stretch", QStringLiteral("Stretch"), QStringLiteral("Squeeze the whole picture to the shape"),
                   Framing::Stretch);
    colour = new QPushButton(QStringLiteral("Bars\u2026"), row);
    colour->setObjectName(name + QLatin1String("_colour"));
    colour->setFont(font);
    colour->setCursor(Qt::PointingHandCursor);
    colour->setToolTip(
        QStringLiteral("<p style='color:Black'>The colour of the bars Fit adds, and of what shows through the "
                       "picture's transparent parts: the console's pictures are opaque</p>"));
    layout->addWidget(colour, 1);
    connect(colour, &QPushButton::clicked, this, [this] {
        // Not a child of the editor: the editor's dark look would cascade into it and leave its
        // labels dark on dark. Modal all the same, and over the editor.
        QColorDialog dialog(QColor(m_framing.pad));
        dialog.setWindowTitle(QStringLiteral("Bar colour"));
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.adjustSize();
        // Centres the dialog on the editor's window, since the dialog has no parent to place it.
        dialog.move(row->window()->frameGeometry().center() - dialog.rect().center());
        // Cancelling, or getting an invalid colour, leaves the pad unchanged.
        if (dialog.exec() == QDialog::Accepted && dialog.selectedColor().isValid())
            setPad(dialog.selectedColor().rgb());
    });
    connect(m_preview, &FramePreview::ready, this, &FramingChoice::previewReady);
    connect(m_preview, &FramePreview::failed, this, &FramingChoice::previewFailed);
    // A report with no picture chosen, or one that repeats what is already known, is ignored. A
    // new finding calls showState, because a picture of the target's shape shows its row only once
    // it is known to have transparency.
    connect(m_preview, &FramePreview::transparency, this, [this](bool found) {
        if (!chosen() || found == m_transparent)
            return;
        m_transparent = found;
        showState();
        if (found)
            emit transparencyFound();
    });
    // The row stays hidden until a picture calls for it.
    row->hide();
    showState();
}

// A new picture starts from the default framing with its transparency unknown; showState runs
// before refresh so the controls match the framing being previewed.
void FramingChoice::choose(const QString& path, QSize size, ImageLib::Accept accept)
{
    m_path = path;
    m_size = size;
    m_framing = Framing();
    m_transparent = false; // known once the picture is decoded
    m_preview->setPicture(path, accept);
    showState();
    refresh();
}

// Also ends any drag in progress; there is no refresh, because chosen() is now false.
void FramingChoice::clear()
{
    m_path.clear();
    m_size = QSize();
    m_framing = Framing();
    m_transparent = false;
    m_dragging = false;
    m_preview->clear();
    showState();
}

// False while no picture is chosen, whatever the sizes.
bool FramingChoice::differs() const
{
    return chosen() && Framing::aspectDiffers(m_size, m_target);
}

void FramingChoice::setFraming(const Framing& framing)
{
    m_framing = framing;
    showState();
    refresh();
}

void FramingChoice::setMode(Framing::Mode mode)
{
    m_framing.mode = mode;
    showState();
    refresh();
}

void FramingChoice::setPad(QRgb pad)
{
    m_framing.pad = pad;
    showState();
    refresh();
}

// Does nothing when the framing allows no crop movement. The offset is clamped to 0..1: at 0.98 a
// step of +0.05 lands on 1.0, and a further step changes nothing and makes no preview request.
void FramingChoice::moveCrop(double delta)
{
    if (!m_framing.cropMoves(m_size, m_target))
        return;
    const double moved = qBound(0.0, m_framing.offset + delta, 1.0);
    if (moved == m_framing.offset)
        return;
    m_framing.offset = moved;
    refresh();
}

void FramingChoice::showState()
{
    // A picture of the target's shape with transparency offers the colour alone: what shows through.
    row->setVisible(differs() || (chosen() && m_transparent));
    for (QToolButton* b : {fill, fit, stretch})
        b->setVisible(differs());
    fill->setChecked(m_framing.mode == Framing::Fill);
    fit->setChecked(m_framing.mode == Framing::Fit);
    stretch->setChecked(m_framing.mode == Framing::Stretch);
    // The button is labelled for bars when the shapes differ, and for the backdrop behind the
    // transparency otherwise.
    colour->setText(differs() ? QStringLiteral("Bars\u2026") : QStringLiteral("Backdrop\u2026"));
    // The colour matters only for Fit's bars or for a picture with transparency.
    colour->setEnabled(m_framing.mode == Framing::Fit || m_transparent);
    // The button carries the colour it gives: a swatch beside its text.
    QPixmap swatch(12, 12);
    swatch.fill(QColor(m_framing.pad));
    colour->setIcon(QIcon(swatch));
    // The colour button takes the same backing as the mode buttons.
    colour->setStyleSheet(EditorWidgets::buttonStyle() + m_backing);
}

// Restyles the mode buttons, then showState applies the backing to the colour button.
void FramingChoice::setBacking(const QString& backing)
{
    m_backing = backing;
    for (QToolButton* b : {fill, fit, stretch})
        b->setStyleSheet(choiceStyle(backing));
    showState();
}

// StrongFocus lets the area take the keyboard focus, so the arrow keys reach the filter. A
// graphics view receives mouse events on its viewport, so the viewport is filtered too.
void FramingChoice::setArea(QWidget* area)
{
    m_area = area;
    area->installEventFilter(this);
    area->setFocusPolicy(Qt::StrongFocus);
    if (auto* view = qobject_cast<QGraphicsView*>(area))
        view->viewport()->installEventFilter(this);
}

QSize FramingChoice::previewSize() const
{
    // Without an area there is no size to fit to, and the returned size is invalid.
    return m_area ? FramePreview::fitted(m_target, m_area->size()) : QSize();
}

// Nothing is asked for until a picture is chosen.
void FramingChoice::refresh()
{
    if (chosen())
        m_preview->request(m_framing, previewSize());
}

// With a 1000x500 picture, a 500x500 crop and a 200-pixel-wide preview, the travel is (1000 - 500)
// * 200 / 500 = 200 area pixels.
double FramingChoice::travel() const
{
    const QSize size = previewSize();
    const QRect crop = m_framing.sourceRect(m_size, m_target);
    // An empty crop gives no travel; MouseMove then takes the event without moving anything.
    if (crop.isEmpty())
        return 0;
    // The whole picture at the preview's scale, less the part on show.
    if (m_framing.cropAxis(m_size, m_target) == Qt::Horizontal)
        return double(m_size.width() - crop.width()) * size.width() / crop.width();
    return double(m_size.height() - crop.height()) * size.height() / crop.height();
}

bool FramingChoice::eventFilter(QObject* watched, QEvent* event)
{
    // Only events on the area, or on its viewport when the area is a graphics view, are looked at;
    // all others pass through.
    if (!m_area)
        return false;
    const bool onArea = watched == m_area || (qobject_cast<QGraphicsView*>(m_area) &&
                                              watched == static_cast<QGraphicsView*>(m_area)->viewport());
    if (!onArea)
        return false;
    const bool movable = m_framing.cropMoves(m_size, m_target);
    const Qt::Orientation axis = m_framing.cropAxis(m_size, m_target);
    switch (event->type()) {
    case QEvent::Resize:
        // Only the area's own resize asks for a new preview, not the viewport's, so one resize
        // does not cause two requests.
        if (watched == m_area)
            refresh();
        return false;
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!movable || e->button() != Qt::LeftButton)
            return false;
        // The start point and offset are kept, so each move is measured from the press and
        // rounding does not build up over a drag.
        m_dragging = true;
        m_dragStart = e->pos();
        m_offsetAtStart = m_framing.offset;
        m_area->setFocus(Qt::MouseFocusReason);
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!m_dragging || !movable)
            return false;
        const double span = travel();
        if (span <= 0)
            return true;
        // With a travel of 200 px, dragging 50 px right from offset 0.5 gives 0.5 - 50/200 = 0.25.
        const int moved = axis == Qt::Horizontal ? e->pos().x() - m_dragStart.x() : e->pos().y() - m_dragStart.y();
        // The picture follows the pointer, so the crop goes the other way.
        m_framing.offset = qBound(0.0, m_offsetAtStart - moved / span, 1.0);
        refresh();
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!m_dragging)
            return false;
        m_dragging = false;
        return true;
    // Accepting ShortcutOverride makes Qt deliver the key as a KeyPress instead of firing a
    // shortcut. Only the KeyPress moves the crop, so one press moves it once.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto* e = static_cast<QKeyEvent*>(event);
        if (!movable || watched != m_area)
            return false;
        // Only the two keys along the crop's axis are taken; every other key passes through.
        int direction = 0;
        if (axis == Qt::Horizontal && (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right))
            direction = e->key() == Qt::Key_Left ? -1 : 1;
        if (axis == Qt::Vertical && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down))
            direction = e->key() == Qt::Key_Up ? -1 : 1;
        if (direction == 0)
            return false;
        // The editor's Left and Right shortcuts step through titles: the crop takes those keys first.
        event->accept();
        if (event->type() == QEvent::KeyPress)
            moveCrop(direction * kKeyStep);
        return true;
    }
    default:
        return false;
    }
}

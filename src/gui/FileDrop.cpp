/*
 * Filters drag-and-drop events on the target, and on its viewport for a scroll area, and turns an
 * accepted drop into a deferred call of `m_take`. For every drag-enter, drag-move and drop,
 * `eventFilter` asks `wanted`. `wanted` refuses unless the button can be pressed and the point is
 * not over a visible inner widget, then defers to `singleLocalFile`. The object is a child of the
 * target and is deleted with it. Its `QPointer` fields become null when the widgets they watch are
 * destroyed.
 */
#include "gui/FileDrop.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <utility>

namespace {

// True while a modal dialog of another window keeps the user from pressing anything in `w`.
bool blocked(const QWidget* w)
{
    const QWidget* modal = QApplication::activeModalWidget();
    // With no modal widget nothing blocks; a modal that is `w`'s own window or contains `w` does
    // not block it either.
    return modal && modal != w->window() && !modal->isAncestorOf(w);
}

// Accepts the drag as a copy: the file stays where it is.
void takeAs(QDropEvent* event)
{
    // Copy is chosen when the source offers it, so the source is not told to move or delete the
    // file; otherwise the source's proposed action is taken.
    if (event->possibleActions() & Qt::CopyAction) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

} // namespace

FileDrop* FileDrop::install(QWidget* target, QWidget* button, Take take, const QList<QWidget*>& inner)
{
    return new FileDrop(target, button, std::move(take), inner);
}

FileDrop::FileDrop(QWidget* target, QWidget* button, Take take, const QList<QWidget*>& inner)
    : QObject(target), m_target(target), m_button(button), m_take(std::move(take))
{
    for (QWidget* w : inner)
        m_inner.append(w);
    target->setAcceptDrops(true);
    target->installEventFilter(this);
    // A scroll area gets its drags through its viewport.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(target)) {
        area->viewport()->setAcceptDrops(true);
        area->viewport()->installEventFilter(this);
    }
}

QString FileDrop::singleLocalFile(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls())
        return QString();
    const QList<QUrl> urls = mime->urls();
    // Several URLs or a non-file scheme are refused, as well as a single remote URL.
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return QString();
    const QString path = urls.first().toLocalFile();
    // `isFile` is false for folders and for paths that do not exist.
    return QFileInfo(path).isFile() ? path : QString();
}

QString FileDrop::wanted(const QObject* watched, const QDropEvent* event) const
{
    if (!m_button || !m_button->isEnabled() || blocked(m_button))
        return QString();
    const auto* at = static_cast<const QWidget*>(watched);
    // Event positions are relative to `watched`; they are mapped into target coordinates, where
    // the inner widgets' rectangles are also computed.
    const QPoint pos = at == m_target ? event->pos() : at->mapTo(m_target, event->pos());
    for (const QPointer<QWidget>& w : m_inner) {
        if (w && w->isVisible() && QRect(w->mapTo(m_target, QPoint()), w->size()).contains(pos))
            return QString();
    }
    return singleLocalFile(event->mimeData());
}

bool FileDrop::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (wanted(watched, drag).isEmpty())
            drag->ignore();
        else
            takeAs(drag);
        // The filter consumes every drag event so the target's own drag handling never runs.
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString path = wanted(watched, drop);
        if (path.isEmpty()) {
            drop->ignore();
            return true;
        }
        takeAs(drop);
        // Deferred through the event loop with `this` as context, so the call is dropped if this
        // object is destroyed first; `path` is captured by value.
        QTimer::singleShot(0, this, [this, path] { m_take(path); });
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

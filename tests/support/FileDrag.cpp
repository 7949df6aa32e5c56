/*
 * Simulates a file drag by sending Qt's drag-enter and drop events straight to the widget that
 * would receive them, without the window system; dropTarget picks the widget and dragFilesOnto
 * sends the events and records what was accepted.
 */
#include "support/FileDrag.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace {

// The widget Qt gives a drag at `pos` of `window` to: the one under the point, or its nearest
// ancestor that takes drops.
QWidget* dropTarget(QWidget* window, const QPoint& pos)
{
    QWidget* w = window->childAt(pos);
    if (!w)
        w = window;
    // Climbing stops at the window itself, so a window that refuses drops gives null rather than a
    // widget outside it.
    while (w && !w->isWindow() && !w->acceptDrops())
        w = w->parentWidget();
    return w && w->acceptDrops() ? w : nullptr;
}

} // namespace

FileDrag dragFilesOnto(QWidget* over, const QList<QUrl>& urls)
{
    FileDrag result;
    QWidget* window = over->window();
    const QPoint inWindow = over->mapTo(window, over->rect().center());
    QWidget* target = dropTarget(window, inWindow);
    if (!target)
        return result;
    // The events carry coordinates in the target's own frame, so the window point is mapped back.
    const QPoint at = target->mapFrom(window, inWindow);
    QMimeData mime;
    mime.setUrls(urls);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    result.accepted = enter.isAccepted();
    if (!result.accepted) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(target, &leave);
        return result;
    }
    QDropEvent drop(QPointF(at), offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    result.dropped = drop.isAccepted();
    return result;
}

FileDrag dragFileOnto(QWidget* over, const QString& path)
{
    return dragFilesOnto(over, {QUrl::fromLocalFile(path)});
}

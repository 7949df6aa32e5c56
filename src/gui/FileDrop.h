#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QDropEvent;
class QMimeData;
class QWidget;

// Lets a picture be dropped on a widget as if it had been chosen with one of the window's buttons.
// A drag is taken only when it carries exactly one local file and the button could be pressed now
// (enabled, its window not blocked by a modal dialog); anything else is refused, so the cursor says
// so before the drop. The dropped file's path goes to `take` once the drop is over, so whatever
// `take` shows never runs inside the drag source's drop.
class FileDrop : public QObject {
    Q_OBJECT
public:
    using Take = std::function<void(const QString& path)>;

    // Watches `target` (and, for a scroll area such as a picture panel, its viewport); the object
    // lives as long as `target`. Drags over one of `inner` (children of `target` with drops of their
    // own) are left to them: what they refuse is not taken here either.
    static FileDrop* install(QWidget* target, QWidget* button, Take take, const QList<QWidget*>& inner = {});

    // The one local file a drag carries; empty when it carries anything else (no URL, several, a
    // remote one, a folder).
    static QString singleLocalFile(const QMimeData* mime);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FileDrop(QWidget* target, QWidget* button, Take take, const QList<QWidget*>& inner);
    // The path to take from this drag here, or empty when it is refused.
    QString wanted(const QObject* watched, const QDropEvent* event) const;

    QPointer<QWidget> m_target;
    QPointer<QWidget> m_button;
    Take m_take;
    QList<QPointer<QWidget>> m_inner;
};

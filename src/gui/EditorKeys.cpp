#include "gui/EditorKeys.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <utility>

namespace {

bool isArrow(const QKeyEvent* e)
{
    return (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) && (e->modifiers() & ~Qt::KeypadModifier) == 0;
}

bool isReturn(const QKeyEvent* e)
{
    return (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && (e->modifiers() & ~Qt::KeypadModifier) == 0;
}

} // namespace

EditorKeys::EditorKeys(QWidget* window, QWidget* list, QWidget* search, std::function<void()> select)
    : QObject(window), m_window(window), m_list(list), m_search(search), m_select(std::move(select))
{
    window->installEventFilter(this);
}

bool EditorKeys::takesArrows(const QWidget* w) const
{
    if (!w || w == m_list)
        return false;
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
        qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
        qobject_cast<const QAbstractScrollArea*>(w))
        return true;
    // Fill, Fit and Stretch: the arrows move along the row.
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->group() || b->autoExclusive();
    return false;
}

bool EditorKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return false;
    // What the focus widget leaves unclaimed comes up to the window: an override the arrow
    // buttons' shortcuts would act on, or a Return no one answered.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* e = static_cast<QKeyEvent*>(event);
        if (isArrow(e) && takesArrows(m_window->focusWidget())) {
            // The key goes to the focus widget as a plain key press, not to the shortcut.
            e->accept();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        if (!isReturn(e) || e->isAutoRepeat())
            return false;
        QWidget* focus = m_window->focusWidget();
        if (!focus)
            return false;
        if (auto* button = qobject_cast<QAbstractButton*>(focus)) {
            if (button->isEnabled() && button->isVisible())
                button->click();
            return true;
        }
        if ((focus == m_list || focus == m_search) && m_select) {
            m_select();
            return true;
        }
    }
    return false;
}

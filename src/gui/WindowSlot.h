#pragma once

#include <QObject>
#include <QWidget>

#include <memory>

// The secondary window an opener shows last, with the form object that built it (a child of the
// window, so the two live and die together). Showing another window in the slot closes the
// previous one.
class WindowSlot {
public:
    WindowSlot() = default;
    WindowSlot(const WindowSlot&) = delete;
    WindowSlot& operator=(const WindowSlot&) = delete;

    // Takes the window, shows it, then closes the previous one; the new one is shown first so
    // that the application never sees a moment without a visible window.
    void show(QWidget* window, QObject* form)
    {
        QWidget* old = m_window.release();
        m_window.reset(window);
        m_form = form;
        window->show();
        if (old) {
            old->close();
            old->deleteLater();
        }
    }

    // Closes and drops the window shown last.
    void clear()
    {
        m_form = nullptr;
        if (QWidget* old = m_window.release()) {
            old->close();
            old->deleteLater();
        }
    }

    QWidget* window() const { return m_window.get(); }
    template <class Form> Form* form() const { return qobject_cast<Form*>(m_form); }

private:
    std::unique_ptr<QWidget> m_window;
    QObject* m_form = nullptr;
};

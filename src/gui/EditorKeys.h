#pragma once

#include <QObject>

#include <functional>

class QWidget;

// The keys of an editor. Return presses the button that has the focus, and on the title list or its
// search field shows the title the list names; nothing else answers Return, so it never re-selects a
// title behind the user's back. Left and Right (the arrow buttons' shortcuts) step through titles or
// accounts only while the focus is on the title list or on nothing that takes those keys itself: a
// text field, a view whose arrows scroll or move the crop, a row of choices, a combo box.
class EditorKeys : public QObject {
    Q_OBJECT
public:
    // `list` and `search` may be null (the avatar editor has neither); `select` shows what the list names.
    EditorKeys(QWidget* window, QWidget* list, QWidget* search, std::function<void()> select);

    // Whether arrow keys pressed with the focus on `w` belong to it rather than to the arrow buttons.
    bool takesArrows(const QWidget* w) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    QWidget* m_list;
    QWidget* m_search;
    std::function<void()> m_select;
};

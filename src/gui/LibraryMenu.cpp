#include "gui/LibraryMenu.h"

#include "gui/ChangeIconWindow.h"
#include "gui/EditorWidgets.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace {

// The box layout, at any depth below `layout`, that holds `widget` directly.
QBoxLayout* boxHolding(QLayout* layout, QWidget* widget)
{
    if (!layout)
        return nullptr;
    if (layout->indexOf(widget) >= 0)
        return qobject_cast<QBoxLayout*>(layout);
    for (int i = 0; i < layout->count(); ++i) {
        if (QBoxLayout* found = boxHolding(layout->itemAt(i)->layout(), widget))
            return found;
    }
    return nullptr;
}

} // namespace

QMenu* LibraryMenu::of(Ui_ChangeIconWindow* editor)
{
    QWidget* window = editor->window;
    if (auto* button = window->findChild<QToolButton*>(QStringLiteral("Library_btn")))
        return button->menu();
    auto* button = new QToolButton(window);
    button->setObjectName(QStringLiteral("Library_btn"));
    button->setText(QStringLiteral("Library"));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setCursor(Qt::PointingHandCursor);
    // The editor's buttons' look, focus outline included, over any background picture.
    button->setStyleSheet(EditorWidgets::buttonStyle());
    button->setFont(editor->TitleSearch->font());
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("LibraryMenu"));
    button->setMenu(menu);
    if (QBoxLayout* row = boxHolding(window->layout(), editor->TitleSearch))
        row->insertWidget(row->indexOf(editor->TitleSearch) + 1, button);
    return menu;
}

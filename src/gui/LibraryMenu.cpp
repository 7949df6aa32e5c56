#include "gui/LibraryMenu.h"

#include <QBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace LibraryMenu {

namespace {

// The top band's heading of each editor: the button goes beside it.
const char* const kAnchors[] = {"homebrewLabel", "WinTitle"};

void place(QWidget* editor, QToolButton* button)
{
    for (const char* name : kAnchors) {
        auto* anchor = editor->findChild<QWidget*>(QLatin1String(name));
        if (!anchor)
            continue;
        for (auto* layout : editor->findChildren<QBoxLayout*>()) {
            const int at = layout->indexOf(anchor);
            if (at < 0)
                continue;
            if (layout->direction() == QBoxLayout::LeftToRight || layout->direction() == QBoxLayout::RightToLeft) {
                layout->insertWidget(at, button, 0, Qt::AlignVCenter);
                return;
            }
            // A heading on a row of its own: the button joins its row rather than adding one.
            auto* row = new QHBoxLayout;
            layout->insertLayout(at, row);
            layout->removeWidget(anchor);
            row->addWidget(button, 0, Qt::AlignVCenter);
            row->addWidget(anchor, 1);
            return;
        }
    }
    // An editor laid out otherwise: the button still shows, at the top left.
    button->move(8, 8);
}

} // namespace

QBoxLayout* row(QWidget* editor)
{
    auto* button = editor->findChild<QWidget*>(QStringLiteral("Library_btn"));
    if (!button)
        return nullptr;
    for (auto* layout : editor->findChildren<QBoxLayout*>()) {
        if (layout->indexOf(button) >= 0)
            return layout;
    }
    return nullptr;
}

QMenu* of(QWidget* editor)
{
    if (auto* existing = editor->findChild<QMenu*>(QStringLiteral("Library_menu")))
        return existing;
    auto* button = new QToolButton(editor);
    button->setObjectName(QStringLiteral("Library_btn"));
    button->setText(QStringLiteral("Library"));
    button->setToolTip(QStringLiteral("<p style='color:Black'>Work on every title or account at once</p>"));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "QToolButton { color: rgb(255, 255, 255); background-color: rgb(12, 24, 52); border: 2px solid rgb(150, "
        "170, 210); border-radius: 3px; padding: 4px 10px; font-size: 13pt; font-weight: bold; }"
        "QToolButton:focus { border: 3px solid rgb(255, 200, 40); }"));
    auto* menu = new QMenu(editor);
    menu->setObjectName(QStringLiteral("Library_menu"));
    // The editor's background picture and white text must not cascade into the popup.
    menu->setStyleSheet(QStringLiteral("QMenu { background-color: rgb(245, 245, 245); color: black; }"
                                       "QMenu::item:selected { background-color: rgb(20, 70, 160); color: white; }"
                                       "QMenu::item:disabled { color: grey; }"));
    button->setMenu(menu);
    place(editor, button);
    return menu;
}

} // namespace LibraryMenu

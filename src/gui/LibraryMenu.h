#pragma once

class QBoxLayout;
class QMenu;
class QWidget;

// The "Library" button of an editor, with its menu of whole-library actions (restore all, back up
// all, apply a folder, ...). Each feature adds its own entries to the one menu.
namespace LibraryMenu {

// The editor's menu; the first call makes the button ("Library_btn", in the editor's top band)
// and the menu ("Library_menu"), later calls return the same menu.
QMenu* of(QWidget* editor);
// The layout that holds the button (its top-band row), for what goes beside it; null before of().
QBoxLayout* row(QWidget* editor);

} // namespace LibraryMenu

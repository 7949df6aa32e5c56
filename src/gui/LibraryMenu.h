#pragma once

class QMenu;
class Ui_ChangeIconWindow;

// The icon editor's "Library" button, beside the title search: what works on many titles at once
// is in its menu. Made at the first call; later calls give the same menu.
class LibraryMenu {
public:
    static QMenu* of(Ui_ChangeIconWindow* editor);
};

#pragma once

#include "core/IconSet.h"
#include "gui/WindowSlot.h"

#include <QObject>
#include <QStringList>

class QAction;
class Ui_ChangeIconWindow;

// The icon editor's work on a folder of pictures, in its Library menu: apply a folder (matched by
// title ID, shown in a summary, then sent in one run) and save every cached icon as such a folder.
class FolderActions : public QObject {
    Q_OBJECT
public:
    explicit FolderActions(Ui_ChangeIconWindow* editor);

    // Asks for a folder and shows what it would change (FolderSummary).
    void ApplyFolder();
    // Asks for a folder and saves every title's cached icon in it as <ID>.png, and each background
    // cached for the editor's console as <ID>-bg.png; asks once before replacing files there.
    void SaveAllIcons();

    QAction* applyAction = nullptr;
    QAction* saveAction = nullptr;
    // The summary shown last, and the question before replacing saved icons.
    WindowSlot summary;
    WindowSlot question;

private:
    QStringList titleIds() const;
    // The editor's console, whose cached backgrounds are saved.
    IconSet::Console console() const;
    // "no backgrounds", "1 background", "3 backgrounds".
    static QString backgroundCount(int n);
    void save(const QString& folder, bool replace);
    void log(const QString& entry);

    Ui_ChangeIconWindow* m_editor;
};

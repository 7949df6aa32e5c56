#pragma once

#include "gui/ChangeIconWindow.h"
#include "gui/IPortWindow.h"
#include "support/TestDataDir.h"

#include <QMainWindow>
#include <QString>

class ConsolePeer;

// From "Connect PS4" to the icon editor, the way a user does it: a fresh data folder whose
// preferences point at `peer` and at a pictures folder `pictures` below it, the main window shown,
// Connect clicked and its attempt waited for. `editor` is null (and the test failed) when the
// connect didn't open it.
struct EditorSession {
    TestDataDir data;
    AppState state;
    QMainWindow window;
    Ui_IPortWindow ui{state};
    Ui_ChangeIconWindow* editor = nullptr;

    EditorSession(const ConsolePeer& peer, const QString& pictures);
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;
};

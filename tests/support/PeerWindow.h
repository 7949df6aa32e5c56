#pragma once

#include "core/AppState.h"
#include "gui/IPortWindow.h"
#include "support/TestDataDir.h"

#include <QMainWindow>

class ConsolePeer;

// The main window in a fresh data folder whose preferences name a console peer on loopback (no
// homebrew titles, both picture folders the data folder), shown the way a user starts it.
struct PeerWindow {
    TestDataDir data;
    AppState state;
    QMainWindow window;
    Ui_IPortWindow ui{state};

    explicit PeerWindow(const ConsolePeer& peer);
    PeerWindow(const PeerWindow&) = delete;
    PeerWindow& operator=(const PeerWindow&) = delete;
};

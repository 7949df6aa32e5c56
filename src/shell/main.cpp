/*
 * Starts the application: it sets the taskbar ID and prepares the data paths, then passes the
 * primary screen's size through the shared AppState to the main window's setup before running the
 * event loop.
 */
#include "platform/AppId.h"
#include "shell/AppState.h"
#include "shell/DataPaths.h"
#include "shell/IPortWindow.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>

int main(int argc, char* argv[])
{
    // Before any window exists, so every window joins the same taskbar entry.
    AppId::setExplicitAppUserModelId(QStringLiteral("mycompany.myproduct.subproduct.version"));
    DataPaths::init();
    AppState state;

    QApplication app(argc, argv);
    // The screen is read only after QApplication exists, because QGuiApplication::primaryScreen
    // depends on it.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    state.screenWidth = screen.width();
    state.screenHeight = screen.height();

    QMainWindow mainWindow;
    Ui_IPortWindow ui(state);
    ui.setupUi(&mainWindow, state.screenWidth, state.screenHeight);
    mainWindow.show();
    return app.exec();
}

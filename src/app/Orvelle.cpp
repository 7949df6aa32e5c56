#include "app/Orvelle.h"

#include "core/AppState.h"
#include "core/ConsoleWork.h"
#include "core/DataPaths.h"
#include "core/Originals.h"
#include "core/Scratch.h"
#include "gui/ExplicitIconStyle.h"
#include "gui/IPortWindow.h"
#include "platform/AppId.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>

namespace Orvelle {

int run(int& argc, char** argv, bool quitWhenShown)
{
    // Before any window exists, so every window joins the same taskbar entry.
    AppId::setExplicitAppUserModelId(QStringLiteral("mycompany.myproduct.subproduct.version"));
    DataPaths::init();
    // What a crash of an earlier run left: finished or removed before anything reads it.
    Originals::finishInterruptedSetAsides();
    Scratch::cleanAtStart();
    AppState state;

    QApplication app(argc, argv);
    // Outlives every window: work on the console ends properly whichever window started it.
    ConsoleWork work;
    QApplication::setStyle(new ExplicitIconStyle);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        state.screenWidth = screen->geometry().width();
        state.screenHeight = screen->geometry().height();
    }

    QMainWindow mainWindow;
    Ui_IPortWindow ui(state);
    ui.setupUi(&mainWindow, state.screenWidth, state.screenHeight);
    mainWindow.show();
    if (quitWhenShown)
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}

} // namespace Orvelle

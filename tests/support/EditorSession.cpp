/*
 * Drives the main window from a fresh data folder to the icon editor, writing the preferences
 * before setupUi so they are read, then clicking Connect and waiting up to a minute for the
 * attempt to end.
 */
#include "support/EditorSession.h"

#include "gui/FilePicker.h"
#include "support/ConsolePeer.h"

#include <QDir>
#include <QPushButton>
#include <QtTest>

EditorSession::EditorSession(const ConsolePeer& peer, const QString& pictures)
{
    FilePicker::resetForTesting();
    // Made before the preferences name it as the picture path.
    QDir().mkpath(data.file(pictures));
    data.write(QStringLiteral("Data/Pref/pref.ini"), ("F:DejaVu Sans\nP:" + peer.portText() + "\nIP:127.0.0.1\nIPath:" +
                                                      data.file(pictures) + "\nDPath:" + data.path() + "\nHB:False")
                                                         .toUtf8());
    ui.setupUi(&window, 1920, 1080);
    window.show();
    QTest::mouseClick(ui.Connect_btn, Qt::LeftButton);
    // The attempt runs on its own thread; the window shows its end.
    QTRY_VERIFY_WITH_TIMEOUT(!ui.busy(), 60000);
    editor = ui.window.form<Ui_ChangeIconWindow>();
}

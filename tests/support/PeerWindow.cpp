#include "support/PeerWindow.h"

#include "support/ConsolePeer.h"

PeerWindow::PeerWindow(const ConsolePeer& peer)
{
    data.write(QStringLiteral("Data/Pref/pref.ini"), ("F:DejaVu Sans\nP:" + peer.portText() + "\nIP:127.0.0.1\nIPath:" +
                                                      data.path() + "\nDPath:" + data.path() + "\nHB:False")
                                                         .toUtf8());
    ui.setupUi(&window, 1920, 1080);
    window.show();
}

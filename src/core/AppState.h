#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// What one run of the application learns about the console; owned by the main window's module
// and handed to the editors for reading.
struct AppState {
    QString IP;                  // console IP text as typed at the last Connect
    QString Port;                // console port text as typed; a number only when a connection is opened
    QMap<QString, QString> Game; // title ID -> display title
    QStringList all_CUSA;        // title IDs on internal storage, in discovery order
    QStringList all_CUSA_ex;     // title IDs on external storage
    QStringList iconDirs;        // console folders to visit
    QStringList userID;          // account IDs; after caching, the accounts that were cached
    QStringList skipped;         // titles caching left out, "<ID>: <reason>", for the icon editor's log
    QStringList notes;           // what caching couldn't do for accounts, for the avatar editor's status
    int screenWidth = 0;
    int screenHeight = 0;
};

#pragma once

#include <QString>
#include <QStringList>

// The titles' cached icons, and the backgrounds cached for one console, saved as a folder a user
// can share or apply again: "CUSA00001.png" and "CUSA00001-bg.png" each, the naming PictureFolder
// reads. Only backgrounds fetched already are saved: each is several MB to download.
namespace IconSet {

// The files a title's icon and background are saved as.
QString fileName(const QString& id);
QString backgroundName(const QString& id);

// The console the backgrounds are taken from (BackgroundFetch's cache); none when ip is empty.
struct Console {
    QString ip, port;
};

// The titles whose background the cache holds for that console.
QStringList withBackground(const QStringList& ids, const Console& console);

// The names among those the titles would be saved as that the folder holds already.
QStringList existing(const QString& folder, const QStringList& ids, const Console& console = {});

struct Saved {
    int saved = 0;       // icons
    int backgrounds = 0; // backgrounds
    QStringList skipped; // titles with no cached icon, or whose file is there and not to be replaced
    QString failure;     // the first failed write; nothing after it is written
};

// Copies each title's cached icon, then its cached background when there is one, into `folder`
// through whole-file writes, byte for byte. A file there already is replaced only with `replace`.
Saved save(const QString& folder, const QStringList& ids, bool replace, const Console& console = {});

} // namespace IconSet

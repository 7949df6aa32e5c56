#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

// Files a console, an avatar server or a download could pass off as pictures. Each is a format
// ImageMagick or Qt would take if left to guess (or a PNG with one hidden behind it), and most name
// a local file that decoding them would read and draw: a picture of the user's that an upload
// would then carry to the console.
struct HostilePicture {
    QString tag;
    QString name;     // with its format's own extension, as a user could pick it
    QByteArray bytes; // "@SECRET@" and "@SECRET_URL@" stand for the file it names
};
QList<HostilePicture> hostilePictures();

// Adds one row per hostile picture to a _data() function, as the columns "name" (QString) and
// "bytes" (QByteArray, still to be aimed with WatchedSecret::aim).
void addHostilePictureRows();

// The local file a hostile picture names: a small PNG in a folder of its own, watched from the
// moment it is made for anything that opens or reads it (inotify, on Linux).
class WatchedSecret {
public:
    WatchedSecret();
    ~WatchedSecret();
    WatchedSecret(const WatchedSecret&) = delete;
    WatchedSecret& operator=(const WatchedSecret&) = delete;

    bool isWatching() const { return m_fd >= 0; }
    QString path() const { return m_path; }
    // The bytes with the placeholders replaced by this file's path and file:// address.
    QByteArray aim(QByteArray bytes) const;
    // Whether anything opened or read the file since it was made, or since the last call.
    bool wasOpened();

private:
    QTemporaryDir m_dir;
    QString m_path;
    int m_fd = -1;
};

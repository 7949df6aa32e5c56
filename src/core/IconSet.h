#pragma once

#include <QString>
#include <QStringList>

// The titles' cached icons saved as a folder a user can share or apply again: "CUSA00001.png"
// each, the naming PictureFolder reads.
namespace IconSet {

// The file a title's icon is saved as.
QString fileName(const QString& id);

// The names among those the titles would be saved as that the folder holds already.
QStringList existing(const QString& folder, const QStringList& ids);

struct Saved {
    int saved = 0;
    QStringList skipped; // titles with no cached icon, or whose file is there and not to be replaced
    QString failure;     // the first failed write; nothing after it is written
};

// Copies each title's cached icon into `folder` through whole-file writes, byte for byte. A file
// there already is replaced only with `replace`.
Saved save(const QString& folder, const QStringList& ids, bool replace);

} // namespace IconSet

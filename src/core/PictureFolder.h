#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

// A folder of pictures named by title ID, as people share icon sets: "CUSA00001.png" is a title's
// icon and "CUSA00001-bg.jpg" its background picture, or a folder "CUSA00001/" holds "icon0.*" and
// "pic1.*". Any picture extension the pickers offer counts, in any case, and so does the ID's
// case. The folder is read by name only (scan), then each picture found passes the checks a
// picture picked by hand passes (check): what fails is refused with the reason, never sent.
namespace PictureFolder {

// At most this many entries of the folder, and of each title's folder in it, are looked at: a
// wrong pick (a whole drive) must not keep the window waiting on millions of names.
constexpr int kMaxEntries = 2000;

struct Refusal {
    QString file; // relative to the folder, "CUSA00001-bg.jpg" or "CUSA00001/icon0.png"
    QString reason;
};

struct Title {
    QString id;   // as the console names it
    QString icon; // absolute paths; empty when the folder has none (or it was refused)
    QString background;
    QSize iconSize, backgroundSize; // set by check()
};

struct Survey {
    QString folder;         // absolute
    QList<Title> titles;    // in the console's order
    QStringList unmatched;  // relative names of entries that name no title of the console
    QList<Refusal> refused; // pictures that are not sent, and why
    bool truncated = false; // more than kMaxEntries entries: the rest was not looked at
};

// Matches the entries of `folder` to `titleIds` by name: a title with no picture is left out.
// A second picture for the same title and role is refused: the first in name order is used (a
// title's folder, named by the ID alone, comes before its flat names). A
// symbolic link that leads out of the folder, or nowhere, is refused; the rest that names no title
// is listed as unmatched. Throws OrvelleError when the folder can't be read.
Survey scan(const QString& folder, const QStringList& titleIds);

// Each picture's size from its header, with the limits a picked icon (at least 512x512) and
// background (1920x1080 up to ImageLib::kMaxSide a side) have; a picture that fails is moved to
// the refusals, and a title left with none is dropped. Blocks on file reads: not for the GUI thread.
void check(Survey& survey);

// The extensions taken as pictures, lower case without the dot.
const QStringList& pictureExtensions();

} // namespace PictureFolder

#pragma once

#include <QString>

// The six user preferences kept in Data/Pref/pref.ini, as text.
struct Preferences {
    QString userFont;
    QString userPort;
    QString userIp;
    QString userIPath;
    QString userDPath;
    QString userHB;

    // The built-in defaults; the folders are the working folder as the system writes it.
    static Preferences defaults();

    bool operator==(const Preferences& o) const;
};

namespace PreferencesFile {

// Full read (main window, options dialog): defaults for whatever can't be read, nothing reported.
Preferences readAll(const QString& path);

// Three-field read (font, icon folder, download folder). Returns the failure's text, or an empty
// text when all three were read; fields not taken keep their defaults in `into`.
QString readThree(const QString& path, Preferences& into);

// Replaces the file with the six lines; throws OrvelleError with the reason when it can't.
void write(const QString& path, const Preferences& prefs);

// Replaces the file with the reset marker; returns false when it couldn't be written.
bool reset(const QString& path);

} // namespace PreferencesFile

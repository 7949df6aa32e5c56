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

// What Options checks before it saves; each gives the problem as a sentence, empty when the text is
// fine. An empty text is fine: the field then keeps the value saved before.
namespace PreferenceRule {

// A whole number from 1 to 65535, digits only.
QString portProblem(const QString& port);
// An IPv4 address (four numbers from 0 to 255 joined by dots) or a host name (labels of letters,
// digits and hyphens joined by dots, each at most 63 long and not starting or ending with a
// hyphen, at most 253 in all, the last label not a number).
QString ipProblem(const QString& ip);

} // namespace PreferenceRule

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

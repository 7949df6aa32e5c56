#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Works out a title's display name from its pronunciation file.
namespace TitleRule {

// The lines of the pronunciation file (UTF-8) that contain "text", each with its line end, as
// kept in "Possible game title.dat". Throws OrvelleError when the file is not valid UTF-8.
QString possibleTitleLines(const QByteArray& pronunciation);

// The title from those lines: for the last of them, the part after its first ">" without the
// line's last 8 characters (a line end counts as one). Nothing when there is no line; throws
// OrvelleError when a line has no ">".
std::optional<QString> titleFrom(const QString& possibleLines);

// The title of a cached icon whose folder gives no name.
QString fallbackTitle(const QString& id);

} // namespace TitleRule

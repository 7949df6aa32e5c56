#pragma once

#include <QByteArray>
#include <QString>

// The account's profile record online.json: one JSON object on one line, seven string members.
// It is never parsed as JSON: fields are cut out by plain text search at fixed distances from the
// member names, and the records we write are fixed texts with the names put in.
namespace ProfileRecord {

// What the console gets for an account that has no record: "Unknown username", level 1, and an
// avatar address on the avatar server.
QString placeholderRecord();

// What a rename writes: the names as typed (an empty first name becomes "Unknown", an empty last
// name "Username"), JSON-escaped so the record stays valid JSON; no avatar address, level 0.
QString renameRecord(const QString& firstName, const QString& lastName);

// A typed name as the console will show it after a rename: `fallback` ("Unknown", "Username")
// when nothing was typed, else the name without the half characters the record leaves out.
QString storedName(const QString& typed, const QString& fallback);

// The name shown for an account: the first-name piece, a blank and the last-name piece, cut by
// position; escape sequences are shown as they stand.
QString shownName(const QString& record);

// The address of the account's original avatar: from the avatarUrl value to the first ".png" of
// the whole text, escaped slashes made plain. Empty when the record has no ".png" after it.
QString avatarUrl(const QString& record);

// Characters start up to end - 1. An end below 0 counts from the end of the text (0 when the text
// is shorter); a start or end past the end is the end; an end not above the start gives "".
QString piece(const QString& text, int start, int end);

// A typed name as it goes between quotes: '"' and '\' get a backslash, control characters
// become \u00XX, and half of a character (an unpaired surrogate) is left out.
QString jsonEscaped(const QString& name);

// Records are UTF-8 on every platform. decode throws OrvelleError when the bytes are not UTF-8.
QString decode(const QByteArray& bytes);
QByteArray encode(const QString& record);

} // namespace ProfileRecord

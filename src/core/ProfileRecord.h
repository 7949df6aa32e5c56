#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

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

// A real record is under 2 KiB; a larger one is not read for a rename.
constexpr int kMaxRenamed = 64 * 1024;

// What a rename sends in place of the console's own record `console` (std::nullopt when it has
// none): that record with the values of its firstName and lastName members replaced by the typed
// names (as renameRecord puts them, members added at its end when it lacks them), every other byte
// of the object as it was: the avatar address, the about text and the trophies stay. White space
// around the object is left out (the record goes as one text line). When the console's record
// can't be used (larger than kMaxRenamed, not UTF-8, not JSON, not an object), the rename record;
// `why` then says what was wrong with it (it stays empty when the console had none).
QByteArray renamed(const std::optional<QByteArray>& console, const QString& firstName, const QString& lastName,
                   QString* why = nullptr);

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

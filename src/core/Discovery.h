#pragma once

#include <QString>
#include <QStringList>

// The rules that turn what the user typed and what the console lists into IDs.
namespace Discovery {

// An address is refused when the IP text or the port text holds a letter of any script.
bool addressIsValid(const QString& ip, const QString& port);

// Folder name prefixes of homebrew titles, in the order they are tried.
extern const QStringList HB_id;

struct Found {
    QStringList ids;    // in the order found
    QStringList unsafe; // IDs skipped because they can't name a local file
};

// Title IDs in listing lines: with the homebrew switch exactly "True" the homebrew pass runs first
// (at most one ID per line, the first prefix of HB_id that occurs), then the CUSA pass. An ID is
// the line from the first occurrence of its prefix to the line's end.
Found titleIds(const QStringList& lines, const QString& userHB);

// Account IDs: the line from the first "0x" to its end.
Found accountIds(const QStringList& lines);

// Longest ID taken as a local file name, in UTF-8 bytes; the cache adds an extension to it.
constexpr int kMaxLocalNameBytes = 200;

// An ID from the console becomes a local file name, the same rule on every platform: no path
// separator, NUL or other control character, none of < > : " | ? *, no trailing dot or blank,
// not "." or "..", and at most kMaxLocalNameBytes bytes.
bool isSafeLocalName(const QString& id);

// A name from the console as a log line or a message shows it: each control character (a NUL, a
// line end) as \xHH, so the text stays one readable line.
QString shownName(const QString& name);

// How many unsafe names of one listing are named one by one; the rest are counted.
constexpr int kNamedUnsafe = 5;

// The unsafe names of one listing, quoted and shown, at most kNamedUnsafe of them, then
// "and N more": one bounded text however many a console lists. Empty when there are none.
QString unsafeNames(const QStringList& unsafe);

} // namespace Discovery

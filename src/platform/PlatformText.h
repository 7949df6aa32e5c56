#pragma once

#include <QByteArray>
#include <QString>

// Text files of the application (preferences, log, scratch listings) are in the platform's 8-bit
// encoding: the ANSI code page on Windows, UTF-8 elsewhere.
namespace PlatformText {

// The platform's text line end: CR LF on Windows, LF elsewhere.
QByteArray lineEnd();

// Encodes text; characters the encoding can't hold become '?'.
QByteArray encodeLossy(const QString& text);

// Encodes text; throws OrvelleError when a character can't be represented.
QByteArray encodeStrict(const QString& text);

// Decodes bytes; throws OrvelleError when they are not valid in the encoding.
QString decodeStrict(const QByteArray& bytes);

} // namespace PlatformText

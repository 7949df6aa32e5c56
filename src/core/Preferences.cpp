/*
 * Reads, checks and writes the six-line preferences file, whose lines hold font, port, IP, icon
 * folder, download folder and HB in that order. readFields opens a regular file of at most 1 MiB
 * and decodes it strictly. It then splits the text into lines and fills each wanted field from the
 * line at its index. readAll ignores any failure and keeps defaults, while readThree resets its
 * three fields first and returns the failure. write produces the same layout that readFields
 * expects, and reset replaces the whole file with a marker.
 */
#include "core/Preferences.h"

#include "core/DataPaths.h"
#include "core/WholeFile.h"
#include "platform/OrvelleError.h"
#include "platform/PlatformText.h"
#include "platform/TextLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QVector>

namespace {

using TextLines::Line;

// Lines 1 to 5 lose a fixed number of leading characters; a line without a line end loses its
// own last character in place of the line end (files written by Save end that way on line 6
// only, which is trimmed instead).
QString cutValue(const Line& line, int cut)
{
    // The cut equals the length of the prefix that write puts before the value, so "P:1337" gives
    // "1337".
    QString value = line.text.mid(cut);
    if (line.ending.isEmpty())
        value.chop(1);
    return value;
}

// The HB line is written as "HB:" plus the value, so three characters are dropped; trimming
// removes a trailing line end or spaces, not a fixed single character.
QString lineSix(const Line& line)
{
    return line.text.mid(3).trimmed();
}

// Each value is also the zero-based line index of its field, so Ip reads the third line.
enum Field { Font = 0, Port, Ip, IPath, DPath, HB };
// Indexed by Field and matching the prefixes "F:", "P:", "IP:", "IPath:" and "DPath:"; HB has no
// entry because it goes through lineSix.
const int kCuts[] = {2, 2, 3, 6, 6};

// HB and any other index fall to the default case.
QString* fieldOf(Preferences& p, int field)
{
    switch (field) {
    case Font:
        return &p.userFont;
    case Port:
        return &p.userPort;
    case Ip:
        return &p.userIp;
    case IPath:
        return &p.userIPath;
    case DPath:
        return &p.userDPath;
    default:
        return &p.userHB;
    }
}

// Takes the wanted fields in line order; the first failure ends the reading and is returned.
QString readFields(const QString& path, const QVector<int>& wanted, Preferences& into)
{
    // Only a regular file is opened: a FIFO would block the start, a device never end.
    const QFileInfo info(path);
    // QFileInfo follows links for its other tests, so the link itself is refused before them.
    if (info.isSymLink())
        return QStringLiteral("The preferences file %1 is a symbolic link, which is not read").arg(path);
    // A missing path passes this check and fails at open with the system's reason.
    if (info.exists() && !info.isFile())
        return QStringLiteral("The preferences file %1 is not a regular file").arg(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Couldn't open the preferences file %1: %2").arg(path, file.errorString());
    // Six short lines: anything this large is not a preferences file, and is not read into memory.
    constexpr qint64 kMaxSize = 1024 * 1024;
    if (file.size() > kMaxSize)
        return QStringLiteral("The preferences file %1 is too large (%2 bytes)").arg(path).arg(file.size());
    QString text;
    try {
        // Bounded all the same: the file may have grown since its size was read.
        const QByteArray bytes = file.read(kMaxSize + 1);
        if (bytes.size() > kMaxSize)
            return QStringLiteral("The preferences file %1 is too large").arg(path);
        // A decoding failure thrown as OrvelleError becomes the returned message, and no field is
        // changed.
        text = PlatformText::decodeStrict(bytes);
    } catch (const OrvelleError& e) {
        return QStringLiteral("Couldn't read the preferences file %1: %2").arg(path, e.text());
    }
    const QVector<Line> lines = TextLines::split(text);
    for (int field : wanted) {
        if (field >= lines.size())
            return QStringLiteral("The preferences file %1 has no line %2").arg(path).arg(field + 1);
        *fieldOf(into, field) = field == HB ? lineSix(lines.at(field)) : cutValue(lines.at(field), kCuts[field]);
    }
    return QString();
}

} // namespace

Preferences Preferences::defaults()
{
    // Both folders start as the local data path in the system's separators.
    const QString folder = QDir::toNativeSeparators(DataPaths::local_path());
    // Listed in member order: font, port, an empty IP, icon folder, download folder, HB.
    return {QStringLiteral("Arial"), QStringLiteral("1337"), QString(), folder, folder, QStringLiteral("False")};
}

bool Preferences::operator==(const Preferences& o) const
{
    return userFont == o.userFont && userPort == o.userPort && userIp == o.userIp && userIPath == o.userIPath &&
           userDPath == o.userDPath && userHB == o.userHB;
}

namespace PreferenceRule {

QString portProblem(const QString& port)
{
    if (port.isEmpty())
        return QString();
    // The five-character cap keeps toInt within range, so "00080" passes as 80 while "000080" and
    // "+80" are refused.
    bool digits = port.size() <= 5;
    for (QChar c : port)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    // Any non-digit leaves the value at 0, which falls below the range and is refused.
    const int value = digits ? port.toInt() : 0;
    if (value < 1 || value > 65535)
        return QStringLiteral("The port must be a whole number from 1 to 65535.");
    return QString();
}

namespace {

bool isDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

bool isIpv4(const QStringList& parts)
{
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        // Three digits at most, so "010" passes as 10 but "0001" is refused.
        if (!isDigits(part) || part.size() > 3 || part.toInt() > 255)
            return false;
    }
    return true;
}

bool isHostLabel(const QString& label)
{
    // Empty labels fail here, so a doubled or trailing dot in a host name is refused.
    if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-')))
        return false;
    for (QChar c : label) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

QString ipProblem(const QString& ip)
{
    if (ip.isEmpty())
        return QString();
    const QString refused = QStringLiteral("The IP must be an IPv4 address such as 192.168.1.10, or a host name.");
    const QStringList parts = ip.split(QLatin1Char('.'));
    // A text made only of digits and dots is judged as IPv4 alone: "1..2" has three parts and is
    // refused rather than tried as a host name.
    bool numeric = true;
    for (const QString& part : parts)
        numeric = numeric && (part.isEmpty() || isDigits(part));
    if (numeric)
        return isIpv4(parts) ? QString() : refused;
    // Letters elsewhere still leave "a.1" refused, because its last label is a number.
    if (ip.size() > 253 || isDigits(parts.last()))
        return refused;
    for (const QString& label : parts) {
        if (!isHostLabel(label))
            return refused;
    }
    return QString();
}

} // namespace PreferenceRule

namespace PreferencesFile {

Preferences readAll(const QString& path)
{
    Preferences prefs = Preferences::defaults();
    // The result is dropped: fields read before a failure keep the file's values, and the rest
    // keep the defaults.
    readFields(path, {Font, Port, Ip, IPath, DPath, HB}, prefs);
    return prefs;
}

QString readThree(const QString& path, Preferences& into)
{
    // Only the three fields it reads are reset, so the caller's port, IP and HB stay as they were.
    const Preferences d = Preferences::defaults();
    into.userFont = d.userFont;
    into.userIPath = d.userIPath;
    into.userDPath = d.userDPath;
    return readFields(path, {Font, IPath, DPath}, into);
}

void write(const QString& path, const Preferences& p)
{
    const QByteArray end = PlatformText::lineEnd();
    QByteArray bytes;
    try {
        // Every line but the last gets a line end, which is the layout that cutValue and lineSix
        // undo.
        bytes = PlatformText::encodeStrict(QStringLiteral("F:") + p.userFont) + end +
                PlatformText::encodeStrict(QStringLiteral("P:") + p.userPort) + end +
                PlatformText::encodeStrict(QStringLiteral("IP:") + p.userIp) + end +
                PlatformText::encodeStrict(QStringLiteral("IPath:") + p.userIPath) + end +
                PlatformText::encodeStrict(QStringLiteral("DPath:") + p.userDPath) + end +
                PlatformText::encodeStrict(QStringLiteral("HB:") + p.userHB);
    } catch (const OrvelleError& e) {
        throw OrvelleError(QStringLiteral("Couldn't save the preferences: %1").arg(e.text()));
    }
    // Written aside and renamed, so a failed save never leaves a half-written file.
    try {
        WholeFile::write(path, bytes);
    } catch (const OrvelleError& e) {
        throw OrvelleError(QStringLiteral("Couldn't save the preferences: %1").arg(e.text()));
    }
}

bool reset(const QString& path)
{
    QFile file(path);
    // Truncation drops the old six lines even if the marker then fails to write.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray marker = QByteArrayLiteral("Set to default");
    // True only when every byte of the marker was accepted by the write.
    return file.write(marker) == marker.size();
}

} // namespace PreferencesFile

/*
 * Turns lines listed by the console into title and account IDs, sending each ID to a usable or an
 * unsafe list by one local file-name rule. It also formats unsafe names for messages. Each ID runs
 * from its prefix to the line's end, and duplicates are never removed. Addresses are checked only
 * for letters.
 */
#include "core/Discovery.h"

#include <QVector>

namespace Discovery {

// Since the first prefix found wins, a line holding "NPXS12" matches "NPX" at the same position.
// It still gives the ID "NPXS12", because the ID runs to the line's end.
const QStringList HB_id{QStringLiteral("LAPY"), QStringLiteral("MODS"), QStringLiteral("CRST"), QStringLiteral("NPX"),
                        QStringLiteral("NPXS"), QStringLiteral("NPXX"), QStringLiteral("PNES"), QStringLiteral("BORC"),
                        QStringLiteral("FLTZ"), QStringLiteral("CUSB"), QStringLiteral("MEDN"), QStringLiteral("SLES"),
                        QStringLiteral("SLUS"), QStringLiteral("SSNE"), QStringLiteral("PKGI")};

bool addressIsValid(const QString& ip, const QString& port)
{
    // Whole code points, so letters outside the basic plane are caught too.
    const QVector<uint> points = QString(ip + port).toUcs4();
    for (uint c : points) {
        if (QChar::isLetter(c))
            return false;
    }
    return true;
}

bool isSafeLocalName(const QString& id)
{
    // What Windows refuses is refused everywhere, so a console that works here works there.
    static const QString kRefused = QStringLiteral("/\\<>:\"|?*");
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        return false;
    // Windows drops a trailing dot or blank from a file name, so two IDs could meet in one file.
    if (id.endsWith(QLatin1Char('.')) || id.endsWith(QLatin1Char(' ')))
        return false;
    for (QChar c : id) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || kRefused.contains(c))
            return false;
    }
    // The limit counts UTF-8 bytes, so each "é" uses two of the 200.
    return id.toUtf8().size() <= kMaxLocalNameBytes;
}

QString shownName(const QString& name)
{
    QString shown;
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

QString unsafeNames(const QStringList& unsafe)
{
    QStringList named;
    for (const QString& name : unsafe.mid(0, kNamedUnsafe))
        named.append(QLatin1Char('"') + shownName(name) + QLatin1Char('"'));
    QString text = named.join(QStringLiteral(", "));
    // With seven unsafe names, five are quoted, followed by " and 2 more".
    if (unsafe.size() > kNamedUnsafe)
        text += QStringLiteral(" and %1 more").arg(unsafe.size() - kNamedUnsafe);
    return text;
}

namespace {

void take(Found& found, const QString& id)
{
    (isSafeLocalName(id) ? found.ids : found.unsafe).append(id);
}

} // namespace

Found titleIds(const QStringList& lines, const QString& userHB)
{
    Found found;
    // The comparison is exact and case-sensitive, so "true" skips the homebrew pass.
    if (userHB == QLatin1String("True")) {
        for (const QString& line : lines) {
            for (const QString& prefix : HB_id) {
                const int at = line.indexOf(prefix);
                if (at >= 0) {
                    take(found, line.mid(at));
                    // Only one homebrew ID per line. A line that also holds "CUSA" gives a second
                    // ID in the next pass.
                    break;
                }
            }
        }
    }
    for (const QString& line : lines) {
        const int at = line.indexOf(QLatin1String("CUSA"));
        if (at >= 0)
            take(found, line.mid(at));
    }
    return found;
}

Found accountIds(const QStringList& lines)
{
    Found found;
    for (const QString& line : lines) {
        const int at = line.indexOf(QLatin1String("0x"));
        if (at >= 0)
            take(found, line.mid(at));
    }
    return found;
}

} // namespace Discovery

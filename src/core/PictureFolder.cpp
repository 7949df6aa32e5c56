/*
 * Matches a folder's entries to the console's title IDs by name and then checks each matched
 * picture's size. scan() builds a Matcher, which walks the sorted entries, sorts flat files and
 * title folders into icon and background slots, and records what matched nothing or was refused.
 * check() then reads each kept picture's header through ImageLib and moves failures to the
 * refusals. Name order decides which picture takes a slot first.
 */
#include "core/PictureFolder.h"

#include "platform/ImageLib.h"
#include "platform/OrvelleError.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace PictureFolder {

namespace {

// Picks which slot of a Title a picture fills and which limits measure() applies.
enum Role { Icon, Background };

const QSize kIconLeast(512, 512);
const QSize kBackgroundLeast(1920, 1080);

// Up to kMaxEntries names of a folder's entries, hidden ones left out, in a stable order.
QStringList entriesOf(const QString& folder, bool* truncated)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    while (it.hasNext()) {
        it.next();
        // The check comes before the append, so truncated is set only when one more entry exists
        // past kMaxEntries; exactly kMaxEntries entries leave it false.
        if (names.size() == kMaxEntries) {
            *truncated = true;
            break;
        }
        names.append(it.fileName());
    }
    // Case-insensitive first, with an exact compare only to break ties: "a.png" and "A.png" fold
    // equal, so "A.png" comes first and the order never depends on the iterator.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

// Whether the entry, link or not, ends up inside the folder: a shared set must not make Orvelle
// read (and send to the console) a file from elsewhere on the PC.
bool staysInside(const QFileInfo& entry, const QString& rootCanonical)
{
    // An entry that is not a link was listed from the folder itself. A link must resolve under
    // root plus '/', so a broken link (empty canonical path) fails, and so does one into
    // "/photos2" when the root is "/photos".
    if (!entry.isSymLink())
        return true;
    const QString target = entry.canonicalFilePath();
    return !target.isEmpty() && target.startsWith(rootCanonical + QLatin1Char('/'));
}

QString roleText(Role role)
{
    return role == Icon ? QStringLiteral("icon") : QStringLiteral("background picture");
}

class Matcher {
public:
    // Keys are upper case so lookups ignore case; an ID that differs from an earlier one only by
    // case replaces it in the map.
    Matcher(const QString& folder, const QStringList& ids) : m_folder(QDir(folder).absolutePath())
    {
        for (const QString& id : ids)
            m_ids.insert(id.toUpper(), id);
        // The canonical path is empty when the folder can't be resolved, and run() then throws.
        m_root = QFileInfo(m_folder).canonicalFilePath();
        for (const QString& id : ids)
            m_order.append(id);
    }

    Survey run()
    {
        if (!QFileInfo(m_folder).isDir() || m_root.isEmpty())
            throw OrvelleError(QStringLiteral("%1 is not a folder that can be read").arg(m_folder));
        m_survey.folder = m_folder;
        // Entries are taken in sorted order, so which picture claims a slot first follows that
        // order.
        for (const QString& name : entriesOf(m_folder, &m_survey.truncated))
            take(name);
        // Titles come out in the IDs' order; an ID with no picture has no entry in m_found and is
        // left out.
        for (const QString& id : m_order) {
            const auto it = m_found.constFind(id);
            if (it != m_found.constEnd())
                m_survey.titles.append(*it);
        }
        return m_survey;
    }

private:
    void take(const QString& name)
    {
        const QFileInfo entry(m_folder + QLatin1Char('/') + name);
        // A folder whose name is an ID in any case is searched one level deep; any other folder is
        // listed as unmatched, with a trailing slash.
        if (entry.isDir()) {
            const QString id = m_ids.value(name.toUpper());
            if (id.isEmpty()) {
                m_survey.unmatched.append(name + QLatin1Char('/'));
                return;
            }
            if (!staysInside(entry, m_root)) {
                refuse(name + QLatin1Char('/'), QStringLiteral("it is a link that leads out of the folder"));
                return;
            }
            takeTitleFolder(id, name);
            return;
        }
        const QString suffix = entry.suffix();
        // completeBaseName drops only the last suffix: "CUSA00001-bg.jpg" gives "CUSA00001-bg",
        // which the chop below turns into "CUSA00001" with the Background role.
        QString base = entry.completeBaseName();
        Role role = Icon;
        if (base.endsWith(QLatin1String("-bg"), Qt::CaseInsensitive)) {
            role = Background;
            base.chop(3);
        }
        const QString id = m_ids.value(base.toUpper());
        if (id.isEmpty() || !pictureExtensions().contains(suffix.toLower())) {
            m_survey.unmatched.append(name);
            return;
        }
        place(id, role, name, entry);
    }

    void takeTitleFolder(const QString& id, const QString& folderName)
    {
        bool truncated = false;
        const QString folder = m_folder + QLatin1Char('/') + folderName;
        for (const QString& name : entriesOf(folder, &truncated)) {
            const QFileInfo entry(folder + QLatin1Char('/') + name);
            // Only the lower-cased base name counts, so "ICON0.PNG" is an icon, while a subfolder
            // named icon0 is not, because picture requires a file.
            const QString base = entry.completeBaseName().toLower();
            const bool picture = !entry.isDir() && pictureExtensions().contains(entry.suffix().toLower());
            const QString relative = folderName + QLatin1Char('/') + name;
            if (picture && base == QLatin1String("icon0"))
                place(id, Icon, relative, entry);
            else if (picture && base == QLatin1String("pic1"))
                place(id, Background, relative, entry);
            else
                m_survey.unmatched.append(entry.isDir() ? relative + QLatin1Char('/') : relative);
        }
        // Truncation inside any title folder marks the whole survey truncated.
        m_survey.truncated = m_survey.truncated || truncated;
    }

    void place(const QString& id, Role role, const QString& relative, const QFileInfo& entry)
    {
        // This is checked per file, so a link inside a title folder is refused as well.
        if (!staysInside(entry, m_root)) {
            refuse(relative, QStringLiteral("it is a link that leads out of the folder"));
            return;
        }
        Title& title = m_found[id];
        title.id = id;
        QString& slot = role == Icon ? title.icon : title.background;
        QString& slotName = role == Icon ? m_iconNames[id] : m_backgroundNames[id];
        // A filled slot means an earlier entry in name order holds it, and slotName lets the
        // refusal name that entry.
        if (!slot.isEmpty()) {
            refuse(relative, QStringLiteral("%1 is taken as the %2 of %3").arg(slotName, roleText(role), id));
            return;
        }
        slot = entry.absoluteFilePath();
        slotName = relative;
    }

    void refuse(const QString& file, const QString& reason) { m_survey.refused.append({file, reason}); }

    QString m_folder;
    QString m_root;
    QHash<QString, QString> m_ids; // upper case to the console's spelling
    QStringList m_order;
    QHash<QString, Title> m_found;
    QHash<QString, QString> m_iconNames, m_backgroundNames;
    Survey m_survey;
};

QString relativeTo(const QString& folder, const QString& path)
{
    return QDir(folder).relativeFilePath(path);
}

// The size of a picture if it passes what a hand-picked one of that role must; the reason otherwise.
QString measure(const QString& path, Role role, QSize& size)
{
    // A read error becomes the reason text instead of propagating, so one bad picture doesn't stop
    // check().
    try {
        size = ImageLib::size(path);
    } catch (const OrvelleError& e) {
        return e.text();
    }
    // Each side is checked on its own: a 600x500 icon fails because its height is under 512.
    if (role == Icon && (size.width() < kIconLeast.width() || size.height() < kIconLeast.height()))
        return QStringLiteral("the icon is %1x%2; at least 512x512 is needed").arg(size.width()).arg(size.height());
    const int most = ImageLib::kMaxSide;
    if (role == Background && (size.width() < kBackgroundLeast.width() || size.height() < kBackgroundLeast.height() ||
                               size.width() > most || size.height() > most))
        return QStringLiteral("the picture is %1x%2; backgrounds from 1920x1080 up to %3x%3 are accepted")
            .arg(size.width())
            .arg(size.height())
            .arg(most);
    return QString();
}

} // namespace

const QStringList& pictureExtensions()
{
    static const QStringList extensions{QStringLiteral("png"), QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                        QStringLiteral("bmp"), QStringLiteral("gif"),  QStringLiteral("webp"),
                                        QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("ico")};
    return extensions;
}

Survey scan(const QString& folder, const QStringList& titleIds)
{
    return Matcher(folder, titleIds).run();
}

void check(Survey& survey)
{
    QList<Title> kept;
    // t is a copy, and its changes reach the survey only through kept.
    for (Title t : survey.titles) {
        for (Role role : {Icon, Background}) {
            QString& path = role == Icon ? t.icon : t.background;
            if (path.isEmpty())
                continue;
            QSize& size = role == Icon ? t.iconSize : t.backgroundSize;
            const QString reason = measure(path, role, size);
            if (!reason.isEmpty()) {
                // Named as the user sees it in the folder.
                survey.refused.append({relativeTo(survey.folder, path), reason});
                path.clear();
                size = QSize();
            }
        }
        // A title whose pictures were all refused is dropped.
        if (!t.icon.isEmpty() || !t.background.isEmpty())
            kept.append(t);
    }
    survey.titles = kept;
}

} // namespace PictureFolder

/*
 * Copies the titles' cached icons, and the backgrounds cached for one console, into a chosen
 * folder. sources() decides what each title contributes: its icon from TitleCache, then its
 * background from BackgroundFetch's cache for that console, the background only when the icon file
 * exists. existing() and save() both work from that list, so they agree on the names;
 * withBackground() reads the same background cache.
 */
#include "core/IconSet.h"

#include "core/BackgroundFetch.h"
#include "core/TitleCache.h"
#include "core/WholeFile.h"
#include "platform/OrvelleError.h"

#include <QDir>
#include <QFileInfo>

namespace IconSet {

QString fileName(const QString& id)
{
    return id + QStringLiteral(".png");
}

QString backgroundName(const QString& id)
{
    return id + QStringLiteral("-bg.png");
}

namespace {

QString cachedBackground(const QString& id, const Console& console)
{
    // An empty ip gives an empty path, and every caller treats an empty path as no background.
    return console.ip.isEmpty() ? QString() : BackgroundFetch::cachedFile(console.ip, console.port, id);
}

// Each title's files to save, as (source, name in the folder); a title with no cached icon has
// none, and its background is left out with it.
QList<QPair<QString, QString>> sources(const QString& id, const Console& console)
{
    QList<QPair<QString, QString>> files;
    const QString icon = TitleCache::iconFile(id);
    if (!QFileInfo::exists(icon))
        return files;
    files.append({icon, fileName(id)});
    const QString background = cachedBackground(id, console);
    if (!background.isEmpty() && QFileInfo::exists(background))
        files.append({background, backgroundName(id)});
    return files;
}

} // namespace

QStringList withBackground(const QStringList& ids, const Console& console)
{
    QStringList found;
    for (const QString& id : ids) {
        const QString background = cachedBackground(id, console);
        if (!background.isEmpty() && QFileInfo::exists(background))
            found.append(id);
    }
    return found;
}

QStringList existing(const QString& folder, const QStringList& ids, const Console& console)
{
    QStringList found;
    const QDir dir(folder);
    for (const QString& id : ids) {
        // Only names that sources() would write are checked. A title with no cached icon adds no
        // names, even when files of that name sit in the folder.
        for (const auto& file : sources(id, console)) {
            if (QFileInfo::exists(dir.filePath(file.second)))
                found.append(file.second);
        }
    }
    return found;
}

Saved save(const QString& folder, const QStringList& ids, bool replace, const Console& console)
{
    Saved result;
    const QDir dir(folder);
    for (const QString& id : ids) {
        const QList<QPair<QString, QString>> files = sources(id, console);
        if (files.isEmpty()) {
            result.skipped.append(id);
            continue;
        }
        for (const auto& file : files) {
            const QString target = dir.filePath(file.second);
            // When the icon is already there and replace is false, the title is noted as skipped
            // but the loop goes on. Its background is still copied if that file is not there yet.
            if (!replace && QFileInfo::exists(target)) {
                if (file.second == fileName(id))
                    result.skipped.append(id);
                continue;
            }
            try {
                // The set can be made again from the caches: no sync to disk per file.
                WholeFile::copy(file.first, target, WholeFile::Scratch);
            } catch (const OrvelleError& e) {
                // The first failed copy ends the whole save. The counts up to that point stay in
                // the result.
                result.failure = e.text();
                return result;
            }
            // The name picks the counter: the title's icon name adds to saved, and anything else
            // adds to backgrounds.
            ++(file.second == fileName(id) ? result.saved : result.backgrounds);
        }
    }
    return result;
}

} // namespace IconSet

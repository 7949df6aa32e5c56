#include "core/IconSet.h"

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

QStringList existing(const QString& folder, const QStringList& ids)
{
    QStringList found;
    const QDir dir(folder);
    for (const QString& id : ids) {
        if (QFileInfo::exists(dir.filePath(fileName(id))))
            found.append(fileName(id));
    }
    return found;
}

Saved save(const QString& folder, const QStringList& ids, bool replace)
{
    Saved result;
    const QDir dir(folder);
    for (const QString& id : ids) {
        const QString source = TitleCache::iconFile(id);
        const QString target = dir.filePath(fileName(id));
        if (!QFileInfo::exists(source) || (!replace && QFileInfo::exists(target))) {
            result.skipped.append(id);
            continue;
        }
        try {
            // The set can be made again from the cache: no sync to disk per file.
            WholeFile::copy(source, target, WholeFile::Scratch);
        } catch (const OrvelleError& e) {
            result.failure = e.text();
            break;
        }
        ++result.saved;
    }
    return result;
}

} // namespace IconSet

#include "shell/Originals.h"

#include "platform/FtpClient.h"
#include "platform/OrvelleError.h"
#include "shell/DataPaths.h"
#include "shell/Discovery.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace Originals {

namespace {

// The console has no such file: nothing to keep.
constexpr int kNotThere = 550;

QString folderPath(const QString& id)
{
    return DataPaths::originalsDir() + id;
}

// Makes the ID's folder on first use; the originals folder itself ships with the data tree.
void makeFolder(const QString& id)
{
    const QString folder = folderPath(id);
    if (QDir(folder).exists())
        return;
    if (!QDir(DataPaths::originalsDir()).exists())
        throw OrvelleError(QStringLiteral("the folder %1 is missing").arg(DataPaths::originalsDir()));
    if (!QDir().mkdir(folder))
        throw OrvelleError(QStringLiteral("couldn't create the folder %1").arg(folder));
}

} // namespace

QString folderFor(const QString& id)
{
    return folderPath(id) + QLatin1Char('/');
}

QStringList files(const QString& id)
{
    if (id.isEmpty())
        return {};
    return QDir(folderPath(id)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

bool hasBackup(const QString& id)
{
    return !files(id).isEmpty();
}

QStringList keep(FtpClient& ftp, const QString& id, const QStringList& names)
{
    // The ID comes from the console and becomes a local folder name.
    if (!Discovery::isSafeLocalName(id))
        throw OrvelleError(QStringLiteral("\"%1\" can't name a local folder").arg(id));
    const QString folder = folderFor(id);
    const bool hadFolder = QDir(folder).exists();
    QStringList kept;
    try {
        for (const QString& name : names) {
            if (QFile::exists(folder + name))
                continue; // the first copy wins
            makeFolder(id);
            // Written aside and renamed when whole: a failed download leaves no file behind.
            QSaveFile out(folder + name);
            if (!out.open(QIODevice::WriteOnly))
                throw OrvelleError(QStringLiteral("couldn't write %1: %2").arg(folder + name, out.errorString()));
            try {
                // The caps of the same kinds of file everywhere else: a record is text.
                const bool text = name.endsWith(QLatin1String(".json"));
                ftp.retrieve(name, out, text ? FtpClient::kMaxTextFile : FtpClient::kMaxPicture);
            } catch (const FtpReplyError& e) {
                out.cancelWriting();
                if (e.code() == kNotThere)
                    continue;
                throw OrvelleError(name + QStringLiteral(": ") + e.text());
            } catch (const OrvelleError& e) {
                out.cancelWriting();
                throw OrvelleError(name + QStringLiteral(": ") + e.text());
            }
            if (!out.commit())
                throw OrvelleError(QStringLiteral("couldn't write %1: %2").arg(folder + name, out.errorString()));
            kept.append(name);
        }
    } catch (const OrvelleError&) {
        if (!hadFolder)
            QDir().rmdir(folder); // only when empty
        throw;
    }
    if (!hadFolder && kept.isEmpty())
        QDir().rmdir(folder);
    return kept;
}

QString failureStatement(const QString& reason)
{
    QString why = reason.trimmed();
    while (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    return QStringLiteral("Couldn't back up the console's files: ") + why + QStringLiteral(". Nothing was sent.");
}

QString keptStatement(const QString& id)
{
    return QStringLiteral("The console's originals are kept in ") + folderPath(id) + QStringLiteral(".");
}

} // namespace Originals

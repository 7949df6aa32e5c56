#include "core/ConfirmRun.h"

#include "core/DataPaths.h"
#include "core/IconPlan.h"
#include "core/Log.h"
#include "core/Originals.h"
#include "core/ProfileCache.h"
#include "core/ProfileRecord.h"
#include "core/Scratch.h"
#include "core/TitleCache.h"
#include "platform/ImageLib.h"
#include "platform/OrvelleError.h"
#include "platform/png2dds.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <array>
#include <future>
#include <map>
#include <optional>
#include <vector>

namespace {

// A local file or folder that the run needs is gone: the run stops without a log line.
class MissingLocalFile : public OrvelleError {
public:
    using OrvelleError::OrvelleError;
};

void requireFile(const QString& path)
{
    if (!QFile::exists(path))
        throw MissingLocalFile(QStringLiteral("%1 is missing").arg(path));
}

void requireFolder(const QString& path)
{
    if (!QDir(path).exists())
        throw MissingLocalFile(QStringLiteral("The folder %1 is missing").arg(path));
}

// Makes the files of one image under several names. The image is resized once, encoded as PNG
// once and converted to DDS once, both in memory; every name gets a copy of those bytes, so the
// cost does not grow with the number of variants the title folder holds. The DDS is made on a
// second thread while the PNG is made here: both only read the picture.
class VariantWriter {
public:
    // copies: how many PNG files of it will be sent, which decides how hard the encoder works;
    // dds: whether a DDS file of it will be made.
    VariantWriter(const QString& folder, ImageLib::Image image, int copies, bool dds)
        : m_folder(folder), m_image(std::move(image)),
          m_effort(copies >= 8 ? ImageLib::PngEffort::Small : ImageLib::PngEffort::Fast)
    {
        if (dds)
            m_ddsBytes = std::async(std::launch::async, [this] { return png2dds(m_image); }).share();
    }
    VariantWriter(const VariantWriter&) = delete;
    VariantWriter& operator=(const VariantWriter&) = delete;
    ~VariantWriter()
    {
        if (m_ddsBytes.valid())
            m_ddsBytes.wait(); // it reads m_image
    }

    void png(const QString& base)
    {
        if (m_pngMade.contains(base))
            return;
        if (m_pngBytes.isEmpty())
            m_pngBytes = m_image.pngBytes(m_effort);
        Scratch::writeFile(m_folder + base + QStringLiteral(".png"), m_pngBytes);
        m_pngMade.insert(base);
    }

    // The PNG of the same base name is written too, as the conversion's input would be; the DDS is
    // made from the picture in memory, which is what that PNG holds. A failed conversion throws
    // here, at every DDS name.
    void dds(const QString& base)
    {
        png(base);
        if (!m_ddsBytes.valid())
            m_ddsBytes = std::async(std::launch::deferred, [this] { return png2dds(m_image); }).share();
        Scratch::writeFile(m_folder + base + QStringLiteral(".dds"), m_ddsBytes.get());
    }

private:
    QString m_folder;
    ImageLib::Image m_image;
    ImageLib::PngEffort m_effort;
    QSet<QString> m_pngMade;
    QByteArray m_pngBytes;
    std::shared_future<QByteArray> m_ddsBytes;
};

int pngCount(const QVector<IconPlan::Variant>& variants)
{
    return static_cast<int>(std::count_if(variants.begin(), variants.end(), [](const auto& v) { return v.png; }));
}

bool anyDds(const QVector<IconPlan::Variant>& variants)
{
    return std::any_of(variants.begin(), variants.end(), [](const auto& v) { return v.dds; });
}

const QSize kPictureSize(1920, 1080);
const QSize kIconSize(512, 512);

// The picture as the framing makes it for one size: cut or padded once, then resized.
ImageLib::Image framedTo(ImageLib::Image picture, const Framing& framing, QSize target)
{
    return framing.sized(framing.source(std::move(picture), target), target);
}

// The four square sizes of an account's avatar, in the order every step handles them.
constexpr std::array<int, 4> kAvatarSizes{64, 128, 260, 440};

QString avatarFile(int size, const char* extension)
{
    return QStringLiteral("avatar") + QString::number(size) + QLatin1String(extension);
}

QStringList avatarDds()
{
    QStringList names;
    for (int size : kAvatarSizes)
        names.append(avatarFile(size, ".dds"));
    return names;
}

const QString kAvatarDone = QStringLiteral("Done. Give it some time & the avatar will change.");
const QString kRestored = QStringLiteral("Restored. Give it some time & the console will show it.");

} // namespace

// The first change of a title keeps the console's originals before anything goes up: they are
// fetched on a connection of their own as soon as the run knows their names, while it makes its
// files, and the first STOR waits for them (result()). Whatever this leaves out (a connection the
// console refuses, a failure) the run's own connection fetches, and reports, as before.
class ConfirmRun::Prefetch {
public:
    Prefetch(const ConfirmRun::Input& in, const QString& folder, const QString& id, const QStringList& names)
    {
        const QStringList missing = Originals::notKept(id, names);
        if (missing.isEmpty())
            return; // a later run: every original is kept already
        m_scratch.emplace(DataPaths::temp_path() + QStringLiteral("originals-XXXXXX"));
        if (!m_scratch->isValid())
            return; // the run's own connection fetches them
        m_fetched.folder = m_scratch->path() + QLatin1Char('/');
        m_thread.reset(QThread::create([this, in, folder, missing] {
            const Cancel::Scope scope(m_flag);
            try {
                FtpClient ftp;
                ftp.setTrace(true);
                ftp.open(in.ip, in.port);
                ftp.cwd(folder);
                m_fetched = Originals::fetchAhead(ftp, missing, m_fetched.folder);
            } catch (const OrvelleError&) {
            } catch (const Cancelled&) {
            }
        }));
        m_thread->start();
    }
    ~Prefetch()
    {
        if (m_thread) {
            m_flag->store(Cancel::Now);
            m_thread->wait();
        }
    }
    Prefetch(const Prefetch&) = delete;
    Prefetch& operator=(const Prefetch&) = delete;

    // Waits for the fetch to end, passing on a Cancel of the run; what it fetched.
    const Originals::Fetched& result(const std::atomic<int>& runFlag)
    {
        while (m_thread && !m_thread->wait(50)) {
            if (runFlag.load() >= Cancel::threshold())
                m_flag->store(Cancel::Now);
        }
        Cancel::check();
        return m_fetched;
    }

private:
    std::optional<QTemporaryDir> m_scratch;
    const Cancel::Flag m_flag = Cancel::makeFlag();
    Originals::Fetched m_fetched;
    std::unique_ptr<QThread> m_thread;
};

QString ConfirmRun::consoleFolder() const
{
    if (m_in.kind == Rename)
        return ProfileCache::sysProfileRoot + m_in.account; // one slash, as the rename has always sent it
    if (m_in.kind == Avatar || (m_in.kind == Restore && m_in.avatarMode))
        return ProfileCache::accountFolder(m_in.account); // two slashes before the ID, as when caching
    const bool external = m_in.exGames.contains(m_in.titleId);
    return QStringLiteral("user/appmeta") + (external ? QStringLiteral("/external/") : QStringLiteral("/")) +
           m_in.titleId;
}

bool ConfirmRun::sendAll(const QString& id, const QList<QPair<QString, QString>>& files,
                         const std::optional<QStringList>& listing, const std::function<void(int)>& afterEach)
{
    QStringList names;
    for (const auto& file : files)
        names.append(file.first);
    return keepOriginals(id, names, listing) && sendFiles(id, files, afterEach);
}

std::optional<Originals::Prepared> ConfirmRun::keepOriginals(const QString& id, const QStringList& names,
                                                             const std::optional<QStringList>& listing,
                                                             const Originals::Fetched* fetched)
{
    try {
        step(QStringLiteral("keeping the console's originals"));
        // Another console, or one changed since, gets its own files kept before anything goes up.
        if (!fetched && m_prefetch)
            fetched = &m_prefetch->result(*cancelFlag());
        const Originals::Prepared prepared = Originals::prepareRun(*m_ftp, id, names, listing, fetched);
        if (!prepared.setAsideTo.isEmpty())
            m_kept += QLatin1Char(' ') + Originals::setAsideStatement(id, prepared.setAsideTo);
        if (!prepared.kept.isEmpty())
            m_kept += QLatin1Char(' ') + Originals::keptStatement(id);
        return prepared;
    } catch (const OrvelleError& e) {
        const QString statement = Originals::failureStatement(e.text());
        logFailure(e.text());
        showStopped(statement);
        m_stopped = true;
        return std::nullopt;
    }
}

bool ConfirmRun::sendFiles(const QString& id, const QList<QPair<QString, QString>>& files,
                           const std::function<void(int)>& afterEach)
{
    QStringList begun;
    QMap<QString, Originals::Content> sent;
    // Nothing is called done before the last file is on the console.
    showSending();
    try {
        for (int i = 0; i < files.size(); ++i) {
            const QString& name = files.at(i).first;
            const Originals::Content content =
                sendsText() ? Originals::Content::ofBytes(FtpClient::textAsSent(Scratch::readFile(files.at(i).second)))
                            : Originals::Content::ofFile(files.at(i).second);
            begun.append(name);
            send(name, files.at(i).second);
            sent.insert(name, content);
            if (afterEach)
                afterEach(i);
        }
    } catch (const OrvelleError& e) {
        logFailure(e.text());
        const QString failed = begun.value(begun.size() - 1); // none when a local file failed first
        // Refused before its transfer began, a STOR changed nothing on the console.
        const auto* reply = dynamic_cast<const FtpReplyError*>(&e);
        if (reply && reply->refusedAtStart())
            begun.removeLast();
        putBack(id, failed, begun, sent, e.text());
        return false;
    } catch (const Cancelled&) {
        putBack(id, begun.value(begun.size() - 1), begun, sent, Cancelled::text());
        throw;
    }
    try {
        step(QStringLiteral("noting the files sent"));
        Originals::noteSent(id, sent);
    } catch (const OrvelleError& e) {
        // Every file is whole on the console; the record still has them as "unknown", which keeps
        // Restore original right.
        logFailure(e.text());
        showStopped(QStringLiteral("The files were sent, but Orvelle couldn't note it in its record: ") + e.text() +
                    QStringLiteral(". Restore original still puts the console's own files back."));
        return false;
    }
    return true;
}

void ConfirmRun::putBack(const QString& id, const QString& file, const QStringList& begun,
                         const QMap<QString, Originals::Content>& sent, const QString& reason)
{
    if (begun.isEmpty()) {
        // Nothing on the console changed.
        if (reason == Cancelled::text())
            showStopped(QStringLiteral("Cancelled. Nothing was sent."));
        else
            showSendingStopped(reason);
        return;
    }
    // A Stop asked by the user stopped the run; it must not stop putting the console back too.
    const Cancel::Shield shield;
    // Said as soon as the send stopped (a hang, once its reply deadline passed), not once the
    // put-back is over: that can take as long again on a console that stopped answering.
    emit status(
        (begun.size() == 1 ? QStringLiteral("Putting back 1 file on the console\u2026")
                           : QStringLiteral("Putting back %1 files on the console\u2026").arg(begun.size())) +
        (reason == Cancelled::text() ? QString() : QStringLiteral(" Sending stopped at %1: %2").arg(file, reason)));
    QString failure;
    try {
        if (!m_ftp->isConnected()) {
            m_ftp->open(m_in.ip, m_in.port);
            m_ftp->cwd(consoleFolder());
        }
        try {
            Originals::noteSent(id, sent);
        } catch (const OrvelleError& e) {
            // A full disk must not keep the console from being put back: the files stay "unknown".
            logFailure(e.text(), QStringLiteral("Warning"));
        }
        Originals::putBack(*m_ftp, id, begun);
        refreshCaches(id, begun);
    } catch (const OrvelleError& e) {
        failure = e.text();
    } catch (const Cancelled&) {
        failure = Cancelled::text();
    }
    if (!failure.isEmpty()) {
        step(QStringLiteral("putting back the files already sent"));
        logFailure(failure);
    }
    showStopped(Originals::stoppedStatement(file, reason, failure));
}

void ConfirmRun::refreshCaches(const QString& id, const QStringList& names)
{
    // The editors show the cached picture: it must be the console's again.
    const QStringList kept = Originals::files(id);
    const QString folder = Originals::folderFor(id);
    const QString picture = m_in.avatarMode ? QStringLiteral("avatar.png") : QStringLiteral("icon0.png");
    // The files put back are fetched again at the next connect, whatever the cache holds of them.
    if (m_in.avatarMode)
        ProfileCache::noteStale(id, names);
    if (!names.contains(picture) || !kept.contains(picture))
        return;
    try {
        Scratch::copyFile(folder + picture, m_in.avatarMode ? ProfileCache::avatarFile(id) : TitleCache::iconFile(id));
    } catch (const OrvelleError& e) {
        // The console is what counts; a cache that can't follow is shown again at the next connect.
        logIt(e.text(), QStringLiteral("Warning"));
    }
}

void ConfirmRun::runRestore()
{
    const QString id = m_in.avatarMode ? m_in.account : m_in.titleId;
    if (!Originals::hasBackup(id)) {
        showStopped(QStringLiteral("Nothing to restore: no original file is kept in ") + Originals::folderFor(id));
        m_stopped = true;
        return;
    }
    QList<Originals::Step> plan;
    try {
        // From the record alone, each kept copy checked: nothing else in the folder is ever sent.
        plan = Originals::restorePlan(id);
    } catch (const OrvelleError& e) {
        step(QStringLiteral("checking the kept originals"));
        logFailure(e.text());
        showStopped(e.text());
        return;
    }
    const QString folder = consoleFolder();
    try {
        m_ftp->cwd(folder);
    } catch (const OrvelleError& e) {
        stopRestore(QStringLiteral("the folder ") + folder, e.text());
        return;
    }
    if (Originals::checkConsole(*m_ftp, id) == Originals::Check::Differs && !ask(Originals::differsQuestion(id))) {
        showStopped(QStringLiteral("Nothing was sent: the console's files for %1 are as they were.").arg(id));
        return;
    }
    setBar(Validation, 100);
    setBar(Convertion, 100);
    QStringList names;
    for (const Originals::Step& step : plan)
        names.append(step.name);
    int done = 0;
    showSending();
    try {
        Originals::restore(*m_ftp, id, plan, [&](int steps) {
            done = steps;
            setSending(plan.isEmpty() ? 100 : 100 * steps / plan.size());
        });
    } catch (const Originals::FileFailure& e) {
        refreshCaches(id, names.mid(0, done));
        stopRestore(e.name(), e.reason());
        return;
    } catch (const OrvelleError& e) {
        refreshCaches(id, names.mid(0, done));
        stopRestore(QStringLiteral("the restore"), e.text());
        return;
    }
    refreshCaches(id, names);
    setSending(100);
    showEnding(true, kRestored, true);
}

void ConfirmRun::stopRestore(const QString& what, const QString& reason)
{
    step(what);
    logFailure(reason);
    showStopped(Originals::restoreStoppedStatement(what, reason));
}

void ConfirmRun::runIcon()
{
    step(QStringLiteral("CWD ") + consoleFolder());
    m_ftp->cwd(consoleFolder());
    setBar(Validation, 50);
    requireFolder(DataPaths::temp_path());
    // Made ahead, its files (the listing's too) must not meet those of the run being sent from the
    // shared work folder.
    std::optional<QTemporaryDir> own;
    if (m_in.ahead) {
        own.emplace(DataPaths::temp_path() + QStringLiteral("run-XXXXXX"));
        if (!own->isValid())
            throw OrvelleError(QStringLiteral("Couldn't make a scratch folder in %1: %2")
                                   .arg(DataPaths::temp_path(), own->errorString()));
    }
    const QString work = own ? own->path() + QLatin1Char('/') : DataPaths::workDir();
    step(QStringLiteral("LIST"));
    const QStringList lines = m_ftp->list(QStringLiteral("LIST"));
    step(QStringLiteral("writing files_in_dir.dat"));
    const QString listing =
        Scratch::writeJoined((own ? work : DataPaths::temp_path()) + QStringLiteral("files_in_dir.dat"), lines);
    setBar(Validation, 95);
    // What this run may send: the files it fails to make are only left out.
    QStringList candidates;
    if (!m_in.iconPath.isEmpty())
        candidates += IconPlan::iconList(listing);
    if (!m_in.bgPath.isEmpty())
        candidates += IconPlan::pictureList(listing);
    // The originals must fit before anything is made: a run that can't keep them sends nothing.
    step(QStringLiteral("checking the space for the console's originals"));
    Originals::requireSpace(m_in.titleId, candidates, lines);
    Prefetch prefetch(m_in, consoleFolder(), m_in.titleId, candidates);
    const Lend<Prefetch> lent(m_prefetch, prefetch);
    setBar(Validation, 100);
    setBar(Convertion, 1);

    // The picture is opened and resized on a second thread while the icon's files are made; a
    // failure shows where the picture's turn comes. Leaving early waits for it (std::async).
    std::future<ImageLib::Image> picture;
    if (!m_in.bgPath.isEmpty() && QFile::exists(m_in.bgPath))
        picture = std::async(std::launch::async, [path = m_in.bgPath, framing = m_in.bgFraming] {
            return framedTo(ImageLib::Image::open(path, ImageLib::Accept::Pictures, kPictureSize), framing,
                            kPictureSize);
        });
    QStringList icons;
    QStringList pictures;
    if (!m_in.iconPath.isEmpty()) {
        requireFile(m_in.iconPath);
        requireFolder(work);
        step(QStringLiteral("reading ") + m_in.iconPath);
        const QVector<IconPlan::Variant> variants = IconPlan::iconVariants(listing);
        VariantWriter writer(work,
                             framedTo(ImageLib::Image::open(m_in.iconPath, ImageLib::Accept::Pictures, kIconSize),
                                      m_in.iconFraming, kIconSize),
                             pngCount(variants), anyDds(variants));
        const int highest = IconPlan::highestVariant(listing);
        QSet<QString> made;
        for (const IconPlan::Variant& v : variants) {
            if (v.number == 1)
                setBar(Convertion, 10); // icon0 is done
            if (v.number >= 1)
                setBar(Convertion, 10 + 34 * v.number / highest); // up to 44 at the last number
            auto make = [&](bool dds) {
                step(QStringLiteral("making ") + v.base + (dds ? QStringLiteral(".dds") : QStringLiteral(".png")));
                try {
                    dds ? writer.dds(v.base) : writer.png(v.base);
                    made.insert(v.base + (dds ? QStringLiteral(".dds") : QStringLiteral(".png")));
                } catch (const OrvelleError& e) {
                    // icon0 and the first nine variants must all be made, or nothing is sent;
                    // a later variant that fails is left out.
                    if (v.number < 10)
                        throw;
                    logFailure(e.text(), dds ? QStringLiteral("Error") : QStringLiteral("Warning"));
                }
            };
            if (v.png)
                make(false);
            if (v.dds)
                make(true);
        }
        for (const QString& name : IconPlan::iconList(listing)) {
            if (made.contains(name))
                icons.append(name);
        }
    }
    setBar(Convertion, 45);

    if (!m_in.bgPath.isEmpty()) {
        requireFile(m_in.bgPath);
        requireFolder(work);
        step(QStringLiteral("reading ") + m_in.bgPath);
        const QVector<IconPlan::Variant> pics = IconPlan::pictures(listing);
        VariantWriter writer(
            work,
            picture.valid() ? picture.get()
                            : framedTo(ImageLib::Image::open(m_in.bgPath, ImageLib::Accept::Pictures, kPictureSize),
                                       m_in.bgFraming, kPictureSize),
            pngCount(pics), anyDds(pics));
        setBar(Convertion, 50);
        for (const IconPlan::Variant& v : pics) {
            step(QStringLiteral("making ") + v.base + QStringLiteral(".png"));
            if (v.png)
                writer.png(v.base);
        }
        setBar(Convertion, 75);
        for (const IconPlan::Variant& v : pics) {
            step(QStringLiteral("making ") + v.base + QStringLiteral(".dds"));
            if (v.dds)
                writer.dds(v.base);
        }
        pictures = IconPlan::pictureList(listing); // every one was made, or the run stopped
    }
    setBar(Convertion, 100);
    if (m_in.ahead)
        waitForTurn();
    setSending(1);
    upload(work, icons, pictures, lines);
}

void ConfirmRun::waitForTurn()
{
    step(QStringLiteral("waiting for its turn"));
    emit readyToSend();
    std::unique_lock<std::mutex> lock(m_turnLock);
    while (!m_allowed) {
        Cancel::check();
        m_turnGiven.wait_for(lock, std::chrono::milliseconds(50));
    }
}

void ConfirmRun::allowSending()
{
    {
        const std::lock_guard<std::mutex> lock(m_turnLock);
        m_allowed = true;
    }
    m_turnGiven.notify_all();
}

void ConfirmRun::upload(const QString& work, const QStringList& icons, const QStringList& pictures,
                        const QStringList& listing)
{
    const QStringList all = icons + pictures;
    QList<QPair<QString, QString>> files;
    for (const QString& name : all)
        files.append({name, work + name});
    const bool sent =
        all.isEmpty() || sendAll(m_in.titleId, files, listing, [&](int i) {
            if (all.at(i) == QLatin1String("icon0.png")) {
                step(QStringLiteral("moving icon0.png into the icon cache"));
                // The editor shows the new icon the next time the title is shown.
                const QString cached = TitleCache::iconFile(m_in.titleId);
                if ((QFile::exists(cached) && !QFile::remove(cached)) || !QFile::rename(work + all.at(i), cached))
                    throw OrvelleError(
                        QStringLiteral("Couldn't move the new icon into the icon cache as %1").arg(cached));
                TitleCache::noteIconSent(m_in.titleId);
            }
            setSending(1 + 98 * (i + 1) / all.size());
        });
    if (!sent)
        return;
    setSending(100);
    showEnding(true, QStringLiteral("You're all set. Thanks for using Orvelle, from the Orvelle project.") + m_kept,
               true);
}

void ConfirmRun::runAvatar()
{
    const QString scratch = DataPaths::temp_path();
    QStringList earlierFiles{QStringLiteral("avatar.png")};
    for (int size : kAvatarSizes)
        earlierFiles << avatarFile(size, ".png") << avatarFile(size, ".dds");
    // Files of an earlier run, perhaps for another account, must never be sent in place of ones
    // this run failed to make.
    for (const QString& name : earlierFiles) {
        if (QFile::exists(scratch + name) && !QFile::remove(scratch + name)) {
            const QString failure = QStringLiteral("Couldn't remove %1 left by an earlier run").arg(scratch + name);
            step(QStringLiteral("clearing ") + name);
            logFailure(failure);
            showStopped(QStringLiteral("Stopped before sending anything: ") + failure);
            return;
        }
    }

    // The first failure before the upload: what a file missing at the upload is put down to.
    QString earlier;
    // The files this run wrote whole: only these are sent, whatever else the folder holds.
    QSet<QString> made;
    // The resized pictures, kept for their DDS files: the PNGs written below hold the same pixels.
    std::vector<ImageLib::Image> sized;
    try {
        step(QStringLiteral("reading ") + m_in.iconPath);
        // The avatar the user picks may be a DDS (the editor offers them). Cut to a square (Fill) at
        // most once; every size is made from that part.
        const Framing& framing = m_in.iconFraming;
        const ImageLib::Image image = framing.source(
            ImageLib::Image::open(m_in.iconPath, ImageLib::Accept::PicturesOrDds, QSize(440, 440)), QSize(440, 440));
        // Each size is resized from that part, so the smaller ones are made on threads
        // of their own while the largest is made here; a failure shows at that size's turn.
        // Declared after the image, they are waited for before it goes.
        std::map<int, std::future<ImageLib::Image>> smaller;
        for (int size : kAvatarSizes) {
            if (size != 440)
                smaller[size] = std::async(
                    std::launch::async, [&image, &framing, size] { return framing.sized(image, QSize(size, size)); });
        }
        // One resize serves avatar.png and avatar440: both start from the image as opened.
        step(QStringLiteral("making avatar.png"));
        ImageLib::Image largest = framing.sized(image, QSize(440, 440));
        const QByteArray largestPng = largest.pngBytes();
        Scratch::writeFile(scratch + QStringLiteral("avatar.png"), largestPng);
        made.insert(QStringLiteral("avatar.png"));
        setBar(Validation, 20);
        int validation = 40;
        for (int size : kAvatarSizes) {
            const QString png = scratch + avatarFile(size, ".png");
            step(QStringLiteral("making ") + avatarFile(size, ".png"));
            if (size == 440) {
                Scratch::writeFile(png, largestPng);
                sized.push_back(std::move(largest));
            } else {
                sized.push_back(smaller[size].get());
                Scratch::writeFile(png, sized.back().pngBytes());
            }
            setBar(Validation, validation);
            validation += 20;
        }
        setBar(Validation, 100);
    } catch (const OrvelleError& e) {
        logFailure(e.text());
        earlier = e.text();
    }

    if (magickPresent()) {
        try {
            int quarter = 0;
            for (size_t i = 0; i < kAvatarSizes.size(); ++i) {
                const QString png = scratch + avatarFile(kAvatarSizes[i], ".png");
                step(QStringLiteral("making ") + avatarFile(kAvatarSizes[i], ".dds"));
                if (i >= sized.size())
                    throw OrvelleError(QStringLiteral("Couldn't convert %1: it was not made").arg(png));
                Scratch::writeFile(scratch + avatarFile(kAvatarSizes[i], ".dds"), png2dds(sized[i]));
                made.insert(avatarFile(kAvatarSizes[i], ".dds"));
                emit bar(Convertion, quarter, quarter + 24);
                quarter += 25;
                if (!QFile::remove(png))
                    throw OrvelleError(QStringLiteral("Couldn't delete %1").arg(png));
            }
            setBar(Convertion, 100);
        } catch (const OrvelleError& e) {
            logFailure(e.text());
            if (earlier.isEmpty())
                earlier = e.text();
        }
    } else {
        emit message(QStringLiteral("Magick image not found"));
        if (earlier.isEmpty())
            earlier = QStringLiteral("ImageMagick was not found, so no DDS file was made");
    }

    // A file this run didn't make stops the upload there, saying why it wasn't made.
    try {
        step(QStringLiteral("CWD ") + consoleFolder());
        m_ftp->cwd(consoleFolder());
    } catch (const OrvelleError& e) {
        logFailure(e.text());
        showSendingStopped(e.text());
        return;
    }
    // What this run sends: the files up to the first one it didn't make.
    QList<QPair<QString, QString>> files;
    QString missing;
    for (const QString& name : QStringList{QStringLiteral("avatar.png")} + avatarDds()) {
        if (!made.contains(name)) {
            missing = name;
            break;
        }
        files.append({name, scratch + name});
    }
    if (!files.isEmpty() && !sendAll(m_in.account, files, std::nullopt, [&](int i) {
            if (i == 0) {
                // The editor shows the cached avatar as the console's: from now on it is this one
                // (put back with the rest if the run stops). A cache that can't follow is no
                // reason to stop sending.
                try {
                    step(QStringLiteral("copying avatar.png into the profile cache"));
                    Scratch::copyFile(scratch + QStringLiteral("avatar.png"), ProfileCache::avatarFile(m_in.account));
                    ProfileCache::noteAvatarSent(m_in.account);
                } catch (const OrvelleError& e) {
                    logFailure(e.text(), QStringLiteral("Warning"));
                }
                setSending(20);
                return;
            }
            const int p = m_sendingValue;
            emit bar(Sending, p, p + 20);
            m_sendingValue = p + 20;
        }))
        return;
    if (!missing.isEmpty()) {
        // A file this run didn't make stops the upload there, saying why it wasn't made.
        showStopped(QStringLiteral("Stopped before ") + missing + QStringLiteral(": ") +
                    (earlier.isEmpty() ? scratch + missing + QStringLiteral(" is gone") : earlier));
        return;
    }
    // The statement is shown already, unless the conversion stopped after making every file.
    showEnding(true, kAvatarDone + m_kept, true);
}

void ConfirmRun::runRename()
{
    const QString record = QStringLiteral("online.json");
    const QString id = m_in.account;
    step(QStringLiteral("CWD ") + consoleFolder());
    m_ftp->cwd(consoleFolder());
    // With other connections open, the console must never be asked for a file it doesn't list.
    step(QStringLiteral("LIST"));
    const QStringList listing = m_ftp->list(QStringLiteral("LIST"));
    const bool listed = std::any_of(listing.begin(), listing.end(), [&](const QString& line) {
        return line.startsWith(QLatin1Char('-')) && line.endsWith(QLatin1Char(' ') + record);
    });
    Originals::Fetched none;
    none.absent = QStringList{record};
    const std::optional<Originals::Prepared> prepared = keepOriginals(id, {record}, listing, listed ? nullptr : &none);
    if (!prepared)
        return;

    // Only the names change: the rest of the console's own record (the avatar address Revert
    // needs, the about text, the trophies) goes back as it is.
    std::optional<QByteArray> console;
    if (prepared->kept.contains(record)) {
        step(QStringLiteral("reading the kept ") + record);
        console = Scratch::readFile(Originals::folderFor(id) + record);
    } else if (listed) {
        step(QStringLiteral("RETR ") + record);
        QBuffer bytes;
        bytes.open(QIODevice::WriteOnly);
        try {
            m_ftp->retrieve(record, bytes, FtpClient::kMaxTextFile);
            console = bytes.data();
        } catch (const FtpReplyError& e) {
            if (e.code() != 550 || !e.refusedAtStart())
                throw; // gone since the listing, it has none: anything else may hide one
        }
    }
    QString unreadable;
    const QByteArray text = ProfileRecord::renamed(console, m_in.firstName, m_in.lastName, &unreadable);
    if (!unreadable.isEmpty()) {
        step(QStringLiteral("reading the console's ") + record);
        logFailure(unreadable + QStringLiteral("; it gets a new record"), QStringLiteral("Warning"));
    }
    const QString workCopy = DataPaths::temp_path() + record;
    step(QStringLiteral("writing ") + workCopy);
    Scratch::writeFile(workCopy, text);
    // The profile cache keeps the record it fetched: the next connect fetches the new one.
    ProfileCache::noteStale(id, {record});
    if (!sendFiles(id, {{record, workCopy}}, nullptr))
        return;
    const QString stored = ProfileRecord::storedName(m_in.firstName, QStringLiteral("Unknown")) + QLatin1Char(' ') +
                           ProfileRecord::storedName(m_in.lastName, QStringLiteral("Username"));
    QString done =
        QStringLiteral("%1 is now \"%2\" on the console; it shows after the console restarts.").arg(id, stored);
    if (!unreadable.isEmpty())
        done += QStringLiteral(" Its record couldn't be read (%1), so it got a new one, without an avatar address.")
                    .arg(unreadable);
    showEnding(true, done, true);
}

ConfirmRun::ConfirmRun(const Input& input, QObject* parent) : Job(parent), m_in(input) {}

void ConfirmRun::run()
{
    // Made and dropped on this thread: its sockets belong to it.
    FtpClient ftp;
    const Lend<FtpClient> lent(m_ftp, ftp);
    try {
        try {
            if (m_in.kind != Restore && m_in.kind != Rename) { // these convert nothing
                step(QStringLiteral("loading ImageMagick"));
                ImageLib::loadBinding();
                m_binding = ImageLib::bindingName();
            }
        } catch (const OrvelleError& e) {
            logFailure(e.text() + QStringLiteral(" | DEV module ") + ImageLib::bindingName() +
                           QStringLiteral(" cannot be found, something related to imageMagic"),
                       QStringLiteral("Warning"));
        }
        ftp.setTrace(true);
        step(QStringLiteral("connecting to %1:%2").arg(m_in.ip, m_in.port));
        ftp.open(m_in.ip, m_in.port);
        setBar(Validation, 10);
        if (m_in.kind == Restore)
            runRestore();
        else if (m_in.kind == Icon)
            runIcon();
        else if (m_in.kind == Rename)
            runRename();
        else
            runAvatar();
    } catch (const MissingLocalFile& e) {
        // Stopped without a log line: the user removed the file, and is told.
        stopBeforeSending(e.text());
        throw;
    } catch (const OrvelleError& e) {
        logFailure(e.text());
        // The rename has no bars: its statement says where it stopped.
        if (m_in.kind == Rename && !m_ending)
            showStopped(m_step + QStringLiteral(": ") + e.text());
        stopBeforeSending(e.text());
        throw;
    } catch (const std::exception& e) {
        const QString why = QString::fromLocal8Bit(e.what());
        logFailure(why);
        stopBeforeSending(why);
        throw;
    } catch (const Cancelled&) {
        // Stopped before anything went up (a run that had sent files said so as it put them back).
        if (!m_ending)
            showStopped(QStringLiteral("Cancelled. Nothing was sent."));
        throw;
    }
}

void ConfirmRun::send(const QString& name, const QString& localPath)
{
    step(QStringLiteral("STOR ") + name);
    emit sending(name);
    if (sendsText())
        m_ftp->storeText(name, localPath);
    else
        m_ftp->store(name, localPath);
    // The file is complete on the console: a Cancel asked meanwhile ends the run here.
    Cancel::check();
}

void ConfirmRun::setSending(int value)
{
    m_sendingValue = value;
    setBar(Sending, value);
}

void ConfirmRun::showSending()
{
    emit statement(QStringLiteral("Sending\u2026"));
}

void ConfirmRun::logFailure(const QString& reason, const QString& level)
{
    QString what;
    if (m_in.kind == Icon)
        what = QStringLiteral("Icon run ") + m_in.titleId;
    else if (m_in.kind == Avatar)
        what = QStringLiteral("Avatar run ") + m_in.account;
    else if (m_in.kind == Rename)
        what = QStringLiteral("Rename ") + m_in.account;
    else
        what = QStringLiteral("Restore ") + (m_in.avatarMode ? m_in.account : m_in.titleId);
    if (!m_step.isEmpty())
        what += QStringLiteral(", ") + m_step;
    logIt(what + QStringLiteral(": ") + reason, level);
}

void ConfirmRun::showEnding(bool green, const QString& statement, bool okEnabled)
{
    m_ending = true;
    m_green = green;
    m_endingText = statement;
    report(green, statement);
    emit sending(QString());
    emit ending(green, statement, okEnabled);
}

void ConfirmRun::showStopped(const QString& why)
{
    showEnding(false, why, true);
}

void ConfirmRun::stopBeforeSending(const QString& failure)
{
    // Whatever step failed, the dialog ends on a statement with Ok; a run that sent files has
    // said how it ended already.
    if (m_ending)
        return;
    m_stopped = true;
    QString why = failure.trimmed();
    if (!why.endsWith(QLatin1Char('.')))
        why += QLatin1Char('.');
    showStopped(QStringLiteral("Stopped before sending anything: ") + why);
}

// Never report a failed upload as done: say what stopped it; the bar stays where it stopped.
void ConfirmRun::showSendingStopped(const QString& failure)
{
    if (m_in.kind == Rename) {
        showStopped(QStringLiteral("Nothing was sent: ") + failure +
                    QStringLiteral(" The console's record is as it was."));
        return;
    }
    showStopped(QStringLiteral("Sending stopped: ") + failure + QStringLiteral("\nThe files after it were not sent."));
}

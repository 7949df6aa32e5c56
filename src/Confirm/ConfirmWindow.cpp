#include "Confirm/ConfirmWindow.h"

#include "Confirm/IconPlan.h"
#include "Confirm/png2dds.h"
#include "platform/ImageLib.h"
#include "platform/OrvelleError.h"
#include "settings/Message.h"
#include "shell/Assets.h"
#include "shell/DataPaths.h"
#include "shell/Log.h"
#include "shell/Originals.h"
#include "shell/ProfileCache.h"
#include "shell/Progress.h"
#include "shell/Scratch.h"
#include "shell/TitleCache.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGraphicsView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>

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

const QString kGreen = QStringLiteral("font: 10pt; color: rgb(5, 255, 20);");
const QString kRed = QStringLiteral("font: 10pt; color: rgb(255, 70, 70);");
const QString kAvatarDone = QStringLiteral("Done. Give it some time & the avatar will change.");
const QString kRestored = QStringLiteral("Restored. Give it some time & the console will show it.");

QFont comic(int points, bool italic = false)
{
    QFont f(QStringLiteral("Comic Sans MS"), points);
    f.setItalic(italic);
    return f;
}

} // namespace

void Ui_ConfirmWindow::setupUi(QWidget* ConfirmWindow, const QString& iconPath, const QString& ip, const QString& port,
                               const QString& CUSA, Mode mode, const QStringList& external, const QString& user,
                               const QString& bgPath, bool restore)
{
    dialog = ConfirmWindow;
    changeIconPath = iconPath;
    IP = ip;
    Port = port;
    Current_CUSA = CUSA;
    ConfirmType = mode;
    exGames = external;
    CurrentUser = user;
    changeBgPath = bgPath;
    restoreMode = restore;
    local_path = DataPaths::local_path();
    temp_path = DataPaths::temp_path();

    ConfirmWindow->setObjectName(QStringLiteral("ConfirmWindow"));
    ConfirmWindow->resize(500, 500);
    ConfirmWindow->setMinimumSize(500, 500);
    ConfirmWindow->setMaximumSize(500, 500);
    ConfirmWindow->setWindowIcon(Assets::appIcon());

    auto button = [&](const char* name, const QRect& geometry) {
        auto* b = new QPushButton(ConfirmWindow);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(geometry);
        b->setFont(comic(12, true));
        b->setStyleSheet(QStringLiteral("background-color: rgb(190, 190, 190);"));
        return b;
    };
    // Made before the backdrop, so it lies beneath it until a run ends well and raises it.
    Ok = button("Ok", QRect(175, 150, 150, 41));

    graphicsView = new QGraphicsView(ConfirmWindow);
    graphicsView->setObjectName(QStringLiteral("graphicsView"));
    graphicsView->setGeometry(0, 0, 500, 500);
    graphicsView->setStyleSheet(QStringLiteral("background-color: rgb(50, 50, 50);"));

    Statement = new QLabel(ConfirmWindow);
    Statement->setObjectName(QStringLiteral("Statement"));
    Statement->setGeometry(20, 20, 460, 100);
    Statement->setFont(comic(13));
    Statement->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);"));
    Statement->setFrameShape(QFrame::Box);
    Statement->setFrameShadow(QFrame::Plain);
    Statement->setAlignment(Qt::AlignCenter);
    Statement->setWordWrap(true);
    Statement->setTextFormat(Qt::PlainText); // a failure text can hold the console's reply

    Yes = button("Yes", QRect(60, 150, 150, 41));
    No = button("No", QRect(290, 150, 150, 41));

    line = new QFrame(ConfirmWindow);
    line->setObjectName(QStringLiteral("line"));
    line->setGeometry(20, 215, 460, 16);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto row = [&](const char* labelName, const char* barName, int y, QLabel*& label, QProgressBar*& bar) {
        label = new QLabel(ConfirmWindow);
        label->setObjectName(QLatin1String(labelName));
        label->setGeometry(20, y, 140, 40);
        label->setFont(comic(13));
        label->setAlignment(Qt::AlignCenter);
        bar = new QProgressBar(ConfirmWindow);
        bar->setObjectName(QLatin1String(barName));
        bar->setGeometry(170, y + 5, 310, 30);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(true);
        bar->setAlignment(Qt::AlignCenter);
    };
    row("Checking", "CheckingBar", 260, Checking, CheckingBar);
    row("Resizing_label", "ResizingBar", 330, Resizing_label, ResizingBar);
    row("Uploading_label", "UploadingBar", 400, Uploading_label, UploadingBar);

    retranslateUi(ConfirmWindow);
    connect(Yes, &QPushButton::clicked, this, &Ui_ConfirmWindow::Resize_Upload);
    connect(No, &QPushButton::clicked, ConfirmWindow, &QWidget::close);
    connect(Ok, &QPushButton::clicked, ConfirmWindow, &QWidget::close);
}

void Ui_ConfirmWindow::retranslateUi(QWidget* ConfirmWindow)
{
    ConfirmWindow->setWindowTitle(QStringLiteral("Confirm"));
    if (!restoreMode)
        Statement->setText(QStringLiteral("Are sure you want to change the icon?"));
    else if (ConfirmType == AvatarMode)
        Statement->setText(QStringLiteral("Restore the console's original files for this account?"));
    else
        Statement->setText(QStringLiteral("Restore the console's original files for this title?"));
    Yes->setText(QStringLiteral("Yes"));
    No->setText(QStringLiteral("No"));
    Ok->setText(QStringLiteral("Ok"));
    Checking->setText(QStringLiteral("Validation"));
    Resizing_label->setText(QStringLiteral("Convertion"));
    Uploading_label->setText(QStringLiteral("Sending"));
}

void Ui_ConfirmWindow::Resize_Upload()
{
    if (m_state != State::Asking)
        return;
    m_state = State::Running;
    try {
        try {
            if (!restoreMode) { // a restore converts nothing
                ImageLib::loadBinding();
                image = ImageLib::bindingName();
            }
        } catch (const OrvelleError& e) {
            logIt(e.text() + QStringLiteral(" | DEV module ") + ImageLib::bindingName() +
                      QStringLiteral(" cannot be found, something related to imageMagic"),
                  QStringLiteral("Warning"));
        }
        Yes->setEnabled(false);
        No->setEnabled(false);
        ftp.setTrace(true);
        ftp.open(IP, Port);
        CheckingBar->setValue(10);
        if (restoreMode)
            runRestore();
        else if (ConfirmType == IconMode)
            runIcon();
        else
            runAvatar();
    } catch (const MissingLocalFile&) {
        m_state = State::Stopped;
    } catch (const OrvelleError& e) {
        logIt(e.text(), QStringLiteral("Error"));
        m_state = State::Stopped;
    } catch (const std::exception& e) {
        logIt(QString::fromLocal8Bit(e.what()), QStringLiteral("Error"));
        m_state = State::Stopped;
    }
    emit runEnded();
}

QString Ui_ConfirmWindow::consoleFolder() const
{
    if (ConfirmType == AvatarMode)
        return ProfileCache::accountFolder(CurrentUser); // two slashes before the ID, as when caching
    const bool external = exGames.contains(Current_CUSA);
    return working_dir + (external ? QStringLiteral("/external/") : QStringLiteral("/")) + Current_CUSA;
}

bool Ui_ConfirmWindow::backUp(const QString& id, const QStringList& names)
{
    try {
        if (!Originals::keep(ftp, id, names).isEmpty())
            m_kept = QLatin1Char(' ') + Originals::keptStatement(id);
        return true;
    } catch (const OrvelleError& e) {
        const QString statement = Originals::failureStatement(e.text());
        logIt(statement, QStringLiteral("Error"));
        showStopped(statement);
        m_state = State::Stopped;
        return false;
    }
}

void Ui_ConfirmWindow::runRestore()
{
    const QString id = ConfirmType == AvatarMode ? CurrentUser : Current_CUSA;
    const QString kept = Originals::folderFor(id);
    const QStringList names = Originals::files(id);
    if (names.isEmpty()) {
        showStopped(QStringLiteral("Nothing to restore: no original file is kept in ") + kept);
        m_state = State::Stopped;
        return;
    }
    ftp.cwd(consoleFolder());
    CheckingBar->setValue(100);
    ResizingBar->setValue(100);
    try {
        for (int i = 0; i < names.size(); ++i) {
            const QString& name = names.at(i);
            ftp.store(name, kept + name);
            // The editors show the cached picture: it must be the console's again.
            if (ConfirmType == IconMode && name == QLatin1String("icon0.png"))
                Scratch::copyFile(kept + name, TitleCache::iconFile(id));
            else if (ConfirmType == AvatarMode && name == QLatin1String("avatar.png"))
                Scratch::copyFile(kept + name, ProfileCache::avatarFile(id));
            UploadingBar->setValue(100 * (i + 1) / names.size());
        }
    } catch (const OrvelleError& e) {
        logIt(e.text(), QStringLiteral("Error"));
        showSendingStopped(e.text());
        return;
    }
    m_state = State::Finished;
    showEnding(kGreen, kRestored, true);
}

void Ui_ConfirmWindow::runIcon()
{
    ftp.cwd(consoleFolder());
    CheckingBar->setValue(50);
    requireFolder(temp_path);
    const QStringList lines = ftp.list(QStringLiteral("LIST"));
    const QString listing = Scratch::writeJoined(temp_path + QStringLiteral("files_in_dir.dat"), lines);
    CheckingBar->setValue(95);
    CheckingBar->setValue(100);
    ResizingBar->setValue(1);

    const QString work = DataPaths::workDir();
    // The picture is opened and resized on a second thread while the icon's files are made; a
    // failure shows where the picture's turn comes. Leaving early waits for it (std::async).
    std::future<ImageLib::Image> picture;
    if (!changeBgPath.isEmpty() && QFile::exists(changeBgPath))
        picture = std::async(std::launch::async,
                             [path = changeBgPath] { return ImageLib::Image::open(path).resized(kPictureSize); });
    QStringList icons;
    QStringList pictures;
    if (!changeIconPath.isEmpty()) {
        requireFile(changeIconPath);
        requireFolder(work);
        const QVector<IconPlan::Variant> variants = IconPlan::iconVariants(listing);
        VariantWriter writer(work, ImageLib::Image::open(changeIconPath).resized(QSize(512, 512)), pngCount(variants),
                             anyDds(variants));
        const int highest = IconPlan::highestVariant(listing);
        QSet<QString> made;
        for (const IconPlan::Variant& v : variants) {
            if (v.number == 1)
                ResizingBar->setValue(10); // icon0 is done
            if (v.number >= 1)
                ResizingBar->setValue(10 + 34 * v.number / highest); // up to 44 at the last number
            auto make = [&](bool dds) {
                try {
                    dds ? writer.dds(v.base) : writer.png(v.base);
                    made.insert(v.base + (dds ? QStringLiteral(".dds") : QStringLiteral(".png")));
                } catch (const OrvelleError& e) {
                    // icon0 and the first nine variants must all be made, or nothing is sent;
                    // a later variant that fails is left out.
                    if (v.number < 10)
                        throw;
                    logIt(e.text(), dds ? QStringLiteral("Error") : QStringLiteral("Warning"));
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
    ResizingBar->setValue(45);

    if (!changeBgPath.isEmpty()) {
        requireFile(changeBgPath);
        requireFolder(work);
        const QVector<IconPlan::Variant> pics = IconPlan::pictures(listing);
        VariantWriter writer(
            work, picture.valid() ? picture.get() : ImageLib::Image::open(changeBgPath).resized(kPictureSize),
            pngCount(pics), anyDds(pics));
        ResizingBar->setValue(50);
        for (const IconPlan::Variant& v : pics) {
            if (v.png)
                writer.png(v.base);
        }
        ResizingBar->setValue(75);
        for (const IconPlan::Variant& v : pics) {
            if (v.dds)
                writer.dds(v.base);
        }
        pictures = IconPlan::pictureList(listing); // every one was made, or the run stopped
    }
    ResizingBar->setValue(100);
    UploadingBar->setValue(1);
    upload(icons, pictures);
}

void Ui_ConfirmWindow::upload(const QStringList& icons, const QStringList& pictures)
{
    const QString work = DataPaths::workDir();
    const QStringList all = icons + pictures;
    if (!all.isEmpty() && !backUp(Current_CUSA, all))
        return;
    QString failure;
    try {
        for (int i = 0; i < all.size(); ++i) {
            const QString& name = all.at(i);
            ftp.store(name, work + name);
            if (name == QLatin1String("icon0.png")) {
                // The editor shows the new icon the next time the title is shown.
                const QString cached = TitleCache::iconFile(Current_CUSA);
                if ((QFile::exists(cached) && !QFile::remove(cached)) || !QFile::rename(work + name, cached))
                    throw OrvelleError(
                        QStringLiteral("Couldn't move the new icon into the icon cache as %1").arg(cached));
            }
            UploadingBar->setValue(1 + 98 * (i + 1) / all.size());
        }
    } catch (const OrvelleError& e) {
        logIt(e.text(), QStringLiteral("Error"));
        failure = e.text();
    }
    finish(failure);
}

void Ui_ConfirmWindow::finish(const QString& failure)
{
    if (!failure.isEmpty()) {
        showSendingStopped(failure);
        return;
    }
    m_state = State::Finished;
    UploadingBar->setValue(100);
    showEnding(kGreen, QStringLiteral("You're all set. Thanks for using Orvelle, from the Orvelle project.") + m_kept,
               true);
}

void Ui_ConfirmWindow::showEnding(const QString& style, const QString& statement, bool okEnabled)
{
    Statement->setStyleSheet(style);
    Statement->setText(statement);
    No->hide();
    Yes->hide();
    Ok->raise();
    Ok->setEnabled(okEnabled);
}

void Ui_ConfirmWindow::showStopped(const QString& why)
{
    m_state = State::Finished;
    showEnding(kRed, why, true);
}

// Never report a failed upload as done: say what stopped it; the bar stays where it stopped.
void Ui_ConfirmWindow::showSendingStopped(const QString& failure)
{
    showStopped(QStringLiteral("Sending stopped: ") + failure + QStringLiteral("\nThe files after it were not sent."));
}

void Ui_ConfirmWindow::runAvatar()
{
    const QString scratch = temp_path;
    QStringList earlierFiles{QStringLiteral("avatar.png")};
    for (int size : kAvatarSizes)
        earlierFiles << avatarFile(size, ".png") << avatarFile(size, ".dds");
    // Files of an earlier run, perhaps for another account, must never be sent in place of ones
    // this run failed to make.
    for (const QString& name : earlierFiles) {
        if (QFile::exists(scratch + name) && !QFile::remove(scratch + name)) {
            const QString failure = QStringLiteral("Couldn't remove %1 left by an earlier run").arg(scratch + name);
            logIt(failure, QStringLiteral("Error"));
            showStopped(QStringLiteral("Stopped before sending anything: ") + failure);
            return;
        }
    }

    // The first failure before the upload: what a file missing at the upload is put down to.
    QString earlier;
    // The resized pictures, kept for their DDS files: the PNGs written below hold the same pixels.
    std::vector<ImageLib::Image> sized;
    try {
        // The avatar the user picks may be a DDS (the editor offers them).
        const ImageLib::Image image = ImageLib::Image::open(changeIconPath, ImageLib::Accept::PicturesOrDds);
        // Each size is resized from the image as opened, so the smaller ones are made on threads
        // of their own while the largest is made here; a failure shows at that size's turn.
        // Declared after the image, they are waited for before it goes.
        std::map<int, std::future<ImageLib::Image>> smaller;
        for (int size : kAvatarSizes) {
            if (size != 440)
                smaller[size] =
                    std::async(std::launch::async, [&image, size] { return image.resized(QSize(size, size)); });
        }
        // One resize serves avatar.png and avatar440: both start from the image as opened.
        ImageLib::Image largest = image.resized(QSize(440, 440));
        const QByteArray largestPng = largest.pngBytes();
        Scratch::writeFile(scratch + QStringLiteral("avatar.png"), largestPng);
        CheckingBar->setValue(20);
        int validation = 40;
        for (int size : kAvatarSizes) {
            const QString png = scratch + avatarFile(size, ".png");
            if (size == 440) {
                Scratch::writeFile(png, largestPng);
                sized.push_back(std::move(largest));
            } else {
                sized.push_back(smaller[size].get());
                sized.back().writePng(png);
            }
            CheckingBar->setValue(validation);
            validation += 20;
        }
        CheckingBar->setValue(100);
    } catch (const OrvelleError& e) {
        logIt(e.text(), QStringLiteral("Error"));
        earlier = e.text();
    }

    if (magickPresent()) {
        try {
            int quarter = 0;
            for (size_t i = 0; i < kAvatarSizes.size(); ++i) {
                const QString png = scratch + avatarFile(kAvatarSizes[i], ".png");
                if (i >= sized.size())
                    throw OrvelleError(QStringLiteral("Couldn't convert %1: it was not made").arg(png));
                Scratch::writeFile(scratch + avatarFile(kAvatarSizes[i], ".dds"), png2dds(sized[i]));
                Progress::run(ResizingBar, quarter, quarter + 24);
                quarter += 25;
                if (!QFile::remove(png))
                    throw OrvelleError(QStringLiteral("Couldn't delete %1").arg(png));
            }
            ResizingBar->setValue(100);
            showEnding(kGreen, kAvatarDone, false); // Ok greyed until the files are sent
        } catch (const OrvelleError& e) {
            logIt(e.text(), QStringLiteral("Error"));
            if (earlier.isEmpty())
                earlier = e.text();
        }
    } else {
        openMessage(window, QStringLiteral("Magick image not found"));
        if (earlier.isEmpty())
            earlier = QStringLiteral("ImageMagick was not found, so no DDS file was made");
    }

    // A file this run didn't make stops the upload there, saying why it wasn't made.
    auto send = [&](const QString& name) {
        if (!QFile::exists(scratch + name)) {
            showStopped(QStringLiteral("Stopped before ") + name + QStringLiteral(": ") +
                        (earlier.isEmpty() ? scratch + name + QStringLiteral(" is gone") : earlier));
            return false;
        }
        ftp.store(name, scratch + name);
        return true;
    };
    try {
        ftp.cwd(consoleFolder());
        // What this run will send: the files up to the first one it didn't make.
        QStringList replaced;
        for (const QString& name : QStringList{QStringLiteral("avatar.png")} + avatarDds()) {
            if (!QFile::exists(scratch + name))
                break;
            replaced.append(name);
        }
        if (!replaced.isEmpty() && !backUp(CurrentUser, replaced))
            return;
        if (!send(QStringLiteral("avatar.png")))
            return;
        UploadingBar->setValue(20);
        for (int size : kAvatarSizes) {
            if (!send(avatarFile(size, ".dds")))
                return;
            const int p = UploadingBar->value();
            Progress::run(UploadingBar, p, p + 20);
        }
    } catch (const OrvelleError& e) {
        logIt(e.text(), QStringLiteral("Error"));
        showSendingStopped(e.text());
        return;
    }
    m_state = State::Finished;
    // The statement is shown already, unless the conversion stopped after making every file.
    showEnding(kGreen, kAvatarDone + m_kept, true);
}

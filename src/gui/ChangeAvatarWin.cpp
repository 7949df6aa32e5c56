#include "gui/ChangeAvatarWin.h"

#include "core/ConfirmRun.h"
#include "core/ConsoleWork.h"
#include "core/DataPaths.h"
#include "core/Log.h"
#include "core/Originals.h"
#include "core/PictureStyle.h"
#include "core/Preferences.h"
#include "core/ProfileCache.h"
#include "core/ProfileRecord.h"
#include "core/Scratch.h"
#include "core/Update.h"
#include "gui/Assets.h"
#include "gui/ChangeIconWindow.h"
#include "gui/ConfirmWindow.h"
#include "gui/EditorKeys.h"
#include "gui/EditorWidgets.h"
#include "gui/FileDrop.h"
#include "gui/FilePicker.h"
#include "gui/FocusFrame.h"
#include "gui/FramingChoice.h"
#include "gui/LibraryMarks.h"
#include "gui/LibraryMenu.h"
#include "gui/LibraryWork.h"
#include "gui/LoadingRow.h"
#include "gui/Message.h"
#include "gui/PanelPicture.h"
#include "gui/Question.h"
#include "platform/ImageLib.h"
#include "platform/OrvelleError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGraphicsView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmapCache>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <utility>

namespace {

const QString kGreen = QStringLiteral("rgb(61, 226, 61)");
// Light enough to read on every part of the backgrounds.
const QString kRed = QStringLiteral("rgb(255, 150, 150)");

QFont sized(int points, bool bold)
{
    QFont f;
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

// The failure's own text, whichever kind reached the handler.
QString failureText(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const OrvelleError*>(&e))
        return own->text();
    return QString::fromLocal8Bit(e.what());
}

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

QString Ui_ChangeAvatarWin::currentAvatarPath() const
{
    return ProfileCache::avatarFile(user.at(currentUserCounter));
}

QString Ui_ChangeAvatarWin::originalAvatarPath() const
{
    return ProfileCache::originalFile(user.at(currentUserCounter));
}

QString Ui_ChangeAvatarWin::recordPath() const
{
    return ProfileCache::recordFile(user.at(currentUserCounter));
}

QString Ui_ChangeAvatarWin::assetUrl(const QString& name) const
{
    return dataPath + QStringLiteral("Pref/") + name;
}

void Ui_ChangeAvatarWin::setupUi(QWidget* ChangeAvatarWin, const QStringList& accounts, const QString& ip,
                                 const QString& port, int w, int h)
{
    window = ChangeAvatarWin;
    IP = ip;
    Port = port;
    screenWidth = w;
    screenHeight = h;
    ver = Update::get_update_version();
    appPath = DataPaths::local_path();
    AppSettingDir = appPath + QStringLiteral("/Data/");
    dataPath = convert2Url(AppSettingDir);

    Preferences prefs = Preferences::defaults();
    const QString failure = PreferencesFile::readThree(DataPaths::prefFile(), prefs);
    if (!failure.isEmpty())
        logIt(failure, QStringLiteral("Warning"));
    // The font is read with the folders but not applied: this window keeps the default family.
    userFont = prefs.userFont;
    userIPath = prefs.userIPath;
    userDPath = prefs.userDPath;

    user = accounts;
    numOfUsers = user.size();
    currentUserCounter = 0;
    iconPath.clear();
    CheckAvatar = false;
    if (user.isEmpty())
        throw OrvelleError(QStringLiteral("No user account was found on the console"));

    ChangeAvatarWin->setObjectName(QStringLiteral("ChangeAvatarWin"));
    ChangeAvatarWin->resize(1080, 720);
    ChangeAvatarWin->setMinimumSize(900, 670);
    ChangeAvatarWin->setWindowIcon(Assets::appIcon());

    const EditorWidgets make(ChangeAvatarWin, sized,
                             PictureStyle::borderImage(assetUrl(QStringLiteral("White.@Marrowind"))));
    // What the console or the profile cache supplies is shown as text, never as markup.
    auto consoleText = [&](const char* name, int points, bool bold, bool boxed, Qt::Alignment align) {
        QLabel* l = make.label(name, points, bold, boxed, align);
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    auto panel = [&](const char* name) {
        QGraphicsView* v = make.panel(name);
        // A picture only: with the focus it would take the arrow keys from Previous and Next.
        v->setFocusPolicy(Qt::NoFocus);
        return v;
    };
    auto nameField = [&](const char* name) {
        auto* e = new QLineEdit(ChangeAvatarWin);
        e->setObjectName(QLatin1String(name));
        e->setFont(sized(13, false));
        e->setStyleSheet(EditorWidgets::kFieldStyle);
        e->setAlignment(Qt::AlignCenter);
        e->setMaxLength(12);
        e->setClearButtonEnabled(true);
        // The column beside the original avatar is short: without this the layout squeezes the
        // field until its text is cut.
        e->setMinimumHeight(e->fontMetrics().height() + 12);
        return e;
    };

    // The lines run the window's full width; everything else keeps a margin.
    auto* outer = new QVBoxLayout(ChangeAvatarWin);
    outer->setContentsMargins(0, 8, 0, 8);
    outer->setSpacing(4);

    WinTitle = make.label("WinTitle", 25, true, false, Qt::AlignCenter);
    outer->addWidget(WinTitle);
    line_2 = make.whiteLine("line_2");
    outer->addWidget(line_2);

    // Left column: the preview and the avatar buttons.
    ChangeAvatar = panel("ChangeAvatar");
    // Low enough that the framing row and the status line fit below it: the window doesn't grow.
    ChangeAvatar->setMinimumSize(300, 260);
    Prev_btn = make.arrow("Prev_btn", Qt::LeftArrow);
    Next_btn = make.arrow("Next_btn", Qt::RightArrow);
    Change_btn = make.button("Change_btn", 11, true);
    Download_btn = make.button("Download_btn", 11, true);
    ResizeUpload_btn = make.button("ResizeUpload_btn", 16, true);
    ResizeUpload_btn->setMinimumHeight(50);
    QVBoxLayout* left =
        EditorWidgets::pictureColumn(ChangeAvatar, Prev_btn, Next_btn, {Change_btn, Download_btn}, ResizeUpload_btn);
    QFont choiceFont;
    choiceFont.setPointSize(11);
    choiceFont.setWeight(75);
    avatarFraming = new FramingChoice(ChangeAvatarWin, QStringLiteral("avatarFraming"), QSize(440, 440), choiceFont);
    avatarFraming->setArea(ChangeAvatar);
    left->insertWidget(1, avatarFraming->row);
    connect(avatarFraming, &FramingChoice::previewReady, this, [this](const QImage& preview) {
        // The chosen avatar as the run makes it, while it is what the panel is showing.
        if (iconPath.isEmpty() || !m_showingChoice)
            return;
        avatarPanel->showImage(preview, iconPath);
    });
    // Said once per window, the first time a chosen avatar turns out to have transparency.
    connect(avatarFraming, &FramingChoice::transparencyFound, this, [this, told = std::make_shared<bool>(false)] {
        if (*told)
            return;
        *told = true;
        showStatus(QStringLiteral("The avatar has transparent parts: the console's avatars are opaque, so they are "
                                  "laid on black (Backdrop or Bars picks another colour)."),
                   false);
    });
    Status_label = make.label("Status_label", 11, false, false, Qt::AlignLeft | Qt::AlignVCenter);
    Status_label->setTextFormat(Qt::PlainText); // it quotes file names and the console's replies
    Status_label->setWordWrap(true);
    left->addWidget(Status_label);

    // Right column: the account, its original avatar and the rename.
    AccountName = consoleText("AccountName", 24, true, true, Qt::AlignCenter);
    AccountID_label = make.label("AccountID_label", 15, false, true, Qt::AlignCenter);
    AccountID = consoleText("AccountID", 16, false, false, Qt::AlignRight | Qt::AlignVCenter);
    line_3 = make.whiteLine("line_3");
    TotalAccount_label = make.label("TotalAccount_label", 15, false, true, Qt::AlignCenter);
    TotalAccounts = consoleText("TotalAccounts", 16, false, false, Qt::AlignRight | Qt::AlignVCenter);
    line_4 = make.whiteLine("line_4");
    QGridLayout* facts = EditorWidgets::factRows(
        {{AccountID_label, AccountID, line_3}, {TotalAccount_label, TotalAccounts, line_4}}, 220);

    Originalcon = panel("Originalcon");
    // Avatars are square: the panel stays near square rather than stretching with the column.
    Originalcon->setMinimumSize(265, 265);
    Originalcon->setMaximumSize(340, 340);
    firstName_label = make.label("firstName_label", 11, false, false, Qt::AlignLeft | Qt::AlignVCenter);
    firstName = nameField("firstName");
    lastName_label = make.label("lastName_label", 11, false, false, Qt::AlignLeft | Qt::AlignVCenter);
    lastName = nameField("lastName");
    Rename_btn = make.button("Rename_btn", 11, false);
    line = new QFrame(ChangeAvatarWin);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    label1 = make.label("label1", 10, false, false, Qt::AlignCenter);
    label2 = make.label("label2", 10, false, false, Qt::AlignCenter);
    OriginalStatus = consoleText("OriginalStatus", 9, false, false, Qt::AlignHCenter | Qt::AlignTop);
    OriginalStatus->setWordWrap(true);
    OriginalStatus->setMinimumHeight(3 * OriginalStatus->fontMetrics().lineSpacing());
    Revert_btn = make.button("Revert_btn", 11, false);
    Restore_btn = make.button("Restore_btn", 11, false);
    auto* names = new QGridLayout;
    names->addWidget(firstName_label, 0, 0);
    names->addWidget(firstName, 0, 1);
    names->addWidget(lastName_label, 1, 0);
    names->addWidget(lastName, 1, 1);
    auto* original = new QVBoxLayout;
    original->addLayout(names);
    original->addWidget(Rename_btn);
    original->addWidget(line);
    original->addStretch(1);
    original->addWidget(label1);
    original->addWidget(label2);
    original->addWidget(Revert_btn);
    original->addWidget(Restore_btn);
    // The reason there is no original goes under its panel, where the column has room.
    auto* originalPicture = new QVBoxLayout;
    originalPicture->addWidget(Originalcon);
    originalPicture->addWidget(OriginalStatus);
    originalPicture->addStretch(1);
    auto* originalRow = new QHBoxLayout;
    originalRow->addLayout(originalPicture, 1);
    originalRow->addLayout(original, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(AccountName);
    right->addLayout(facts);
    marks = new LibraryMarks(
        ChangeAvatarWin, true, [this] { return user; }, this);
    auto* markRow = new QHBoxLayout;
    markRow->addWidget(marks->mark, 1);
    markRow->addWidget(marks->changedOnly);
    right->addLayout(markRow);
    right->addLayout(originalRow, 1);
    loadingRow = new LoadingRow(ChangeAvatarWin, QStringLiteral("accounts"), sized(11, true));
    right->addLayout(loadingRow->layout);

    QHBoxLayout* middle = EditorWidgets::columns(left, right);
    middle->setContentsMargins(20, 0, 20, 0);
    outer->addLayout(middle, 1);

    line_6 = make.whiteLine("line_6");
    outer->addWidget(line_6);
    auto link = [&](const char* name) {
        QLabel* l = make.link(name);
        l->setTextFormat(Qt::RichText);
        l->setCursor(Qt::PointingHandCursor);
        return l;
    };
    Title_label_2 = link("Title_label_2");
    SupportMe = link("SupportMe");
    outer->addLayout(EditorWidgets::linkColumn(Title_label_2, SupportMe));

    avatarPanel = new PanelPicture(ChangeAvatar);
    originalPanel = new PanelPicture(Originalcon);
    if (accountReady())
        avatarPanel->showFile(currentAvatarPath());

    // The background rule reaches every child widget, and each paints the picture: it must stay
    // decoded in the pixmap cache or every repaint decodes it again.
    QPixmapCache::setCacheLimit(qMax(QPixmapCache::cacheLimit(), 96 * 1024));
    ChangeAvatarWin->setStyleSheet(PictureStyle::backgroundImage(assetUrl(Ui_ChangeIconWindow::backgroundFor(w))));

    connect(Next_btn, &QToolButton::clicked, this, &Ui_ChangeAvatarWin::Next);
    connect(Prev_btn, &QToolButton::clicked, this, &Ui_ChangeAvatarWin::Prev);
    connect(ResizeUpload_btn, &QPushButton::clicked, this, &Ui_ChangeAvatarWin::resizeUpload);
    connect(Change_btn, &QPushButton::clicked, this, &Ui_ChangeAvatarWin::Change);
    connect(Download_btn, &QPushButton::clicked, this, &Ui_ChangeAvatarWin::Download);
    connect(Revert_btn, &QPushButton::clicked, this, &Ui_ChangeAvatarWin::Revert);
    connect(Rename_btn, &QPushButton::clicked, this, &Ui_ChangeAvatarWin::RenameAccount);
    connect(Restore_btn, &QPushButton::clicked, this, &Ui_ChangeAvatarWin::RestoreBackup);
    // A picture dropped on the preview, or on its button, is taken as Change Avatar takes one.
    const auto avatarDrop = [this](const QString& path) { takeAvatar(path); };
    FileDrop::install(ChangeAvatar, Change_btn, avatarDrop);
    FileDrop::install(Change_btn, Change_btn, avatarDrop);
    new EditorKeys(ChangeAvatarWin, nullptr, nullptr, nullptr);
    FocusFrame::install(ChangeAvatar);

    if (accountReady()) {
        // The first account's record must be readable, or there is no window to show.
        AccountName->setText(getAccountName());
        showOriginal();
        showBackupState();
    }

    retranslateUi(ChangeAvatarWin);
    if (!accountReady())
        showWaiting();
    watchConsoleWork();
    openLibrary();
}

void Ui_ChangeAvatarWin::openLibrary()
{
    connect(marks, &LibraryMarks::changed, this, [this] { marks->showMark(user.at(currentUserCounter)); });
    LibraryWork::Context c;
    c.editor = window;
    c.ip = IP;
    c.port = Port;
    c.accounts = true;
    c.ids = [this] { return user; };
    c.name = [](const QString&) { return QString(); };
    c.marks = marks;
    c.ended = [this](const QStringList& restored) {
        showBackupState();
        if (restored.contains(user.at(currentUserCounter)))
            showCurrentAvatar();
    };
    library = new LibraryWork(c, this);
    // Beside the Library button, in the heading's row: the window keeps its height.
    if (QBoxLayout* row = LibraryMenu::row(window)) {
        row->addWidget(marks->mark, 0, Qt::AlignVCenter);
        row->addWidget(marks->changedOnly, 0, Qt::AlignVCenter);
    }
    marks->refresh();
}

int Ui_ChangeAvatarWin::listedAfter(int index, int step) const
{
    for (int i = index + step; i >= 0 && i < numOfUsers; i += step) {
        if (!marks || marks->passes(user.at(i)))
            return i;
    }
    return -1;
}

Ui_ChangeAvatarWin::~Ui_ChangeAvatarWin()
{
    // The user confirmed the rename, and it is one file: it goes on to its end, its ending told
    // where the user looks.
    if (m_rename)
        ConsoleWork::instance().detach(m_rename, Cancel::None);
}

void Ui_ChangeAvatarWin::watchConsoleWork()
{
    ConsoleWork& work = ConsoleWork::instance();
    const QString console = IP + QLatin1Char(':') + Port;
    // Work whose window closed before it ended: its news is shown here, where the user looks.
    QStringList notes;
    bool failed = false;
    for (const ConsoleWork::Note& note : work.takeNotes(console)) {
        notes.append(note.text);
        failed = failed || !note.ok;
    }
    if (!notes.isEmpty())
        showStatus(notes.join(QLatin1Char(' ')), failed);
    connect(&work, &ConsoleWork::unwatchedStatus, this, [this, console](const QString& on, const QString& text) {
        if (on == console)
            showStatus(text, false);
    });
    connect(&work, &ConsoleWork::unwatchedEnded, this,
            [this, console, &work](const QString& on, const QString& text, bool ok) {
                if (on != console)
                    return;
                work.takeNotes(console);
                showStatus(text, !ok);
                showBackupState();
            });
}

void Ui_ChangeAvatarWin::retranslateUi(QWidget* ChangeAvatarWin)
{
    ChangeAvatarWin->setWindowTitle(QStringLiteral("Change Avatar / ") + Update::windowTitle());
    WinTitle->setText(QStringLiteral("Change Avatar"));
    Prev_btn->setText(QStringLiteral("Previous"));
    Next_btn->setText(QStringLiteral("Next"));
    Change_btn->setText(QStringLiteral("Change Avatar"));
    Download_btn->setText(QStringLiteral("Download Avatar"));
    ResizeUpload_btn->setText(QStringLiteral("Resize && Upload"));
    AccountID_label->setText(QStringLiteral("AccountID:"));
    AccountID->setText(user.at(currentUserCounter));
    TotalAccount_label->setText(QStringLiteral("Total Accounts"));
    setCounter(1);
    firstName_label->setText(QStringLiteral("First name: "));
    firstName->setPlaceholderText(QString());
    lastName_label->setText(QStringLiteral("Last name: "));
    lastName->setPlaceholderText(QString());
    Rename_btn->setText(QStringLiteral("Rename account"));
    Revert_btn->setText(QStringLiteral("Revert to original"));
    Restore_btn->setText(QStringLiteral("Restore backup"));
    Title_label_2->setText(Update::projectLinkHtml(QStringLiteral("Orvelle project"), QStringLiteral("#90f542")));
    SupportMe->setText(Update::projectLinkHtml(QStringLiteral("Support me (PayPal)"), QStringLiteral("#90f542")));
    Next_btn->setShortcut(QKeySequence(Qt::Key_Right));
    Prev_btn->setShortcut(QKeySequence(Qt::Key_Left));
}

void Ui_ChangeAvatarWin::setCounter(int position)
{
    TotalAccounts->setText(QString::number(position) + QStringLiteral("/") + QString::number(numOfUsers));
}

void Ui_ChangeAvatarWin::showOriginal()
{
    const QString id = user.at(currentUserCounter);
    const bool exists = QFile::exists(originalAvatarPath());
    QString missing;
    // Revert hands the file to ImageMagick: only a file the gate names as one of the raster formats
    // counts (one cut short still does, and the run says why it fails), a refused one is no original.
    if (exists) {
        try {
            ImageLib::identify(originalAvatarPath());
        } catch (const OrvelleError& e) {
            missing = e.text();
            logIt(QStringLiteral("No original avatar for the account %1: %2").arg(id, missing),
                  QStringLiteral("Warning"));
        }
    } else if (!placeholderRecord()) {
        // The address in the record Orvelle wrote leads nowhere: why its fetch failed says nothing
        // the user can act on, so only the others' reasons are shown.
        missing = ProfileCache::originalMissing(id);
    }
    // The cache's folder is in the log line; here the file's name says enough.
    OriginalStatus->setText(QString(missing).replace(QDir::toNativeSeparators(originalAvatarPath()),
                                                     QFileInfo(originalAvatarPath()).fileName()));
    OriginalStatus->setToolTip(missing);
    OriginalStatus->setVisible(!missing.isEmpty());
    if (exists && missing.isEmpty()) {
        originalPanel->showFile(originalAvatarPath());
        label1->setText(QStringLiteral("Do you want the"));
        label2->setText(QStringLiteral("original profile icon?"));
        Revert_btn->setEnabled(true);
    } else {
        originalPanel->showFile(DataPaths::asset(QStringLiteral("error")));
        label1->setText(QStringLiteral("This account has no"));
        label2->setText(QStringLiteral("original avatar."));
        Revert_btn->setEnabled(false);
    }
}

bool Ui_ChangeAvatarWin::placeholderRecord() const
{
    try {
        const QString record = ProfileRecord::decode(Scratch::readFile(recordPath()));
        return ProfileRecord::avatarUrl(record) == ProfileRecord::avatarUrl(ProfileRecord::placeholderRecord());
    } catch (const OrvelleError&) {
        return false;
    }
}

void Ui_ChangeAvatarWin::showBackupState()
{
    Restore_btn->setEnabled(accountReady() && Originals::hasBackup(user.at(currentUserCounter)));
}

void Ui_ChangeAvatarWin::showStatus(const QString& text, bool failure)
{
    Status_label->setStyleSheet(QStringLiteral("color: ") + (failure ? kRed : QStringLiteral("rgb(255, 255, 255)")) +
                                QStringLiteral(";"));
    Status_label->setText(text);
    Status_label->setToolTip(text);
}

void Ui_ChangeAvatarWin::noteCaching(const QStringList& notes)
{
    if (!notes.isEmpty())
        showStatus(notes.join(QLatin1Char(' ')), true);
}

void Ui_ChangeAvatarWin::fail(const QString& action, const QString& file, const QString& reason, const QString& shown)
{
    const QString account = user.at(currentUserCounter);
    logIt(action + QLatin1Char(' ') + account + (file.isEmpty() ? QString() : QStringLiteral(", ") + file) +
              QStringLiteral(": ") + reason,
          QStringLiteral("Error"));
    showStatus(shown, true);
}

void Ui_ChangeAvatarWin::setRenameLook(const QString& colour, const QString& text, bool enabled)
{
    Rename_btn->setStyleSheet(EditorWidgets::buttonStyle(colour));
    Rename_btn->setText(text);
    Rename_btn->setEnabled(enabled);
}

void Ui_ChangeAvatarWin::UpdateInfo()
{
    if (marks)
        marks->showMark(user.at(currentUserCounter));
    if (!accountReady()) {
        showWaiting();
        return;
    }
    for (QWidget* w : QList<QWidget*>{Change_btn, Download_btn, Rename_btn})
        w->setEnabled(true);
    showOriginal();
    showBackupState();
    showCurrentAvatar();
    AccountID->setText(user.at(currentUserCounter));
    try {
        AccountName->setText(getAccountName());
    } catch (const OrvelleError& e) {
        logIt(e.text(), QStringLiteral("Error"));
        return;
    }
    firstName->clear();
    lastName->clear();
    Rename_btn->setStyleSheet(EditorWidgets::buttonStyle());
    Rename_btn->setText(QStringLiteral("Rename account"));
    Rename_btn->setToolTip(QString());
}

QString Ui_ChangeAvatarWin::getAccountName() const
{
    const QString path = recordPath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw OrvelleError(QStringLiteral("Couldn't read the profile record %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    file.close();
    try {
        return ProfileRecord::shownName(ProfileRecord::decode(bytes));
    } catch (const OrvelleError& e) {
        throw OrvelleError(QStringLiteral("%1: %2").arg(path, e.text()));
    }
}

void Ui_ChangeAvatarWin::Next()
{
    const int next = listedAfter(currentUserCounter, 1);
    if (next < 0)
        return;
    keepChoice();
    Rename_btn->setEnabled(true);
    currentUserCounter = next;
    UpdateInfo();
    setCounter(currentUserCounter + 1);
    takeBackChoice();
}

void Ui_ChangeAvatarWin::Prev()
{
    const int previous = listedAfter(currentUserCounter, -1);
    if (previous < 0)
        return;
    keepChoice();
    Rename_btn->setEnabled(true);
    setCounter(previous + 1);
    currentUserCounter = previous;
    UpdateInfo();
    takeBackChoice();
}

void Ui_ChangeAvatarWin::keepChoice()
{
    if (!accountReady())
        return;
    const QString id = user.at(currentUserCounter);
    if (iconPath.isEmpty())
        m_choices.remove(id);
    else
        m_choices.insert(id, {iconPath, m_chosenSize, avatarFraming->framing()});
}

void Ui_ChangeAvatarWin::takeBackChoice()
{
    if (!accountReady())
        return;
    // A picture belongs to the account it was chosen for: another account starts without one.
    const Choice c = m_choices.take(user.at(currentUserCounter));
    iconPath = c.path;
    ResizeUpload_btn->setEnabled(!c.path.isEmpty());
    if (c.path.isEmpty()) {
        avatarFraming->clear();
        return;
    }
    m_chosenSize = c.size;
    avatarFraming->choose(c.path, c.size, ImageLib::Accept::PicturesOrDds);
    avatarFraming->setFraming(c.framing);
    showChosen();
    showStatus(QStringLiteral("%1 is still chosen for %2: Resize & Upload sends it.")
                   .arg(fileName(c.path), user.at(currentUserCounter)),
               false);
}

void Ui_ChangeAvatarWin::Error(const QString& MessageType)
{
    openMessage(message, MessageType, window);
}

void Ui_ChangeAvatarWin::Change()
{
    const QString path = FilePicker::openFile(QStringLiteral("Pick an image greater than (440x440) ..."), userIPath,
                                              ImageLib::pickerFilter(ImageLib::Accept::PicturesOrDds));
    if (!path.isEmpty())
        takeAvatar(path);
}

void Ui_ChangeAvatarWin::takeAvatar(const QString& path)
{
    if (!accountReady())
        return;
    QSize size;
    try {
        size = ImageLib::size(path, ImageLib::Accept::PicturesOrDds);
    } catch (const OrvelleError& e) {
        fail(QStringLiteral("Change Avatar"), fileName(path), e.text(),
             QStringLiteral("Couldn't use %1: %2").arg(fileName(path), e.text()));
        return;
    }
    const QString measured = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    if (size.width() >= 440 && size.height() >= 440) {
        iconPath = convert2Url(path);
        m_chosenSize = size;
        avatarFraming->choose(iconPath, size, ImageLib::Accept::PicturesOrDds);
        showChosen();
        ResizeUpload_btn->setEnabled(true);
        showStatus(QStringLiteral("Chose %1 (%2): Resize & Upload sends it to %3.")
                       .arg(fileName(path), measured, user.at(currentUserCounter)),
                   false);
    } else {
        // An image chosen earlier stays chosen.
        Error(QStringLiteral("Invalid icon size"));
        showStatus(QStringLiteral("%1 is %2: an avatar needs at least 440x440.").arg(fileName(path), measured), true);
    }
}

void Ui_ChangeAvatarWin::Download()
{
    const QString path = FilePicker::saveFile(QStringLiteral("Where to Download?"),
                                              QDir(userDPath).filePath(QStringLiteral("MyChangeAvatar.png")),
                                              QStringLiteral("PNG (*.png)"));
    if (path.isEmpty())
        return;
    try {
        Scratch::copyFile(currentAvatarPath(), path);
    } catch (const OrvelleError& e) {
        fail(QStringLiteral("Download Avatar"), fileName(currentAvatarPath()), e.text(),
             QStringLiteral("Couldn't save the avatar: ") + e.text());
        return;
    }
    showStatus(QStringLiteral("Saved the avatar of %1 as %2").arg(user.at(currentUserCounter), path), false);
    // What was saved is what the console has: the panel shows that.
    showCurrentAvatar();
}

void Ui_ChangeAvatarWin::resizeUpload()
{
    if (Ui_ConfirmWindow::raiseIfRunning(confirm))
        return;
    ResizeUpload_btn->setEnabled(false);
    // Nothing is copied into the cache here: it holds what the console has, and changes only
    // once a run has sent the new avatar.
    const QString image = CheckAvatar ? originalAvatarPath() : iconPath;
    const QString action = CheckAvatar ? QStringLiteral("Revert to original") : QStringLiteral("Resize & Upload");
    if (image.isEmpty()) {
        fail(action, QString(), QStringLiteral("no picture was chosen"),
             QStringLiteral("Choose a picture with Change Avatar first."));
        return;
    }
    if (!QFile::exists(image)) {
        fail(action, fileName(image), QStringLiteral("the file is gone"),
             QStringLiteral("%1 is gone: choose the picture again.").arg(image));
        return;
    }
    try {
        avatar = image;
        openConfirm(avatar, false);
        showStatus(QStringLiteral("Answer in the confirm dialog to send %1 to %2.")
                       .arg(fileName(image), user.at(currentUserCounter)),
                   false);
    } catch (const std::exception& e) {
        fail(action, fileName(image), failureText(e), failureText(e));
    }
}

void Ui_ChangeAvatarWin::Revert()
{
    CheckAvatar = true;
    resizeUpload();
    CheckAvatar = false;
}

void Ui_ChangeAvatarWin::RenameAccount()
{
    if (m_rename)
        return; // one rename at a time
    const QString account = user.at(currentUserCounter);
    // What the fields hold is what is sent, exactly as the question shows it.
    const QString first = firstName->text().left(12);
    const QString last = lastName->text().left(12);
    const QString stored = ProfileRecord::storedName(first, QStringLiteral("Unknown")) + QLatin1Char(' ') +
                           ProfileRecord::storedName(last, QStringLiteral("Username"));
    Question::ask(question, window, QStringLiteral("Rename account"),
                  QStringLiteral("Rename the account %1 to \"%2\"?\n\nOnly the shown name changes: the avatar, the "
                                 "about text and the rest of the profile stay as they are. The console shows the new "
                                 "name after it restarts.")
                      .arg(account, stored),
                  QMessageBox::Yes, [this, account, first, last] { sendRename(account, first, last); });
}

void Ui_ChangeAvatarWin::sendRename(const QString& account, const QString& first, const QString& last)
{
    if (m_rename)
        return;
    ConfirmRun::Input in;
    in.kind = ConfirmRun::Rename;
    in.avatarMode = true;
    in.ip = IP;
    in.port = Port;
    in.account = account;
    in.firstName = first;
    in.lastName = last;
    ConsoleWork::Ticket ticket;
    ticket.id = account;
    ticket.console = IP + QLatin1Char(':') + Port;
    ticket.what = QStringLiteral("the rename of ") + account;
    ConsoleWork& work = ConsoleWork::instance();
    ConfirmRun* job = work.add(std::make_unique<ConfirmRun>(in), ticket, this);
    m_rename = job;
    // The console is talked to off the GUI thread; the button says so meanwhile.
    setRenameLook(QStringLiteral("rgb(255, 255, 255)"), QStringLiteral("Renaming\u2026"), false);
    // Another job on this account goes first; the button and the status line say so.
    connect(&work, &ConsoleWork::waiting, this, [this, job](Job* waiting, const QString& text) {
        if (waiting != job)
            return;
        setRenameLook(QStringLiteral("rgb(255, 255, 255)"), QStringLiteral("Waiting\u2026"), false);
        showStatus(text, false);
    });
    connect(&work, &ConsoleWork::started, this, [this, job](Job* started) {
        if (started == job)
            setRenameLook(QStringLiteral("rgb(255, 255, 255)"), QStringLiteral("Renaming\u2026"), false);
    });
    connect(job, &Job::ended, this, [this, account, job] {
        m_rename = nullptr;
        job->wait();
        const bool shown = user.value(currentUserCounter) == account;
        if (shown)
            showCurrentAvatar();
        // The job has logged its failure, with the step it stopped at.
        if (!job->endedGreen()) {
            const QString why = job->endingText().isEmpty() ? job->failure() : job->endingText();
            if (!why.isEmpty())
                showStatus(QStringLiteral("Couldn't rename %1: %2").arg(account, why), true);
            if (shown)
                setRenameLook(kRed, QStringLiteral("Error check logs file"), true);
        } else {
            showStatus(job->endingText(), false);
            if (shown) {
                setRenameLook(kGreen, QStringLiteral("Done (Restart required)"), false);
                // The button holds no sentence; where the record went is told when it is pointed at.
                Rename_btn->setToolTip(job->keptNote());
            }
        }
        showBackupState();
    });
    work.start(job);
}

bool Ui_ChangeAvatarWin::busy() const
{
    const auto* form = confirm.form<Ui_ConfirmWindow>();
    return m_rename || (form && form->busy());
}

void Ui_ChangeAvatarWin::RestoreBackup()
{
    openConfirm(QString(), true);
}

void Ui_ChangeAvatarWin::openConfirm(const QString& image, bool restore)
{
    if (Ui_ConfirmWindow::raiseIfRunning(confirm))
        return;
    // Kept local until built: a dialog that fails to build is never shown. Modal, and over
    // the editor: the account it was opened for stays the one shown.
    auto widget = std::make_unique<QWidget>();
    widget->setWindowModality(Qt::ApplicationModal);
    auto* form = new Ui_ConfirmWindow(widget.get());
    form->setupUi(widget.get(), image, IP, Port, QString(), Ui_ConfirmWindow::AvatarMode, QStringList(),
                  user.at(currentUserCounter), QString(), restore);
    // The framing belongs to the chosen picture; a revert sends the original resized whole.
    if (!restore && image == iconPath)
        form->iconFraming = avatarFraming->framing();
    widget->move(window->frameGeometry().center() - widget->rect().center());
    try {
        form->setSubjectName(getAccountName());
    } catch (const OrvelleError&) {
        // A record that can't be read names no one: the question names the account by its ID.
    }
    connect(form, &Ui_ConfirmWindow::runEnded, this, [this, form] { confirmRunEnded(form); });
    connect(form, &Ui_ConfirmWindow::declined, this, [this, form] { confirmDeclined(form); });
    confirm.show(widget.release(), form);
}

void Ui_ChangeAvatarWin::showCurrentAvatar()
{
    // The choice stays made (Resize & Upload may still send it); only its row and preview go.
    avatarFraming->row->hide();
    m_showingChoice = false;
    // Read afresh: the file changes under the same name after every run.
    avatarPanel->showFile(currentAvatarPath());
}

void Ui_ChangeAvatarWin::showChosen()
{
    // Drawn once its preview, made as the run makes it, is ready.
    m_showingChoice = true;
    avatarPanel->awaitImage(iconPath);
}

void Ui_ChangeAvatarWin::confirmRunEnded(Ui_ConfirmWindow* form)
{
    showBackupState();
    marks->refresh();
    const QString account = form->CurrentUser;
    const bool shown = account == user.at(currentUserCounter);
    // The cache holds what the console has now: the new avatar once it was sent, else the old.
    if (shown)
        showCurrentAvatar();
    const bool sentTheChoice = !form->restoreMode && !iconPath.isEmpty() && form->changeIconPath == iconPath;
    if (form->succeeded()) {
        // The picture sent is the account's avatar now, no longer a choice waiting for it.
        if (shown && sentTheChoice) {
            iconPath.clear();
            avatarFraming->clear();
        }
        showStatus(form->endingLine(), false);
        return;
    }
    // A chosen picture that didn't get through stays chosen and can be sent again as it is.
    const bool waits = shown && sentTheChoice;
    if (waits)
        ResizeUpload_btn->setEnabled(true);
    showStatus(form->endingLine() +
                   (waits ? QStringLiteral(" %1 is still chosen: Resize & Upload sends it.").arg(fileName(iconPath))
                          : QString()),
               true);
}

void Ui_ChangeAvatarWin::confirmDeclined(Ui_ConfirmWindow* form)
{
    if (form != confirm.form<Ui_ConfirmWindow>())
        return; // a dialog replaced by a newer one
    const bool shown = form->CurrentUser == user.at(currentUserCounter);
    if (shown)
        showCurrentAvatar();
    const bool choiceWaits = !form->restoreMode && !iconPath.isEmpty() && form->changeIconPath == iconPath;
    if (shown && choiceWaits)
        ResizeUpload_btn->setEnabled(true);
    showStatus(
        choiceWaits
            ? QStringLiteral("Nothing was sent. %1 is still chosen: Resize & Upload sends it.").arg(fileName(iconPath))
            : QStringLiteral("Nothing was sent."),
        false);
}

void Ui_ChangeAvatarWin::setupListed(QWidget* ChangeAvatarWin, const QStringList& accounts, const QString& IP,
                                     const QString& Port, int w, int h)
{
    m_waiting = QSet<QString>(accounts.begin(), accounts.end());
    setupUi(ChangeAvatarWin, accounts, IP, Port, w, h);
    loadingRow->showProgress(0, accounts.size());
}

bool Ui_ChangeAvatarWin::accountReady() const
{
    const QString& id = user.at(currentUserCounter);
    return !m_waiting.contains(id) && !m_failed.contains(id);
}

void Ui_ChangeAvatarWin::showWaiting()
{
    const QString id = user.at(currentUserCounter);
    AccountID->setText(id);
    AccountName->setText(m_failed.contains(id) ? id + QStringLiteral(" (couldn't be cached)")
                                               : id + QStringLiteral(" (loading\u2026)"));
    // What the panels show when there is no picture to show.
    avatarPanel->showNothing();
    originalPanel->showNothing();
    avatarFraming->row->hide();
    OriginalStatus->setVisible(m_failed.contains(id));
    OriginalStatus->setText(m_failed.value(id));
    label1->setText(QString());
    label2->setText(QString());
    // Nothing of an account not in the cache can be changed, saved or restored yet.
    for (QWidget* b : QList<QWidget*>{Change_btn, Download_btn, ResizeUpload_btn, Rename_btn, Revert_btn, Restore_btn})
        b->setEnabled(false);
}

void Ui_ChangeAvatarWin::accountArrived(const QString& id, const QString& note)
{
    if (!m_waiting.remove(id))
        return;
    if (!note.isEmpty())
        showStatus(note, true);
    if (user.at(currentUserCounter) == id) {
        UpdateInfo();
        takeBackChoice();
    }
}

void Ui_ChangeAvatarWin::accountFailed(const QString& id, const QString& note)
{
    const int index = user.indexOf(id);
    if (index < 0 || !m_waiting.remove(id))
        return;
    showStatus(note, true);
    if (user.size() == 1) {
        // The last account stays, marked: there is always one to show.
        m_failed.insert(id, note);
        UpdateInfo();
        return;
    }
    // An account that can't be cached is left out, as the note says.
    const bool wasOnShow = index == currentUserCounter;
    user.removeAt(index);
    numOfUsers = user.size();
    if (index < currentUserCounter || currentUserCounter >= numOfUsers)
        --currentUserCounter;
    setCounter(currentUserCounter + 1);
    if (wasOnShow) {
        UpdateInfo();
        takeBackChoice();
    }
}

void Ui_ChangeAvatarWin::relist(const QStringList& accounts)
{
    const QString onShow = user.at(currentUserCounter);
    keepChoice();
    iconPath.clear();
    avatarFraming->clear();
    ResizeUpload_btn->setEnabled(false);
    if (!accounts.isEmpty())
        user = accounts;
    numOfUsers = user.size();
    m_failed.clear();
    m_waiting = QSet<QString>(user.begin(), user.end());
    currentUserCounter = qMax(0, user.indexOf(onShow));
    setCounter(currentUserCounter + 1);
    UpdateInfo();
    loadingRow->showProgress(0, accounts.size());
}

void Ui_ChangeAvatarWin::loadingEnded(const QString& text, bool ok)
{
    for (const QString& id : user) {
        if (m_waiting.remove(id))
            m_failed.insert(id, QStringLiteral("not loaded"));
    }
    if (!accountReady())
        UpdateInfo();
    if (!text.isEmpty())
        showStatus(text, !ok);
    loadingRow->showEnded(text, ok);
}

bool Ui_ChangeAvatarWin::anyArrived() const
{
    for (const QString& id : user) {
        if (!m_waiting.contains(id) && !m_failed.contains(id))
            return true;
    }
    return false;
}

/*
 * Builds the main window, with the address fields taken from the saved preferences, and runs a
 * whole connect attempt on the GUI thread when Connect is pressed. The address is checked, titles
 * or accounts are discovered and cached over the FtpClient held in the shared AppState, and the
 * window then hides to open the matching editor. Discovery fills state lists that the caching step
 * walks, so discoverTitles must run before CacheGameIcon, and discoverAccounts before
 * CacheChangeAvatar. Any OrvelleError or std::exception from those steps ends in failAttempt,
 * which turns the labels red and shows the reason.
 */
#include "shell/IPortWindow.h"

#include "ChangeAvatar/ChangeAvatarWin.h"
#include "ChangeIcon/ChangeIconWindow.h"
#include "platform/HttpClient.h"
#include "platform/OrvelleError.h"
#include "platform/PlatformText.h"
#include "settings/Message.h"
#include "settings/OptionsWin.h"
#include "settings/Preferences.h"
#include "settings/Update.h"
#include "shell/Assets.h"
#include "shell/DataPaths.h"
#include "shell/Discovery.h"
#include "shell/Log.h"
#include "shell/ProfileCache.h"
#include "shell/Progress.h"
#include "shell/Scratch.h"
#include "shell/TitleCache.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QFile>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Starts from a default QFont, so the family is the application's default; only the size and style
// change.
QFont sized(int points, bool bold, bool italic = false)
{
    QFont f;
    f.setPointSize(points);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// These blue and white style sheets are shared by the captions and inputs; ChangeColors later
// replaces the captions' colour.
const QString kBlueText = QStringLiteral("color: rgb(85, 170, 255);");
const QString kWhiteText = QStringLiteral("color: rgb(255, 255, 255);");

// Builds the framed, centred, bold blue caption shared by the IP, port and mode labels; the caller
// places it in a layout.
QLabel* boxedLabel(QWidget* parent, const char* name, int points, const QSize& min)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(sized(points, true));
    label->setStyleSheet(kBlueText);
    label->setFrameShape(QFrame::Box);
    label->setLineWidth(2);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumSize(min);
    return label;
}

} // namespace

Ui_IPortWindow::Ui_IPortWindow(AppState& s, QObject* parent) : QObject(parent), state(s) {}

void Ui_IPortWindow::setupUi(QMainWindow* IPortWindow, int width, int height)
{
    // Kept for OpenWindow, which hides this window before opening an editor; w and h are handed on
    // to whichever editor it builds.
    mainWindow = IPortWindow;
    ver = Update::get_update_version();
    w = width;
    h = height;

    // The preferences are read once here; whatever can't be read falls back to defaults silently,
    // and the copies below feed retranslateUi and the editors.
    const Preferences prefs = PreferencesFile::readAll(DataPaths::prefFile());
    userFont = prefs.userFont;
    userPort = prefs.userPort;
    userIp = prefs.userIp;
    userIPath = prefs.userIPath;
    userDPath = prefs.userDPath;
    userHB = prefs.userHB;

    IPortWindow->setObjectName(QStringLiteral("IPortWindow"));
    IPortWindow->resize(720, 521);
    IPortWindow->setMinimumSize(720, 512);
    IPortWindow->setWindowIcon(Assets::appIcon());
    IPortWindow->setStyleSheet(QStringLiteral("color: rgb(73, 170, 255); background-color: rgb(1, 10, 30);"));

    centralwidget = new QWidget(IPortWindow);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    auto* form = new QFormLayout(centralwidget);
    form->setContentsMargins(20, 50, 20, 0);
    form->setVerticalSpacing(0);

    Status = new QLabel(centralwidget);
    Status->setObjectName(QStringLiteral("label"));
    Status->setEnabled(false);
    Status->setFont(sized(18, false));
    Status->setStyleSheet(kBlueText);
    Status->setFrameShape(QFrame::Box);
    Status->setLineWidth(2);
    Status->setAlignment(Qt::AlignCenter);
    Status->setMinimumSize(500, 45);
    form->setWidget(0, QFormLayout::FieldRole, Status);
    // An empty row of its own: the space between the status and the address fields.
    hidenLabel = new QLabel(centralwidget);
    hidenLabel->setObjectName(QStringLiteral("label_2"));
    hidenLabel->setFont(sized(15, true));
    form->setWidget(1, QFormLayout::LabelRole, hidenLabel);

    IP_Label = boxedLabel(centralwidget, "IP_Label", 14, QSize(120, 40));
    IP_input = new QLineEdit(centralwidget);
    IP_input->setObjectName(QStringLiteral("IP_input"));
    IP_input->setFont(sized(15, true, true));
    IP_input->setStyleSheet(kWhiteText);
    // These lengths cap what can be typed; letters are still refused later by addressIsValid.
    IP_input->setMaxLength(24);
    IP_input->setAlignment(Qt::AlignCenter);
    IP_input->setClearButtonEnabled(true);
    IP_input->setCursorMoveStyle(Qt::VisualMoveStyle);
    IP_input->setMinimumSize(500, 50);
    form->addRow(IP_Label, IP_input);

    Port_Label = boxedLabel(centralwidget, "Port_Label", 14, QSize(120, 40));
    Port_input = new QLineEdit(centralwidget);
    Port_input->setObjectName(QStringLiteral("Port_input"));
    Port_input->setFont(sized(15, true, true));
    Port_input->setStyleSheet(kWhiteText);
    Port_input->setMaxLength(10);
    Port_input->setAlignment(Qt::AlignCenter);
    Port_input->setClearButtonEnabled(true);
    Port_input->setMinimumSize(500, 50);
    form->addRow(Port_Label, Port_input);

    modeBlock = new QGridLayout;
    modeBlock->setObjectName(QStringLiteral("gridLayout"));
    modeBlock->setContentsMargins(0, 70, 0, 10);
    modeBlock->setHorizontalSpacing(10);

    Change_label = boxedLabel(centralwidget, "Change_label", 13, QSize(120, 80));
    Change_label->setFrameShadow(QFrame::Plain);
    // The caption spans rows 0 to 4 of the grid, so it sits beside both radio buttons (rows 0 and
    // 2).
    modeBlock->addWidget(Change_label, 0, 0, 5, 1);

    GameIcon = new QRadioButton(centralwidget);
    GameIcon->setObjectName(QStringLiteral("GameIcon"));
    GameIcon->setChecked(true);
    GameIcon->setFont(sized(13, true));
    GameIcon->setStyleSheet(kWhiteText);
    GameIcon->setCursor(Qt::PointingHandCursor);
    modeBlock->addWidget(GameIcon, 0, 1, 1, 2);

    ChangeAvatar = new QRadioButton(centralwidget);
    ChangeAvatar->setObjectName(QStringLiteral("ChangeAvatar"));
    ChangeAvatar->setFont(sized(13, true));
    ChangeAvatar->setStyleSheet(kWhiteText);
    ChangeAvatar->setCursor(Qt::PointingHandCursor);
    modeBlock->addWidget(ChangeAvatar, 2, 1);
    // The group is exclusive by default and GameIcon starts checked, so one mode is always
    // checked; Connect_PS4 reads only GameIcon.
    auto* modes = new QButtonGroup(IPortWindow);
    modes->addButton(GameIcon);
    modes->addButton(ChangeAvatar);

    Connect_btn = new QPushButton(centralwidget);
    Connect_btn->setObjectName(QStringLiteral("Connect_btn"));
    Connect_btn->setFont(sized(13, true));
    Connect_btn->setStyleSheet(QStringLiteral("color: rgb(85, 170, 255); background-color: rgb(206, 206, 206);"));
    Connect_btn->setCursor(Qt::PointingHandCursor);
    Connect_btn->setAutoDefault(false);
    Connect_btn->setDefault(false);
    Connect_btn->setMinimumSize(200, 40);
    modeBlock->addWidget(Connect_btn, 2, 3);

    line = new QFrame(centralwidget);
    line->setObjectName(QStringLiteral("line"));
    line->setStyleSheet(kWhiteText);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(3);
    modeBlock->addWidget(line, 5, 0, 2, 6);

    Cache_label = new QLabel(centralwidget);
    Cache_label->setObjectName(QStringLiteral("Cache_label"));
    Cache_label->setFont(sized(13, true));
    Cache_label->setStyleSheet(kBlueText);
    Cache_label->setFrameShape(QFrame::StyledPanel);
    Cache_label->setFrameShadow(QFrame::Raised);
    Cache_label->setLineWidth(3);
    Cache_label->setMidLineWidth(2);
    Cache_label->setAlignment(Qt::AlignCenter);
    Cache_label->setMinimumSize(90, 35);
    modeBlock->addWidget(Cache_label, 7, 1);

    CacheBar = new QProgressBar(centralwidget);
    CacheBar->setObjectName(QStringLiteral("CacheBar"));
    // The caching steps use the range 0 to 100 as percentages, from 1 when caching begins to 100
    // once accounts are cached.
    CacheBar->setRange(0, 100);
    CacheBar->setValue(0);
    CacheBar->setTextVisible(true);
    CacheBar->setAlignment(Qt::AlignCenter);
    CacheBar->setOrientation(Qt::Horizontal);
    CacheBar->setMinimumSize(100, 30);
    modeBlock->addWidget(CacheBar, 7, 3);
    form->addRow(modeBlock);

    QFont creditsFont = sized(10, false, true);
    creditsFont.setUnderline(true);
    Credits = new QLabel(centralwidget);
    Credits->setObjectName(QStringLiteral("Credits"));
    Credits->setFont(creditsFont);
    Credits->setStyleSheet(QStringLiteral("color: rgb(152, 255, 88);"));
    Credits->setAlignment(Qt::AlignCenter);
    // With this set, the link in projectLinkHtml's text opens in the system browser when clicked.
    Credits->setOpenExternalLinks(true);
    form->addRow(Credits);

    PayPal = new QLabel(centralwidget);
    PayPal->setObjectName(QStringLiteral("PayPal"));
    PayPal->setFont(sized(10, false));
    PayPal->setAlignment(Qt::AlignCenter);
    PayPal->setOpenExternalLinks(true);
    form->addRow(PayPal);

    IPortWindow->setCentralWidget(centralwidget);

    menuBar = new QMenuBar(IPortWindow);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    menuSettings = new QMenu(menuBar);
    menuSettings->setObjectName(QStringLiteral("menuSettings"));
    Options = new QAction(IPortWindow);
    Options->setObjectName(QStringLiteral("Options"));
    About = new QAction(IPortWindow);
    About->setObjectName(QStringLiteral("About"));
    menuSettings->addAction(Options);
    menuSettings->addSeparator();
    menuSettings->addAction(About);
    menuBar->addAction(menuSettings->menuAction());
    IPortWindow->setMenuBar(menuBar);

    // Runs only after every widget exists and the preference copies are set, since it writes into
    // both.
    retranslateUi(IPortWindow);

    // The slots are connected last, once every widget they touch exists; a click runs a whole
    // attempt inside Check_IPort.
    connect(Connect_btn, &QPushButton::clicked, this, &Ui_IPortWindow::Check_IPort);
    connect(Options, &QAction::triggered, this, &Ui_IPortWindow::OpenOptions);
    connect(About, &QAction::triggered, this, &Ui_IPortWindow::about);
}

void Ui_IPortWindow::retranslateUi(QMainWindow* IPortWindow)
{
    IPortWindow->setWindowTitle(Update::windowTitle());
    Status->setText(QStringLiteral("Waiting to connect..."));
    IP_Label->setText(QStringLiteral("PS4 IP"));
    // The saved IP and port fill the fields; the port is also its own placeholder, so a cleared
    // field still shows the saved value.
    IP_input->setText(userIp);
    IP_input->setPlaceholderText(QStringLiteral("Exp: 192.168.1.10"));
    Port_Label->setText(QStringLiteral("PS4 Port"));
    Port_input->setText(userPort);
    Port_input->setPlaceholderText(userPort);
    Change_label->setText(QStringLiteral("Mode"));
    GameIcon->setText(QStringLiteral("Game Icon / Game Pic"));
    ChangeAvatar->setText(QStringLiteral("Profile avatar"));
    Connect_btn->setText(QStringLiteral("Connect PS4"));
    // The main Enter key only; a disabled button takes no shortcut.
    Connect_btn->setShortcut(QKeySequence(Qt::Key_Return));
    Cache_label->setText(QStringLiteral("Caching"));
    Credits->setText(Update::projectLinkHtml(QStringLiteral("Made by the Orvelle project"), QStringLiteral("#98ff58")));
    PayPal->setText(Update::projectLinkHtml(QStringLiteral("Support me (PayPal)"), QStringLiteral("#98ff58")));
    menuSettings->setTitle(QStringLiteral("Settings"));
    Options->setText(QStringLiteral("Options..."));
    About->setText(QStringLiteral("About"));
}

void Ui_IPortWindow::ChangeColors(bool Connected)
{
    // Green with "Connected" or red with "Not Connected"; the inputs, buttons and credits keep
    // their own style sheets.
    const QString style =
        Connected ? QStringLiteral("color: rgb(92, 213, 21);") : QStringLiteral("color: rgb(255, 0, 0);");
    Status->setText(Connected ? QStringLiteral("Connected") : QStringLiteral("Not Connected"));
    for (QLabel* label : {Status, IP_Label, Port_Label, Change_label, Cache_label})
        label->setStyleSheet(style);
}

void Ui_IPortWindow::OpenOptions()
{
    // The dialog has no parent; it and its form are handed together to window.show.
    auto* dialog = new QDialog;
    auto* form = new Ui_OptionsWin(dialog);
    form->setupUi(dialog);
    window.show(dialog, form);
}

void Ui_IPortWindow::about()
{
    openMessage(window, QStringLiteral("About"));
}

void Ui_IPortWindow::OpenWindow(const QString& WinType)
{
    // The main window is hidden before the editor is built.
    mainWindow->hide();
    // Kept local until built: an editor that fails to build is never shown.
    auto editor = std::make_unique<QWidget>();
    QObject* form = nullptr;
    if (WinType == QLatin1String("GameIcon")) {
        // The form is parented to the editor widget, so it is deleted with it, including when
        // setupUi throws and the unique_ptr drops the editor.
        auto* icons = new Ui_ChangeIconWindow(editor.get());
        form = icons;
        icons->setupUi(editor.get(), state.IP, state.Port, state.Game, userFont, userIPath, userDPath, userHB,
                       state.all_CUSA_ex, w, h);
        // Titles left out in discovery and caching reach the icon editor's log; the avatar editor
        // gets only the accounts that were cached.
        icons->noteSkipped(state.skipped);
    } else {
        auto* avatars = new Ui_ChangeAvatarWin(editor.get());
        form = avatars;
        avatars->setupUi(editor.get(), state.userID, state.IP, state.Port, w, h);
    }
    // release hands the editor over only after setupUi has returned.
    window.show(editor.release(), form);
}

void Ui_IPortWindow::Check_IPort()
{
    // The fields are copied into state before the check, so state holds even a refused address
    // afterwards.
    state.IP = IP_input->text();
    state.Port = Port_input->text();
    try {
        Connect_PS4(Discovery::addressIsValid(state.IP, state.Port));
    } catch (const OrvelleError& e) {
        logIt(e.text(), QStringLiteral("Warning"));
    } catch (const std::exception& e) {
        logIt(QString::fromLocal8Bit(e.what()), QStringLiteral("Warning"));
    }
}

void Ui_IPortWindow::Connect_PS4(bool isvalid)
{
    // A refused address changes only the colours and shows a message; the icon cache is not
    // touched.
    if (!isvalid) {
        ChangeColors(false);
        openMessage(window, QStringLiteral("Invalid"));
        return;
    }
    try {
        // Emptied before either mode so icons of an earlier attempt can't mix with this one; its
        // result is not checked here, unlike the profile cache's in CacheChangeAvatar.
        Scratch::emptyFolder(DataPaths::iconCacheDir());
        if (GameIcon->isChecked())
            discoverTitles();
        else
            discoverAccounts();
    } catch (const OrvelleError& e) {
        // Every failure from the first FTP command through the editor's setup lands here with its
        // text, since OpenWindow runs inside the caching steps.
        failAttempt(e.text());
    } catch (const std::exception& e) {
        failAttempt(QString::fromLocal8Bit(e.what()));
    }
}

// Disables Connect and both modes, so neither a click nor the Return shortcut can start a second
// attempt while processEvents runs during this one.
void Ui_IPortWindow::enterConnectedState()
{
    ChangeColors(true);
    Connect_btn->setEnabled(false);
    GameIcon->setEnabled(false);
    ChangeAvatar->setEnabled(false);
}

void Ui_IPortWindow::discoverTitles()
{
    FtpClient& ftp = state.ftp;
    // Reset to the internal folder on each attempt; the external one is added only when the top
    // listing mentions it.
    state.iconDirs = QStringList{QStringLiteral("user/appmeta")};
    ftp.open(state.IP, state.Port);
    ftp.cwd(QStringLiteral("user/appmeta"));
    const QStringList top = ftp.list(QStringLiteral("LIST "));
    // A line counts when "external" appears anywhere in it; the first such line is enough.
    for (const QString& line : top) {
        if (line.contains(QLatin1String("external"))) {
            state.iconDirs.append(QStringLiteral("user/appmeta/external"));
            break;
        }
    }
    // Reached only after the first login, cwd and listing succeeded, so a console that can't be
    // reached stays shown as not connected.
    enterConnectedState();

    const QString listingFile = DataPaths::temp_path() + QStringLiteral("directories in system.dat");
    const QString gamesFile = DataPaths::temp_path() + QStringLiteral("All Games.dat");
    // Each folder gets a fresh connection. A failed cwd is tolerated here but not in
    // CacheGameIcon, where the same folder's cwd throws.
    for (const QString& dir : qAsConst(state.iconDirs)) {
        // Lets the window repaint and handle events between blocking network steps, since the
        // whole attempt runs on the GUI thread.
        QCoreApplication::processEvents();
        ftp.open(state.IP, state.Port);
        try {
            ftp.cwd(dir);
        } catch (const OrvelleError&) {
            // Ignored: the listing below is then that of the login folder.
        }
        QCoreApplication::processEvents();
        // The listing is saved to the scratch file. titleIds splits it into usable IDs and unsafe
        // names, and only the unsafe names go to noteUnsafe.
        const QStringList lines = Scratch::writeLines(listingFile, ftp.list(QStringLiteral("LIST ")));
        const Discovery::Found found = Discovery::titleIds(lines, userHB);
        noteUnsafe(found.unsafe, QStringLiteral("title"), dir);
        QByteArray games;
        // A folder whose path contains "external" feeds all_CUSA_ex and the other feeds all_CUSA;
        // CacheGameIcon picks the list by the same test.
        QStringList& ids = dir.contains(QLatin1String("external")) ? state.all_CUSA_ex : state.all_CUSA;
        for (const QString& id : found.ids) {
            // encodeStrict throws OrvelleError for an ID the platform encoding can't hold, which
            // ends the attempt; each ID is followed by the platform line end.
            games += PlatformText::encodeStrict(id) + PlatformText::lineEnd();
            ids.append(id);
        }
        Scratch::writeFile(gamesFile, games);
    }
    QCoreApplication::processEvents();
    // Caching follows discovery directly, so one click runs the whole attempt.
    CacheGameIcon();
}

void Ui_IPortWindow::CacheGameIcon()
{
    FtpClient& ftp = state.ftp;
    // The total over both storages sets the thresholds for the progress steps below.
    const int numGames = state.all_CUSA.size() + state.all_CUSA_ex.size();
    CacheBar->setValue(1);
    // One odd title (a plain file named like one, a broken pronunciation file, a missing icon)
    // is left out with a warning; the attempt fails only when the console itself does, or when
    // nothing could be cached at all.
    QString firstFailure;
    for (const QString& dir : qAsConst(state.iconDirs)) {
        ftp.open(state.IP, state.Port);
        // Unlike in discovery, a failed cwd here is not caught, so it ends the attempt.
        ftp.cwd(dir);
        const QStringList& ids = dir.contains(QLatin1String("external")) ? state.all_CUSA_ex : state.all_CUSA;
        for (int counter = 0; counter < ids.size(); ++counter) {
            const QString& id = ids.at(counter);
            // counter restarts in each folder while numGames is the total: with 40 internal
            // titles, counter 10 takes the 2-24 step and counter 20 the 25-49 step; with 0 or 1
            // titles both quotients are 0, and counter 0 takes only the first branch.
            if (counter == numGames / 2)
                Progress::run(CacheBar, 25, 49);
            else if (counter == numGames / 4)
                Progress::run(CacheBar, 2, 24);
            try {
                // nullopt leaves the title out of state.Game without counting as a failure; only
                // OrvelleError is caught here, so any other exception ends the attempt.
                if (const std::optional<QString> title = TitleCache::cacheTitle(ftp, id))
                    state.Game.insert(id, *title);
            } catch (const OrvelleError& e) {
                const QString text = QStringLiteral("Couldn't cache %1: %2").arg(Discovery::shownName(id), e.text());
                logIt(text, QStringLiteral("Warning"));
                state.skipped.append(Discovery::shownName(id) + QStringLiteral(": ") + e.text());
                // A partial icon with no title would make the editor refuse the whole cache.
                QFile::remove(TitleCache::iconFile(id));
                if (firstFailure.isEmpty())
                    firstFailure = text;
            }
            // A new connection after every title, whatever happened: the next ID is again relative
            // to the folder, and nothing a failed dialogue left in flight can be read as its answer.
            ftp.open(state.IP, state.Port);
            ftp.cwd(dir);
        }
    }
    // With no titles at all, or when every call returned nullopt, firstFailure stays empty and the
    // editor opens with an empty state.Game; one cached title is enough to go on, with failures
    // kept in skipped.
    if (state.Game.isEmpty() && !firstFailure.isEmpty())
        throw OrvelleError(firstFailure);
    Progress::run(CacheBar, 51, 99);
    // Reached only when every folder was walked; exceptions from building the editor also end in
    // failAttempt.
    OpenWindow(QStringLiteral("GameIcon"));
}

void Ui_IPortWindow::discoverAccounts()
{
    FtpClient& ftp = state.ftp;
    ftp.open(state.IP, state.Port);
    ftp.cwd(ProfileCache::sysProfileRoot);
    // Cleared only after the console answered the login and cwd, then refilled from the listing,
    // so an earlier attempt's accounts never reach this one's caching.
    state.userID.clear();
    enterConnectedState();
    const QStringList lines = Scratch::writeLines(DataPaths::temp_path() + QStringLiteral("directories in system.dat"),
                                                  ftp.list(QStringLiteral("LIST ")));
    // accountIds splits the listing into usable account IDs and unsafe names; account names are
    // only logged, never added to skipped.
    const Discovery::Found found = Discovery::accountIds(lines);
    noteUnsafe(found.unsafe, QStringLiteral("account"), ProfileCache::sysProfileRoot);
    state.userID = found.ids;
    CacheChangeAvatar();
}

void Ui_IPortWindow::CacheChangeAvatar()
{
    const QString cache = DataPaths::profileCacheDir();
    // Unlike the icon cache in Connect_PS4, a profile cache that can't be emptied ends the
    // attempt.
    if (!Scratch::emptyFolder(cache))
        throw OrvelleError(QStringLiteral("Couldn't list the profile cache %1").arg(cache));
    // Checked before the division below, so the step is never a division by zero.
    if (state.userID.isEmpty())
        throw OrvelleError(QStringLiteral("No user account was found on the console"));
    // Integer division: 3 accounts give a step of 33, so the bar takes 1-32, 34-65 and 67-98, and
    // then 100 at the end; more than 100 accounts give a step of 0.
    const int step = 100 / state.userID.size();
    CacheBar->setValue(1);
    int done = 0;
    // One HttpClient serves every account, while the FTP connection is reopened for each.
    HttpClient http;
    // An account that can't be cached is left out of the editor's list with a warning; the
    // attempt fails only when the console itself does, or when no account could be cached.
    QStringList cached;
    QString firstFailure;
    for (const QString& id : qAsConst(state.userID)) {
        // A new connection for each account; one that can't be made or logged into ends the attempt.
        state.ftp.open(state.IP, state.Port);
        try {
            ProfileCache::cacheAccount(state.ftp, http, state.IP, state.Port, id);
            cached.append(id);
        } catch (const OrvelleError& e) {
            const QString text = QStringLiteral("Couldn't cache the account %1: %2").arg(id, e.text());
            logIt(text, QStringLiteral("Warning"));
            // The failed account goes through ProfileCache::forget and is not added to cached.
            ProfileCache::forget(id);
            if (firstFailure.isEmpty())
                firstFailure = text;
        }
        Progress::run(CacheBar, done + 1, done + step - 1);
        done += step;
    }
    // userID was not empty, so an empty cached means every account failed and firstFailure holds
    // the first reason.
    if (cached.isEmpty())
        throw OrvelleError(firstFailure);
    // Only the accounts that were cached reach the avatar editor.
    state.userID = cached;
    CacheBar->setValue(100);
    OpenWindow(QStringLiteral("ChangeAvatar"));
}

void Ui_IPortWindow::noteUnsafe(const QStringList& unsafe, const QString& kind, const QString& dir)
{
    if (unsafe.isEmpty())
        return;
    // One bounded line per listing: a console can list any number of such names.
    const QString reason = QStringLiteral("its name can't be used as a local file name");
    // Picks the singular or plural noun for the log line.
    const QString folders = unsafe.size() == 1 ? QStringLiteral("folder") : QStringLiteral("folders");
    logIt(QStringLiteral("Skipped %1 %2 %3 in %4 whose names can't be used as local file names: %5")
              .arg(unsafe.size())
              .arg(kind, folders, dir, Discovery::unsafeNames(unsafe)),
          QStringLiteral("Warning"));
    // Only titles go on into state.skipped, which OpenWindow hands to the icon editor.
    if (kind != QLatin1String("title"))
        return;
    // The first kNamedUnsafe names get one entry each; with kNamedUnsafe + 3 names, one further
    // entry says there are 3 more title folders.
    for (const QString& id : unsafe.mid(0, Discovery::kNamedUnsafe))
        state.skipped.append(Discovery::shownName(id) + QStringLiteral(": ") + reason);
    if (unsafe.size() > Discovery::kNamedUnsafe)
        state.skipped.append(
            QStringLiteral("%1 more title folders in %2: their names can't be used as local file names")
                .arg(unsafe.size() - Discovery::kNamedUnsafe)
                .arg(dir));
}

void Ui_IPortWindow::failAttempt(const QString& text)
{
    // Red labels with "Not Connected" first, then the reason shown in a message.
    ChangeColors(false);
    openMessage(window, text);
}

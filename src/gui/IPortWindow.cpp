/*
 * Builds and runs the main connect window: address fields, a mode choice, the connect button, the
 * caching bar, the status label and a settings menu. Check_IPort reads and checks the address,
 * clears the shared state, and startConnect registers a ConnectJob with ConsoleWork. The job's
 * per-title and per-account signals are queued and applied to the editor in short time slices so
 * the window keeps painting. When the job lists its IDs, openListed builds the editor and hides
 * this window; attemptEnded waits on the job, flushes the queue, and decides whether the editor
 * stays or the main window returns with a message. Close events of the main window and the editors
 * are filtered here. m_job is set in startConnect and cleared first thing in attemptEnded.
 */
#include "gui/IPortWindow.h"

#include "core/ConnectJob.h"
#include "core/ConsoleWork.h"
#include "core/DataPaths.h"
#include "core/Discovery.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "core/Update.h"
#include "gui/Assets.h"
#include "gui/ChangeAvatarWin.h"
#include "gui/ChangeIconWindow.h"
#include "gui/LoadingRow.h"
#include "gui/Message.h"
#include "gui/OptionsWin.h"
#include "gui/Progress.h"
#include "gui/Question.h"
#include "gui/StatusLabel.h"
#include "platform/OrvelleError.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>

#include <utility>

namespace {

// Starts from the application's default font and sets only its size, weight and slant.
QFont sized(int points, bool bold, bool italic = false)
{
    QFont f;
    f.setPointSize(points);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

const QString kBlueText = QStringLiteral("color: rgb(85, 170, 255);");
const QString kWhiteText = QStringLiteral("color: rgb(255, 255, 255);");
// The address fields: white text on the window's dark blue, an outline, the amber ring with the
// keyboard focus.
const QString kFieldStyle =
    QStringLiteral("QLineEdit { color: rgb(255, 255, 255); border: 2px solid rgb(70, 120, 190); border-radius: 3px; }"
                   "QLineEdit:focus { border: 3px solid rgb(255, 200, 40); }");
// Connect: dark blue on light grey; dimmed, dashed and still readable while disabled.
const QString kConnectStyle = QStringLiteral(
    "QPushButton { color: rgb(0, 50, 120); background-color: rgb(206, 206, 206); border: 2px solid rgb(120, 160, 220);"
    " border-radius: 4px; }"
    "QPushButton:focus { border: 3px solid rgb(255, 200, 40); }"
    "QPushButton:disabled { color: rgb(35, 35, 35); background-color: rgb(140, 140, 140);"
    " border: 2px dashed rgb(90, 90, 90); }");
// The mode buttons: white text; the circle drawn light on the dark window, filled when chosen.
const QString kModeStyle = QStringLiteral(
    "QRadioButton { color: rgb(255, 255, 255); }"
    "QRadioButton:disabled { color: rgb(170, 178, 195); }"
    "QRadioButton::indicator { width: 14px; height: 14px; border: 2px solid rgb(200, 215, 240); border-radius: 9px;"
    " background-color: rgb(1, 10, 30); }"
    "QRadioButton::indicator:checked { background-color: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5,"
    " stop:0 rgb(85, 170, 255), stop:0.55 rgb(85, 170, 255), stop:0.65 rgb(1, 10, 30), stop:1 rgb(1, 10, 30)); }"
    "QRadioButton::indicator:disabled { border: 2px dashed rgb(130, 140, 160); }"
    "QRadioButton:focus { border: 2px solid rgb(255, 200, 40); border-radius: 3px; }");
// The caching bar: a visible track, white percentages on the track and on the filled part.
const QString kBarStyle =
    QStringLiteral("QProgressBar { background-color: rgb(1, 10, 30); color: rgb(255, 255, 255);"
                   " border: 2px solid rgb(70, 120, 190); border-radius: 3px; text-align: center; }"
                   "QProgressBar::chunk { background-color: rgb(20, 100, 60); }");

// An empty address field shows its hint as a hint: the placeholder in the platform's half-strength
// text colour (the style sheet would make it as white as typed text) and not bold.
class HintLook : public QObject {
public:
    // Parented to the field, so it is deleted with it; the first followText call matches the text
    // already in the field.
    explicit HintLook(QLineEdit* field) : QObject(field), m_field(field)
    {
        field->installEventFilter(this);
        QObject::connect(field, &QLineEdit::textChanged, this, [this] { followText(); });
        followText();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Polishing by the style sheet can reset the palette, so the placeholder colour is fixed
        // again after each palette change or polish; the event then continues as usual.
        if (watched == m_field && (event->type() == QEvent::PaletteChange || event->type() == QEvent::Polish))
            fixPlaceholder();
        return QObject::eventFilter(watched, event);
    }

private:
    void followText()
    {
        QFont f = m_field->font();
        // The font is set only when its weight must change, so typing does not reset it on every
        // keystroke.
        if (f.bold() != !m_field->text().isEmpty()) {
            f.setBold(!m_field->text().isEmpty());
            m_field->setFont(f);
        }
    }
    void fixPlaceholder()
    {
        QPalette p = m_field->palette();
        // The hint is the field's text colour at half opacity.
        QColor hint = p.color(QPalette::Active, QPalette::Text);
        hint.setAlpha(128);
        // setPalette below raises another PaletteChange; returning when the colour already matches
        // ends that loop.
        if (p.color(QPalette::Active, QPalette::PlaceholderText) == hint)
            return;
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            p.setColor(group, QPalette::PlaceholderText, hint);
        m_field->setPalette(p);
    }

    QLineEdit* m_field;
};

// Prefers the text carried by the program's own error type; any other exception gives its what()
// string decoded as local 8-bit.
QString failureText(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const OrvelleError*>(&e))
        return error->text();
    return QString::fromLocal8Bit(e.what());
}

// Builds a bold, blue, framed, centred label, as used for the field and mode captions.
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

Ui_IPortWindow::~Ui_IPortWindow()
{
    // A connect attempt is the one piece of work cancelled at once: it changes nothing that a
    // cut would leave half made.
    if (m_job)
        ConsoleWork::instance().detach(m_job, Cancel::Now);
}

// Shows, in the main window's status, the progress and endings of console work that no window
// watches. It does so only while the main window is visible and no connect attempt is writing its
// own status.
void Ui_IPortWindow::watchConsoleWork()
{
    ConsoleWork& work = ConsoleWork::instance();
    auto show = [this](const QString& text) {
        if (!mainWindow->isVisible() || m_job)
            return;
        Status->setText(text);
        Status->setToolTip(text);
    };
    connect(&work, &ConsoleWork::unwatchedStatus, this, [this, show](const QString&, const QString& text) {
        show(text);
        // An open quit question is rewritten, so its list of work still under way stays current.
        if (auto* box = quitQuestion.form<QMessageBox>())
            box->setText(quitText());
    });
    connect(&work, &ConsoleWork::unwatchedEnded, this,
            [show](const QString&, const QString& text, bool) { show(text); });
    // Once all work has ended and the user had asked to quit, the question goes and the
    // application quits.
    connect(&work, &ConsoleWork::idle, this, [this] {
        if (!m_quitting)
            return;
        quitQuestion.clear();
        emit quitting();
        // quit() is deferred to the event loop, so the current signal finishes first.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
}

QString Ui_IPortWindow::quitText() const
{
    // Each piece of work still under way goes on its own line, followed by the warning.
    return ConsoleWork::instance().doing(false).join(QLatin1Char('\n')) +
           QStringLiteral("\n\nOrvelle quits once this is done. Quitting at once leaves the console as it is "
                          "at that moment.");
}

// Returns true when the application quits now, and false when the user is asked or the quit waits
// for work to end. A connect attempt is cancelled first, as it leaves nothing half made.
bool Ui_IPortWindow::requestQuit()
{
    CancelAttempt();
    ConsoleWork& work = ConsoleWork::instance();
    if (work.count(false) == 0) {
        emit quitting();
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return true;
    }
    // m_quitting makes the idle handler quit once the work ends, even if the question is never
    // answered.
    m_quitting = true;
    // A question already open is not shown a second time.
    if (quitQuestion.window())
        return false;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Quit Orvelle"), quitText(), QMessageBox::NoButton,
                                mainWindow);
    box->setObjectName(QStringLiteral("QuitQuestion"));
    box->setStyleSheet(Question::plainLook());
    box->setWindowIcon(Assets::appIcon());
    box->setTextFormat(Qt::PlainText);
    QPushButton* now = box->addButton(QStringLiteral("Quit at once"), QMessageBox::DestructiveRole);
    now->setObjectName(QStringLiteral("QuitAtOnce"));
    QPushButton* stay = box->addButton(QStringLiteral("Don't quit"), QMessageBox::RejectRole);
    stay->setObjectName(QStringLiteral("DontQuit"));
    // Enter and Escape both mean "Don't quit", so quitting at once takes a deliberate click.
    box->setDefaultButton(stay);
    box->setEscapeButton(stay);
    // Quitting at once is deferred, so the box's click handler finishes before quitAtOnce clears
    // the box.
    connect(box, &QMessageBox::buttonClicked, this, [this, now](QAbstractButton* b) {
        if (b == now)
            QTimer::singleShot(0, this, &Ui_IPortWindow::quitAtOnce);
        else
            m_quitting = false;
    });
    quitQuestion.show(box, box);
    return false;
}

void Ui_IPortWindow::quitAtOnce()
{
    ConsoleWork& work = ConsoleWork::instance();
    QStringList left;
    // Collects the text of each ending for the log and the status; the connection is removed
    // before left goes out of scope.
    const auto taken = connect(&work, &ConsoleWork::unwatchedEnded, this,
                               [&left](const QString&, const QString& text, bool) { left.append(text); });
    m_quitting = false;
    // Every ending is told as no window's: each says what it left on the console.
    work.cancelAll(Cancel::Now, true);
    // Waits here until every job has ended, so every ending is reported before the log line is
    // written.
    work.waitAll();
    disconnect(taken);
    logIt(QStringLiteral("Quit at once while working on the console") +
              (left.isEmpty() ? QString() : QStringLiteral(": ") + left.join(QLatin1Char(' '))),
          QStringLiteral("Warning"));
    quitQuestion.clear();
    Status->setText(left.isEmpty() ? QStringLiteral("Quitting") : left.join(QLatin1Char(' ')));
    emit quitting();
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void Ui_IPortWindow::setupUi(QMainWindow* IPortWindow, int width, int height)
{
    mainWindow = IPortWindow;
    ver = Update::get_update_version();
    w = width;
    h = height;

    // Preferences are read before the widgets are built.
    takePreferences(PreferencesFile::readAll(DataPaths::prefFile()));

    IPortWindow->setObjectName(QStringLiteral("IPortWindow"));
    IPortWindow->resize(720, 521);
    IPortWindow->setMinimumSize(720, 512);
    IPortWindow->setWindowIcon(Assets::appIcon());
    // This style cascades to every child that sets none of its own.
    IPortWindow->setStyleSheet(QStringLiteral("color: rgb(73, 170, 255); background-color: rgb(1, 10, 30);"));

    centralwidget = new QWidget(IPortWindow);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    auto* form = new QFormLayout(centralwidget);
    form->setContentsMargins(20, 50, 20, 0);
    form->setVerticalSpacing(0);

    Status = new StatusLabel(centralwidget);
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
    IP_input->setStyleSheet(kFieldStyle);
    // Caps the length of what can be typed into the address field.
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
    Port_input->setStyleSheet(kFieldStyle);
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
    // The caption spans five grid rows, beside the mode buttons.
    modeBlock->addWidget(Change_label, 0, 0, 5, 1);

    GameIcon = new QRadioButton(centralwidget);
    GameIcon->setObjectName(QStringLiteral("GameIcon"));
    GameIcon->setChecked(true);
    GameIcon->setFont(sized(13, true));
    GameIcon->setStyleSheet(kModeStyle);
    GameIcon->setCursor(Qt::PointingHandCursor);
    modeBlock->addWidget(GameIcon, 0, 1, 1, 2);

    ChangeAvatar = new QRadioButton(centralwidget);
    ChangeAvatar->setObjectName(QStringLiteral("ChangeAvatar"));
    ChangeAvatar->setFont(sized(13, true));
    ChangeAvatar->setStyleSheet(kModeStyle);
    ChangeAvatar->setCursor(Qt::PointingHandCursor);
    modeBlock->addWidget(ChangeAvatar, 2, 1);
    // The group makes the two mode buttons exclusive.
    auto* modes = new QButtonGroup(IPortWindow);
    modes->addButton(GameIcon);
    modes->addButton(ChangeAvatar);

    Connect_btn = new QPushButton(centralwidget);
    Connect_btn->setObjectName(QStringLiteral("Connect_btn"));
    Connect_btn->setFont(sized(13, true));
    Connect_btn->setStyleSheet(kConnectStyle);
    Connect_btn->setCursor(Qt::PointingHandCursor);
    // Not a default button: Return is handled by the shortcut below instead.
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
    CacheBar->setRange(0, 100);
    CacheBar->setValue(0);
    CacheBar->setTextVisible(true);
    CacheBar->setAlignment(Qt::AlignCenter);
    CacheBar->setOrientation(Qt::Horizontal);
    CacheBar->setMinimumSize(100, 30);
    CacheBar->setStyleSheet(kBarStyle);
    modeBlock->addWidget(CacheBar, 7, 3);
    form->addRow(modeBlock);

    QFont creditsFont = sized(10, false, true);
    creditsFont.setUnderline(true);
    Credits = new QLabel(centralwidget);
    Credits->setObjectName(QStringLiteral("Credits"));
    Credits->setFont(creditsFont);
    Credits->setStyleSheet(QStringLiteral("color: rgb(152, 255, 88);"));
    Credits->setAlignment(Qt::AlignCenter);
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

    // Texts are set before the HintLook objects are made, so their first check already sees the
    // field's starting text.
    retranslateUi(IPortWindow);
    new HintLook(IP_input);
    new HintLook(Port_input);

    // Close events of the main window reach eventFilter, which may turn them into a quit question.
    IPortWindow->installEventFilter(this);
    watchConsoleWork();
    connect(Connect_btn, &QPushButton::clicked, this, &Ui_IPortWindow::Check_IPort);
    // Return starts Connect at once (a button's own shortcut waits for its press animation);
    // Escape cancels an attempt under way. A disabled Connect takes neither.
    auto* start = new QShortcut(QKeySequence(Qt::Key_Return), IPortWindow);
    connect(start, &QShortcut::activated, this, [this] {
        // Return never starts a second attempt while one runs.
        if (Connect_btn->isEnabled() && !m_job)
            Check_IPort();
    });
    auto* stop = new QShortcut(QKeySequence(Qt::Key_Escape), IPortWindow);
    connect(stop, &QShortcut::activated, this, [this] {
        if (Connect_btn->isEnabled() && m_job)
            CancelAttempt();
    });
    connect(Options, &QAction::triggered, this, &Ui_IPortWindow::OpenOptions);
    connect(About, &QAction::triggered, this, &Ui_IPortWindow::about);
}

// Fills in every visible text. The port placeholder shows the remembered port, so an empty port
// field still shows which one is used.
void Ui_IPortWindow::retranslateUi(QMainWindow* IPortWindow)
{
    IPortWindow->setWindowTitle(Update::windowTitle());
    Status->setText(QStringLiteral("Waiting to connect..."));
    IP_Label->setText(QStringLiteral("PS4 IP"));
    IP_input->setText(userIp);
    IP_input->setPlaceholderText(QStringLiteral("Exp: 192.168.1.10"));
    Port_Label->setText(QStringLiteral("PS4 Port"));
    Port_input->setText(userPort);
    Port_input->setPlaceholderText(userPort);
    Change_label->setText(QStringLiteral("Mode"));
    GameIcon->setText(QStringLiteral("Game Icon / Game Pic"));
    ChangeAvatar->setText(QStringLiteral("Profile avatar"));
    Connect_btn->setText(QStringLiteral("Connect PS4"));
    Cache_label->setText(QStringLiteral("Caching"));
    Credits->setText(Update::projectLinkHtml(QStringLiteral("Made by the Orvelle project"), QStringLiteral("#98ff58")));
    PayPal->setText(Update::projectLinkHtml(QStringLiteral("Support me (PayPal)"), QStringLiteral("#98ff58")));
    menuSettings->setTitle(QStringLiteral("Settings"));
    Options->setText(QStringLiteral("Options..."));
    About->setText(QStringLiteral("About"));
}

// Turns the status and the four captions green when connected and red when not, and sets the
// status text to match.
void Ui_IPortWindow::ChangeColors(bool Connected)
{
    const QString style =
        Connected ? QStringLiteral("color: rgb(92, 213, 21);") : QStringLiteral("color: rgb(255, 0, 0);");
    Status->setText(Connected ? QStringLiteral("Connected") : QStringLiteral("Not Connected"));
    for (QLabel* label : {Status, IP_Label, Port_Label, Change_label, Cache_label})
        label->setStyleSheet(style);
}

// The dialog goes into the shared window holder; saving it applies the new preferences to this
// window.
void Ui_IPortWindow::OpenOptions()
{
    auto* dialog = new QDialog;
    auto* form = new Ui_OptionsWin(dialog);
    form->setupUi(dialog);
    connect(form, &Ui_OptionsWin::saved, this, &Ui_IPortWindow::applyPreferences);
    window.show(dialog, form);
}

void Ui_IPortWindow::applyPreferences(const Preferences& p)
{
    // A field still holding the old default takes the new one; what the user typed stays.
    if (IP_input->text() == userIp)
        IP_input->setText(p.userIp);
    // For example, a port field still showing the old default takes the new one, while a port the
    // user typed stays.
    if (Port_input->text() == userPort)
        Port_input->setText(p.userPort);
    Port_input->setPlaceholderText(p.userPort);
    takePreferences(p);
}

// Re-reads the preference file so every other setting in it is kept, and writes only when the
// address changed. On a write failure the in-memory defaults stay as they were and a warning is
// logged.
void Ui_IPortWindow::rememberConsole()
{
    Preferences p = PreferencesFile::readAll(DataPaths::prefFile());
    if (p.userIp == state.IP && p.userPort == state.Port)
        return;
    p.userIp = state.IP;
    p.userPort = state.Port;
    try {
        PreferencesFile::write(DataPaths::prefFile(), p);
    } catch (const OrvelleError& e) {
        logIt(QStringLiteral("Remembering the console %1:%2, pref.ini: %3").arg(state.IP, state.Port, e.text()),
              QStringLiteral("Warning"));
        return;
    }
    userIp = p.userIp;
    userPort = p.userPort;
}

QString Ui_IPortWindow::connectFailure(const QString& reason) const
{
    const QString address = state.IP + QLatin1Char(':') + state.Port;
    // m_reached, set by the job's connected signal, tells an address that never answered from a
    // failure after the console replied.
    if (m_reached)
        return QStringLiteral("The console at %1 answered, but then this failed: %2").arg(address, reason);
    return QStringLiteral("Couldn't connect to %1: %2\nCheck that the console's FTP payload is running (start it "
                          "again after the console slept or restarted), that the port is the payload's (1337; other "
                          "payloads use 2121) and that the PC and the console are on the same network; see "
                          "Troubleshooting in the README")
        .arg(address, reason);
}

void Ui_IPortWindow::about()
{
    openMessage(window, QStringLiteral("About"), mainWindow);
}

void Ui_IPortWindow::OpenWindow(const QString& WinType)
{
    // Hidden first; if the editor then fails to build, failAttempt shows the main window again.
    mainWindow->hide();
    // Kept local until built: an editor that fails to build is never shown.
    auto editor = std::make_unique<QWidget>();
    QObject* form = nullptr;
    if (WinType == QLatin1String("GameIcon")) {
        auto* icons = new Ui_ChangeIconWindow(editor.get());
        form = icons;
        icons->setupUi(editor.get(), state.IP, state.Port, state.Game, userFont, userIPath, userDPath, userHB,
                       state.all_CUSA_ex, w, h);
        // The editor is told which titles were skipped during the connect.
        icons->noteSkipped(state.skipped);
    } else {
        auto* avatars = new Ui_ChangeAvatarWin(editor.get());
        form = avatars;
        avatars->setupUi(editor.get(), state.userID, state.IP, state.Port, w, h);
        avatars->noteCaching(state.notes);
    }
    // Closing the editor brings the main window back instead of ending the application.
    editor->installEventFilter(this);
    window.show(editor.release(), form);
}

bool Ui_IPortWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only a close of the visible main window asks to quit; an ignored close keeps the window open
    // while the question is up or the work ends.
    if (event->type() == QEvent::Close && watched == mainWindow && mainWindow->isVisible()) {
        // Closing the main window ends the application, whatever else is open, once no work on
        // the console is left to end properly (or the user chose to quit at once).
        if (!requestQuit()) {
            event->ignore();
            return true;
        }
    }
    // window.window() is the holder's current window; a close of anything else passes through.
    if (event->type() == QEvent::Close && watched == window.window() && watched != mainWindow) {
        // Closing the editor while it fills in stops the rest of the connect; no half file stays.
        if (watched == m_editor) {
            m_editor = nullptr;
            if (m_job)
                ConsoleWork::instance().cancel(m_job, Cancel::Stop);
        }
        // Shown before the editor goes, so the application never sees its last window closed.
        showReady(QStringLiteral("Waiting to connect..."), false);
        mainWindow->show();
        mainWindow->raise();
        // The editor, and any run of its confirm dialog, go once this event is over.
        QTimer::singleShot(0, this, [this, watched] {
            // The holder is cleared only if it still holds the closed editor, since another window
            // may have been shown since.
            if (window.window() == watched)
                window.clear();
        });
    }
    return QObject::eventFilter(watched, event);
}

void Ui_IPortWindow::Check_IPort()
{
    // While an attempt runs the button reads Cancel, so a click cancels.
    if (m_job) {
        CancelAttempt();
        return;
    }
    state.IP = IP_input->text();
    state.Port = Port_input->text();
    try {
        // The address check may throw; that failure is only logged, and no attempt starts.
        Connect_PS4(Discovery::addressIsValid(state.IP, state.Port));
    } catch (const OrvelleError& e) {
        logIt(e.text(), QStringLiteral("Warning"));
    } catch (const std::exception& e) {
        logIt(QString::fromLocal8Bit(e.what()), QStringLiteral("Warning"));
    }
}

void Ui_IPortWindow::Connect_PS4(bool isvalid)
{
    // A bad address turns the captions red and shows the "Invalid" message.
    if (!isvalid) {
        ChangeColors(false);
        openMessage(window, QStringLiteral("Invalid"), mainWindow);
        return;
    }
    // Every attempt starts from nothing: an earlier one may have failed half-way.
    state.Game.clear();
    state.all_CUSA.clear();
    state.all_CUSA_ex.clear();
    state.iconDirs.clear();
    state.userID.clear();
    state.skipped.clear();
    startConnect(GameIcon->isChecked() ? ConnectJob::Titles : ConnectJob::Accounts, false);
}

// Starts one connect attempt, either from the main window or as a Refresh of an open editor, and
// resets what the last attempt left in m_reached and m_buildFailure.
void Ui_IPortWindow::startConnect(ConnectJob::Mode mode, bool refresh)
{
    CacheBar->setValue(0);
    m_reached = false;
    m_buildFailure.clear();
    m_mode = mode;
    ConsoleWork::Ticket ticket;
    // The console is keyed by "ip:port", as the folder runs key theirs.
    ticket.console = state.IP + QLatin1Char(':') + state.Port;
    ticket.what = QStringLiteral("the connect to ") + ticket.console;
    ConsoleWork& work = ConsoleWork::instance();
    ConnectJob* job = work.add(std::make_unique<ConnectJob>(mode, state.IP, state.Port, userHB), ticket, this);
    job->setRefresh(refresh);
    m_job = job;
    connect(job, &ConnectJob::connected, this, [this] {
        m_reached = true;
        // During a Refresh the editor stays open, so the main window's colours are left as they
        // are.
        if (!m_editor)
            enterConnectedState();
    });
    connect(job, &Job::status, this, [this](const QString& text) { Status->setText(text); });
    connect(job, &ConnectJob::progress, this, &Ui_IPortWindow::showProgress);
    connect(job, &ConnectJob::listed, this, &Ui_IPortWindow::listed);
    // Each title or account goes to the editor as it is settled, in the order the connect said.
    connect(job, &ConnectJob::arrived, this, [this](const QString& id, const QString& text) {
        // The editor is looked up when the item is applied, not when it arrives; an item finding
        // no editor is dropped.
        queueForEditor([this, id, text] {
            if (auto* icons = loadingIcons())
                icons->titleArrived(id, text);
            else if (auto* avatars = loadingAvatars())
                avatars->accountArrived(id, text);
        });
    });
    connect(job, &ConnectJob::titleListed, this,
            [this](const QString& id, const QString& folder, const QStringList& lines) {
                queueForEditor([this, id, folder, lines] {
                    if (auto* icons = loadingIcons())
                        icons->noteListing(id, folder, lines);
                });
            });
    connect(job, &ConnectJob::failed, this, [this](const QString& id, const QString& reason) {
        queueForEditor([this, id, reason] {
            if (auto* icons = loadingIcons())
                icons->titleFailed(id, reason);
            else if (auto* avatars = loadingAvatars())
                avatars->accountFailed(id, reason);
        });
    });
    connect(job, &ConnectJob::dropped, this, [this](const QString& id, const QString& reason) {
        queueForEditor([this, id, reason] {
            if (auto* icons = loadingIcons())
                icons->titleDropped(id, reason);
        });
    });
    // The end of the job settles the attempt.
    connect(job, &Job::ended, this, &Ui_IPortWindow::attemptEnded);
    // Controls are switched before start(), so the button already reads Cancel when the first
    // status arrives.
    setAttemptControls(true);
    work.start(job);
}

// The single-shot timer is made once and reused. It is started only when idle, so a burst of
// arrivals is handled in one pass of the event loop.
void Ui_IPortWindow::queueForEditor(std::function<void()> apply)
{
    m_queued.push_back(std::move(apply));
    if (!m_queueTimer) {
        m_queueTimer = new QTimer(this);
        m_queueTimer->setSingleShot(true);
        connect(m_queueTimer, &QTimer::timeout, this, [this] { applyQueued(8); });
    }
    if (!m_queueTimer->isActive())
        m_queueTimer->start(0);
}

// A negative budget drains the whole queue. Otherwise the time is checked after each item, so at
// least one item always runs: with a budget of 8 ms and items of 3 ms each, three items run before
// the loop yields.
void Ui_IPortWindow::applyQueued(int budgetMs)
{
    QElapsedTimer spent;
    spent.start();
    while (!m_queued.empty()) {
        const std::function<void()> apply = std::move(m_queued.front());
        m_queued.pop_front();
        apply();
        if (budgetMs >= 0 && spent.elapsed() >= budgetMs)
            break;
    }
    // The rest after the window has painted and taken input.
    if (!m_queued.empty())
        m_queueTimer->start(0);
}

void Ui_IPortWindow::showProgress(int done, int total)
{
    // The status says whether titles or accounts are being cached, with the counts.
    Status->setText(Progress::countText(m_mode == ConnectJob::Titles ? QStringLiteral("Caching titles")
                                                                     : QStringLiteral("Caching accounts"),
                                        done, total));
    CacheBar->setValue(Progress::percent(done, total));
    if (LoadingRow* row = loadingRow())
        row->showProgress(done, total);
}

Ui_ChangeIconWindow* Ui_IPortWindow::loadingIcons() const
{
    // Only an editor built during this attempt counts as loading; without one, queued items and
    // listings go nowhere.
    return m_editor ? window.form<Ui_ChangeIconWindow>() : nullptr;
}

Ui_ChangeAvatarWin* Ui_IPortWindow::loadingAvatars() const
{
    return m_editor ? window.form<Ui_ChangeAvatarWin>() : nullptr;
}

LoadingRow* Ui_IPortWindow::loadingRow() const
{
    if (auto* icons = loadingIcons())
        return icons->loadingRow;
    if (auto* avatars = loadingAvatars())
        return avatars->loadingRow;
    return nullptr;
}

void Ui_IPortWindow::listed(const QStringList& ids, const QStringList& external, const QStringList& skipped)
{
    // Every item queued so far is applied before the list is, so nothing earlier lands after the
    // relist.
    applyQueued(-1);
    state.all_CUSA_ex = external;
    // A Refresh: the editor open lists them afresh.
    if (auto* icons = loadingIcons()) {
        icons->relist(ids, external);
        icons->noteSkipped(skipped);
        return;
    }
    if (auto* avatars = loadingAvatars()) {
        avatars->relist(ids);
        return;
    }
    // Nothing listed: the end of the attempt says so.
    if (ids.isEmpty())
        return;
    try {
        // Building the editor can throw. The failure is kept and the attempt cancelled, and
        // attemptEnded reports it from its Cancelled branch.
        openListed(ids, external, skipped);
    } catch (const std::exception& e) {
        // The editor can't be built: the attempt ends with that failure.
        m_buildFailure = failureText(e);
        CancelAttempt();
    }
}

void Ui_IPortWindow::openListed(const QStringList& ids, const QStringList& external, const QStringList& skipped)
{
    auto editor = std::make_unique<QWidget>();
    QObject* form = nullptr;
    LoadingRow* row = nullptr;
    if (m_mode == ConnectJob::Titles) {
        auto* icons = new Ui_ChangeIconWindow(editor.get());
        form = icons;
        icons->setupListed(editor.get(), state.IP, state.Port, ids, userFont, userIPath, userDPath, userHB, external, w,
                           h);
        icons->noteSkipped(skipped);
        row = icons->loadingRow;
    } else {
        auto* avatars = new Ui_ChangeAvatarWin(editor.get());
        form = avatars;
        avatars->setupListed(editor.get(), ids, state.IP, state.Port, w, h);
        row = avatars->loadingRow;
    }
    // The editor's loading row can cancel the attempt or ask for a Refresh.
    connect(row, &LoadingRow::cancelRequested, this, &Ui_IPortWindow::CancelAttempt);
    connect(row, &LoadingRow::refreshRequested, this, &Ui_IPortWindow::refresh);
    mainWindow->hide();
    editor->installEventFilter(this);
    // Setting m_editor makes loadingIcons and loadingAvatars return this editor's form from now
    // on.
    m_editor = editor.get();
    window.show(editor.release(), form);
}

void Ui_IPortWindow::refresh()
{
    // A Refresh needs an open editor and no attempt under way.
    if (m_job || !m_editor)
        return;
    // A run would write the very cache the refresh fills: one after the other.
    if (ConsoleWork::instance().count(false) > 0) {
        loadingRow()->showEnded(
            QStringLiteral("Refresh waits until the work on the console has ended: press it again then."), false);
        return;
    }
    // Same mode, with refresh set on the job.
    startConnect(m_mode, true);
}

void Ui_IPortWindow::CancelAttempt()
{
    // A connect attempt is stopped at once, not after a step as a folder run is.
    if (m_job)
        ConsoleWork::instance().cancel(m_job, Cancel::Now);
}

bool Ui_IPortWindow::busy() const
{
    return m_job != nullptr;
}

void Ui_IPortWindow::setAttemptControls(bool running)
{
    GameIcon->setEnabled(!running);
    ChangeAvatar->setEnabled(!running);
    // Connect stays enabled while running, because it is then the Cancel button.
    Connect_btn->setEnabled(true);
    // Return never cancels an attempt that a second press of it meant to start: Escape does.
    Connect_btn->setText(running ? QStringLiteral("Cancel") : QStringLiteral("Connect PS4"));
}

void Ui_IPortWindow::enterConnectedState()
{
    ChangeColors(true);
}

void Ui_IPortWindow::attemptEnded()
{
    // m_job is cleared first, so handlers that run from here on see no attempt under way.
    ConnectJob* const job = std::exchange(m_job, nullptr);
    job->wait();
    // Everything the connect said reaches the editor before its end does.
    applyQueued(-1);
    // filled tells whether the editor got at least one title or account to work with.
    const bool filled =
        (loadingIcons() && loadingIcons()->anyArrived()) || (loadingAvatars() && loadingAvatars()->anyArrived());
    auto giveUp = [this](const QString& text) {
        // An editor with nothing in it is no help: the main window says what went wrong.
        if (m_editor) {
            m_editor = nullptr;
            window.clear();
        }
        failAttempt(connectFailure(text));
    };
    switch (job->outcome()) {
    case Job::Outcome::Done: {
        const ConnectJob::Found& found = job->found();
        // A finished connect replaces the whole shared state with what it found.
        state.Game = found.Game;
        state.all_CUSA = found.all_CUSA;
        state.all_CUSA_ex = found.all_CUSA_ex;
        state.iconDirs = found.iconDirs;
        state.userID = found.userID;
        state.skipped = found.skipped;
        state.notes = found.notes;
        // The next start offers this console again.
        rememberConsole();
        // An editor that was opened but got nothing is closed, and the failure is shown on the
        // main window.
        if (m_editor && !filled) {
            giveUp(m_mode == ConnectJob::Titles ? QStringLiteral("No game icon was cached, so there is nothing to show")
                                                : QStringLiteral("No user account was found on the console"));
            break;
        }
        Status->setText(QStringLiteral("Connected"));
        setAttemptControls(false);
        // After a connect, the main window's controls stay off; new work goes through the open
        // editor.
        Connect_btn->setEnabled(false);
        GameIcon->setEnabled(false);
        ChangeAvatar->setEnabled(false);
        if (auto* avatars = loadingAvatars()) {
            avatars->loadingEnded(QString(), true);
            avatars->noteCaching(state.notes);
        } else if (auto* icons = loadingIcons()) {
            icons->loadingEnded(QString(), true);
        } else {
            // Nothing was listed: the editor is built now, and says why it can't be when it can't.
            try {
                OpenWindow(GameIcon->isChecked() ? QStringLiteral("GameIcon") : QStringLiteral("ChangeAvatar"));
            } catch (const std::exception& e) {
                failAttempt(connectFailure(failureText(e)));
            }
        }
        break;
    }
    case Job::Outcome::Cancelled:
        // A cancel caused by an editor that failed to build is reported as that failure, not as a
        // cancel.
        if (!m_buildFailure.isEmpty()) {
            failAttempt(connectFailure(m_buildFailure));
        } else if (filled) {
            // Cancelled from the editor: what arrived stays to work with.
            const QString text = QStringLiteral("Loading cancelled: Refresh fetches everything again.");
            if (auto* icons = loadingIcons())
                icons->loadingEnded(text, true);
            else if (auto* avatars = loadingAvatars())
                avatars->loadingEnded(text, true);
            Status->setText(QStringLiteral("Connected"));
            setAttemptControls(false);
            Connect_btn->setEnabled(false);
            GameIcon->setEnabled(false);
            ChangeAvatar->setEnabled(false);
        } else {
            // Nothing arrived: the empty editor goes and the main window returns, saying the
            // attempt was cancelled.
            if (m_editor) {
                m_editor = nullptr;
                window.clear();
                mainWindow->show();
            }
            showReady(QStringLiteral("Cancelled"), true);
        }
        break;
    // Every other outcome is a failure, shown in the editor when it has something in it, and
    // otherwise on the main window.
    default:
        if (filled) {
            // The console failed part-way: what arrived stays, and the editor says what happened.
            const QString text = connectFailure(job->failure());
            if (auto* icons = loadingIcons())
                icons->loadingEnded(text, false);
            else if (auto* avatars = loadingAvatars())
                avatars->loadingEnded(text, false);
            Status->setText(QStringLiteral("Not Connected"));
            setAttemptControls(false);
        } else {
            giveUp(job->failure());
        }
        break;
    }
}

// A failure turns the captions red; otherwise they go back to blue. Either way the bar is emptied
// and the controls are restored for a new attempt.
void Ui_IPortWindow::showReady(const QString& status, bool failed)
{
    if (failed) {
        ChangeColors(false);
    } else {
        for (QLabel* label : {IP_Label, Port_Label, Change_label, Cache_label})
            label->setStyleSheet(kBlueText);
        Status->setStyleSheet(kBlueText);
    }
    Status->setText(status);
    CacheBar->setValue(0);
    setAttemptControls(false);
}

// Resets the main window to Not Connected and shows the failure in a message over it.
void Ui_IPortWindow::failAttempt(const QString& text)
{
    showReady(QStringLiteral("Not Connected"), true);
    // The editor may have hidden the window before it failed to build.
    mainWindow->show();
    openMessage(window, text, mainWindow);
}

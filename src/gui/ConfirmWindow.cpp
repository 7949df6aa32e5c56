#include "gui/ConfirmWindow.h"

#include "core/ConsoleWork.h"
#include "core/DataPaths.h"
#include "core/Originals.h"
#include "gui/Assets.h"
#include "gui/Message.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>

#include <utility>

namespace {

const QString kGreen = QStringLiteral("font: 10pt; color: rgb(5, 255, 20);");
const QString kRed = QStringLiteral("font: 10pt; color: rgb(255, 120, 120);");
const QString kWhite = QStringLiteral("color: rgb(255, 255, 255);");
// Grey buttons on the dark backdrop; the one with the keyboard focus wears an amber ring, drawn
// where the backdrop showed (amber on the grey face would hardly show), and a disabled one is darker
// with a dashed edge, its text still readable.
const QString kButton =
    QStringLiteral("QPushButton { background-color: rgb(190, 190, 190); color: rgb(0, 0, 0); margin: 3px;"
                   " border: 2px solid rgb(150, 150, 150); border-radius: 4px; }"
                   "QPushButton:focus { margin: 0px; border: 5px solid rgb(255, 200, 40); }"
                   "QPushButton:disabled { background-color: rgb(150, 150, 150); color: rgb(0, 0, 0);"
                   " border: 2px dashed rgb(95, 95, 95); }");
// The percentages stay white on the empty track and on the filled part alike.
const QString kBar = QStringLiteral("QProgressBar { background-color: rgb(25, 25, 25); color: rgb(255, 255, 255);"
                                    " border: 1px solid rgb(160, 160, 160); border-radius: 3px; text-align: center; }"
                                    "QProgressBar::chunk { background-color: rgb(20, 100, 60); }");

QFont comic(int points, bool italic = false)
{
    QFont f(QStringLiteral("Comic Sans MS"), points);
    f.setItalic(italic);
    return f;
}

} // namespace

Ui_ConfirmWindow::~Ui_ConfirmWindow()
{
    if (m_job)
        ConsoleWork::instance().detach(m_job, Cancel::Stop);
}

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
        b->setStyleSheet(kButton);
        // Enter presses the button that has the focus, as in a dialog.
        b->setAutoDefault(true);
        return b;
    };
    // Made before the backdrop, so it lies beneath it until a run ends well and raises it; till
    // then Tab passes it by.
    Ok = button("Ok", QRect(175, 150, 150, 41));
    Ok->setFocusPolicy(Qt::NoFocus);

    graphicsView = new QGraphicsView(ConfirmWindow);
    graphicsView->setObjectName(QStringLiteral("graphicsView"));
    graphicsView->setGeometry(0, 0, 500, 500);
    graphicsView->setStyleSheet(QStringLiteral("background-color: rgb(50, 50, 50);"));
    graphicsView->setFocusPolicy(Qt::NoFocus);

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
        label->setStyleSheet(kWhite);
        label->setAlignment(Qt::AlignCenter);
        bar = new QProgressBar(ConfirmWindow);
        bar->setObjectName(QLatin1String(barName));
        bar->setGeometry(170, y + 5, 310, 30);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(true);
        bar->setAlignment(Qt::AlignCenter);
        bar->setStyleSheet(kBar);
    };
    row("Checking", "CheckingBar", 260, Checking, CheckingBar);
    row("Resizing_label", "ResizingBar", 330, Resizing_label, ResizingBar);
    row("Uploading_label", "UploadingBar", 400, Uploading_label, UploadingBar);

    retranslateUi(ConfirmWindow);
    connect(Yes, &QPushButton::clicked, this, &Ui_ConfirmWindow::Resize_Upload);
    connect(No, &QPushButton::clicked, this, [this] {
        if (m_asking)
            answer(false);
        else if (m_state == State::Running)
            cancelRun();
        else
            dialog->close();
    });
    ConfirmWindow->installEventFilter(this);
    connect(Ok, &QPushButton::clicked, ConfirmWindow, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), ConfirmWindow);
    connect(escape, &QShortcut::activated, this, &Ui_ConfirmWindow::escape);
    // Yes is the first answer the keyboard meets.
    QWidget::setTabOrder(Yes, No);
    Yes->setFocus();
}

void Ui_ConfirmWindow::escape()
{
    if (m_state == State::Asking)
        No->click();
    else if (Ok->isVisible() && Ok->isEnabled())
        Ok->click();
    else if (m_state != State::Running)
        dialog->close();
}

void Ui_ConfirmWindow::retranslateUi(QWidget* ConfirmWindow)
{
    ConfirmWindow->setWindowTitle(QStringLiteral("Confirm"));
    if (!restoreMode)
        Statement->setText(ConfirmType == AvatarMode ? QStringLiteral("Are you sure you want to change the avatar?")
                                                     : QStringLiteral("Are you sure you want to change the icon?"));
    else
        setSubjectName(QString());
    Yes->setText(QStringLiteral("Yes"));
    No->setText(QStringLiteral("No"));
    Ok->setText(QStringLiteral("Ok"));
    Checking->setText(QStringLiteral("Validation"));
    Resizing_label->setText(QStringLiteral("Conversion"));
    Uploading_label->setText(QStringLiteral("Sending"));
}

void Ui_ConfirmWindow::setSubjectName(const QString& name)
{
    if (restoreMode)
        Statement->setText(Originals::restoreQuestion(ConfirmType == AvatarMode ? CurrentUser : Current_CUSA, name));
}

void Ui_ConfirmWindow::answer(bool yes)
{
    m_asking = false;
    Yes->setEnabled(false);
    No->setText(QStringLiteral("Cancel"));
    if (m_job)
        m_job->answer(yes);
}

void Ui_ConfirmWindow::Resize_Upload()
{
    if (m_asking) {
        answer(true);
        return;
    }
    if (m_state != State::Asking)
        return;
    m_state = State::Running;
    Yes->setEnabled(false);
    // No stops the run from here on: at the next step, letting a file being sent finish.
    No->setText(QStringLiteral("Cancel"));

    ConfirmRun::Input in;
    in.kind = restoreMode ? ConfirmRun::Restore : ConfirmType == IconMode ? ConfirmRun::Icon : ConfirmRun::Avatar;
    in.avatarMode = ConfirmType == AvatarMode;
    in.iconPath = changeIconPath;
    in.bgPath = changeBgPath;
    in.iconFraming = iconFraming;
    in.bgFraming = bgFraming;
    in.ip = IP;
    in.port = Port;
    in.titleId = Current_CUSA;
    in.exGames = exGames;
    in.account = CurrentUser;
    const QString id = in.avatarMode ? in.account : in.titleId;
    ConsoleWork::Ticket ticket;
    ticket.id = id;
    ticket.console = IP + QLatin1Char(':') + Port;
    ticket.what = (restoreMode               ? QStringLiteral("the restore of ")
                   : ConfirmType == IconMode ? QStringLiteral("the icon run of ")
                                             : QStringLiteral("the avatar run of ")) +
                  id;
    ConsoleWork& work = ConsoleWork::instance();
    ConfirmRun* job = work.add(std::make_unique<ConfirmRun>(in), ticket, this);
    m_job = job;
    QProgressBar* const bars[] = {CheckingBar, ResizingBar, UploadingBar};
    connect(job, &Job::bar, this, [this, bars](int which, int from, int to) {
        if (from == to)
            m_timeline.setValue(bars[which], from);
        else
            m_timeline.run(bars[which], from, to);
    });
    connect(job, &ConfirmRun::sending, this, [this](const QString& name) {
        // The Sending bar names the file on its way.
        m_timeline.add([this, name] {
            if (!name.isEmpty())
                m_lastSending = name;
            UploadingBar->setFormat(name.isEmpty() ? QStringLiteral("%p%") : name + QStringLiteral("  %p%"));
        });
    });
    connect(job, &ConfirmRun::ending, this, [this](bool green, const QString& statement, bool okEnabled) {
        m_timeline.add([=] {
            m_succeeded = green;
            showEnding(green ? kGreen : kRed, statement, okEnabled);
        });
    });
    connect(job, &ConfirmRun::statement, this, [this](const QString& text) {
        m_timeline.add([this, text] {
            Statement->setStyleSheet(kWhite);
            Statement->setText(text);
        });
    });
    connect(job, &ConfirmRun::asking, this, [this](const QString& question) {
        m_timeline.add([this, question] {
            // The run waits on the user: the question and its two answers.
            Statement->setText(question);
            Yes->setEnabled(true);
            No->setText(QStringLiteral("No"));
            m_asking = true;
        });
    });
    connect(job, &ConfirmRun::message, this,
            [this](const QString& type) { m_timeline.add([this, type] { openMessage(window, type, dialog); }); });
    connect(job, &Job::status, this, [this](const QString& text) {
        m_timeline.add([this, text] {
            Statement->setStyleSheet(kWhite);
            Statement->setText(text);
        });
    });
    connect(job, &Job::ended, this, &Ui_ConfirmWindow::runFinished);
    // Another job on the same title or account goes first; the dialog says what it waits for.
    const QString question = Statement->text();
    connect(&work, &ConsoleWork::waiting, this, [this, job](Job* waiting, const QString& text) {
        if (waiting == job)
            Statement->setText(text);
    });
    connect(&work, &ConsoleWork::started, this, [this, job, question](Job* started) {
        if (started == job)
            Statement->setText(question);
    });
    work.start(job);
}

void Ui_ConfirmWindow::cancelRun()
{
    if (m_job)
        m_stopAsked = true;
    if (m_job)
        ConsoleWork::instance().cancel(m_job, Cancel::Stop);
}

QString Ui_ConfirmWindow::endingLine() const
{
    const QString what = restoreMode               ? QStringLiteral("The restore of ")
                         : ConfirmType == IconMode ? QStringLiteral("The icon run of ")
                                                   : QStringLiteral("The avatar run of ");
    const QString id = ConfirmType == IconMode ? Current_CUSA : CurrentUser;
    if (m_succeeded)
        return what + id + QStringLiteral(" is done.");
    // A run asked to stop may still end its own way (the file on its way sent, the rest put back).
    const bool stopped = m_state == State::Stopped || m_stopAsked;
    const QString how = stopped ? QStringLiteral(" stopped") : QStringLiteral(" failed");
    const QString where = m_lastSending.isEmpty() ? QString() : QStringLiteral(" at ") + m_lastSending;
    const QString statement = Statement ? Statement->text().simplified() : QString();
    return what + id + how + where + (statement.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + statement);
}

bool Ui_ConfirmWindow::busy() const
{
    return m_job || !m_timeline.idle();
}

bool Ui_ConfirmWindow::raiseIfRunning(const WindowSlot& slot)
{
    const auto* form = slot.form<Ui_ConfirmWindow>();
    if (!form || !form->busy())
        return false;
    slot.window()->show();
    slot.window()->raise();
    slot.window()->activateWindow();
    return true;
}

void Ui_ConfirmWindow::runFinished()
{
    ConfirmRun* const job = std::exchange(m_job, nullptr);
    job->wait();
    image = job->binding();
    const State ended = job->finished() ? State::Finished : State::Stopped;
    m_timeline.add([this, ended] {
        m_state = ended;
        if (ended == State::Stopped) {
            No->setEnabled(false);
            No->setText(QStringLiteral("No"));
        }
        emit runEnded();
    });
    // What is still waiting to be shown is shown at once: the work is over.
    m_timeline.flush();
}

bool Ui_ConfirmWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Closing the window stops a run as No does: a file being sent is finished first and what was
    // sent put back. Its end is told wherever the user looks then, not in a window that's gone.
    if (watched == dialog && event->type() == QEvent::Close && m_job)
        ConsoleWork::instance().detach(m_job, Cancel::Stop);
    if (watched == dialog && event->type() == QEvent::Close && m_state == State::Asking && !m_job)
        emit declined();
    // Over its editor, the dialog takes the keyboard with Yes, whatever the editor had.
    if (watched == dialog && event->type() == QEvent::WindowActivate && m_state == State::Asking)
        Yes->setFocus();
    return QObject::eventFilter(watched, event);
}

void Ui_ConfirmWindow::showEnding(const QString& style, const QString& statement, bool okEnabled)
{
    Statement->setStyleSheet(style);
    Statement->setText(statement);
    No->hide();
    Yes->hide();
    Ok->raise();
    Ok->setEnabled(okEnabled);
    // Enter and Escape now both answer Ok.
    Ok->setFocusPolicy(Qt::StrongFocus);
    Ok->setFocus();
}

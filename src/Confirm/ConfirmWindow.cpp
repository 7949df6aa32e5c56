#include "Confirm/ConfirmWindow.h"

#include "settings/Message.h"
#include "shell/Assets.h"
#include "shell/DataPaths.h"
#include "shell/Originals.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

const QString kGreen = QStringLiteral("font: 10pt; color: rgb(5, 255, 20);");
const QString kRed = QStringLiteral("font: 10pt; color: rgb(255, 70, 70);");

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
}

void Ui_ConfirmWindow::retranslateUi(QWidget* ConfirmWindow)
{
    ConfirmWindow->setWindowTitle(QStringLiteral("Confirm"));
    if (!restoreMode)
        Statement->setText(QStringLiteral("Are sure you want to change the icon?"));
    else
        setSubjectName(QString());
    Yes->setText(QStringLiteral("Yes"));
    No->setText(QStringLiteral("No"));
    Ok->setText(QStringLiteral("Ok"));
    Checking->setText(QStringLiteral("Validation"));
    Resizing_label->setText(QStringLiteral("Convertion"));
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
    in.ip = IP;
    in.port = Port;
    in.titleId = Current_CUSA;
    in.exGames = exGames;
    in.account = CurrentUser;
    m_job = std::make_unique<ConfirmRun>(in);
    ConfirmRun* job = m_job.get();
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
            UploadingBar->setFormat(name.isEmpty() ? QStringLiteral("%p%") : name + QStringLiteral("  %p%"));
        });
    });
    connect(job, &ConfirmRun::ending, this, [this](bool green, const QString& statement, bool okEnabled) {
        m_timeline.add([=] { showEnding(green ? kGreen : kRed, statement, okEnabled); });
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
            [this](const QString& type) { m_timeline.add([this, type] { openMessage(window, type); }); });
    connect(job, &Job::ended, this, &Ui_ConfirmWindow::runFinished);
    job->start();
}

void Ui_ConfirmWindow::cancelRun()
{
    if (m_job)
        m_job->cancel(Cancel::Stop);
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
    const std::unique_ptr<ConfirmRun> job = std::move(m_job);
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
    // Closing the window stops a run as No does: nothing goes on behind a window that's gone, and
    // a file being sent is finished first.
    if (watched == dialog && event->type() == QEvent::Close && m_job)
        m_job->cancel(Cancel::Stop);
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
}

#pragma once

#include "core/AppState.h"
#include "core/ConnectJob.h"
#include "core/Preferences.h"
#include "gui/Progress.h"
#include "gui/WindowSlot.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>

class LoadingRow;
class Ui_ChangeAvatarWin;
class Ui_ChangeIconWindow;
class QAction;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QWidget;

// The main window: console address, mode choice, connection state and caching progress; hands
// over to an editor once the console's titles or accounts are cached.
// Its Preferences: read once when the window is built, and as Options saves them.
class Ui_IPortWindow : public QObject, public Preferences {
    Q_OBJECT
public:
    explicit Ui_IPortWindow(AppState& state, QObject* parent = nullptr);
    // Cancels an attempt still running and waits for its thread.
    ~Ui_IPortWindow() override;

    void setupUi(QMainWindow* IPortWindow, int w, int h);
    void retranslateUi(QMainWindow* IPortWindow);

    void ChangeColors(bool Connected);
    // Preferences saved in the options dialog take effect at once.
    void applyPreferences(const Preferences& p);
    // The six preference fields from `p`.
    void takePreferences(const Preferences& p) { Preferences::operator=(p); }
    void OpenOptions();
    void about();
    void OpenWindow(const QString& WinType);

    // Connect, or Cancel while an attempt runs.
    void Check_IPort();
    void Connect_PS4(bool isvalid);
    // Ends the attempt under way: its connections close, no partial cache file stays, and the
    // window is ready for the next one.
    void CancelAttempt();
    // True while an attempt runs.
    bool busy() const;
    // Closing the main window: quits, unless work on the console still runs. Then it asks, says
    // what the work does, and quits once it has ended, or at once if the user chooses so.
    // False while Orvelle waits to quit.
    bool requestQuit();
    // The choice to quit at once: every job is cancelled where it is, what each left is logged
    // (and shown), and the application quits.
    void quitAtOnce();

    AppState& state;
    QMainWindow* mainWindow = nullptr;
    double ver = 0;
    int w = 0;
    int h = 0;

    QWidget* centralwidget = nullptr;
    QLabel* Status = nullptr;
    QLabel* hidenLabel = nullptr;
    QLabel* IP_Label = nullptr;
    QLineEdit* IP_input = nullptr;
    QLabel* Port_Label = nullptr;
    QLineEdit* Port_input = nullptr;
    QGridLayout* modeBlock = nullptr;
    QLabel* Change_label = nullptr;
    QRadioButton* GameIcon = nullptr;
    QRadioButton* ChangeAvatar = nullptr;
    QPushButton* Connect_btn = nullptr;
    QFrame* line = nullptr;
    QLabel* Cache_label = nullptr;
    QProgressBar* CacheBar = nullptr;
    QLabel* Credits = nullptr;
    QLabel* PayPal = nullptr;
    QMenuBar* menuBar = nullptr;
    QMenu* menuSettings = nullptr;
    QAction* Options = nullptr;
    QAction* About = nullptr;

    // The secondary window opened last: options, About, a connect message or the editor.
    WindowSlot window;
    // The question asked when quitting while work on the console runs.
    WindowSlot quitQuestion;

signals:
    // The application is about to quit: nothing of the console's work is left running.
    void quitting();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startConnect(ConnectJob::Mode mode, bool refresh);
    // Discovery listed the titles or accounts: the editor opens on them (or, for a Refresh, lists
    // them afresh) and fills in as each is cached.
    void listed(const QStringList& ids, const QStringList& external, const QStringList& skipped);
    void openListed(const QStringList& ids, const QStringList& external, const QStringList& skipped);
    // The status's count and the bar, from one measure.
    void showProgress(int done, int total);
    // The editor's Refresh: every title or account fetched again, the editor filling in anew.
    void refresh();
    // The editor the connect under way (or the last one) fills in, while it is open.
    Ui_ChangeIconWindow* loadingIcons() const;
    Ui_ChangeAvatarWin* loadingAvatars() const;
    LoadingRow* loadingRow() const;
    void enterConnectedState();
    void attemptEnded();
    void failAttempt(const QString& text);
    // Connect and the mode buttons enabled, the bar at 0: another attempt can start.
    void showReady(const QString& status, bool failed);
    void setAttemptControls(bool running);
    // After a successful connect: its address goes to pref.ini, as Options writes it.
    void rememberConsole();
    // The failure message: the address, and before the console answered, what to check.
    QString connectFailure(const QString& reason) const;

    // What the question says while Orvelle waits to quit.
    QString quitText() const;
    // What work no window watched does or ended with: said on the status line while this window shows.
    void watchConsoleWork();
    // The connect's news for the editor (a title arrived, failed, dropped, listed), applied in
    // slices of a few milliseconds from a timer: 300 unchanged titles arrive in one burst, and
    // handled in one pass they held the window for over 100 ms.
    void queueForEditor(std::function<void()> apply);
    // Applies what is queued, all of it (`budgetMs` < 0) or for about `budgetMs`.
    void applyQueued(int budgetMs);

    // The attempt under way; ConsoleWork owns it.
    ConnectJob* m_job = nullptr;
    bool m_quitting = false;
    // Whether the attempt under way got as far as the console's answer.
    bool m_reached = false;
    ConnectJob::Mode m_mode = ConnectJob::Titles;
    // The editor opened on a listing, until it closes.
    QPointer<QWidget> m_editor;
    // Why the editor couldn't be built, which ends the attempt.
    QString m_buildFailure;
    std::deque<std::function<void()>> m_queued;
    QTimer* m_queueTimer = nullptr;
};

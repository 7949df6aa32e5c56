#pragma once

#include "core/ConfirmRun.h"
#include "gui/Progress.h"
#include "gui/WindowSlot.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QFrame;
class QGraphicsView;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

// The confirm dialog: on Yes it has ConsoleWork run the resize, conversion and upload of the
// chosen images (after any other work on the same title or account), showing its progress on
// three bars. Before the first file goes up, the console's own
// copies of the files it replaces are kept (Originals). In restore mode it sends those kept
// copies back instead, into the title's (IconMode) or the account's (AvatarMode) folder.
class Ui_ConfirmWindow : public QObject {
    Q_OBJECT
public:
    enum Mode { IconMode, AvatarMode };
    enum class State { Asking, Running, Finished, Stopped };

    using QObject::QObject;
    // A run still going is left to ConsoleWork, asked to stop as No asks: the file on its way is
    // finished and what was sent put back; how it ended is told wherever the user looks then.
    ~Ui_ConfirmWindow() override;

    void setupUi(QWidget* ConfirmWindow, const QString& changeIconPath, const QString& IP, const QString& Port,
                 const QString& CUSA, Mode ConfirmType, const QStringList& exGames, const QString& CurrentUser,
                 const QString& changeBgPath, bool Restore = false);
    void retranslateUi(QWidget* ConfirmWindow);
    // A restore's question names the title or the account by its shown name too.
    void setSubjectName(const QString& name);
    // Starts the run on its own thread; the dialog shows its progress and its ending.
    void Resize_Upload();
    // While a run goes on (the No button): it stops at the next step, a file being sent finished.
    void cancelRun();

    State state() const { return m_state; }
    // After a run: whether it ended well (its green statement) rather than stopped or failed.
    bool succeeded() const { return m_succeeded; }
    // After a run: how it ended, in one line for an editor's log: done, stopped or failed, with the
    // file it was sending then and the dialog's statement.
    QString endingLine() const;
    // True while a run goes on or its last steps are still being shown.
    bool busy() const;
    // When the dialog in `slot` is running, raises it and returns true: an editor then opens no
    // other, so no run is ever cut off by the next.
    static bool raiseIfRunning(const WindowSlot& slot);

    QString changeIconPath, IP, Port, Current_CUSA, CurrentUser, changeBgPath;
    Mode ConfirmType = IconMode;
    QStringList exGames;
    QString working_dir = QStringLiteral("user/appmeta");
    // The working folder and the scratch folder (Data/prxUserMeta/), taken when the dialog is built.
    QString local_path, temp_path;
    // The ImageMagick binding this run loaded, by name; empty before a run, in a restore, and when
    // it couldn't be loaded.
    QString image;
    bool restoreMode = false;
    // How the chosen icon (or avatar) and background fill their targets, set by the editor; a
    // picture is stretched unless it says otherwise.
    Framing iconFraming{Framing::Stretch}, bgFraming{Framing::Stretch};

    // The window this form fills, and the message dialog a run opens.
    QWidget* dialog = nullptr;
    WindowSlot window;
    QGraphicsView* graphicsView = nullptr;
    QLabel* Statement = nullptr;
    QPushButton* Yes = nullptr;
    QPushButton* No = nullptr;
    QPushButton* Ok = nullptr;
    QFrame* line = nullptr;
    QLabel* Checking = nullptr;
    QProgressBar* CheckingBar = nullptr;
    QLabel* Resizing_label = nullptr;
    QProgressBar* ResizingBar = nullptr;
    QLabel* Uploading_label = nullptr;
    QProgressBar* UploadingBar = nullptr;

signals:
    // A run is over, however it ended: what the console and the originals hold may have changed.
    void runEnded();
    // Closed before any run (No, Escape, the title bar): nothing was sent.
    void declined();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runFinished();
    // The answer to the question a running restore put.
    void answer(bool yes);
    // Escape: No before a run, Ok after it; nothing while a run goes on.
    void escape();
    // The statement a run ends with; Yes and No make way for Ok.
    void showEnding(const QString& style, const QString& statement, bool okEnabled);

    State m_state = State::Asking;
    bool m_asking = false; // a running restore waits for Yes or No
    bool m_succeeded = false;
    QString m_lastSending;    // the file the run named last on the Sending bar
    bool m_stopAsked = false; // No was pressed while the run went on
    Progress::Timeline m_timeline;
    // The run under way; ConsoleWork owns it.
    ConfirmRun* m_job = nullptr;
};

#pragma once

#include "platform/FtpClient.h"
#include "shell/WindowSlot.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QFrame;
class QGraphicsView;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

// The confirm dialog: on Yes it resizes, converts and uploads the chosen images on its own FTP
// session, showing its progress on three bars. Before the first file goes up, the console's own
// copies of the files it replaces are kept (Originals). In restore mode it sends those kept
// copies back instead, into the title's (IconMode) or the account's (AvatarMode) folder.
class Ui_ConfirmWindow : public QObject {
    Q_OBJECT
public:
    enum Mode { IconMode, AvatarMode };
    enum class State { Asking, Running, Finished, Stopped };

    using QObject::QObject;

    void setupUi(QWidget* ConfirmWindow, const QString& changeIconPath, const QString& IP, const QString& Port,
                 const QString& CUSA, Mode ConfirmType, const QStringList& exGames, const QString& CurrentUser,
                 const QString& changeBgPath, bool Restore = false);
    void retranslateUi(QWidget* ConfirmWindow);
    void Resize_Upload();

    State state() const { return m_state; }

    QString changeIconPath, IP, Port, Current_CUSA, CurrentUser, changeBgPath;
    Mode ConfirmType = IconMode;
    QStringList exGames;
    FtpClient ftp;
    QString working_dir = QStringLiteral("user/appmeta");
    // The working folder and the scratch folder (Data/prxUserMeta/), taken when the dialog is built.
    QString local_path, temp_path;
    // The ImageMagick binding this run loaded, by name; empty before a run, in a restore, and when
    // it couldn't be loaded.
    QString image;
    bool restoreMode = false;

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

private:
    // The title's folder (IconMode) or the account's folder (AvatarMode) on the console.
    QString consoleFolder() const;
    // Keeps the console's copies of the files about to be replaced. False when that failed: the
    // run is then over, stopped in red, with nothing sent.
    bool backUp(const QString& id, const QStringList& names);
    void runRestore();
    void runIcon();
    void upload(const QStringList& icons, const QStringList& pictures);
    void finish(const QString& failure);
    void runAvatar();
    // The statement a run ends with; Yes and No make way for Ok.
    void showEnding(const QString& style, const QString& statement, bool okEnabled);
    // Ends the run with a red statement that says why, and Ok to close the dialog.
    void showStopped(const QString& why);
    void showSendingStopped(const QString& failure);

    State m_state = State::Asking;
    // Added to the success statement when this run kept originals.
    QString m_kept;
};

#pragma once

#include "core/Framing.h"
#include "core/Job.h"
#include "gui/WindowSlot.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class FramingChoice;
class PanelPicture;
class LoadingRow;
class LibraryMarks;
class LibraryWork;
class QFrame;
class QGraphicsView;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;
class Ui_ConfirmWindow;

// The avatar editor: browse the console's accounts from the profile cache, choose a new avatar or
// go back to the original one (handed to the confirm dialog), save an avatar to the PC, and rename
// an account by replacing its profile record on the console.
class Ui_ChangeAvatarWin : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // A rename under way is left to ConsoleWork to finish; it is told how it ended elsewhere.
    ~Ui_ChangeAvatarWin() override;

    // Throws OrvelleError when the first account's cached record can't be read (the caller
    // reports it, and the window is not shown).
    void setupUi(QWidget* ChangeAvatarWin, const QStringList& user, const QString& IP, const QString& Port,
                 int screenWidth, int screenHeight);
    // Opens on the accounts discovery listed, before they are cached: each shows its ID and no
    // picture, its buttons waiting, until accountArrived() (or accountFailed()) says more.
    void setupListed(QWidget* ChangeAvatarWin, const QStringList& accounts, const QString& IP, const QString& Port,
                     int screenWidth, int screenHeight);
    void retranslateUi(QWidget* ChangeAvatarWin);

    // The connect that fills the list: an account is cached (`note`, if any, on the status line),
    // or can't be: then it is left out, and `note` says so.
    void accountArrived(const QString& id, const QString& note);
    void accountFailed(const QString& id, const QString& note);
    // A Refresh listed the accounts afresh: every one waits again.
    void relist(const QStringList& accounts);
    // The connect is over; `text` (if any) on the status line. Accounts that never came are marked.
    void loadingEnded(const QString& text, bool ok);
    bool anyArrived() const;

    // Shows the account at currentUserCounter; a record that can't be read is logged and leaves
    // the name, the fields and the Rename button as they were.
    void UpdateInfo();
    // The shown account's name by the record's name rule; throws OrvelleError when the cached
    // record can't be read.
    QString getAccountName() const;
    void Next();
    void Prev();
    void Error(const QString& MessageType);

    void Change();
    void Download();
    void resizeUpload();
    void Revert();
    // Asks first, showing the name as it will be stored; Yes renames the account on the console.
    void RenameAccount();
    // The one line under the buttons where every action ends: what happened, or in red what
    // failed and why. The full text is its tooltip too.
    void showStatus(const QString& text, bool failure);
    // What connecting couldn't do for some accounts (left out, or shown with a placeholder name),
    // said on the status line when the window opens.
    void noteCaching(const QStringList& notes);
    // Opens the confirm dialog to send the shown account's kept originals back to the console.
    void RestoreBackup();
    // True while a rename or a run of the confirm dialog goes on.
    bool busy() const;

    // The shown account's files in the profile cache.
    QString currentAvatarPath() const;
    QString originalAvatarPath() const;
    QString recordPath() const;

    QStringList user;
    int numOfUsers = 0;
    int currentUserCounter = 0;
    QString IP, Port;
    int screenWidth = 0;
    int screenHeight = 0;
    double ver = 0;
    QString appPath;
    QString AppSettingDir;
    QString dataPath;
    QString userFont;
    QString userIPath;
    QString userDPath;
    QString iconPath;
    bool CheckAvatar = false;
    QString avatar;

    QWidget* window = nullptr;
    QLabel* WinTitle = nullptr;
    QFrame* line_2 = nullptr;
    QGraphicsView* ChangeAvatar = nullptr;
    QToolButton* Prev_btn = nullptr;
    QToolButton* Next_btn = nullptr;
    QPushButton* Change_btn = nullptr;
    QPushButton* Download_btn = nullptr;
    QPushButton* ResizeUpload_btn = nullptr;
    QLabel* AccountName = nullptr;
    QLabel* AccountID_label = nullptr;
    QLabel* AccountID = nullptr;
    QFrame* line_3 = nullptr;
    QFrame* line_4 = nullptr;
    QLabel* TotalAccount_label = nullptr;
    QLabel* TotalAccounts = nullptr;
    QGraphicsView* Originalcon = nullptr;
    QLabel* firstName_label = nullptr;
    QLineEdit* firstName = nullptr;
    QLabel* lastName_label = nullptr;
    QLineEdit* lastName = nullptr;
    QPushButton* Rename_btn = nullptr;
    QFrame* line = nullptr;
    QLabel* label1 = nullptr;
    QLabel* label2 = nullptr;
    // Why the account has no original avatar to revert to, when one was refused or couldn't be
    // fetched; empty otherwise.
    QLabel* OriginalStatus = nullptr;
    QPushButton* Revert_btn = nullptr;
    QPushButton* Restore_btn = nullptr;
    QLabel* Status_label = nullptr;
    QFrame* line_6 = nullptr;
    QLabel* Title_label_2 = nullptr;
    QLabel* SupportMe = nullptr;

    // The message dialog, the confirm dialog and the rename question opened last.
    WindowSlot message;
    WindowSlot confirm;
    WindowSlot question;
    // The rename under way, if any; ConsoleWork owns it.
    Job* m_rename = nullptr;
    // How far the connect that fills the list has come; Cancel and Refresh.
    LoadingRow* loadingRow = nullptr;
    // How the chosen avatar fills its square, with its preview.
    FramingChoice* avatarFraming = nullptr;
    // What the avatar panel and the original-avatar panel draw.
    PanelPicture* avatarPanel = nullptr;
    PanelPicture* originalPanel = nullptr;

private:
    // Whether the account on show is in the profile cache, and how one that isn't shows.
    bool accountReady() const;
    void showWaiting();
    QSet<QString> m_waiting;
    QHash<QString, QString> m_failed;

    // The shown account's current avatar in the preview panel, in place of any chosen one.
    void showCurrentAvatar();
    // The chosen avatar, as its framing makes it when its shape isn't square.
    void showChosen();
    // The original-avatar panel, its two lines and the Revert button for the shown account.
    void showOriginal();
    // What Change Avatar does with the file the picker returned; a picture dropped on the
    // preview goes the same way.
    void takeAvatar(const QString& path);
    // Whether the shown account's cached record is the placeholder Orvelle wrote for it.
    bool placeholderRecord() const;
    // Restore is offered only while the shown account has originals kept.
    void showBackupState();
    // After a run: the kept originals and the cached avatar may have changed.
    void confirmRunEnded(Ui_ConfirmWindow* form);
    // No in the confirm dialog: nothing was sent; a chosen picture stays chosen.
    void confirmDeclined(Ui_ConfirmWindow* form);
    // Starts the rename job: the console's own record with the names as typed.
    void sendRename(const QString& account, const QString& first, const QString& last);
    // Logs "<action> <account>[, <file>]: <reason>" and says it on the status line.
    void fail(const QString& action, const QString& file, const QString& reason, const QString& shown);
    // The confirm dialog for this account: an avatar run from `image`, or a restore.
    void openConfirm(const QString& image, bool restore);
    void setCounter(int position);
    // The next account that "Changed only" lets through, `step` being 1 or -1; -1 when none.
    int listedAfter(int index, int step) const;
    // The shown account's mark and the Library menu's entries.
    void openLibrary();
    // What work no window watched did or ended with on this console: said on the status line.
    void watchConsoleWork();
    // Leaving an account keeps the picture chosen for it; coming back shows it chosen again.
    void keepChoice();
    void takeBackChoice();
    void setRenameLook(const QString& colour, const QString& text, bool enabled);
    QString assetUrl(const QString& name) const;

    struct Choice {
        QString path;
        QSize size;
        Framing framing;
    };
    QHash<QString, Choice> m_choices;
    QSize m_chosenSize;
    // The avatar panel shows the chosen picture (not the console's avatar).
    bool m_showingChoice = false;

public:
    // Which accounts Orvelle changed or backed up ("Changed only" narrows Next and Previous), and
    // the Library menu's restore-all.
    LibraryMarks* marks = nullptr;
    LibraryWork* library = nullptr;
};

#pragma once

#include "core/Framing.h"
#include "core/Job.h"
#include "core/Lend.h"
#include "core/Originals.h"
#include "platform/FtpClient.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the confirm dialog does on Yes, off the GUI thread: an icon run (resize and convert the
// chosen icon and picture into every variant the title folder holds, then send them), an avatar
// run (the five avatar files of an account), a restore (the kept originals sent back), or a rename
// (the account's online.json with new names). Before the first file goes up, the console's copies
// of the files it replaces are kept (Originals). Where it asks (asking()), Yes goes on and No ends
// it with nothing more sent.
// Its bars: 0 Validation, 1 Convertion, 2 Sending. Cancel::Stop ends it at the next step, letting
// a file being sent finish; it then ends as a failed send does.
class ConfirmRun : public Job {
    Q_OBJECT
public:
    enum Kind { Icon, Avatar, Restore, Rename };
    enum Bar { Validation = 0, Convertion = 1, Sending = 2 };

    struct Input {
        Kind kind = Icon;
        bool avatarMode = false; // a restore's folder: the account's rather than the title's
        QString iconPath;        // the chosen icon, or the avatar's picture
        QString bgPath;          // the chosen background picture
        QString ip, port;
        QString titleId;                       // the title (icon run, title restore)
        QStringList exGames;                   // the title IDs on external storage
        QString account;                       // the account (avatar run, account restore, rename)
        QString firstName, lastName;           // the rename's fields as typed
        Framing iconFraming{Framing::Stretch}; // how the icon (or the avatar) fills its square
        Framing bgFraming{Framing::Stretch};   // how the background picture fills 1920x1080
        // An icon run begun before its turn (FolderRun makes the next title's files while one is
        // sent): its files go to a scratch folder of its own, removed when it ends, and it keeps
        // and sends nothing before allowSending().
        bool ahead = false;
    };

    explicit ConfirmRun(const Input& input, QObject* parent = nullptr);
    ~ConfirmRun() override { stopAndWait(); }

    // An icon run made ahead may go on from readyToSend() (from any thread).
    void allowSending();

    // Read after ended(): whether the run came to its end (it went well, or it says in its
    // statement how sending failed) rather than stopping before anything was sent, and the
    // ImageMagick binding it loaded.
    bool finished() const { return m_ending && !m_stopped; }
    QString binding() const { return m_binding; }
    // Read after ended(): whether it ended green, and the statement it ended with (empty when it
    // stopped without one); what it kept of the console's originals, said in a sentence or two.
    bool endedGreen() const { return m_green; }
    QString endingText() const { return m_endingText; }
    QString keptNote() const { return m_kept.trimmed(); }

signals:
    // The statement the run ends with, green or red; Ok enabled or greyed.
    void ending(bool green, const QString& statement, bool okEnabled);
    // What the run does now ("Sending…"), in the statement's normal colour; the buttons stay.
    void statement(const QString& text);
    // A message dialog of this type is to be opened (without waiting for it).
    void message(const QString& type);
    // The file being sent now; empty once sending is over.
    void sending(const QString& name);
    // An icon run made ahead has made its files and waits for allowSending().
    void readyToSend();

protected:
    void run() override;

private:
    class Prefetch;

    // The title's folder or the account's folder on the console.
    QString consoleFolder() const;
    // Sends `files` (console name, local path) in order into the current folder: first the
    // console check and the originals kept (another console's files set aside), then one STOR
    // each; afterEach runs after each file. What was sent is noted in the record. A run that stops
    // after its first STOR (a failure, a time-out, Cancel) puts back what it replaced and says so.
    // False when the run ended there, its statement shown.
    bool sendAll(const QString& id, const QList<QPair<QString, QString>>& files,
                 const std::optional<QStringList>& listing, const std::function<void(int)>& afterEach);
    // sendAll's first half: the console check and the originals kept (taken from `fetched`, or the
    // run's fetch ahead, where they hold them). Nothing when the run ended there, its statement shown.
    std::optional<Originals::Prepared> keepOriginals(const QString& id, const QStringList& names,
                                                     const std::optional<QStringList>& listing,
                                                     const Originals::Fetched* fetched = nullptr);
    // sendAll's second half: one STOR each, put back on a failure, noted as sent.
    bool sendFiles(const QString& id, const QList<QPair<QString, QString>>& files,
                   const std::function<void(int)>& afterEach);
    // The profile record goes as text, so the console's file ends in CR LF.
    bool sendsText() const { return m_in.kind == Rename; }
    // `file` stopped the run for `reason`; `begun` are the files whose STOR began, to put back.
    void putBack(const QString& id, const QString& file, const QStringList& begun,
                 const QMap<QString, Originals::Content>& sent, const QString& reason);
    // The cached icon or avatar of the ID made the console's again, when it was among `names`.
    void refreshCaches(const QString& id, const QStringList& names);
    void runRestore();
    void stopRestore(const QString& what, const QString& reason);
    void runIcon();
    void upload(const QString& work, const QStringList& icons, const QStringList& pictures, const QStringList& listing);
    // A run made ahead waits here for its turn; a Cancel ends the wait.
    void waitForTurn();
    void runAvatar();
    void runRename();
    // One STOR of a local file; a Cancel asked meanwhile ends the run once it is complete.
    void send(const QString& name, const QString& localPath);
    void setSending(int value);
    // The statement while the files go up.
    void showSending();
    // What the run does next, for its log lines: "STOR icon0_10.png", "CWD user/appmeta/CUSA00001".
    void step(const QString& what) { m_step = what; }
    // "Icon run CUSA00001, STOR icon0_10.png: <reason>": the run, the title or account, the step.
    void logFailure(const QString& reason, const QString& level = QStringLiteral("Error"));
    void showEnding(bool green, const QString& statement, bool okEnabled);
    void showStopped(const QString& why);
    // A failure that left run(): the statement for it, unless one was shown already.
    void stopBeforeSending(const QString& failure);
    void showSendingStopped(const QString& failure);

    Input m_in;
    FtpClient* m_ftp = nullptr; // the run's own session, on the job's thread
    // The originals being fetched on a connection of their own while an icon run makes its files.
    Prefetch* m_prefetch = nullptr;
    QString m_binding;
    // Added to the success statement when this run kept originals.
    QString m_kept;
    std::mutex m_turnLock;
    std::condition_variable m_turnGiven;
    bool m_allowed = false;
    QString m_step;
    int m_sendingValue = 0;
    bool m_ending = false;
    bool m_green = false;
    QString m_endingText;
    bool m_stopped = false;
};

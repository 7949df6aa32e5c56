#pragma once

#include "gui/WindowSlot.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class Job;
class LibraryMarks;
class QAction;
class QLabel;
class QProgressBar;
class QPushButton;

// An editor's whole-library actions in its Library menu: "Restore all…" (every title or account
// Orvelle changed, in one job after one question) and, for titles, "Back up all…" (the console's
// originals of every title). Each shows its progress with Cancel, then a closing list.
class LibraryWork : public QObject {
    Q_OBJECT
public:
    struct Context {
        QWidget* editor = nullptr;
        QString ip, port;
        bool accounts = false;
        std::function<QStringList()> ids;            // the IDs the editor lists
        std::function<QString(const QString&)> name; // the shown name of an ID
        QStringList exGames;                         // titles on external storage
        LibraryMarks* marks = nullptr;
        // After a job: the IDs it restored (the editor shows the console's pictures again).
        std::function<void(const QStringList&)> ended;
    };

    explicit LibraryWork(const Context& context, QObject* parent = nullptr);
    // A job still running goes on without a window: it is only asked to stop (Cancel::Stop).
    ~LibraryWork() override;

    QAction* restoreAll = nullptr;
    QAction* backupAll = nullptr; // titles only

    void RestoreAll();
    void BackupAll();

    // Shown last: the question, the progress window (with Cancel_btn) and the closing list.
    WindowSlot question;
    WindowSlot progress;
    WindowSlot results;

private:
    // The progress window for a job, and what its ending shows.
    void watch(Job* job, const QString& title);
    void enableActions();
    QString console() const { return m_c.ip + QLatin1Char(':') + m_c.port; }
    QString kindWord(int count) const;

    Context m_c;
    QPointer<Job> m_job;
    QLabel* m_progressText = nullptr;
    QProgressBar* m_progressBar = nullptr;
};

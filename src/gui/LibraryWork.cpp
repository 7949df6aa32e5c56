/*
 * Adds "Restore all…" and, for titles, "Back up all…" to the editor's Library menu, and runs each
 * as one ConsoleWork job. RestoreAll asks first, listing the changed IDs, and its question's
 * callback builds and starts the job. BackupAll starts at once; its job asks through asking() and
 * is answered with answer(). watch() sets m_job, shows the progress window and wires the job's
 * status, bar, waiting and ending. While m_job is set, both actions are disabled and a further
 * call raises the progress window. At the end, each handler turns the job's results into
 * LibraryResults rows and calls the context's `ended`.
 */
#include "gui/LibraryWork.h"

#include "core/BackupAllJob.h"
#include "core/ConsoleWork.h"
#include "core/ProfileCache.h"
#include "core/RestoreAllJob.h"
#include "gui/Assets.h"
#include "gui/LibraryMarks.h"
#include "gui/LibraryMenu.h"
#include "gui/LibraryResults.h"
#include "gui/Question.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Questions list this many IDs in their text; the rest are under "Show Details".
constexpr int kListed = 15;

} // namespace

LibraryWork::LibraryWork(const Context& context, QObject* parent) : QObject(parent), m_c(context)
{
    QMenu* menu = LibraryMenu::of(m_c.editor);
    restoreAll = menu->addAction(QStringLiteral("Restore all…"), this, &LibraryWork::RestoreAll);
    restoreAll->setObjectName(QStringLiteral("RestoreAll_action"));
    restoreAll->setToolTip(QStringLiteral("Put back the console's own files of every %1 Orvelle changed")
                               .arg(m_c.accounts ? QStringLiteral("account") : QStringLiteral("title")));
    // backupAll stays null for accounts, which is why enableActions checks it before use.
    if (!m_c.accounts) {
        backupAll = menu->addAction(QStringLiteral("Back up all…"), this, &LibraryWork::BackupAll);
        backupAll->setObjectName(QStringLiteral("BackupAll_action"));
        backupAll->setToolTip(QStringLiteral("Keep the console's own icons and pictures of every title before any "
                                             "change"));
    }
    connect(m_c.marks, &LibraryMarks::changed, this, &LibraryWork::enableActions);
    // Runs once now and again on every marks change, so Restore all is never enabled with nothing
    // changed.
    enableActions();
}

LibraryWork::~LibraryWork()
{
    // m_job is a QPointer, so a job that is already destroyed reads as null here and isn't
    // detached.
    if (m_job)
        ConsoleWork::instance().detach(m_job, Cancel::Stop);
}

QString LibraryWork::kindWord(int count) const
{
    // Any count other than 1 gives the plural; kindWord(2) is used wherever the plural is wanted.
    if (m_c.accounts)
        return count == 1 ? QStringLiteral("account") : QStringLiteral("accounts");
    return count == 1 ? QStringLiteral("title") : QStringLiteral("titles");
}

void LibraryWork::enableActions()
{
    restoreAll->setEnabled(!m_job && !m_c.marks->changedIds().isEmpty());
    if (backupAll)
        backupAll->setEnabled(!m_job);
}

void LibraryWork::RestoreAll()
{
    // A second start while a job runs only brings its progress window forward; one library job per
    // editor at a time.
    if (m_job) {
        if (progress.window())
            progress.window()->raise();
        return;
    }
    // The IDs are taken now and captured by value below, so the job restores the IDs listed in the
    // question even if the marks refresh before it is answered.
    const QStringList ids = m_c.marks->changedIds();
    if (ids.isEmpty())
        return;
    QStringList lines;
    for (const QString& id : ids) {
        const QString name = m_c.name(id).trimmed();
        // Each line is "ID  name" with two spaces, or the bare ID when the name is empty.
        lines.append(name.isEmpty() ? id : id + QStringLiteral("  ") + name);
    }
    QString text = QStringLiteral("Restore the console's original files of %1 %2?\n\n")
                       .arg(ids.size())
                       .arg(kindWord(int(ids.size())));
    // With 20 changed IDs, the text lists the first 15 and then "… and 5 more". All 20 go into the
    // detailed text further down.
    text += QStringList(lines.mid(0, kListed)).join(QLatin1Char('\n'));
    if (lines.size() > kListed)
        text += QStringLiteral("\n… and %1 more (Show Details…)").arg(lines.size() - kListed);
    QMessageBox* box =
        Question::ask(question, m_c.editor, QStringLiteral("Restore all"), text, QMessageBox::No, [this, ids] {
            QList<RestoreAllJob::Item> items;
            for (const QString& id : ids)
                items.append(
                    {id, m_c.accounts ? ProfileCache::accountFolder(id) : RestoreAllJob::titleFolder(id, m_c.exGames)});
            ConsoleWork& work = ConsoleWork::instance();
            // One batch per console at a time; each ID is taken inside the job as it comes.
            const ConsoleWork::Ticket ticket{QStringLiteral("library of ") + console(), console(),
                                             QStringLiteral("the restore of every changed ") + kindWord(2), QString()};
            auto* job = work.add(std::make_unique<RestoreAllJob>(m_c.ip, m_c.port, m_c.accounts, items), ticket, this);
            // The marks are read again after each item, so the editor's list loses its changed
            // marks while the job is still running.
            connect(job, &RestoreAllJob::itemEnded, this, [this] { m_c.marks->refresh(); });
            connect(job, &Job::ended, this, [this, job] {
                QList<LibraryResults::Row> rows;
                QStringList restored;
                // Only Restored rows count as ok, and only their IDs go to `ended`, so the editor
                // shows the console's pictures again for those alone.
                for (const RestoreAllJob::Result& r : job->results()) {
                    LibraryResults::Row row{r.id, m_c.name(r.id), QString(), r.reason, false};
                    switch (r.state) {
                    case RestoreAllJob::Result::Restored:
                        row.result = QStringLiteral("Restored");
                        row.ok = true;
                        restored.append(r.id);
                        break;
                    case RestoreAllJob::Result::Failed:
                        row.result = QStringLiteral("Failed");
                        break;
                    case RestoreAllJob::Result::NotDone:
                        row.result = QStringLiteral("Not done");
                        break;
                    }
                    rows.append(row);
                }
                // The job's word, or its failure when the word is empty, heads the closing list.
                const QString summary = job->word().isEmpty() ? job->failure() : job->word();
                results.show(new LibraryResults(QStringLiteral("Restore all"), summary, rows, m_c.editor), nullptr);
                if (m_c.ended)
                    m_c.ended(restored);
            });
            watch(job, QStringLiteral("Restore all"));
            work.start(job);
        });
    if (lines.size() > kListed)
        box->setDetailedText(lines.join(QLatin1Char('\n')));
}

void LibraryWork::BackupAll()
{
    if (m_job) {
        if (progress.window())
            progress.window()->raise();
        return;
    }
    QList<BackupAllJob::Item> items;
    // Backs up every ID the editor lists, not just the changed ones. The question comes from the
    // job itself through asking().
    for (const QString& id : m_c.ids())
        items.append({id, RestoreAllJob::titleFolder(id, m_c.exGames)});
    ConsoleWork& work = ConsoleWork::instance();
    const ConsoleWork::Ticket ticket{QStringLiteral("library of ") + console(), console(),
                                     QStringLiteral("the back-up of every title's originals"), QString()};
    auto* job = work.add(std::make_unique<BackupAllJob>(m_c.ip, m_c.port, items), ticket, this);
    connect(job, &BackupAllJob::asking, this, [this, job](const QString& text) {
        QMessageBox* box = Question::ask(question, m_c.editor, QStringLiteral("Back up all"), text, QMessageBox::Yes,
                                         [job] { job->answer(true); });
        // No, Escape or closing the box: nothing is fetched.
        connect(box, &QMessageBox::finished, job, [job] { job->answer(false); });
    });
    connect(job, &BackupAllJob::itemEnded, this, [this](const QString&, bool kept) {
        // Only an item whose files were kept changes the records, so only then are the marks read
        // again.
        if (kept)
            m_c.marks->refresh();
    });
    connect(job, &Job::ended, this, [this, job] {
        QList<LibraryResults::Row> rows;
        for (const BackupAllJob::Result& r : job->results()) {
            LibraryResults::Row row{r.id, m_c.name(r.id), QString(), r.reason, false};
            switch (r.state) {
            case BackupAllJob::Result::Kept:
                row.result = QStringLiteral("Backed up");
                // For a kept title, the job's reason is replaced by a file count: 1 gives "1 file
                // kept", 3 gives "3 files kept". Skipped rows count as ok and keep the job's
                // reason.
                row.why = r.files.size() == 1 ? QStringLiteral("1 file kept")
                                              : QStringLiteral("%1 files kept").arg(r.files.size());
                row.ok = true;
                break;
            case BackupAllJob::Result::Skipped:
                row.result = QStringLiteral("Skipped");
                row.ok = true;
                break;
            case BackupAllJob::Result::Failed:
                row.result = QStringLiteral("Failed");
                break;
            case BackupAllJob::Result::NotDone:
                row.result = QStringLiteral("Not done");
                break;
            }
            rows.append(row);
        }
        const QString summary = job->word().isEmpty() ? job->failure() : job->word();
        results.show(new LibraryResults(QStringLiteral("Back up all"), summary, rows, m_c.editor), nullptr);
        if (m_c.ended)
            m_c.ended({});
    });
    watch(job, QStringLiteral("Back up all"));
    work.start(job);
}

void LibraryWork::watch(Job* job, const QString& title)
{
    // m_job is set before the window is built. The enableActions() call at the end then disables
    // both actions for the job's whole run.
    m_job = job;
    auto* window = new QWidget(m_c.editor, Qt::Window);
    window->setObjectName(QStringLiteral("LibraryProgress"));
    window->setWindowTitle(title);
    window->setWindowIcon(Assets::appIcon());
    window->setStyleSheet(Question::plainLook());
    window->setMinimumWidth(460);
    auto* layout = new QVBoxLayout(window);
    m_progressText = new QLabel(QStringLiteral("Starting…"), window);
    m_progressText->setObjectName(QStringLiteral("Progress_label"));
    m_progressText->setTextFormat(Qt::PlainText);
    m_progressBar = new QProgressBar(window);
    m_progressBar->setObjectName(QStringLiteral("Progress_bar"));
    m_progressBar->setRange(0, 100);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), window);
    cancel->setObjectName(QStringLiteral("Cancel_btn"));
    cancel->setToolTip(QStringLiteral("Stop once the %1 being worked on is whole").arg(kindWord(1)));
    layout->addWidget(m_progressText);
    layout->addWidget(m_progressBar);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    // Cancel asks for Cancel::Stop once, disables itself and shows the stopping text. With m_job
    // already cleared, a click does nothing.
    connect(cancel, &QPushButton::clicked, this, [this, cancel] {
        if (!m_job)
            return;
        ConsoleWork::instance().cancel(m_job, Cancel::Stop);
        cancel->setEnabled(false);
        m_progressText->setText(QStringLiteral("Stopping once the %1 under way is whole…").arg(kindWord(1)));
    });
    connect(job, &Job::status, m_progressText, [this, cancel](const QString& text) {
        // After Cancel, the job's status no longer overwrites the "Stopping…" text.
        if (cancel->isEnabled())
            m_progressText->setText(text);
    });
    // Only the bar's third argument is used; the range stays fixed at 0 to 100.
    connect(job, &Job::bar, m_progressBar, [this](int, int, int to) { m_progressBar->setValue(to); });
    // ConsoleWork reports waiting for all of its jobs, so only this job's reports reach the label.
    // The label as context ends the connection when the window goes.
    connect(&ConsoleWork::instance(), &ConsoleWork::waiting, m_progressText,
            [this, job](Job* waiting, const QString& text) {
                if (waiting == job)
                    m_progressText->setText(text);
            });
    // Connected after the action's own ended handler, so the closing list is built first. Clearing
    // m_job then enables the actions again, with marks read afresh.
    connect(job, &Job::ended, this, [this] {
        m_job = nullptr;
        progress.clear();
        m_progressText = nullptr;
        m_progressBar = nullptr;
        m_c.marks->refresh();
        enableActions();
    });
    progress.show(window, nullptr);
    enableActions();
}

/*
 * Adds two entries to the icon editor's Library menu and carries them out using the editor's
 * state: its title list through `idAt`, its console address and its log. `ApplyFolder` scans and
 * checks the chosen folder, shows a `FolderSummary` through the `summary` slot and, when its run
 * ends, tells the editor which titles were touched. `SaveAllIcons` saves at once when none of the
 * files exist yet; otherwise it asks once through the `question` slot and then saves with
 * replacing. Every outcome is appended to the editor's log as an HTML entry.
 */
#include "gui/FolderActions.h"

#include "core/IconSet.h"
#include "core/PictureFolder.h"
#include "gui/ChangeIconWindow.h"
#include "gui/FilePicker.h"
#include "gui/FolderSummary.h"
#include "gui/LibraryMenu.h"
#include "gui/Question.h"
#include "platform/OrvelleError.h"

#include <QAction>
#include <QDir>
#include <QMenu>

FolderActions::FolderActions(Ui_ChangeIconWindow* editor) : QObject(editor), m_editor(editor)
{
    QMenu* menu = LibraryMenu::of(editor->window);
    // A separator is added only when the menu already has entries, so the menu never starts with
    // one.
    if (!menu->isEmpty())
        menu->addSeparator();
    applyAction =
        menu->addAction(QStringLiteral("Apply a folder of pictures\u2026"), this, &FolderActions::ApplyFolder);
    applyAction->setObjectName(QStringLiteral("ApplyFolder_action"));
    saveAction =
        menu->addAction(QStringLiteral("Save all icons as a folder\u2026"), this, &FolderActions::SaveAllIcons);
    saveAction->setObjectName(QStringLiteral("SaveAllIcons_action"));
}

QStringList FolderActions::titleIds() const
{
    // The list is rebuilt on each call, one ID per picture, in list order, so it follows the
    // editor's current titles.
    QStringList ids;
    for (int i = 0; i < m_editor->imgs.size(); ++i)
        ids.append(m_editor->idAt(i));
    return ids;
}

void FolderActions::log(const QString& entry)
{
    // `entry` is inserted into HTML, so callers escape any text that comes from outside.
    m_editor->logging += entry;
    m_editor->UpdateLogs();
}

void FolderActions::ApplyFolder()
{
    auto* shown = summary.form<FolderSummary>();
    if (shown && shown->running()) {
        // One folder at a time from an editor: the one under way is brought up instead.
        shown->show();
        shown->raise();
        shown->activateWindow();
        return;
    }
    const QString folder = FilePicker::existingDirectory(
        QStringLiteral("Choose a folder of pictures named by title ID"), m_editor->userIPath);
    // An empty path means the picker was cancelled.
    if (folder.isEmpty())
        return;
    PictureFolder::Survey survey;
    try {
        // A failure in either the scan or the check becomes one error entry in the log, and no
        // summary is shown.
        survey = PictureFolder::scan(folder, titleIds());
        PictureFolder::check(survey);
    } catch (const OrvelleError& e) {
        log(Ui_ChangeIconWindow::kErrorOpen + e.text().toHtmlEscaped() + Ui_ChangeIconWindow::kWarningClose);
        return;
    }
    FolderSummary::Context context{m_editor->IP, m_editor->Port, m_editor->exGames, m_editor->Games};
    auto* dialog = new FolderSummary(survey, context);
    connect(dialog, &FolderSummary::runEnded, this, [this, dialog] {
        QStringList touched;
        for (const FolderRun::Result& result : dialog->results()) {
            // Every title whose run was attempted counts as touched, failed ones included; only
            // `NotRun` results are left out.
            if (result.state != FolderRun::Result::NotRun)
                touched.append(result.id);
        }
        m_editor->titlesChanged(touched);
    });
    summary.show(dialog, dialog);
}

void FolderActions::SaveAllIcons()
{
    const QString folder =
        FilePicker::existingDirectory(QStringLiteral("Choose the folder to save all icons in"), m_editor->userDPath);
    if (folder.isEmpty())
        return;
    const QStringList there = IconSet::existing(folder, titleIds(), console());
    if (there.isEmpty()) {
        save(folder, false);
        return;
    }
    // Asked once for the whole set: a shared set is saved over as a whole or not at all.
    const int backgrounds = IconSet::withBackground(titleIds(), console()).size();
    // For example, two files found out of five titles, with one background, gives "2 of the 5
    // icons and 1 background are in … already (A, B). Replace them?". Beyond three names the list
    // is cut to three and an ellipsis. The last three values go in through one `arg` call, so a
    // `%` in the folder name is not read as a placeholder.
    const QString text =
        QStringLiteral("%1 of the %2 icons%3 are in %4 already (%5). Replace them?")
            .arg(there.size())
            .arg(titleIds().size())
            .arg(backgrounds ? QStringLiteral(" and ") + backgroundCount(backgrounds) : QString(),
                 QDir::toNativeSeparators(folder),
                 there.size() > 3 ? there.mid(0, 3).join(QStringLiteral(", ")) + QStringLiteral(", \u2026")
                                  : there.join(QStringLiteral(", ")));
    // `folder` is captured by value for the callback, which saves with replacing.
    Question::ask(question, m_editor->window, QStringLiteral("Save all icons"), text, QMessageBox::No,
                  [this, folder] { save(folder, true); });
}

IconSet::Console FolderActions::console() const
{
    return {m_editor->IP, m_editor->Port};
}

QString FolderActions::backgroundCount(int n)
{
    if (n == 0)
        return QStringLiteral("no backgrounds");
    return n == 1 ? QStringLiteral("1 background") : QStringLiteral("%1 backgrounds").arg(n);
}

void FolderActions::save(const QString& folder, bool replace)
{
    // `replace` is false only when `SaveAllIcons` found no existing files.
    const IconSet::Saved saved = IconSet::save(folder, titleIds(), replace, console());
    const QString where = QDir::toNativeSeparators(folder).toHtmlEscaped();
    const QString count = (saved.saved == 1 ? QStringLiteral("1 icon") : QStringLiteral("%1 icons").arg(saved.saved)) +
                          QStringLiteral(" and ") + backgroundCount(saved.backgrounds);
    // After a failure, the counts are what was saved before the save stopped.
    if (!saved.failure.isEmpty()) {
        log(Ui_ChangeIconWindow::kErrorOpen + QStringLiteral("Saved %1 to %2, then stopped: ").arg(count, where) +
            saved.failure.toHtmlEscaped() + Ui_ChangeIconWindow::kWarningClose);
        return;
    }
    // Backgrounds are several MB each: only those fetched already, by showing their titles, are saved.
    log(Ui_ChangeIconWindow::kSuccessOpen + QStringLiteral("Saved ") + count + QStringLiteral(" to ") + where +
        QStringLiteral(". Only the backgrounds already fetched, for the titles shown, are included.") +
        Ui_ChangeIconWindow::kEntryClose);
}

/*
 * Shows, before anything is sent, what a surveyed folder of pictures would apply to each console
 * title: a table with one row per matched title, holding the icon and background previews, a
 * framing choice for each, and a result cell, plus lists of the files that matched nothing and the
 * pictures refused. Previews come from one FramePreview per role, each fed from its own queue so
 * that at most one picture per role is decoded at a time; every result or failure frees the role
 * and starts the next queued row. apply() turns each row that still has a picture into one
 * FolderRun handed to ConsoleWork. The run's signals drive the progress bar and the result column,
 * mapped back to table rows through m_runRows.
 */
#include "gui/FolderSummary.h"

#include "core/ConsoleWork.h"
#include "core/FramePreview.h"

#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Both arrays are indexed by Role. kTargets holds the sizes the run makes of the icon and the
// background; kPreviewSizes holds the smaller sizes shown in the table, each with the same
// proportions as the target at its index.
const std::array<QSize, 2> kTargets{{QSize(512, 512), QSize(1920, 1080)}};
const std::array<QSize, 2> kPreviewSizes{{QSize(96, 96), QSize(160, 90)}};

// The order must follow Framing::Mode: a combo box index is cast straight to Framing::Mode, and
// the box starts at index Framing::Fill.
const QStringList kModes{QStringLiteral("Fill"), QStringLiteral("Fit"), QStringLiteral("Stretch")};

} // namespace

// m_titles is this window's own copy of the survey's titles; previewFailed clears refused paths in
// it, and apply() reads it.
FolderSummary::FolderSummary(const PictureFolder::Survey& survey, const Context& context, QWidget* parent)
    : QWidget(parent), m_folder(survey.folder), m_context(context), m_titles(survey.titles)
{
    setObjectName(QStringLiteral("FolderSummary"));
    setWindowTitle(QStringLiteral("Apply a folder of pictures"));
    resize(900, 640);
    auto* layout = new QVBoxLayout(this);

    Folder_label = new QLabel(this);
    Folder_label->setObjectName(QStringLiteral("Folder_label"));
    Folder_label->setWordWrap(true);
    // With three matches and a truncated survey this reads "<folder>: 3 titles matched. Only the
    // first N entries were looked at.", with N taken from PictureFolder::kMaxEntries.
    Folder_label->setText(
        QStringLiteral("%1: %2 matched.%3")
            .arg(QDir::toNativeSeparators(m_folder),
                 m_titles.size() == 1 ? QStringLiteral("1 title") : QStringLiteral("%1 titles").arg(m_titles.size()),
                 survey.truncated
                     ? QStringLiteral(" Only the first %1 entries were looked at.").arg(PictureFolder::kMaxEntries)
                     : QString()));
    layout->addWidget(Folder_label);

    // One row per matched title and six columns, one per Column value.
    Titles = new QTableWidget(m_titles.size(), 6, this);
    Titles->setObjectName(QStringLiteral("Titles"));
    Titles->setHorizontalHeaderLabels({QStringLiteral("Title"), QStringLiteral("Icon"), QStringLiteral("Icon shape"),
                                       QStringLiteral("Background"), QStringLiteral("Background shape"),
                                       QStringLiteral("Result")});
    Titles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Titles->setSelectionMode(QAbstractItemView::NoSelection);
    // The row height follows the icon preview, the taller of the two preview sizes, plus a few
    // pixels of margin.
    Titles->verticalHeader()->setDefaultSectionSize(kPreviewSizes[Icon].height() + 8);
    Titles->horizontalHeader()->setSectionResizeMode(ResultColumn, QHeaderView::Stretch);
    Titles->setColumnWidth(TitleColumn, 180);
    // The preview columns are sized to the previews' widths so a pixmap fits without a scroll bar.
    Titles->setColumnWidth(IconColumn, kPreviewSizes[Icon].width() + 8);
    Titles->setColumnWidth(BackgroundColumn, kPreviewSizes[Background].width() + 8);
    layout->addWidget(Titles, 3);

    // The previews are made before any row is filled, because fillRow queues previews and
    // nextPreview calls m_preview[role] at once.
    for (Role role : {Icon, Background}) {
        m_preview[role] = new FramePreview(kTargets[role], this);
        // Each lambda captures its role, so one pair of slots serves both FramePreviews and still
        // knows which queue to advance.
        connect(m_preview[role], &FramePreview::ready, this, [this, role](const QImage& i) { previewReady(role, i); });
        connect(m_preview[role], &FramePreview::failed, this,
                [this, role](const QString& text) { previewFailed(role, text); });
    }
    // The row's framings are appended before fillRow, because nextPreview and the combo box lambda
    // read m_framings.at(row).
    for (int row = 0; row < m_titles.size(); ++row) {
        m_framings.append({Framing(), Framing()});
        fillRow(row);
    }

    auto* lists = new QHBoxLayout;
    auto* unmatchedColumn = new QVBoxLayout;
    unmatchedColumn->addWidget(new QLabel(QStringLiteral("Matched no title:"), this));
    Unmatched = new QListWidget(this);
    Unmatched->setObjectName(QStringLiteral("Unmatched"));
    Unmatched->addItems(survey.unmatched);
    unmatchedColumn->addWidget(Unmatched);
    auto* refusedColumn = new QVBoxLayout;
    refusedColumn->addWidget(new QLabel(QStringLiteral("Refused:"), this));
    Refused = new QListWidget(this);
    Refused->setObjectName(QStringLiteral("Refused"));
    // Refusals are written as "file: reason", the same form refuse() uses for pictures refused
    // later.
    for (const PictureFolder::Refusal& r : survey.refused)
        Refused->addItem(r.file + QStringLiteral(": ") + r.reason);
    refusedColumn->addWidget(Refused);
    lists->addLayout(unmatchedColumn);
    lists->addLayout(refusedColumn, 2);
    layout->addLayout(lists, 1);

    Progress_label = new QLabel(this);
    Progress_label->setObjectName(QStringLiteral("Progress_label"));
    Progress_label->setWordWrap(true);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // qMax keeps the range at 0..1 for an empty folder; a QProgressBar whose minimum and maximum
    // are both 0 shows a busy indicator instead.
    ProgressBar->setRange(0, qMax(1, m_titles.size()));
    ProgressBar->setValue(0);
    layout->addWidget(Progress_label);
    layout->addWidget(ProgressBar);

    auto* buttons = new QHBoxLayout;
    Apply_btn = new QPushButton(this);
    Apply_btn->setObjectName(QStringLiteral("Apply_btn"));
    Apply_btn->setText(m_titles.size() == 1 ? QStringLiteral("Apply to 1 title")
                                            : QStringLiteral("Apply to %1 titles").arg(m_titles.size()));
    // With no matched title there is nothing to apply, so only Cancel stays usable.
    Apply_btn->setEnabled(!m_titles.isEmpty());
    Cancel_btn = new QPushButton(QStringLiteral("Cancel"), this);
    Cancel_btn->setObjectName(QStringLiteral("Cancel_btn"));
    buttons->addStretch(1);
    buttons->addWidget(Apply_btn);
    buttons->addWidget(Cancel_btn);
    layout->addLayout(buttons);
    connect(Apply_btn, &QPushButton::clicked, this, &FolderSummary::apply);
    connect(Cancel_btn, &QPushButton::clicked, this, &FolderSummary::cancel);
    if (m_titles.isEmpty())
        Progress_label->setText(QStringLiteral("No picture in this folder can be applied to a title of the console."));
}

// running() is false before Apply and after the run ends, so only a run still under way is handed
// back to ConsoleWork.
FolderSummary::~FolderSummary()
{
    if (running())
        ConsoleWork::instance().detach(m_run, Cancel::Stop);
}

Framing FolderSummary::framing(int row, Role role) const
{
    // row must be a valid table row; QList::at does not check its range in release builds.
    return m_framings.at(row)[role];
}

QString FolderSummary::pathOf(int row, Role role) const
{
    // An empty path means the title has no picture for that role, either from the survey or
    // because previewFailed cleared it.
    return role == Icon ? m_titles.at(row).icon : m_titles.at(row).background;
}

void FolderSummary::fillRow(int row)
{
    const PictureFolder::Title& title = m_titles.at(row);
    // QMap::value gives an empty string for a title ID with no display name, so the cell then
    // shows the ID alone.
    const QString name = m_context.names.value(title.id);
    Titles->setItem(row, TitleColumn,
                    new QTableWidgetItem(name.isEmpty() ? title.id : name + QLatin1Char('\n') + title.id));
    for (Role role : {Icon, Background}) {
        // The preview labels belong to the table; previewReady and previewFailed find them again
        // through cellWidget.
        auto* label = new QLabel(Titles);
        label->setAlignment(Qt::AlignCenter);
        label->setObjectName(role == Icon ? QStringLiteral("iconPreview%1").arg(row)
                                          : QStringLiteral("backgroundPreview%1").arg(row));
        Titles->setCellWidget(row, role == Icon ? IconColumn : BackgroundColumn, label);
        QComboBox* box = framingBox(row, role);
        Titles->setCellWidget(row, role == Icon ? IconFramingColumn : BackgroundFramingColumn, box);
        // A role with no picture gets no preview and a disabled framing choice.
        if (pathOf(row, role).isEmpty()) {
            label->setText(QStringLiteral("none"));
            box->setEnabled(false);
            continue;
        }
        // The ellipsis shows until previewReady puts the picture in its place.
        label->setText(QStringLiteral("\u2026"));
        // An invalid size (unknown dimensions) keeps the choice enabled, since the shape can't be
        // compared.
        const QSize size = role == Icon ? title.iconSize : title.backgroundSize;
        // A picture of the target's shape is resized whole whatever is chosen.
        box->setEnabled(!size.isValid() || Framing::aspectDiffers(size, kTargets[role]));
        queuePreview(row, role);
    }
    // An empty result item is created now, because titleStarted, titleEnded and previewFailed call
    // setText on item() and expect it to exist.
    Titles->setItem(row, ResultColumn, new QTableWidgetItem(QString()));
}

// Builds the framing combo box for one cell, starting at Fill to match a default Framing.
QComboBox* FolderSummary::framingBox(int row, Role role)
{
    auto* box = new QComboBox(Titles);
    box->setObjectName(role == Icon ? QStringLiteral("iconFraming%1").arg(row)
                                    : QStringLiteral("backgroundFraming%1").arg(row));
    box->addItems(kModes);
    box->setCurrentIndex(Framing::Fill);
    // Row and role are captured by value; rows never move, so the box always edits its own entry
    // and queues a fresh preview with the new mode.
    connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this, row, role](int mode) {
        m_framings[row][role].mode = Framing::Mode(mode);
        queuePreview(row, role);
    });
    return box;
}

// A row already waiting is not queued twice. Its framing is read only when it is dequeued, so
// several quick changes yield one preview in the latest mode.
void FolderSummary::queuePreview(int row, Role role)
{
    if (pathOf(row, role).isEmpty())
        return;
    if (!m_queue[role].contains(row))
        m_queue[role].append(row);
    nextPreview(role);
}

// One picture at a time per kind: a folder of large pictures must not be decoded all at once.
void FolderSummary::nextPreview(Role role)
{
    // A role that is busy leaves the row queued; previewReady or previewFailed calls this again
    // when the current picture is done.
    if (m_current[role] >= 0)
        return;
    while (!m_queue[role].isEmpty()) {
        const int row = m_queue[role].takeFirst();
        // Skips rows whose picture was cleared after they were queued.
        if (pathOf(row, role).isEmpty())
            continue;
        m_current[role] = row;
        // The picture is set before the request, so the request renders this row's file.
        m_preview[role]->setPicture(pathOf(row, role));
        m_preview[role]->request(m_framings.at(row)[role], kPreviewSizes[role]);
        return;
    }
    // previewsDone is emitted only once both roles are idle. For example, when the icons finish
    // while a background is still decoding, nothing is emitted until that background ends.
    if (m_current[Icon] < 0 && m_current[Background] < 0)
        emit previewsDone();
}

// Stores the image, shows it in the row's preview cell, then frees the role for the next queued
// row.
void FolderSummary::previewReady(Role role, const QImage& image)
{
    const int row = m_current[role];
    // A result arriving while no row of that role is current is dropped.
    if (row < 0)
        return;
    m_previews[role][row] = image;
    auto* label = qobject_cast<QLabel*>(Titles->cellWidget(row, role == Icon ? IconColumn : BackgroundColumn));
    label->setPixmap(QPixmap::fromImage(image));
    m_current[role] = -1;
    nextPreview(role);
}

// Refuses the picture whose decode failed: it is listed, its path is cleared and its framing
// choice is locked.
void FolderSummary::previewFailed(Role role, const QString& text)
{
    const int row = m_current[role];
    if (row < 0)
        return;
    // A picture that can't be decoded is refused as one picked by hand is: it is not sent.
    refuse(pathOf(row, role), text);
    // The path is cleared in m_titles, so apply() and titles() no longer include the picture.
    PictureFolder::Title& title = m_titles[row];
    (role == Icon ? title.icon : title.background).clear();
    auto* label = qobject_cast<QLabel*>(Titles->cellWidget(row, role == Icon ? IconColumn : BackgroundColumn));
    label->setText(QStringLiteral("refused"));
    Titles->cellWidget(row, role == Icon ? IconFramingColumn : BackgroundFramingColumn)->setEnabled(false);
    // With both pictures gone the row has nothing left to send, and apply() will skip it.
    if (title.icon.isEmpty() && title.background.isEmpty())
        Titles->item(row, ResultColumn)->setText(QStringLiteral("Nothing to send"));
    m_current[role] = -1;
    nextPreview(role);
}

// Paths are shown relative to the folder; a file "b/c.png" inside the folder is listed as
// "b/c.png: reason".
void FolderSummary::refuse(const QString& path, const QString& reason)
{
    Refused->addItem(QDir(m_folder).relativeFilePath(path) + QStringLiteral(": ") + reason);
}

void FolderSummary::apply()
{
    // A second Apply does nothing while a run object is still held.
    if (!m_run.isNull())
        return;
    FolderRun::Input input;
    input.ip = m_context.ip;
    input.port = m_context.port;
    input.exGames = m_context.exGames;
    // Only rows with at least one picture become items. m_runRows records each item's table row:
    // if rows 0 and 2 have pictures and row 1 has none, item 1 maps to row 2.
    for (int row = 0; row < m_titles.size(); ++row) {
        const PictureFolder::Title& t = m_titles.at(row);
        if (t.icon.isEmpty() && t.background.isEmpty())
            continue;
        input.items.append({t.id, t.icon, t.background, m_framings.at(row)[Icon], m_framings.at(row)[Background]});
        m_runRows.append(row);
    }
    // If every picture was refused, nothing is locked and no run starts.
    if (input.items.isEmpty())
        return;
    Apply_btn->setEnabled(false);
    // The framings are locked from here, because they have already been copied into the run's
    // input.
    for (int row = 0; row < m_titles.size(); ++row) {
        Titles->cellWidget(row, IconFramingColumn)->setEnabled(false);
        Titles->cellWidget(row, BackgroundFramingColumn)->setEnabled(false);
    }
    // The bar counts the run's items, not the table's rows.
    ProgressBar->setRange(0, input.items.size());
    ConsoleWork& work = ConsoleWork::instance();
    const QString console = m_context.ip + QLatin1Char(':') + m_context.port;
    // One folder of pictures at a time per console: a second waits for the first.
    const ConsoleWork::Ticket ticket{QStringLiteral("folder of pictures for ") + console, console,
                                     QStringLiteral("the folder of pictures"), QString()};
    // The unique_ptr is moved into add(), which hands back the FolderRun it registered.
    FolderRun* run = work.add(std::make_unique<FolderRun>(input), ticket, this);
    m_run = run;
    connect(run, &FolderRun::titleStarted, this, &FolderSummary::titleStarted);
    connect(run, &FolderRun::titleEnded, this, &FolderSummary::titleEnded);
    connect(run, &Job::status, Progress_label, &QLabel::setText);
    connect(run, &Job::ended, this, &FolderSummary::runFinished);
    // ConsoleWork's waiting signal covers every job, so only this window's own run updates the
    // label.
    connect(&work, &ConsoleWork::waiting, this, [this](Job* job, const QString& text) {
        if (job == m_run)
            Progress_label->setText(text);
    });
    // The run starts only after every connection is made, so none of its signals is missed.
    work.start(run);
}

// While a run is under way, Cancel asks it to stop after the current title and disables itself; at
// any other time, including after the run once the button reads Close, it closes the window.
void FolderSummary::cancel()
{
    if (running()) {
        Cancel_btn->setEnabled(false);
        Progress_label->setText(Progress_label->text() + QStringLiteral(" \u2014 stopping after this title\u2026"));
        ConsoleWork::instance().cancel(m_run, Cancel::Stop);
        return;
    }
    close();
}

// index is the run's item index, which m_runRows maps to the table row; total resets the bar's
// range in case the run reports a different count.
void FolderSummary::titleStarted(int index, int total, const QString& id)
{
    Q_UNUSED(id)
    ProgressBar->setRange(0, total);
    ProgressBar->setValue(index);
    Titles->item(m_runRows.at(index), ResultColumn)->setText(QStringLiteral("Sending\u2026"));
}

void FolderSummary::titleEnded(int index, const FolderRun::Result& result)
{
    // The bar counts finished items, so the end of item 0 of 3 shows 1 of 3.
    ProgressBar->setValue(index + 1);
    QTableWidgetItem* cell = Titles->item(m_runRows.at(index), ResultColumn);
    cell->setText(result.text);
    cell->setToolTip(result.text);
    // Green marks a Done result; every other state is shown in red.
    cell->setForeground(result.state == FolderRun::Result::Done ? QColor(0, 130, 0) : QColor(200, 0, 0));
}

void FolderSummary::runFinished()
{
    // Setting m_ended makes running() false, so the destructor no longer detaches the run and
    // cancel() now closes the window.
    m_ended = true;
    m_results = m_run->results();
    // Items that never ran got no titleEnded, so their result cells are filled here from the final
    // results.
    for (int i = 0; i < m_results.size(); ++i) {
        if (m_results.at(i).state == FolderRun::Result::NotRun)
            Titles->item(m_runRows.at(i), ResultColumn)->setText(m_results.at(i).text);
    }
    Progress_label->setText(FolderRun::summary(m_results));
    // Cancel becomes Close and is enabled again, even if it was disabled by a stop request.
    Cancel_btn->setText(QStringLiteral("Close"));
    Cancel_btn->setEnabled(true);
    emit runEnded();
}

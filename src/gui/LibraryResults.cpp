/*
 * Builds the closing dialog of a whole-library job. A plain-text summary sits above a read-only
 * table with four columns and one row per Row, in the order given, and a Close button sits at the
 * bottom.
 */
#include "gui/LibraryResults.h"

#include "gui/Assets.h"
#include "gui/Question.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

LibraryResults::LibraryResults(const QString& title, const QString& summary, const QList<Row>& rows, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("LibraryResults"));
    setWindowTitle(title);
    setWindowIcon(Assets::appIcon());
    setStyleSheet(Question::plainLook());
    resize(760, 420);
    auto* layout = new QVBoxLayout(this);
    Summary_label = new QLabel(summary, this);
    Summary_label->setObjectName(QStringLiteral("Summary_label"));
    Summary_label->setTextFormat(Qt::PlainText); // it quotes the console's replies
    Summary_label->setWordWrap(true);
    layout->addWidget(Summary_label);
    // The row count is fixed here from `rows`, and each cell is then set by index.
    Results_table = new QTableWidget(int(rows.size()), 4, this);
    Results_table->setObjectName(QStringLiteral("Results_table"));
    Results_table->setHorizontalHeaderLabels(
        {QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Result"), QStringLiteral("Why")});
    Results_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Results_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Results_table->verticalHeader()->hide();
    Results_table->horizontalHeader()->setStretchLastSection(true);
    Results_table->setWordWrap(true);
    for (int i = 0; i < rows.size(); ++i) {
        const Row& row = rows.at(i);
        const QStringList cells{row.id, row.name, row.result, row.why};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells.at(c));
            // Each cell repeats its text as a tooltip, so a long reason that the column width cuts
            // off can still be read.
            item->setToolTip(cells.at(c));
            // Only the Result column is coloured, by `ok` alone: green when ok, red otherwise. A
            // "Skipped" row that the caller marks ok shows green.
            if (c == 2)
                item->setForeground(row.ok ? QColor(0, 120, 0) : QColor(180, 30, 30));
            Results_table->setItem(i, c, item);
        }
    }
    // Columns are first sized to their text, and the last one (Why) then stretches to fill the
    // rest.
    Results_table->resizeColumnsToContents();
    layout->addWidget(Results_table, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("Close_btn"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
}

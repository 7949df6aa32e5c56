/*
 * Builds a status line inside the given window from a label and two buttons, all hidden at first,
 * and switches it between two states. showProgress shows a white running count with Cancel
 * offered. showEnded shows a closing text, in red when it failed, with Refresh offered. Button
 * clicks come out as the row's own cancelRequested and refreshRequested signals. loading() reports
 * which of the two calls came last.
 */
#include "gui/LoadingRow.h"

#include "gui/EditorWidgets.h"
#include "gui/Progress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {
// Label style for a fill that failed; showProgress and a successful showEnded put the white style
// back.
const QString kFailedText = QStringLiteral("color: rgb(255, 156, 156);");

// Parented to the window, so the button is deleted with it; both row buttons share the editor
// button style and hand cursor.
QPushButton* rowButton(QWidget* window, const char* name, const QString& text, const QFont& font)
{
    auto* b = new QPushButton(text, window);
    b->setObjectName(QLatin1String(name));
    b->setFont(font);
    b->setStyleSheet(EditorWidgets::buttonStyle());
    b->setCursor(Qt::PointingHandCursor);
    return b;
}
} // namespace

LoadingRow::LoadingRow(QWidget* window, const QString& what, const QFont& font) : QObject(window), m_what(what)
{
    Loading_label = new QLabel(window);
    Loading_label->setObjectName(QStringLiteral("Loading_label"));
    Loading_label->setFont(font);
    Loading_label->setStyleSheet(EditorWidgets::kWhiteText);
    Loading_label->setTextFormat(Qt::PlainText);
    CancelLoading_btn = rowButton(window, "CancelLoading_btn", QStringLiteral("Cancel loading"), font);
    CancelLoading_btn->setToolTip(QStringLiteral("Stop fetching the rest; what arrived stays"));
    Refresh_btn = rowButton(window, "Refresh_btn", QStringLiteral("Refresh"), font);
    Refresh_btn->setToolTip(QStringLiteral("Fetch every %1 again from the console").arg(what));
    // Made without a parent: the caller adds it to the window's own layout, which then owns it.
    layout = new QHBoxLayout;
    layout->addWidget(Loading_label, 1);
    layout->addWidget(CancelLoading_btn);
    layout->addWidget(Refresh_btn);
    // Clicks are relayed signal to signal, so listeners connect to the row rather than to its
    // buttons.
    connect(CancelLoading_btn, &QPushButton::clicked, this, &LoadingRow::cancelRequested);
    connect(Refresh_btn, &QPushButton::clicked, this, &LoadingRow::refreshRequested);
    // Only an editor a connect fills shows the row: one opened on the cache as it is has no use for it.
    for (QWidget* w : QList<QWidget*>{Loading_label, CancelLoading_btn, Refresh_btn})
        w->hide();
}

void LoadingRow::showProgress(int done, int total)
{
    m_loading = true;
    // Clears the red style a failed showEnded may have left.
    Loading_label->setStyleSheet(EditorWidgets::kWhiteText);
    Loading_label->setText(Progress::countText(QStringLiteral("Loading ") + m_what, done, total));
    Loading_label->show();
    CancelLoading_btn->show();
    CancelLoading_btn->setEnabled(true);
    Refresh_btn->hide();
}

void LoadingRow::showEnded(const QString& text, bool ok)
{
    m_loading = false;
    Loading_label->setStyleSheet(ok ? EditorWidgets::kWhiteText : kFailedText);
    Loading_label->setText(text);
    // The tooltip repeats the text, so a long text the layout cuts short can still be read in
    // full.
    Loading_label->setToolTip(text);
    CancelLoading_btn->hide();
    Refresh_btn->show();
}

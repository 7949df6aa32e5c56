#pragma once

// Shared by the editors' tests of their restore buttons: a table over what is kept for an ID, the
// kept folder laid out as a row says, and the confirm dialog a restore button opens.

#include "gui/ConfirmWindow.h"
#include "gui/WindowSlot.h"
#include "support/TestDataDir.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

// The rows "no folder", "an empty folder" and "files" (the given names): the column "kept" holds
// the names kept, "/" alone standing for an empty folder; "enabled" whether restoring is offered.
inline void keptOriginalsRows(const QStringList& files)
{
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("no folder") << QStringList() << false;
    QTest::newRow("an empty folder") << QStringList{"/"} << false;
    QTest::newRow("files") << files << true;
}

// Lays out an ID's folder of kept originals as a row of keptOriginalsRows names it.
inline void keepOriginals(const TestDataDir& data, const QString& id, const QStringList& kept)
{
    const QString folder = QStringLiteral("Data/prxUserMeta/Tarnhold/originals/") + id + QLatin1Char('/');
    if (!kept.isEmpty() && !QDir().mkpath(data.file(folder)))
        qFatal("can't make %s", qPrintable(data.file(folder)));
    for (const QString& name : kept) {
        if (name != QLatin1String("/"))
            data.write(folder + name, "kept");
    }
}

// Clicks a restore button and returns the confirm dialog it opened in `slot`: in restore mode,
// asking `question` with Yes and No. Null, with the test failed, when it is not that.
inline Ui_ConfirmWindow* openedRestore(QPushButton* restore, const WindowSlot& slot, const QString& question)
{
    QTest::mouseClick(restore, Qt::LeftButton);
    auto* confirm = slot.form<Ui_ConfirmWindow>();
    if (!QTest::qVerify(confirm != nullptr, "confirm", "no confirm dialog opened", __FILE__, __LINE__) ||
        !QTest::qVerify(confirm->restoreMode, "confirm->restoreMode", "", __FILE__, __LINE__) ||
        !QTest::qCompare(confirm->Statement->text(), question, "Statement", "question", __FILE__, __LINE__) ||
        !QTest::qVerify(confirm->Yes->isVisible() && confirm->No->isVisible(), "Yes and No visible", "", __FILE__,
                        __LINE__) ||
        !QTest::qVerify(confirm->state() == Ui_ConfirmWindow::State::Asking, "asking", "", __FILE__, __LINE__))
        return nullptr;
    return confirm;
}

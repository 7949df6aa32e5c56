/*
 * Each test builds its own Editor. The Editor writes a picture for each of three titles, records
 * one title as mid-change and another as having kept copies, and only then opens the icon editor
 * over that data folder. The list test reads back each entry's tooltip and icon. The filter test
 * checks the changed-only box, steps with Next, and removes a record to watch the mark go. The
 * menu test lists the Library menu's actions and answers the Restore all question with No.
 */
#include "core/Originals.h"
#include "gui/ChangeIconWindow.h"
#include "gui/LibraryMarks.h"
#include "gui/LibraryWork.h"
#include "support/TestDataDir.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QToolButton>
#include <QtTest>

// The icon editor's marks of what Orvelle changed or backed up, its "Changed only" filter and
// its Library menu, from records laid out by hand.

namespace {

// QMap keeps its keys sorted, so every loop over kGames visits CUSA00001, CUSA00002, CUSA00003 in
// that order.
const QMap<QString, QString> kGames{
    {"CUSA00001", "Astral Tide"}, {"CUSA00002", "Moss Garden"}, {"CUSA00003", "Far Shore"}};

// data is declared first, so its folder is set up before the widget and is destroyed only after
// the widget is gone.
struct Editor {
    TestDataDir data;
    QWidget widget;
    Ui_ChangeIconWindow* ui = new Ui_ChangeIconWindow(&widget);

    Editor()
    {
        // Each title gets a 512x512 picture under metadata before setupUi runs, so the editor
        // finds one for every entry when it builds its list.
        for (const QString& id : kGames.keys()) {
            QImage image(512, 512, QImage::Format_RGB32);
            image.fill(Qt::darkBlue);
            image.save(data.file(QStringLiteral("Data/prxUserMeta/Tarnhold/metadata/") + id + ".png"), "PNG");
        }
        // CUSA00002: a file on its way (changed); CUSA00003: kept copies only (backed up).
        Originals::noteAbsent("CUSA00002", "icon0.png");
        // Gives CUSA00003 the folder Originals names for it and a kept icon0.png, but no note of a
        // change, so only the backed-up mark applies to it.
        QDir().mkpath(Originals::folderFor("CUSA00003"));
        data.write(QStringLiteral("Data/prxUserMeta/Tarnhold/originals/CUSA00003/icon0.png"), "kept");
        // setupUi comes after every record is in place, because the marks are computed while the
        // list is built.
        ui->setupUi(&widget, "127.0.0.1", "1337", kGames, "DejaVu Sans", data.path(), data.path(), "False", {}, 1920,
                    1080);
        widget.show();
    }
    // Entries read "<prefix>: <title>" (checked in listMarksWhatTheRecordsSay), so the title is
    // matched at the end of the text; -1 means no entry has it.
    int row(const QString& id) const { return ui->GameTitles->findText(kGames.value(id), Qt::MatchEndsWith); }
};

} // namespace

class TestLibraryMenu : public QObject {
    Q_OBJECT
private slots:
    // One row per record state; a title with neither record expects an empty tooltip.
    void listMarksWhatTheRecordsSay_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("mark");
        QTest::newRow("changed") << "CUSA00002"
                                 << "Changed by Orvelle, not restored";
        QTest::newRow("backed up") << "CUSA00003"
                                   << "Originals backed up";
        QTest::newRow("neither") << "CUSA00001"
                                 << "";
    }
    void listMarksWhatTheRecordsSay()
    {
        QFETCH(QString, id);
        QFETCH(QString, mark);
        Editor e;
        const int row = e.row(id);
        QVERIFY(row >= 0);
        QCOMPARE(e.ui->GameTitles->itemData(row, Qt::ToolTipRole).toString(), mark);
        // An entry carries an icon exactly when it carries a mark, so the "neither" row must have
        // a null icon.
        QCOMPARE(e.ui->GameTitles->itemIcon(row).isNull(), mark.isEmpty());
        // The entry's text is the list's own.
        QVERIFY(e.ui->GameTitles->itemText(row).endsWith(": " + kGames.value(id)));
    }

    // "Changed only" leaves the changed titles in the list and Next/Prev to them; a restore that
    // ends (the records say so) takes the title off.
    void changedOnlyNarrowsTheList()
    {
        Editor e;
        // The filter disables items in the model instead of removing rows, so the row numbers from
        // e.row stay valid while it is on.
        auto* model = qobject_cast<QStandardItemModel*>(e.ui->GameTitles->model());
        QVERIFY(model);
        e.ui->marks->changedOnly->setChecked(true);
        for (const QString& id : kGames.keys())
            QCOMPARE(model->item(e.row(id))->isEnabled(), id == "CUSA00002");
        // Starting from an unchanged title, Next must land on the one entry the filter left
        // enabled.
        e.ui->img_counter = e.row("CUSA00001");
        e.ui->Next();
        QCOMPARE(e.ui->idAt(e.ui->img_counter), QStringLiteral("CUSA00002"));

        // Removing the record file stands for a finished restore; refresh rereads the records, and
        // both the enabled state and the icon must go.
        QFile::remove(Originals::recordFor("CUSA00002"));
        e.ui->marks->refresh();
        QVERIFY(!model->item(e.row("CUSA00002"))->isEnabled());
        QVERIFY(e.ui->GameTitles->itemIcon(e.row("CUSA00002")).isNull());
        // Unchecking the filter must enable every row again, not just the ones that were on
        // before.
        e.ui->marks->changedOnly->setChecked(false);
        for (const QString& id : kGames.keys())
            QVERIFY(model->item(e.row(id))->isEnabled());
    }

    // One Library button; Restore all asks once, naming every changed title and only those.
    void libraryMenuOffersTheWholeLibraryActions()
    {
        Editor e;
        // Exactly one button by that name, so a second Library button would fail here.
        QCOMPARE(e.widget.findChildren<QToolButton*>("Library_btn").size(), 1);
        QMenu* menu = e.widget.findChild<QMenu*>("Library_menu");
        QVERIFY(menu);
        QStringList texts;
        for (QAction* a : menu->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        // Separators are compared as "-", so the expected list also fixes where the separator
        // sits.
        QCOMPARE(texts, (QStringList{"Restore all…", "Back up all…", "-", "Apply a folder of pictures…",
                                     "Save all icons as a folder…"}));
        QVERIFY(e.ui->library->restoreAll->isEnabled());

        // Restore all must name only CUSA00002, the one title with a pending change, and count it
        // as 1 title.
        e.ui->library->restoreAll->trigger();
        auto* box = qobject_cast<QMessageBox*>(e.ui->library->question.window());
        QVERIFY(box);
        QCOMPARE(box->text(),
                 QStringLiteral("Restore the console's original files of 1 title?\n\nCUSA00002  Moss Garden"));
        // Answering No must leave no progress window open, so nothing is restored.
        box->button(QMessageBox::No)->click();
        QVERIFY(!e.ui->library->progress.window());
    }
};

QTEST_MAIN(TestLibraryMenu)
#include "tst_librarymenu.moc"

/*
 * Drives the icon editor window (Ui_ChangeIconWindow) through its widgets as a user would, and
 * checks the state it keeps: the title on show, the pending icon and background, the on-screen
 * log, the Submit button and the confirm dialog it opens. Each test builds an Editor, which makes
 * a temporary data folder with one cached icon per title, sets the window up and waits until it is
 * active. Choices then arrive through FilePicker's scripted answers, mouse clicks, key presses or
 * simulated file drags. Support helpers stand in for the console (ConsolePeer), hostile or
 * oversized pictures, and kept originals. Tests that touch the console need a ConsolePeer or set
 * the fetch delay themselves.
 */
#include "core/BackgroundFetch.h"
#include "core/ConsoleWork.h"
#include "core/DataPaths.h"
#include "core/FramePreview.h"
#include "gui/ChangeIconWindow.h"
#include "gui/ConfirmWindow.h"
#include "gui/FilePicker.h"
#include "gui/FramingChoice.h"
#include "gui/PanelPicture.h"
#include "gui/Progress.h"
#include "platform/ImageLib.h"
#include "platform/OrvelleError.h"
#include "support/ConsolePeer.h"
#include "support/FileDrag.h"
#include "support/HostilePictures.h"
#include "support/ImageHeader.h"
#include "support/KeptOriginals.h"
#include "support/PictureDiff.h"
#include "support/TestDataDir.h"

#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

namespace {

// Three titles: two CUSA IDs and one NPXS ID. setupUi lists only CUSA00002 as external, so the
// second title reads External and the others Internal. With homebrew on, only the NPXS title reads
// Yes.
const QMap<QString, QString> kGames{
    {"CUSA00001", "Astral Tide"}, {"CUSA00002", "Unknown"}, {"NPXS20001", "Settings Helper"}};

// Per-test fixture. Members are initialised in declaration order, so the temporary folder exists
// before pictures names a path in it, and the widget exists before ui is made with it.
struct Editor {
    TestDataDir data;
    // The folder the icon picker starts in. iconSizeClasses compares the picker request's dir
    // against it.
    QString pictures = data.file(QStringLiteral("pictures"));
    QWidget widget;
    // Made before the constructor body runs, so setupUi can fill it.
    Ui_ChangeIconWindow* ui = new Ui_ChangeIconWindow(&widget);

    // The defaults give three titles, homebrew off, a 1920-wide screen and the port the confirm
    // dialog is expected to carry. Tests override them to try other widths, odd or long titles, or
    // a ConsolePeer's real port.
    explicit Editor(const QString& hb = QStringLiteral("False"), int screenWidth = 1920,
                    const QMap<QString, QString>& games = kGames, const QString& port = QStringLiteral("1337"))
    {
        QDir().mkpath(pictures);
        // The shade is raised by 60 before each use, so the titles' red channel goes 100, 160,
        // 220. QMap keys come back sorted, so the shades follow ID order. oddPathsStillShow relies
        // on this when it expects 160 for the second sorted ID.
        int shade = 40;
        for (const QString& id : games.keys())
            picture(QStringLiteral("Data/prxUserMeta/Tarnhold/metadata/") + id + QStringLiteral(".png"), 512, 512,
                    shade += 60);
        // Besides the titles, setupUi gets the address and port shown in the log, a font, the
        // picker's start folder, the data folder holding Data/ and Logs.txt, the homebrew flag as
        // text, the external IDs and a 1920x1080 screen. The picker's start folder must exist
        // first, hence the mkpath above.
        ui->setupUi(&widget, QStringLiteral("127.0.0.1"), port, games, QStringLiteral("DejaVu Sans"), pictures,
                    data.path(), hb, QStringList{"CUSA00002"}, screenWidth, 1080);
        widget.show();
        // An active window is needed for the tests that press keys or rely on shortcuts and focus.
        QVERIFY(QTest::qWaitForWindowActive(&widget));
    }

    // A solid picture of the given size below the working folder; returns its absolute path.
    QString picture(const QString& relative, int w, int h, int shade = 90) const
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(QColor(shade, 80, 160));
        const QString path = data.file(relative);
        // A failed write aborts the whole run, since every later check would compare against a
        // missing picture.
        if (!image.save(path, "PNG"))
            qFatal("can't write %s", qPrintable(path));
        return path;
    }
    // Named by size: chosen(1024, 768) writes pictures/1024x768.png. Tests can then match the
    // panel's path by its ending.
    QString chosen(int w, int h) const { return picture(QStringLiteral("pictures/%1x%2.png").arg(w).arg(h), w, h); }

    // The answer has to be queued before the click, because the tests check the result right after
    // it returns.
    void chooseIcon(const QString& path)
    {
        FilePicker::setNextAnswer(path);
        QTest::mouseClick(ui->ChangeIcon_btn, Qt::LeftButton);
    }
    void chooseBackground(const QString& path)
    {
        FilePicker::setNextAnswer(path);
        QTest::mouseClick(ui->bg_change_browse_btn, Qt::LeftButton);
    }
    // Stock assets live under Data/Pref/ in the data folder. Style sheets are checked against
    // url("...") built from this path.
    QString assetUrl(const QString& name) const { return data.path() + QStringLiteral("/Data/Pref/") + name; }

    // A picture of that size below pictures/, or a file that is no picture when `w` is 0.
    QString pictureOrJunk(int w, int h) const
    {
        if (w > 0)
            return chosen(w, h);
        // Plain text under a .png name, so any check by extension alone would let it through.
        data.write(QStringLiteral("pictures/junk.png"), "not a picture");
        return data.file(QStringLiteral("pictures/junk.png"));
    }

    // What a choice of icon or background can change, the log by what it gained, with the
    // temporary folder's path taken out so two editors compare.
    QStringList choiceState(const QString& logBefore) const
    {
        // The log is cut at its earlier length, so only entries the choice added count. Flags
        // become words, so a mismatch reads plainly in the failure output.
        QStringList state{ui->logging.mid(logBefore.size()),
                          ui->changeIconPath,
                          ui->changeBgPath,
                          ui->bgImageChanged ? "custom background" : "stock background",
                          ui->iconPanel->path(),
                          ui->IconSize->text(),
                          ui->IconSize->styleSheet(),
                          ui->Submit_btn->isEnabled() ? "submit enabled" : "submit disabled",
                          widget.styleSheet(),
                          ui->GameTitle->styleSheet()};
        // The replacement touches every entry, including the style sheets that embed asset URLs
        // under the temporary folder.
        return state.replaceInStrings(data.path(), QStringLiteral("<data>"));
    }

    // The titles the list offers, by position: the ones its popup shows.
    QList<int> listedTitles() const
    {
        // The search narrows the list by hiding rows in the popup's view. Reading each row's
        // hidden flag tells which titles are offered.
        auto* view = qobject_cast<QListView*>(ui->GameTitles->view());
        QList<int> shown;
        for (int i = 0; i < ui->GameTitles->count(); ++i) {
            if (!view->isRowHidden(i))
                shown.append(i);
        }
        return shown;
    }
    // Opens the list and clicks the entry at a position, as a user picks a title.
    void pickInList(int index)
    {
        // The entry's rectangle is measured only once the popup is visible. The click's effect is
        // then awaited by the popup closing.
        ui->GameTitles->showPopup();
        QAbstractItemView* view = ui->GameTitles->view();
        QTRY_VERIFY(view->isVisible());
        const QRect entry = view->visualRect(ui->GameTitles->model()->index(index, 0));
        // An invalid rectangle would mean the row is hidden or not laid out, and the click would
        // land nowhere.
        QVERIFY(entry.isValid());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, entry.center());
        QTRY_VERIFY(!view->isVisible());
    }
};

} // namespace

class TestIconEditor : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Clears queued answers and the last request. A test that opens no picker then sees a
        // request of kind None.
        FilePicker::resetForTesting();
        // Only the tests of the console's background fetch it: the others' logs stay as they act.
        Ui_ChangeIconWindow::setBackgroundDelayForTesting(-1);
    }

    void openingState()
    {
        Editor e;
        Ui_ChangeIconWindow& ui = *e.ui;
        QCOMPARE(e.widget.objectName(), QStringLiteral("ChangeIconWindow"));
        QCOMPARE(e.widget.windowTitle(), QStringLiteral("Orvelle v4.65 (Dec 6th, 2021)"));
        QCOMPARE(e.widget.minimumSize(), QSize(1300, 720));
        // At a 1920-wide screen the stock background is the HD asset; stockBackgroundByWidth
        // covers the other widths.
        QCOMPARE(e.widget.styleSheet(),
                 QStringLiteral("background-image: url(\"") + e.assetUrl("HDbg.@Marrowind") + QStringLiteral("\");"));
        // imgs holds the cached icons' file names in title order.
        QCOMPARE(ui.imgs, (QStringList{"CUSA00001.png", "CUSA00002.png", "NPXS20001.png"}));
        QCOMPARE(ui.GameTitle->text(), QStringLiteral("Astral Tide"));
        QCOMPARE(ui.GameID->text(), QStringLiteral("CUSA00001"));
        // The position counts from one, over the number of titles.
        QCOMPARE(ui.TotalGames->text(), QStringLiteral("1/3"));
        // The opening size text uses an x between the numbers. Sizes shown after a move or a
        // choice use "(w, h)", and the tests check each form as it stands.
        QCOMPARE(ui.IconSize->text(), QStringLiteral("Current Icon size(512x512)"));
        QCOMPARE(ui.homebrewLabel->text(), QStringLiteral("Homebrew icon: Turned off"));
        // With homebrew off, the label is shown but disabled.
        QVERIFY(!ui.homebrewLabel->isEnabled());
        QCOMPARE(ui.Ex_In->text(), QStringLiteral("Internal"));
        QVERIFY(!ui.Submit_btn->isEnabled());
        QCOMPARE(ui.Submit_btn->text(), QStringLiteral("Resize && Upload"));
        QCOMPARE(ui.iconPanel->path(),
                 e.data.path() + QStringLiteral("/Data/prxUserMeta/Tarnhold/metadata/CUSA00001.png"));
        // The image may load after setup returns, so it is waited for.
        QTRY_VERIFY(!ui.iconPanel->image().isNull());
        QCOMPARE(ui.GameTitles->count(), 3);
        // List entries are indented and numbered from one, so index 2 reads "3: ...".
        QCOMPARE(ui.GameTitles->itemText(2), QStringLiteral("        3: Settings Helper"));
        QCOMPARE(ui.Next_btn->toolTip(), QStringLiteral("<p style='color:Black'>Next Icon</p>"));
        // Return belongs to the focused button, or to the title list: never a shortcut for Select.
        QCOMPARE(ui.Select_btn->shortcut(), QKeySequence());
        QCOMPARE(ui.Next_btn->shortcut(), QKeySequence(Qt::Key_Right));
        // The opening log names the console address given to setupUi.
        QVERIFY(ui.Logs->toPlainText().contains(QLatin1String("*Connected to PS4: 127.0.0.1*")));
        QVERIFY(!e.widget.windowIcon().isNull());
    }

    void navigation()
    {
        // With homebrew on, the label answers per title: No for the CUSA titles, Yes for the NPXS
        // one.
        Editor e(QStringLiteral("True"));
        Ui_ChangeIconWindow& ui = *e.ui;
        QCOMPARE(ui.homebrewLabel->text(), QStringLiteral("Homebrew icon: No"));
        QTest::mouseClick(ui.Prev_btn, Qt::LeftButton); // at the first title: nothing more happens
        QCOMPARE(ui.img_counter, 0);

        QTest::mouseClick(ui.Next_btn, Qt::LeftButton);
        QCOMPARE(ui.TotalGames->text(), QStringLiteral("2/3"));
        QCOMPARE(ui.Ex_In->text(), QStringLiteral("External"));
        // After a move the size reads "(512, 512)", unlike the opening text.
        QCOMPARE(ui.IconSize->text(), QStringLiteral("Current Icon size(512, 512)"));
        QTest::mouseClick(ui.Next_btn, Qt::LeftButton);
        QCOMPARE(ui.GameID->text(), QStringLiteral("NPXS20001"));
        QCOMPARE(ui.homebrewLabel->text(), QStringLiteral("Homebrew icon: Yes"));

        // At the last title a chosen icon stays on show, as chosen, and the button keeps its state.
        e.chooseIcon(e.chosen(1024, 1024));
        QVERIFY(ui.Submit_btn->isEnabled());
        // Kept to prove the blocked Next below doesn't reset the size label's colour.
        const QString sized = ui.IconSize->styleSheet();
        QTest::mouseClick(ui.Next_btn, Qt::LeftButton);
        // Next at the last title leaves the counter at 2, its highest index.
        QCOMPARE(ui.img_counter, 2);
        QVERIFY(ui.iconPanel->path().endsWith(QLatin1String("1024x1024.png")));
        QVERIFY(ui.Submit_btn->isEnabled());
        QCOMPARE(ui.IconSize->styleSheet(), sized);

        // The list follows Next and Prev: it names the title on show, so Return on it keeps it.
        QCOMPARE(ui.GameTitles->currentIndex(), 2);
        ui.GameTitles->setFocus();
        QTest::keyClick(ui.GameTitles, Qt::Key_Return);
        // Return on the list showing index 2 leaves the counter where it is.
        QTRY_COMPARE(ui.TotalGames->text(), QStringLiteral("3/3"));
        QCOMPARE(ui.img_counter, 2);
        QTest::mouseClick(ui.Prev_btn, Qt::LeftButton);
        // Each Prev moves the list's current index down with the title on show.
        QCOMPARE(ui.GameTitles->currentIndex(), 1);
        QTest::mouseClick(ui.Prev_btn, Qt::LeftButton);
        QCOMPARE(ui.GameTitles->currentIndex(), 0);
        // Readable in every state: the same style after a move as at the start.
        QVERIFY(ui.GameTitles->styleSheet().contains(QLatin1String("background-color: rgb(12, 24, 52)")));
        // Setting the list's index alone shows nothing. Select then shows what it names: index 1,
        // so 2/3.
        ui.GameTitles->setCurrentIndex(1);
        QTest::mouseClick(ui.Select_btn, Qt::LeftButton);
        QCOMPARE(ui.GameID->text(), QStringLiteral("CUSA00002"));
        QCOMPARE(ui.TotalGames->text(), QStringLiteral("2/3"));
        ui.Select_btn->setFocus();
        // Left on a focused button steps back. From index 1, one step reaches the first title.
        QTest::keyClick(ui.Select_btn, Qt::Key_Left);
        QTRY_COMPARE(ui.img_counter, 0);
    }

    // With an icon of another shape chosen for the second title, a key pressed with the focus on
    // each kind of control: Return presses the focused button (or shows what the list names), the
    // arrows step through titles only from a button or the list, and no key loses the choice.
    void keysKeepTheChoice_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("shown");      // the title on show after the key
        QTest::addColumn<QString>("effect"); // what else the key did
        // The second title (index 1) is on show and the list names index 0. So "shown" tells how
        // each key acted: 2 or 0 from an arrow means a step, 0 from Return means the list's title
        // was shown, and 1 means no move.
        QTest::newRow("Return on Resize & Upload") << "Submit_btn" << int(Qt::Key_Return) << 1 << "confirm";
        QTest::newRow("Enter on Resize & Upload") << "Submit_btn" << int(Qt::Key_Enter) << 1 << "confirm";
        QTest::newRow("Return on Next") << "Next_btn" << int(Qt::Key_Return) << 2 << "";
        // The picker gets an empty answer, so the save is cancelled and only the request is left
        // behind.
        QTest::newRow("Return on Download Icon") << "DownloadIcon_btn" << int(Qt::Key_Return) << 1 << "save picker";
        // Return on the list shows the title it names, index 0, not the one on show.
        QTest::newRow("Return on the title list") << "GameTitles" << int(Qt::Key_Return) << 0 << "";
        // With an empty search every title matches, and Return shows the first match, index 0.
        QTest::newRow("Return in the title search") << "TitleSearch" << int(Qt::Key_Return) << 0 << "";
        QTest::newRow("Return on the preview") << "Icon" << int(Qt::Key_Return) << 1 << "";
        QTest::newRow("Return on Fit") << "iconFraming_fit" << int(Qt::Key_Return) << 1 << "fit";
        QTest::newRow("Right on Resize & Upload") << "Submit_btn" << int(Qt::Key_Right) << 2 << "";
        QTest::newRow("Left on Change Icon") << "ChangeIcon_btn" << int(Qt::Key_Left) << 0 << "";
        QTest::newRow("Right on the title list") << "GameTitles" << int(Qt::Key_Right) << 2 << "";
        // In the search field Right moves the text cursor, not the title.
        QTest::newRow("Right in the title search") << "TitleSearch" << int(Qt::Key_Right) << 1 << "";
        // Right on the preview moves the crop: the framing's offset ends above 0.5.
        QTest::newRow("Right on the preview") << "Icon" << int(Qt::Key_Right) << 1 << "crop";
        // Left on the Fill choice moves no title.
        QTest::newRow("Left on Fill") << "iconFraming_fill" << int(Qt::Key_Left) << 1 << "";
        QTest::newRow("Right on the log") << "Logs" << int(Qt::Key_Right) << 1 << "";
    }
    void keysKeepTheChoice()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, shown);
        QFETCH(QString, effect);
        Editor e;
        Ui_ChangeIconWindow& ui = *e.ui;
        // Moves to the second title first, so the choice below belongs to CUSA00002.
        QTest::mouseClick(ui.Next_btn, Qt::LeftButton);
        // 1024x768 isn't square, so the framing row shows and the framing keys have something to
        // act on.
        const QString icon = e.chosen(1024, 768);
        e.chooseIcon(icon);
        ui.GameTitles->setCurrentIndex(0); // the list names another title than the one on show
        // An empty answer, as if cancelled, for the row where Return opens the save picker.
        FilePicker::setNextAnswer(QString());
        auto* w = e.widget.findChild<QWidget*>(focus);
        QVERIFY2(w && w->isVisible(), qPrintable(focus));
        // Focus given as if reached by Tab, as a keyboard user would get there.
        w->setFocus(Qt::TabFocusReason);
        QVERIFY(w->hasFocus());

        QTest::keyClick(w, Qt::Key(key));
        // An arrow button's shortcut animates its click, which lands a moment later.
        QTRY_VERIFY(!ui.Next_btn->isDown() && !ui.Prev_btn->isDown());
        QCOMPARE(ui.img_counter, shown);
        // Only the Submit rows open the confirm dialog. It must carry the chosen icon and the
        // second title's ID, and none of the later checks apply to those rows.
        const auto* confirm = ui.confirm.form<Ui_ConfirmWindow>();
        QCOMPARE(confirm != nullptr, effect == QLatin1String("confirm"));
        if (confirm) {
            QCOMPARE(confirm->changeIconPath, icon);
            QCOMPARE(confirm->Current_CUSA, QStringLiteral("CUSA00002"));
            return;
        }
        // Only the Download Icon row asks for a save path. In every other row the last request is
        // still the one the icon choice made.
        QCOMPARE(FilePicker::lastRequest().kind == FilePicker::Request::SaveFile,
                 effect == QLatin1String("save picker"));
        // Only Right on the preview moves the offset; only Return on Fit switches the mode.
        QCOMPARE(ui.iconFraming->framing().offset > 0.5, effect == QLatin1String("crop"));
        QCOMPARE(ui.iconFraming->framing().mode == Framing::Fit, effect == QLatin1String("fit"));

        // The choice stays with the second title: back there it is on show and sent as chosen.
        const Framing framing = ui.iconFraming->framing();
        // Away from the choice's title nothing is pending: no path, Submit off, no framing row.
        // One click returns to the second title: Prev from index 2, Next from index 0.
        if (shown != 1) {
            QCOMPARE(ui.changeIconPath, QString());
            QVERIFY(!ui.Submit_btn->isEnabled());
            QVERIFY(!ui.iconFraming->row->isVisible());
            QTest::mouseClick(shown > 1 ? ui.Prev_btn : ui.Next_btn, Qt::LeftButton);
        }
        QCOMPARE(ui.img_counter, 1);
        QCOMPARE(ui.changeIconPath, icon);
        QVERIFY(ui.Submit_btn->isEnabled());
        QVERIFY(ui.iconFraming->row->isVisible());
        // Back on the second title, the size label shows the chosen picture's size, not the cached
        // 512x512 icon's.
        QCOMPARE(ui.IconSize->text(), QStringLiteral("Current Icon size(1024, 768)"));
        QCOMPARE(ui.iconFraming->framing().mode, framing.mode);
        QCOMPARE(ui.iconFraming->framing().offset, framing.offset);
        // Submit from here still sends the same chosen icon.
        QTest::mouseClick(ui.Submit_btn, Qt::LeftButton);
        QVERIFY(ui.confirm.form<Ui_ConfirmWindow>());
        QCOMPARE(ui.confirm.form<Ui_ConfirmWindow>()->changeIconPath, icon);
    }

    // A background accepted for a title comes back with it, and only with it; one sent is no longer
    // a choice.
    void backgroundIsKeptForItsTitle()
    {
        Editor e;
        Ui_ChangeIconWindow& ui = *e.ui;
        const QString bg = e.chosen(1920, 1080);
        // Chosen while the first title is on show.
        e.chooseBackground(bg);
        QTest::mouseClick(ui.Next_btn, Qt::LeftButton);
        // On the second title the background doesn't apply: Submit is off, and a click on it opens
        // no dialog.
        QVERIFY(!ui.bgImageChanged);
        QVERIFY(!ui.Submit_btn->isEnabled());
        QTest::mouseClick(ui.Submit_btn, Qt::LeftButton);
        QVERIFY(!ui.confirm.form<Ui_ConfirmWindow>());
        QTest::mouseClick(ui.Prev_btn, Qt::LeftButton);
        // Back on the first title the background is pending again, and Submit hands it over with
        // that title's ID.
        QVERIFY(ui.bgImageChanged);
        QCOMPARE(ui.changeBgPath, bg);
        QVERIFY(ui.Submit_btn->isEnabled());
        QTest::mouseClick(ui.Submit_btn, Qt::LeftButton);
        QCOMPARE(ui.confirm.form<Ui_ConfirmWindow>()->changeBgPath, bg);
        QCOMPARE(ui.confirm.form<Ui_ConfirmWindow>()->Current_CUSA, QStringLiteral("CUSA00001"));
    }

    void iconSizeClasses_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("submit");
        // 512x512 is the target. An exact square takes one colour and logs nothing. Either side
        // above 512, with neither below, is resized with an orange warning. Either side below 512
        // is refused: Submit stays off, and the message gives the size.
        QTest::newRow("exact") << 512 << 512 << "#0aff14"
                               << "" << true;
        QTest::newRow("too large") << 1024 << 1024 << "#ffb020"
                                   << "Image will be resized (Too large)" << true;
        QTest::newRow("taller is too large") << 512 << 600 << "#ffb020"
                                             << "Image will be resized (Too large)" << true;
        QTest::newRow("narrow") << 511 << 1024 << "#ff9c9c"
                                << "Image cannot be used nor resized (Too Small): it is 511x1024, at least 512x512 is "
                                   "needed"
                                << false;
        QTest::newRow("short") << 600 << 400 << "#ff9c9c"
                               << "Image cannot be used nor resized (Too Small): it is 600x400, at least 512x512 is "
                                  "needed"
                               << false;
    }
    // Runs per row: the size label's text and colour, Submit, the framing row, the preview, the
    // log and the picker's request.
    void iconSizeClasses()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QString, color);
        QFETCH(QString, warning);
        QFETCH(bool, submit);
        Editor e;
        const QString path = e.chosen(w, h);
        // The log as it stood before the choice; only what the choice adds is compared.
        const QString before = e.ui->logging;

        e.chooseIcon(path);

        QCOMPARE(e.ui->IconSize->text(), QStringLiteral("Current Icon size(%1, %2)").arg(w).arg(h));
        QCOMPARE(e.ui->IconSize->styleSheet(), QStringLiteral("color:") + color + QStringLiteral(";"));
        QCOMPARE(e.ui->Submit_btn->isEnabled(), submit);
        // A refused icon is never shown as if chosen: the console's icon stays.
        const QString shown =
            submit ? path : e.data.path() + QStringLiteral("/Data/prxUserMeta/Tarnhold/metadata/CUSA00001.png");
        // An icon of another shape shows as its framing makes it (Fill, centred), and offers the choice.
        const bool framed = submit && w != h;
        // Checked as visible to the window, whatever the window's own state.
        QCOMPARE(e.ui->iconFraming->row->isVisibleTo(&e.widget), framed);
        if (framed) {
            QTRY_VERIFY(!e.ui->iconPreview.isNull());
            // The row takes a place of its own below the panel, which shrinks for it: nothing covers
            // the preview's bottom.
            QTRY_VERIFY(e.ui->Icon->geometry().bottom() < e.ui->iconFraming->row->geometry().top());
            // The preview is scaled to fit the shrunken panel's height.
            QTRY_VERIFY(e.ui->iconPreview.height() <= e.ui->Icon->height());
            QCOMPARE(e.ui->iconPanel->path(), path);
            QCOMPARE(e.ui->iconPanel->image(), e.ui->iconPreview);
            // The preview is rebuilt independently from the same framing, the 512x512 target and
            // the panel preview's size. A small mean difference is tolerated, not an exact match.
            const QImage made = FramePreview::render(ImageLib::Image::open(path), e.ui->iconFraming->framing(),
                                                     QSize(512, 512), e.ui->iconPreview.size());
            QCOMPARE(made.size(), e.ui->iconPreview.size());
            QVERIFY2(meanDifference(made, e.ui->iconPreview) < 3.0, "the panel shows what the run makes");
            // Fit shows the whole picture instead: another preview follows the choice.
            const QImage filled = e.ui->iconPreview;
            // Switching to Fit must change the preview by more than the same 3.0 threshold, so a
            // near-identical redraw doesn't pass.
            QTest::mouseClick(e.ui->iconFraming->fit, Qt::LeftButton);
            QCOMPARE(e.ui->iconFraming->framing().mode, Framing::Fit);
            QTRY_VERIFY(e.ui->iconPreview != filled);
            QVERIFY(meanDifference(filled, e.ui->iconPreview) > 3.0);
        } else {
            // One of the icon's shape shows as the run makes it too; a refused one not at all.
            QCOMPARE(e.ui->iconPanel->path(), shown);
            if (submit) {
                QTRY_VERIFY(!e.ui->iconPreview.isNull());
                QCOMPARE(e.ui->iconPanel->image(), e.ui->iconPreview);
            } else {
                // A refused icon leaves no preview at all.
                QVERIFY(e.ui->iconPreview.isNull());
            }
        }
        QCOMPARE(e.ui->changeIconPath, submit ? path : QString()); // a too-small icon is never sent
        const QString added = e.ui->logging.mid(before.size());
        // An exact icon logs nothing. Resized and refused icons both log their text between the
        // window's warning markers.
        QCOMPARE(added, warning.isEmpty()
                            ? QString()
                            : Ui_ChangeIconWindow::kWarningOpen + warning + Ui_ChangeIconWindow::kWarningClose);
        // The picker request itself: its title, the pictures folder it starts in, and the filter
        // ImageLib offers.
        QCOMPARE(FilePicker::lastRequest().title, QStringLiteral("Choose the icon to upload"));
        QCOMPARE(FilePicker::lastRequest().dir, e.pictures);
        QCOMPARE(FilePicker::lastRequest().filters, ImageLib::pickerFilter());
    }

    void backgroundLimits_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<QString>("error");
        // Each side at least 1920 by 1080, up to 8192 per the refusal text. The shape need not be
        // 16:9, as the square and ultrawide rows show.
        QTest::newRow("smallest") << 1920 << 1080 << "";
        QTest::newRow("2048 square") << 2048 << 2048 << "";
        QTest::newRow("QHD wallpaper") << 2560 << 1440 << "";
        QTest::newRow("ultrawide wallpaper") << 3440 << 1440 << "";
        QTest::newRow("narrow") << 1919 << 1080 << "width";
        QTest::newRow("short") << 1920 << 1079 << "height";
        // 1800x900 falls short on both sides, but only the width is named.
        QTest::newRow("both: width only") << 1800 << 900 << "width";
    }
    void backgroundLimits()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QString, error);
        Editor e;
        const QString path = e.chosen(w, h);
        const QString before = e.ui->logging;

        e.chooseBackground(path);

        const bool accepted = error.isEmpty();
        QCOMPARE(e.ui->bgImageChanged, accepted);
        // Only an accepted background becomes a pending path and turns Submit on.
        QCOMPARE(e.ui->changeBgPath, accepted ? path : QString());
        QCOMPARE(e.ui->Submit_btn->isEnabled(), accepted);
        const QString added = e.ui->logging.mid(before.size());
        if (accepted) {
            QCOMPARE(added, QString());
            // Drawn whole, framed to 1920x1080 and scaled to the window, not its top-left corner.
            QTRY_VERIFY(!e.ui->bgPreview.isNull());
            // fitted gives the preview's size: the picture framed to 1920x1080, then scaled to the
            // window.
            QCOMPARE(e.ui->bgPreview.size(), FramePreview::fitted(QSize(1920, 1080), e.widget.size()));
            // Once a background is chosen, the stock background's style sheet is cleared from the
            // window.
            QCOMPARE(e.widget.styleSheet(), QString());
            // The framing row shows only for a shape other than 16:9. Cross-multiplying avoids
            // division: 2048x2048 gives 2211840 against 3932160, so the row shows, while 1920x1080
            // gives equal products.
            QCOMPARE(e.ui->bgFraming->row->isVisibleTo(&e.widget), w * 1080 != h * 1920);
            // Over a chosen background the title label gets the Black asset as backing, with white
            // text.
            QCOMPARE(e.ui->GameTitle->styleSheet(), QStringLiteral("background-image: url(\"") +
                                                        e.assetUrl("Black.@Marrowind") +
                                                        QStringLiteral("\"); color:white"));
        } else {
            // A refusal opens with the error marker but closes with the warning marker. The
            // message names the failing side and the picture's size.
            QCOMPARE(added, Ui_ChangeIconWindow::kErrorOpen + QStringLiteral("Image ") + error +
                                QStringLiteral(" is too small or too large: the picture is %1x%2; backgrounds from "
                                               "1920x1080 up to 8192x8192 are accepted")
                                    .arg(w)
                                    .arg(h) +
                                Ui_ChangeIconWindow::kWarningClose);
            // A refused background leaves the stock asset in place.
            QVERIFY(e.widget.styleSheet().contains(QLatin1String("HDbg.@Marrowind")));
        }
    }

    void stockBackgroundByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("asset");
        // Paired rows sit either side of each threshold: SDbg up to 1366, HDbg up to 1920, 2kbg up
        // to 2048, 4kbg above.
        QTest::newRow("1366") << 1366 << "SDbg.@Marrowind";
        QTest::newRow("1367") << 1367 << "HDbg.@Marrowind";
        QTest::newRow("1920") << 1920 << "HDbg.@Marrowind";
        QTest::newRow("1921") << 1921 << "2kbg.@Marrowind";
        QTest::newRow("2048") << 2048 << "2kbg.@Marrowind";
        QTest::newRow("2049") << 2049 << "4kbg.@Marrowind";
    }
    void stockBackgroundByWidth()
    {
        QFETCH(int, width);
        QFETCH(QString, asset);
        // Only the screen width changes; the height passed to setupUi stays 1080.
        Editor e(QStringLiteral("False"), width);
        // background holds the asset's name alone, and the style sheet wraps its full URL.
        QCOMPARE(e.ui->background, asset);
        QCOMPARE(e.widget.styleSheet(),
                 QStringLiteral("background-image: url(\"") + e.assetUrl(asset) + QStringLiteral("\");"));
    }

    void iconAfterBackgroundGetsBlackBackingAndNavigationResets()
    {
        Editor e;
        e.chooseBackground(e.chosen(1920, 1080));
        e.chooseIcon(e.chosen(1024, 1024));
        // With a custom background pending, the size label also gets the black backing, ahead of
        // its colour.
        QCOMPARE(e.ui->IconSize->styleSheet(), QStringLiteral("background-image: url(\"") +
                                                   e.assetUrl("Black.@Marrowind") +
                                                   QStringLiteral("\"); color:#ffb020;"));
        // A move to another title drops the pending background, brings the stock asset back and
        // restores the list's own colours.
        QTest::mouseClick(e.ui->Next_btn, Qt::LeftButton);
        QVERIFY(!e.ui->bgImageChanged);
        QVERIFY(e.widget.styleSheet().contains(QLatin1String("HDbg.@Marrowind")));
        QVERIFY(e.ui->GameTitles->styleSheet().contains(QLatin1String("background-color: rgb(12, 24, 52)")));
        QCOMPARE(e.ui->changeIconPath, QString()); // shown for the old title only
    }

    void unreadablePictureIsReported()
    {
        Editor e;
        const QString bogus = e.data.file(QStringLiteral("pictures/broken.png"));
        e.data.write(QStringLiteral("pictures/broken.png"), "not a picture");
        // A good icon first, so the check below can see that a failed choice keeps it.
        e.chooseIcon(e.chosen(512, 512));
        const QString shown = e.ui->iconPanel->path();

        e.chooseIcon(bogus);
        // The error names the file that couldn't be read.
        QVERIFY(e.ui->logging.contains(Ui_ChangeIconWindow::kErrorOpen));
        QVERIFY(e.ui->logging.contains(QLatin1String("broken.png")));
        // The failed choice leaves the earlier icon both on show and pending.
        QCOMPARE(e.ui->iconPanel->path(), shown);
        QVERIFY(e.ui->changeIconPath.endsWith(QLatin1String("512x512.png")));

        // The same file as a background is refused too, and nothing becomes pending.
        e.chooseBackground(bogus);
        QVERIFY(!e.ui->bgImageChanged);
        QCOMPARE(e.ui->changeBgPath, QString());
    }

    // A cached icon that declares 20000x20000 is never handed to Qt to decode: the view stays
    // empty and a warning names the file. Chosen as an icon or a picture, it is refused.
    void bombIsNeitherShownNorTaken()
    {
        Editor e;
        const QString bomb = e.data.file(QStringLiteral("Data/prxUserMeta/Tarnhold/metadata/CUSA00002.png"));
        // Replaces the second title's cached icon with bytes that declare 20000x20000.
        e.data.write(QStringLiteral("Data/prxUserMeta/Tarnhold/metadata/CUSA00002.png"), pngDeclaring(20000, 20000));

        QTest::mouseClick(e.ui->Next_btn, Qt::LeftButton);

        QCOMPARE(e.ui->GameID->text(), QStringLiteral("CUSA00002"));
        // Moving to that title shows nothing: no path and no image.
        QCOMPARE(e.ui->iconPanel->path(), QString());
        QVERIFY(e.ui->iconPanel->image().isNull());
        // The warning is checked in Logs.txt in the data folder, with the full path of the cached
        // file.
        const QString log = QString::fromUtf8(e.data.read(QStringLiteral("Logs.txt")));
        QVERIFY2(log.contains(QStringLiteral(" | _DEV Warning: Not showing a picture: ") + bomb +
                              QStringLiteral(" declares a picture of 20000x20000 pixels")),
                 qPrintable(log));
        // The first title's icon still shows after the refusal.
        QTest::mouseClick(e.ui->Prev_btn, Qt::LeftButton);
        QVERIFY(e.ui->iconPanel->path().endsWith(QLatin1String("CUSA00001.png")));

        const QString shown = e.ui->iconPanel->path();
        // Tried once as an icon and once as a background. Each refusal names the 8192 limit and
        // adds to the on-screen log.
        for (bool icon : {true, false}) {
            const QString before = e.ui->logging;
            if (icon)
                e.chooseIcon(bomb);
            else
                e.chooseBackground(bomb);
            const QString added = e.ui->logging.mid(before.size());
            QVERIFY2(added.startsWith(Ui_ChangeIconWindow::kErrorOpen + bomb +
                                      QStringLiteral(" declares a picture of 20000x20000 pixels: more than 8192")),
                     qPrintable(added));
        }
        // After both refusals nothing is pending and Submit stays off.
        QCOMPARE(e.ui->iconPanel->path(), shown);
        QCOMPARE(e.ui->changeIconPath, QString());
        QVERIFY(!e.ui->bgImageChanged);
        QVERIFY(!e.ui->Submit_btn->isEnabled());
    }

    // A cached icon that is not one of the raster formats is not drawn, and chosen as an icon or a
    // picture it is refused; the local file it names is never opened.
    void hostilePictureIsNeitherShownNorTaken_data() { addHostilePictureRows(); }
    void hostilePictureIsNeitherShownNorTaken()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        // The watch must be active before any picture bytes are written, or wasOpened would prove
        // nothing.
        WatchedSecret secret;
        QVERIFY(secret.isWatching());
        Editor e;
        // The refusal text lists the accepted raster formats.
        const QString refused = QStringLiteral(" is not a PNG, JPEG, BMP, GIF, WebP, TIFF or ICO picture");
        const QString cached = e.data.file(QStringLiteral("Data/prxUserMeta/Tarnhold/metadata/CUSA00002.png"));
        // The cached icon of the second title gets the row's bytes as aimed at the watched file.
        e.data.write(QStringLiteral("Data/prxUserMeta/Tarnhold/metadata/CUSA00002.png"), secret.aim(bytes));

        QTest::mouseClick(e.ui->Next_btn, Qt::LeftButton);

        QCOMPARE(e.ui->GameID->text(), QStringLiteral("CUSA00002"));
        QCOMPARE(e.ui->iconPanel->path(), QString());
        const QString log = QString::fromUtf8(e.data.read(QStringLiteral("Logs.txt")));
        QVERIFY2(log.contains(QStringLiteral(" | _DEV Warning: Not showing a picture: ") + cached + refused),
                 qPrintable(log));

        // The same bytes are also written under the row's own file name in pictures/, to be
        // chosen.
        const QString chosen = e.data.file(QStringLiteral("pictures/") + name);
        e.data.write(QStringLiteral("pictures/") + name, secret.aim(bytes));
        for (bool icon : {true, false}) {
            const QString before = e.ui->logging;
            if (icon)
                e.chooseIcon(chosen);
            else
                e.chooseBackground(chosen);
            // The on-screen log is rich text, so the path and message arrive HTML-escaped; a name
            // with markup characters reads as typed.
            QCOMPARE(e.ui->logging.mid(before.size()), Ui_ChangeIconWindow::kErrorOpen +
                                                           QString(chosen + refused).toHtmlEscaped() +
                                                           Ui_ChangeIconWindow::kWarningClose);
        }
        QVERIFY(e.ui->iconPanel->image().isNull());
        QCOMPARE(e.ui->changeIconPath, QString());
        QVERIFY(!e.ui->bgImageChanged);
        QVERIFY(!e.ui->Submit_btn->isEnabled());
        // grab paints every visible widget, so any lazy drawing of a refused picture happens
        // before wasOpened is read.
        e.widget.grab(); // everything shown is drawn
        QVERIFY(!secret.wasOpened());
    }

    // A ")" or ";" in a title ID, a quote in a picture's name: the picture still shows.
    void oddPathsStillShow()
    {
        // The odd ID becomes part of the cached file's path, and so of any style or URL built from
        // it.
        const QString odd = QStringLiteral("CUSA1) ;{x}");
        Editor e(QStringLiteral("False"), 1920, {{"CUSA00001", "Astral Tide"}, {odd, "Odd"}});
        QTest::mouseClick(e.ui->Next_btn, Qt::LeftButton);
        QCOMPARE(e.ui->GameID->text(), odd);
        const QString cached = e.data.path() + QStringLiteral("/Data/prxUserMeta/Tarnhold/metadata/") + odd;
        // The cached file keeps the ID as it stands, with .png added.
        QCOMPARE(e.ui->iconPanel->path(), cached + QStringLiteral(".png"));
        const QPoint middle = e.ui->Icon->rect().center();
        // The editor drew each cached icon in its own shade (40 + 60 per title).
        QTRY_COMPARE(e.ui->Icon->grab().toImage().pixelColor(middle), QColor(160, 80, 160));

        // Shade 33 tells the chosen picture apart from the cached ones at 100 and 160.
        const QString quoted = e.picture(QStringLiteral("pictures/a \"b\" (1).png"), 512, 512, 33);
        e.chooseIcon(quoted);
        QCOMPARE(e.ui->iconPanel->path(), e.pictures + QStringLiteral("/a \"b\" (1).png"));
        // The middle of the panel turns to the new shade once the quoted file is drawn.
        QTRY_COMPARE(e.ui->Icon->grab().toImage().pixelColor(middle), QColor(33, 80, 160));
    }

    void downloadIconSavesTheCachedIcon()
    {
        Editor e;
        QTest::mouseClick(e.ui->Next_btn, Qt::LeftButton);
        e.chooseIcon(e.chosen(1024, 1024)); // on show, but the cached icon is what gets saved
        const QString target = e.data.file(QStringLiteral("saved.png"));
        e.data.write(QStringLiteral("saved.png"), "older file, replaced after the picker asked");
        FilePicker::setNextAnswer(target);
        QTest::mouseClick(e.ui->DownloadIcon_btn, Qt::LeftButton);

        QCOMPARE(FilePicker::lastRequest().title, QStringLiteral("Where to Download?"));
        // The dialog's dir is a suggested file path, the data folder plus Icon.png, not just a
        // folder.
        QCOMPARE(FilePicker::lastRequest().dir, e.data.path() + QStringLiteral("/Icon.png"));
        QCOMPARE(FilePicker::lastRequest().filters, QStringLiteral("PNG (*.png)"));
        // The file at the target is compared byte for byte with the second title's cached icon.
        QCOMPARE(e.data.read(QStringLiteral("saved.png")),
                 e.data.read(QStringLiteral("Data/prxUserMeta/Tarnhold/metadata/CUSA00002.png")));
        // Success names the title, here "Unknown", and the target path between the success
        // markers.
        QVERIFY(e.ui->logging.endsWith(Ui_ChangeIconWindow::kSuccessOpen + QStringLiteral("Unknown Icon saved as ") +
                                       target + Ui_ChangeIconWindow::kEntryClose));

        // A target inside a folder that doesn't exist can't be written.
        FilePicker::setNextAnswer(e.data.file(QStringLiteral("no/such/folder/x.png")));
        QTest::mouseClick(e.ui->DownloadIcon_btn, Qt::LeftButton);
        // The error entry ends in " | ", not in the entry's closing marker.
        QVERIFY(e.ui->logging.endsWith(QLatin1String(" | ")));
        QVERIFY(e.ui->logging.contains(QLatin1String("Error while Downloading Unknown Couldn't write")));
    }

    // A save that can't read the cached icon whole is a failure, never "[Success]", and leaves the
    // file the user chose as it was.
    void downloadIconReportsAnIncompleteCopy_data()
    {
        QTest::addColumn<QString>("replacement"); // what takes the cached icon's place
        QTest::addColumn<QString>("failure");
        // Relative to the data folder. Each failure text holds %1, filled with that folder's path.
        const QString cached = QStringLiteral("/Data/prxUserMeta/Tarnhold/metadata/CUSA00001.png");
        // A folder in the cached icon's place: the failure text ends right after the path.
        QTest::newRow("a folder") << QString() << "Couldn't read %1" + cached;
        // Reading its first bytes fails (nothing is mapped at address 0).
        QTest::newRow("a read error") << "/proc/self/mem"
                                      << "Couldn't read %1" + cached + ": ";
        // Says 4096 bytes, gives a few.
        QTest::newRow("a short read") << "/sys/devices/system/cpu/online"
                                      << "Couldn't read %1" + cached + ": only 4 of its 4096 bytes came";
    }
    void downloadIconReportsAnIncompleteCopy()
    {
        QFETCH(QString, replacement);
        QFETCH(QString, failure);
        // Rows that link to a system file are skipped where that file doesn't exist.
        if (!replacement.isEmpty() && !QFileInfo::exists(replacement))
            QSKIP("no such file on this system");
        Editor e;
        const QString cached = e.data.file(QStringLiteral("Data/prxUserMeta/Tarnhold/metadata/CUSA00001.png"));
        // The cached icon is replaced by a folder, or by a symlink to the row's file.
        QVERIFY(QFile::remove(cached));
        QVERIFY(replacement.isEmpty() ? QDir().mkdir(cached) : QFile::link(replacement, cached));
        QDir().mkpath(e.data.file(QStringLiteral("out")));
        // The chosen target already holds "kept", which has to survive the failure.
        e.data.write(QStringLiteral("out/Icon.png"), "kept");
        const QString before = e.ui->logging;

        FilePicker::setNextAnswer(e.data.file(QStringLiteral("out/Icon.png")));
        QTest::mouseClick(e.ui->DownloadIcon_btn, Qt::LeftButton);

        const QString added = e.ui->logging.mid(before.size());
        // The entry opens with the title and the failure, with the data folder's path in place of
        // %1.
        QVERIFY2(added.startsWith(QStringLiteral("Error while Downloading Astral Tide ") + failure.arg(e.data.path())),
                 qPrintable(added));
        QVERIFY(added.endsWith(QLatin1String(" | ")));
        QVERIFY(!e.ui->logging.contains(QLatin1String("[Success]")));
        QCOMPARE(e.data.read(QStringLiteral("out/Icon.png")), QByteArray("kept"));
        // No temporary or partial file is left beside the target, hidden ones included.
        QCOMPARE(QDir(e.data.file(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"Icon.png"});
    }

    // A long title is cut at its end to the label's width, the whole title its tooltip; a short one
    // stands whole with the usual tooltip.
    void longTitleIsCutAtItsEnd()
    {
        const QString longTitle = QStringLiteral(
            "The Very Long Chronicles of an Endless Journey Across the Seven Shattered Kingdoms: Deluxe Edition");
        Editor e(QStringLiteral("False"), 1920, {{"CUSA00001", longTitle}, {"CUSA00002", "Short"}});
        QLabel* title = e.ui->GameTitle;
        // U+2026 is the ellipsis. The cut depends on the label's laid-out width, so it is waited
        // for.
        QTRY_VERIFY(title->text().endsWith(QChar(0x2026)));
        // Without its ellipsis, the text is a prefix of the full title.
        QVERIFY(longTitle.startsWith(title->text().chopped(1)));
        // More than ten characters are kept, so the cut isn't down to a stub.
        QVERIFY(title->text().size() > 10);
        // The cut text fits the label's content width in the label's own font.
        QVERIFY(QFontMetrics(title->font()).horizontalAdvance(title->text()) <= title->contentsRect().width());
        QVERIFY(title->toolTip().contains(longTitle));
        QTest::mouseClick(e.ui->Next_btn, Qt::LeftButton);
        // A short title stands whole, and its tooltip holds the usual note about unknown titles.
        QCOMPARE(title->text(), QStringLiteral("Short"));
        QVERIFY(title->toolTip().contains(QLatin1String("Some game titles are unknown")));
    }

    void consoleTextIsPlainText()
    {
        const QString font = QStringLiteral("<font color=red size=7>Red</font>");
        const QString img = QStringLiteral("<img src=\"/etc/hostname\"> & more");
        Editor e(QStringLiteral("False"), 1920, {{"CUSA00001", font}, {"CUSA00002", img}});
        Ui_ChangeIconWindow& ui = *e.ui;
        // Both labels are plain text, so markup in a title is shown, not rendered.
        QCOMPARE(ui.GameTitle->textFormat(), Qt::PlainText);
        QCOMPARE(ui.GameID->textFormat(), Qt::PlainText);
        // Widened so the markup-looking title fits without being cut.
        e.widget.resize(1900, 720);
        QTRY_COMPARE(ui.GameTitle->text(), font);
        // The list entry carries the raw title after its number.
        QCOMPARE(ui.GameTitles->itemText(1), QStringLiteral("        2: ") + img);

        // Into the rich-text log panel the title goes escaped: it reads as typed.
        FilePicker::setNextAnswer(e.data.file(QStringLiteral("saved.png")));
        QTest::mouseClick(ui.DownloadIcon_btn, Qt::LeftButton);
        QTest::mouseClick(ui.Next_btn, Qt::LeftButton);
        QCOMPARE(ui.GameTitle->text(), img);
        FilePicker::setNextAnswer(e.data.file(QStringLiteral("no/such/folder/x.png")));
        QTest::mouseClick(ui.DownloadIcon_btn, Qt::LeftButton);
        // Read as plain text: escaped markup in the log shows as the original characters.
        const QString shown = ui.Logs->toPlainText();
        QVERIFY2(shown.contains(QStringLiteral("[Success] : Downloaded ") + font + QStringLiteral(" Icon")),
                 qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("Error while Downloading ") + img + QStringLiteral(" Couldn't write")),
                 qPrintable(shown));
    }

    void submitHandsTheChoicesOver()
    {
        Editor e;
        QTest::mouseClick(e.ui->Next_btn, Qt::LeftButton);
        const QString icon = e.chosen(1024, 1024);
        const QString bg = e.chosen(1920, 1080);
        e.chooseIcon(icon);
        e.chooseBackground(bg);
        // Both choices are made on the second title, so the dialog should carry both with its ID.
        QTest::mouseClick(e.ui->Submit_btn, Qt::LeftButton);

        auto* confirm = e.ui->confirm.form<Ui_ConfirmWindow>();
        QVERIFY(confirm);
        // Submit turns off once the choices are handed over.
        QVERIFY(!e.ui->Submit_btn->isEnabled());
        QCOMPARE(confirm->changeIconPath, icon);
        QCOMPARE(confirm->changeBgPath, bg);
        // The address and port come from setupUi unchanged.
        QCOMPARE(confirm->IP, QStringLiteral("127.0.0.1"));
        QCOMPARE(confirm->Port, QStringLiteral("1337"));
        QCOMPARE(confirm->Current_CUSA, QStringLiteral("CUSA00002"));
        QCOMPARE(confirm->ConfirmType, Ui_ConfirmWindow::IconMode);
        QCOMPARE(confirm->Statement->text(), QStringLiteral("Are you sure you want to change the icon?"));
        QCOMPARE(confirm->Resizing_label->text(), QStringLiteral("Conversion"));
        // The external IDs given to setupUi pass through to the dialog.
        QCOMPARE(confirm->exGames, QStringList{"CUSA00002"});
        // No user is set for this dialog.
        QVERIFY(confirm->CurrentUser.isNull());
        QVERIFY(e.ui->confirm.window()->isVisible());

        // A picture no longer on show is not sent; a new submit replaces the dialog.
        QPointer<QWidget> first = e.ui->confirm.window();
        QTest::mouseClick(e.ui->Prev_btn, Qt::LeftButton);
        // A new icon on the first title, while the background stays with the second.
        e.chooseIcon(e.chosen(512, 512));
        QTest::mouseClick(e.ui->Submit_btn, Qt::LeftButton);
        confirm = e.ui->confirm.form<Ui_ConfirmWindow>();
        QCOMPARE(confirm->changeBgPath, QString());
        QCOMPARE(confirm->Current_CUSA, QStringLiteral("CUSA00001"));
        QTRY_VERIFY(first.isNull());
    }

    // Restore is offered only while the shown title has a kept file.
    void restoreFollowsTheKeptOriginals_data() { keptOriginalsRows({"icon0.png", "pic1.png"}); }
    void restoreFollowsTheKeptOriginals()
    {
        QFETCH(QStringList, kept); // for the second title
        QFETCH(bool, enabled);
        Editor e;
        Ui_ChangeIconWindow& ui = *e.ui;
        // Kept files are set up only for the second title.
        keepOriginals(e.data, QStringLiteral("CUSA00002"), kept);
        QCOMPARE(ui.Restore_btn->text(), QStringLiteral("Restore original"));
        // The first title has none, so Restore starts disabled.
        QVERIFY(!ui.Restore_btn->isEnabled());
        QTest::mouseClick(ui.Next_btn, Qt::LeftButton);
        QCOMPARE(ui.Restore_btn->isEnabled(), enabled);
        QTest::mouseClick(ui.Next_btn, Qt::LeftButton);
        // The third title has none either.
        QVERIFY(!ui.Restore_btn->isEnabled());
        // Reaching the second title by Select gives the same state as by Next.
        ui.GameTitles->setCurrentIndex(1);
        QTest::mouseClick(ui.Select_btn, Qt::LeftButton);
        QCOMPARE(ui.Restore_btn->isEnabled(), enabled);
        if (!enabled)
            return;

        // The dialog's question names the ID and the title.
        auto* confirm = openedRestore(ui.Restore_btn, ui.confirm,
                                      QStringLiteral("Restore the console's original files for CUSA00002 (Unknown)?"));
        QVERIFY(confirm);
        QCOMPARE(confirm->ConfirmType, Ui_ConfirmWindow::IconMode);
        QCOMPARE(confirm->Current_CUSA, QStringLiteral("CUSA00002"));
        QCOMPARE(confirm->exGames, QStringList{"CUSA00002"});
    }

    // A picture dropped on the icon (or its button) is taken as "Change Icon..." takes it, and one
    // dropped anywhere else on the window as "Change Game Pic..." does: the same checks, log
    // entries and state as through the button and its picker.
    void dropActsAsTheButton_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("w"); // 0: a file that is no picture
        QTest::addColumn<int>("h");
        QTest::addColumn<QString>("taken"); // icon, background or nothing
        QTest::newRow("icon panel, large icon") << "Icon" << 1024 << 1024 << "icon";
        // Too small as an icon: the drop is refused like the button's choice, with the same log
        // entry.
        QTest::newRow("icon panel, too small") << "Icon" << 300 << 300 << "nothing";
        QTest::newRow("icon panel, no picture") << "Icon" << 0 << 0 << "nothing";
        QTest::newRow("Change Icon button") << "ChangeIcon_btn" << 512 << 512 << "icon";
        // The ID caption stands for any place on the window other than the icon.
        QTest::newRow("caption, background") << "GameID_label" << 1920 << 1080 << "background";
        QTest::newRow("caption, too narrow") << "GameID_label" << 1800 << 1080 << "nothing";
        QTest::newRow("log panel, background") << "Logs" << 2048 << 2048 << "background";
        QTest::newRow("Change Game Pic button") << "bg_change_browse_btn" << 1920 << 1080 << "background";
        // A non-picture dropped on the title list is handled as a background choice and refused.
        QTest::newRow("title list, no picture") << "GameTitles" << 0 << 0 << "nothing";
    }
    void dropActsAsTheButton()
    {
        QFETCH(QString, target);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QString, taken);
        const bool asIcon = target == QLatin1String("Icon") || target == QLatin1String("ChangeIcon_btn");

        // The same picture goes through the button in its own Editor first. The scope ends that
        // window before the drop's Editor is built.
        QStringList byButton;
        {
            Editor e;
            const QString before = e.ui->logging;
            const QString path = e.pictureOrJunk(w, h);
            if (asIcon)
                e.chooseIcon(path);
            else
                e.chooseBackground(path);
            byButton = e.choiceState(before);
        }

        // The drop side must not see the request the button side made.
        FilePicker::resetForTesting();
        Editor e;
        const QString before = e.ui->logging;
        // State before the drop, to prove the drop changed something.
        const QStringList untouched = e.choiceState(before);
        const QString path = e.pictureOrJunk(w, h);
        auto* over = e.widget.findChild<QWidget*>(target);
        QVERIFY(over);
        // Both the drag's acceptance and the drop itself must happen, even for pictures that are
        // then refused.
        const FileDrag drag = dragFileOnto(over, path);
        QVERIFY(drag.accepted);
        QVERIFY(drag.dropped);
        // The drop's handling may land after the drag returns, so the state is awaited.
        QTRY_COMPARE(e.choiceState(before), byButton);
        // Prevents a match where neither path did anything: even a refusal adds a log entry.
        QVERIFY(byButton != untouched);
        QCOMPARE(e.ui->changeIconPath, taken == QLatin1String("icon") ? path : QString());
        QCOMPARE(e.ui->changeBgPath, taken == QLatin1String("background") ? path : QString());
        QCOMPARE(e.ui->bgImageChanged, taken == QLatin1String("background"));
        // A drop never opens a picker, so the request stays None.
        QCOMPARE(FilePicker::lastRequest().kind, FilePicker::Request::None); // no picker was opened
    }

    // Only a drag of exactly one local file is taken; the cursor refuses anything else.
    void dragOfAnythingButOneFileIsRefused_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("carried");
        // Ten rows: two targets, each with five kinds of payload.
        for (const char* target : {"Icon", "GameID_label"}) {
            for (const char* carried : {"two files", "remote file", "folder", "missing file", "no URL"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(target, carried))) << target << carried;
        }
    }
    void dragOfAnythingButOneFileIsRefused()
    {
        QFETCH(QString, target);
        QFETCH(QString, carried);
        Editor e;
        const QString icon = e.chosen(512, 512);
        const QString bg = e.chosen(1920, 1080);
        QList<QUrl> urls;
        // "no URL" leaves the list empty.
        if (carried == QLatin1String("two files"))
            urls = {QUrl::fromLocalFile(icon), QUrl::fromLocalFile(bg)};
        else if (carried == QLatin1String("remote file"))
            urls = {QUrl(QStringLiteral("http://192.168.1.10/1920x1080.png"))};
        else if (carried == QLatin1String("folder"))
            urls = {QUrl::fromLocalFile(e.pictures)};
        else if (carried == QLatin1String("missing file"))
            urls = {QUrl::fromLocalFile(e.data.file(QStringLiteral("pictures/gone.png")))};
        const QString before = e.ui->logging;
        const QStringList untouched = e.choiceState(before);

        // Each payload is dragged as it stands, without picking one file from it.
        const FileDrag drag = dragFilesOnto(e.widget.findChild<QWidget*>(target), urls);

        // The cursor refuses the drag before any drop.
        QVERIFY(!drag.accepted);
        // Lets queued handling run before the state is compared.
        QCoreApplication::processEvents();
        QCOMPARE(e.choiceState(before), untouched);
        // The same drag with one of its pictures alone is taken there.
        QVERIFY(
            dragFileOnto(e.widget.findChild<QWidget*>(target), target == QLatin1String("Icon") ? icon : bg).accepted);
    }

    // A drop does what the button would do at that moment: nothing while the button can't be
    // pressed (disabled, or the modal confirm dialog over the editor). A refused drop on the icon
    // doesn't become a background.
    void dropWaitsForItsButton()
    {
        Editor e;
        const QString icon = e.chosen(512, 512);
        const QString bg = e.chosen(1920, 1080);
        // A 600x600 icon, so Submit is enabled for the dialog below.
        e.chooseIcon(e.chosen(600, 600));
        QTest::mouseClick(e.ui->Submit_btn, Qt::LeftButton);
        // The confirm dialog is modal over the editor while it is open.
        QTRY_VERIFY(QApplication::activeModalWidget() == e.ui->confirm.window());
        const QString before = e.ui->logging;
        const QStringList waiting = e.choiceState(before);
        // While the dialog is modal, neither the icon nor the background drop is accepted.
        QVERIFY(!dragFileOnto(e.ui->Icon, icon).accepted);
        QVERIFY(!dragFileOnto(e.ui->GameID_label, bg).accepted);
        // Clearing closes the dialog and ends its modality.
        e.ui->confirm.clear();
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(e.choiceState(before), waiting);

        // With Change Icon disabled, a picture on the icon or its button is refused. It doesn't
        // fall through to the background.
        e.ui->ChangeIcon_btn->setEnabled(false);
        QVERIFY(!dragFileOnto(e.ui->Icon, bg).accepted);
        QVERIFY(!dragFileOnto(e.ui->ChangeIcon_btn, bg).accepted);
        QCoreApplication::processEvents();
        QCOMPARE(e.choiceState(before), waiting);
        // With Change Game Pic disabled, drops elsewhere are refused too.
        e.ui->bg_change_browse_btn->setEnabled(false);
        QVERIFY(!dragFileOnto(e.ui->GameID_label, bg).accepted);

        // Re-enabled, the icon drop is taken, and no background becomes pending.
        e.ui->ChangeIcon_btn->setEnabled(true);
        QVERIFY(dragFileOnto(e.ui->Icon, icon).dropped);
        QTRY_COMPARE(e.ui->changeIconPath, icon);
        QCOMPARE(e.ui->changeBgPath, QString());
    }

    // Typing in the search field narrows the list to the titles whose name or ID holds the text,
    // whatever its case, in the listing's order; the list then names the title on show if it
    // matches, else the first that does. The title on show stays until one is chosen.
    void searchNarrowsTheList_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("listed");
        QTest::addColumn<int>("current");
        QTest::newRow("nothing") << "" << QList<int>{0, 1, 2} << 0;
        QTest::newRow("by name") << "tide" << QList<int>{0} << 0;
        QTest::newRow("mixed case") << "sEtTiNgS" << QList<int>{2} << 2;
        QTest::newRow("by ID") << "cusa" << QList<int>{0, 1} << 0;
        // Part of an ID is enough: "00002" lists only the second title, and the list names it.
        QTest::newRow("part of an ID") << "00002" << QList<int>{1} << 1;
        // "0001" matches CUSA00001 and NPXS20001 by ID.
        QTest::newRow("ID or name") << "0001" << QList<int>{0, 2} << 0;
        // "e" is in Astral Tide and Settings Helper, but not in Unknown or any ID.
        QTest::newRow("in two names") << "e" << QList<int>{0, 2} << 0;
        // Blanks around the text are ignored.
        QTest::newRow("blanks around") << "  helper " << QList<int>{2} << 2;
        // With nothing listed, the list still names index 0.
        QTest::newRow("no match") << "zelda" << QList<int>{} << 0;
    }
    void searchNarrowsTheList()
    {
        QFETCH(QString, typed);
        QFETCH(QList<int>, listed);
        QFETCH(int, current);
        Editor e;
        Ui_ChangeIconWindow& ui = *e.ui;
        // Typed key by key, as a user would.
        QTest::keyClicks(ui.TitleSearch, typed);

        QCOMPARE(e.listedTitles(), listed);
        QCOMPARE(ui.GameTitles->currentIndex(), current);
        // Typing never changes the title on show.
        QCOMPARE(ui.GameID->text(), QStringLiteral("CUSA00001"));
        // The arrow keys on the closed list reach only the matching titles, each shown as reached.
        ui.GameTitles->setFocus();
        // Down, Down, Up, Down. Whenever the index moves, it lands on a listed row, and that title
        // is shown.
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Down}) {
            const int from = ui.GameTitles->currentIndex();
            QTest::keyClick(ui.GameTitles, key);
            const int to = ui.GameTitles->currentIndex();
            if (to != from) {
                QVERIFY(listed.contains(to));
                QCOMPARE(ui.img_counter, to);
            }
        }

        // A cleared search lists every title again.
        ui.TitleSearch->clear();
        QCOMPARE(e.listedTitles(), (QList<int>{0, 1, 2}));
    }

    // A title picked in the list is shown at once; with a search on, Return shows the first match,
    // and Next and Previous keep to the matching titles.
    void chosenTitleShowsAtOnce()
    {
        Editor e(QStringLiteral("True"));
        Ui_ChangeIconWindow& ui = *e.ui;
        // A background on the first title, to show that a pick drops it.
        e.chooseBackground(e.chosen(1920, 1080));
        e.pickInList(2);
        QCOMPARE(ui.GameID->text(), QStringLiteral("NPXS20001"));
        QCOMPARE(ui.TotalGames->text(), QStringLiteral("3/3"));
        QCOMPARE(ui.homebrewLabel->text(), QStringLiteral("Homebrew icon: Yes"));
        QVERIFY(!ui.bgImageChanged); // a move to another title, as Select makes

        QTest::mouseClick(ui.TitleSearch, Qt::LeftButton);
        // "Unknown" matches only the second title's name. The title on show stays until Return.
        QTest::keyClicks(ui.TitleSearch, QStringLiteral("Unknown"));
        QCOMPARE(ui.GameID->text(), QStringLiteral("NPXS20001"));
        // Return in the search shows the first match.
        QTest::keyClick(ui.TitleSearch, Qt::Key_Return);
        QTRY_COMPARE(ui.GameID->text(), QStringLiteral("CUSA00002"));
        QCOMPARE(ui.TotalGames->text(), QStringLiteral("2/3"));

        // "0001" lists the first and third titles; the pick shows the first.
        ui.TitleSearch->setText(QStringLiteral("0001"));
        e.pickInList(0);
        QCOMPARE(ui.GameID->text(), QStringLiteral("CUSA00001"));
        // Next skips the unmatched second title and goes to the third.
        QTest::mouseClick(ui.Next_btn, Qt::LeftButton);
        QCOMPARE(ui.GameID->text(), QStringLiteral("NPXS20001"));
        QCOMPARE(ui.TotalGames->text(), QStringLiteral("3/3"));
        QTest::mouseClick(ui.Next_btn, Qt::LeftButton); // the last match: nothing further
        QCOMPARE(ui.img_counter, 2);
        QTest::mouseClick(ui.Prev_btn, Qt::LeftButton);
        QCOMPARE(ui.GameID->text(), QStringLiteral("CUSA00001"));

        // Cleared, the list and the arrows cover every title again.
        ui.TitleSearch->clear();
        // With the search cleared, Next goes from the first title to the second again, and the
        // list follows.
        QTest::mouseClick(ui.Next_btn, Qt::LeftButton);
        QCOMPARE(ui.GameID->text(), QStringLiteral("CUSA00002"));
        QCOMPARE(ui.GameTitles->currentIndex(), 1);
        // Select keeps working: back to what the list names.
        ui.GameTitles->setCurrentIndex(0);
        QTest::mouseClick(ui.Select_btn, Qt::LeftButton);
        QCOMPARE(ui.GameID->text(), QStringLiteral("CUSA00001"));
    }

    // A run that fails or is stopped leaves the choice as it was, on show, and Resize & Upload
    // sends it again; every run's end is one line in the log.
    void runEndKeepsTheChoice_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<QString>("ended");
        // The first row's peer answers the store of icon0.png with a 502 refusal. The second row's
        // peer holds that store until released, so the run can be stopped mid-way.
        QTest::newRow("failed") << QStringList{"--reply", "STOR icon0.png=502 Sorry, command not implemented. :("}
                                << false << "failed at icon0.png: ";
        QTest::newRow("stopped") << QStringList{"--hold", "STOR icon0.png"} << true << "stopped";
    }
    void runEndKeepsTheChoice()
    {
        QFETCH(QStringList, faults);
        QFETCH(bool, stop);
        QFETCH(QString, ended);
        Progress::setPauseForTesting(0);
        // The peer must be ready, or the runs have nothing to talk to; its error is printed
        // otherwise.
        ConsolePeer peer(QStringLiteral("standard"), faults);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QString console = QStringLiteral("user/appmeta/external/CUSA10001/icon0.png");
        // The console's icon before any run; neither a failed nor a stopped run may change it.
        const QByteArray before = peer.read(console);
        Editor e(QStringLiteral("False"), 1920, {{"CUSA10001", "Far Shore"}}, peer.portText());
        // Marks the title as external, which puts its icon under appmeta/external.
        e.ui->exGames = QStringList{"CUSA10001"};
        // A 600x600 picture in shade 200. Resized to 512x512, its middle pixel still identifies it
        // on the console.
        const QString icon = e.picture(QStringLiteral("pictures/icon.png"), 600, 600, 200);
        e.chooseIcon(icon);
        const QString logBefore = e.ui->logging;

        QTest::mouseClick(e.ui->Submit_btn, Qt::LeftButton);
        QPointer<Ui_ConfirmWindow> confirm = e.ui->confirm.form<Ui_ConfirmWindow>();
        QVERIFY(confirm);
        // For a stop, the test waits until the store has reached the peer, presses No to stop,
        // then releases the peer.
        QTest::mouseClick(confirm->Yes, Qt::LeftButton);
        if (stop) {
            QTRY_VERIFY_WITH_TIMEOUT(peer.commands().contains(QStringLiteral("STOR icon0.png")), 20000);
            QTest::mouseClick(confirm->No, Qt::LeftButton);
            peer.release();
        }
        // Both rows end with the dialog not busy and the run not succeeded.
        QVERIFY(QTest::qWaitFor([confirm] { return !confirm->busy(); }, 60000));
        QVERIFY(!confirm->succeeded());
        QCOMPARE(peer.read(console), before);
        QCOMPARE(e.ui->changeIconPath, icon);
        QCOMPARE(e.ui->iconPanel->path(), icon);
        QVERIFY(e.ui->Submit_btn->isEnabled());
        QString added = e.ui->logging.mid(logBefore.size());
        // Exactly one end line for the run, with the error marker and how it ended.
        QCOMPARE(added.count(QLatin1String("The icon run of CUSA10001")), 1);
        QVERIFY2(added.contains(Ui_ChangeIconWindow::kErrorOpen + "The icon run of CUSA10001 " + ended),
                 qPrintable(added));

        // Submit is enabled again and opens a new dialog, different from the first, with the same
        // icon.
        QTest::mouseClick(e.ui->Submit_btn, Qt::LeftButton);
        auto* again = e.ui->confirm.form<Ui_ConfirmWindow>();
        QVERIFY(again && again != confirm);
        QCOMPARE(again->changeIconPath, icon);
        QCOMPARE(again->Current_CUSA, QStringLiteral("CUSA10001"));
        QTest::mouseClick(again->Yes, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([again] { return !again->busy(); }, 60000));
        added = e.ui->logging.mid(logBefore.size());
        // The second run adds a second end line.
        QCOMPARE(added.count(QLatin1String("The icon run of CUSA10001")), 2);
        // Held no more, the second run goes through; the refusal refuses it again.
        QCOMPARE(again->succeeded(), stop);
        if (stop) {
            // A successful run ends with the done marker and the warning's closing.
            QVERIFY(added.endsWith(Ui_ChangeIconWindow::kDoneOpen + "The icon run of CUSA10001 is done." +
                                   Ui_ChangeIconWindow::kWarningClose));
            // The icon arrives at 512x512, with the chosen picture's shade at its middle.
            const QImage sent = QImage::fromData(peer.read(console));
            QCOMPARE(sent.size(), QSize(512, 512));
            QCOMPARE(sent.pixelColor(256, 256), QColor(200, 80, 160));
        }
    }

    // The title's background as the console has it (pic1.png, else pic0.png) is fetched once,
    // drawn behind the window and saved by "Download background…"; a title without one keeps the
    // stock background.
    void consoleBackgroundIsShownAndSaved()
    {
        // A delay of 0 turns the fetch on at once after init turned it off.
        Ui_ChangeIconWindow::setBackgroundDelayForTesting(0);
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QString pic1 = QStringLiteral("user/appmeta/CUSA00001/pic1.png");
        // pic1.png of the first title in its own shade, stored on the peer.
        QImage wallpaper(1920, 1080, QImage::Format_RGB32);
        wallpaper.fill(QColor(30, 200, 90));
        QVERIFY(wallpaper.save(peer.file(pic1), "PNG"));
        Editor e(QStringLiteral("False"), 1920,
                 {{"CUSA00001", "Astral Tide"}, {"CUSA00002", "Unknown"}, {"CUSA00004", "Moss Garden"}},
                 peer.portText());
        Ui_ChangeIconWindow& ui = *e.ui;
        ui.exGames.clear(); // all three in user/appmeta
        // Only the window background is rendered, so child widgets don't cover the colour read at
        // the centre.
        auto drawnMiddle = [&] {
            QImage alone(e.widget.size(), QImage::Format_RGB32);
            e.widget.render(&alone, QPoint(), QRegion(), QWidget::DrawWindowBackground);
            return alone.pixelColor(alone.rect().center());
        };
        // Counts how often the peer was asked for a file by that name.
        auto retrieved = [&](const QString& name) { return peer.commands().count("RETR " + name); };

        // The fetch runs in the background, so its result is awaited.
        QTRY_VERIFY_WITH_TIMEOUT(!ui.consoleBackground().isNull(), 20000);
        // The fetched file is cached under the data folder, keyed by address, port and ID, byte
        // for byte the console's.
        const QString cached = BackgroundFetch::cachedFile(QStringLiteral("127.0.0.1"), peer.portText(), "CUSA00001");
        QCOMPARE(e.data.read(QDir(e.data.path()).relativeFilePath(cached)), peer.read(pic1));
        QCOMPARE(drawnMiddle(), QColor(30, 200, 90));
        // Download background is enabled only while a console background is held.
        QVERIFY(ui.DownloadBg_btn->isEnabled());
        QCOMPARE(ui.DownloadBg_btn->text(), QStringLiteral("Download background\u2026"));

        const QString target = e.data.file(QStringLiteral("saved-bg.png"));
        FilePicker::setNextAnswer(target);
        // The save copies the cached file to the target, byte for byte the console's pic1.png.
        QTest::mouseClick(ui.DownloadBg_btn, Qt::LeftButton);
        QCOMPARE(e.data.read(QStringLiteral("saved-bg.png")), peer.read(pic1));
        QVERIFY(ui.logging.endsWith(Ui_ChangeIconWindow::kSuccessOpen + "Astral Tide background saved as " + target +
                                    Ui_ChangeIconWindow::kEntryClose));

        // No picture in the folder: the stock background, nothing to save.
        QSignalSpy over(&ConsoleWork::instance(), &ConsoleWork::idle);
        QTest::mouseClick(ui.Next_btn, Qt::LeftButton);
        QVERIFY(over.wait(20000));
        // The second title's folder is visited once.
        QCOMPARE(peer.commands().filter("CWD user/appmeta/CUSA00002").size(), 1);
        QVERIFY(ui.consoleBackground().isNull());
        QVERIFY(e.widget.styleSheet().contains(QLatin1String("HDbg.@Marrowind")));
        QVERIFY(!ui.DownloadBg_btn->isEnabled());
        // pic0.png when there is no pic1.png.
        QTest::mouseClick(ui.Next_btn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!ui.consoleBackground().isNull(), 20000);
        QCOMPARE(retrieved("pic0.png"), 1);
        QVERIFY(ui.DownloadBg_btn->isEnabled());
        // Back at the first title, from the cache: nothing is fetched again.
        ui.GameTitles->setCurrentIndex(0);
        QTest::mouseClick(ui.Select_btn, Qt::LeftButton);
        QTRY_COMPARE(drawnMiddle(), QColor(30, 200, 90));
        QCOMPARE(retrieved("pic1.png"), 1);
    }

    // A console that can't be reached: one short line in the log, however many titles are shown.
    void backgroundFetchFailureIsOneLine()
    {
        Ui_ChangeIconWindow::setBackgroundDelayForTesting(0);
        // A port with nothing listening, so every fetch fails.
        Editor e(QStringLiteral("False"), 1920, kGames, ConsolePeer::closedPort());
        QTRY_VERIFY_WITH_TIMEOUT(e.ui->logging.contains(QLatin1String("Couldn't fetch the background of CUSA00001: ")),
                                 20000);
        // The next title's fetch fails the same way, and says nothing more.
        QSignalSpy over(&ConsoleWork::instance(), &ConsoleWork::idle);
        QTest::mouseClick(e.ui->Next_btn, Qt::LeftButton);
        QVERIFY(over.wait(20000));
        // Two failed fetches, one line.
        QCOMPARE(e.ui->logging.count(QLatin1String("Couldn't fetch the background")), 1);
        QVERIFY(e.ui->consoleBackground().isNull());
        QVERIFY(!e.ui->DownloadBg_btn->isEnabled());
        // No dialog appears for the failure.
        QVERIFY(!QApplication::activeModalWidget());
    }

    void setupFailsWithoutCachedIcons()
    {
        // An empty data folder: no cached icon under Data/.
        TestDataDir data;
        QWidget widget;
        Ui_ChangeIconWindow ui;
        // setupUi throws OrvelleError rather than opening an editor without icons.
        QVERIFY_EXCEPTION_THROWN(ui.setupUi(&widget, "1.2.3.4", "1337", kGames, "DejaVu Sans", data.path(), data.path(),
                                            "False", {}, 1920, 1080),
                                 OrvelleError);
    }
};

QTEST_MAIN(TestIconEditor)
#include "tst_iconeditor.moc"

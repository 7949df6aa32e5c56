/*
 * Qt Test suite that builds the avatar editor window over a temporary data folder and checks what
 * it shows, logs, hands to its confirm dialog and sends to a console. The Editor fixture fills a
 * profile cache with one picture and one record per account, then calls setupUi and shows the
 * window. Tests drive it with clicks, keys, drags and answers queued through FilePicker. They read
 * back widget state, cache bytes and the lines added to Logs.txt. Tests that reach a console start
 * a ConsolePeer, pass its port text to the editor and wait on busy(), because a rename and a
 * confirm run work on threads of their own.
 */
#include "core/DataPaths.h"
#include "core/Originals.h"
#include "core/ProfileRecord.h"
#include "gui/ChangeAvatarWin.h"
#include "gui/ConfirmWindow.h"
#include "gui/EditorWidgets.h"
#include "gui/FilePicker.h"
#include "gui/FramingChoice.h"
#include "gui/IPortWindow.h"
#include "gui/Message.h"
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

#include <QGraphicsView>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Order matters: index 0 gets a named record and, by default, the only original; index 1 gets the
// placeholder record; index 2 gets a second named record. Navigation tests step through the editor
// in this order.
const QStringList kAccounts{"0x10000001", "0x10000002", "0x10000003"};
// Relative to the temporary data folder. Each cached file's name is appended to it: id + ".png"
// for the current avatar, id + "Original.png" for the original and id + ".json" for the record.
const QString kCache = QStringLiteral("Data/prxUserMeta/Tarnhold/metaprodata/");
// The name the editor is expected to show for each id. It must agree with recordFor, where the
// placeholder record shows as "Unknown username".
const QMap<QString, QString> kNames{
    {"0x10000001", "Ann Lee"}, {"0x10000002", "Unknown username"}, {"0x10000003", "Ben Ortiz"}};

// A profile cache as the connection leaves it, and the editor built over it.
struct Editor {
    // Declared first because members are initialised in declaration order, and pictures below
    // already calls data.file.
    TestDataDir data;
    QString pictures = data.file(QStringLiteral("pictures"));
    // Must come before ui, whose constructor is given &widget.
    QWidget widget;
    // Built over widget; setupUi in the constructor fills it in later.
    Ui_ChangeAvatarWin* ui = new Ui_ChangeAvatarWin(&widget);

    // Every account gets a current avatar and a record; `originals` says which have an original,
    // a picture unless `originalBytes` gives the file's content.
    static void fill(const TestDataDir& data, const QStringList& accounts, const QStringList& originals,
                     const QByteArray& originalBytes = QByteArray())
    {
        // QImage::save does not create folders, and chosen() saves into pictures/, so the folder
        // is made before any test asks for a picture.
        QDir().mkpath(data.file(QStringLiteral("pictures")));
        // The shade is raised by 50 before each use, so the three accounts get red values 80, 130
        // and 180. Drawn originals use 250. Every cached picture therefore has different bytes,
        // and the byte comparisons in the tests can tell them apart.
        int shade = 30;
        for (const QString& id : accounts) {
            // Every current avatar is 440x440. sizeCheck shows that this size is the smallest the
            // editor accepts.
            picture(data, kCache + id + QStringLiteral(".png"), 440, 440, shade += 50);
            // Every listed account gets a record, because setupUi throws when the first one is
            // missing and logs an error for a later one.
            data.write(kCache + id + QStringLiteral(".json"), ProfileRecord::encode(recordFor(id)));
        }
        // Only the ids in `originals` get an original file. An id here need not be among
        // `accounts`.
        for (const QString& id : originals) {
            // An empty originalBytes means a real picture. Any other value is written as raw
            // bytes, such as a cut-short PNG or an HTML page, to test refused originals.
            if (originalBytes.isEmpty())
                picture(data, kCache + id + QStringLiteral("Original.png"), 440, 440, 250);
            else
                data.write(kCache + id + QStringLiteral("Original.png"), originalBytes);
        }
    }
    // The first and third ids get a record with a first and last name. Every other id, including
    // an unknown one, gets the placeholder record.
    static QString recordFor(const QString& id)
    {
        // QStringList::value returns an empty string for an index out of range, so this comparison
        // is false rather than a crash when the list is short.
        if (id == kAccounts.value(0))
            return ProfileRecord::renameRecord(QStringLiteral("Ann"), QStringLiteral("Lee"));
        if (id == kAccounts.value(2))
            return ProfileRecord::renameRecord(QStringLiteral("Ben"), QStringLiteral("Ortiz"));
        return ProfileRecord::placeholderRecord();
    }
    // Draws a solid RGB32 image and saves it at `relative` below the data folder, then returns the
    // absolute path. qFatal stops the run if the save fails, because every later byte comparison
    // would then be meaningless.
    static QString picture(const TestDataDir& data, const QString& relative, int w, int h, int shade = 90,
                           const char* format = "PNG")
    {
        QImage image(w, h, QImage::Format_RGB32);
        // Only the red channel changes with shade, enough to give distinct bytes and a visible
        // difference for the mean-difference checks.
        image.fill(QColor(shade, 80, 160));
        const QString path = data.file(relative);
        // `format` picks the encoder whatever the suffix, so a "JPG" picture is really a JPEG even
        // when the path says otherwise.
        if (!image.save(path, format))
            qFatal("can't write %s", qPrintable(path));
        return path;
    }

    // The defaults give three accounts with only the first holding an original, a 1920-wide screen
    // and a fixed port text. Console tests replace the port with their peer's.
    explicit Editor(const QStringList& accounts = kAccounts, const QStringList& originals = {"0x10000001"},
                    int screenWidth = 1920, const QString& port = QStringLiteral("1337"),
                    const QByteArray& originalBytes = QByteArray())
    {
        // The cache must exist before setupUi, which reads the first account's record and pictures
        // while it builds the window.
        fill(data, accounts, originals, originalBytes);
        ui->setupUi(&widget, accounts, QStringLiteral("127.0.0.1"), port, screenWidth, 1080);
        // Shown at once so that isVisible checks, keyboard shortcuts and window exposure behave as
        // in use.
        widget.show();
    }

    // Names the file by its size and lower-cased format, so chosen(500, 640, "JPG") saves a JPEG
    // at pictures/500x640.jpg. Status messages quote this name, for example "700x700.png is still
    // chosen". Every chosen picture uses shade 120.
    QString chosen(int w, int h, const char* format = "PNG") const
    {
        return picture(data,
                       QStringLiteral("pictures/%1x%2.%3").arg(w).arg(h).arg(QString::fromLatin1(format).toLower()), w,
                       h, 120, format);
    }
    // Queues the path as the picker's next answer, then presses Change Avatar, which takes it as
    // if the user had picked it. An empty path stands for a cancelled picker.
    void choose(const QString& path)
    {
        FilePicker::setNextAnswer(path);
        QTest::mouseClick(ui->Change_btn, Qt::LeftButton);
    }
    QString cached(const QString& name) const { return data.file(kCache + name); }
    QByteArray cachedBytes(const QString& name) const { return data.read(kCache + name); }
    QString log() const { return QString::fromUtf8(data.read(QStringLiteral("Logs.txt"))); }
    // Counts across the whole log, so tests read it before and after an action and compare the
    // difference.
    int errorLines() const { return log().count(QLatin1String("_DEV ERROR: ")); }
    // The style-sheet text the editor is expected to give a frame that draws an asset, such as the
    // White separator lines.
    QString url(const QString& path) const
    {
        return QStringLiteral("border-image: url(\"") + path + QStringLiteral("\");");
    }
    // Assets are looked up in Data/Pref below the data folder, the same place the background and
    // error images come from.
    QString asset(const QString& name) const { return data.path() + QStringLiteral("/Data/Pref/") + name; }

    // What choosing an avatar can change, the log by the lines it gained (without their time),
    // with the temporary folder's path taken out so two editors compare.
    QStringList choiceState(const QString& logBefore) const
    {
        // The fields are in a fixed order so two snapshots compare element by element: the chosen
        // path, the panel's path, the upload button's state and the status text and style.
        QStringList state{ui->iconPath, ui->avatarPanel->path(),
                          ui->ResizeUpload_btn->isEnabled() ? "upload enabled" : "upload disabled",
                          ui->Status_label->text(), ui->Status_label->styleSheet()};
        // Null when no message window is open, which is recorded as "no message".
        const auto* message = ui->message.form<Ui_Message>();
        state << (message ? message->messageType : QStringLiteral("no message"));
        // Keeps only the text appended since logBefore was read, which assumes the log only grows.
        // From each new line it keeps what follows the first " | ", dropping the time before it.
        for (const QString& line : log().mid(logBefore.size()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            state << line.section(QStringLiteral(" | "), 1);
        // Each Editor has its own temporary folder. Replacing that path with <data> lets the
        // states of two editors compare equal when the same relative files were used.
        return state.replaceInStrings(data.path(), QStringLiteral("<data>"));
    }
};

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The files of a folder; in a kept folder, the copies without the record beside them.
QMap<QString, QByteArray> folderBytes(const QString& folder)
{
    QMap<QString, QByteArray> bytes;
    // QDir::Hidden is included so that no kept copy is missed when its name starts with a dot.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        // kept.json is the record the editor writes beside the kept copies. Leaving it out lets a
        // kept folder compare directly with the console's folder.
        if (name != QLatin1String("kept.json"))
            bytes.insert(name, fileBytes(folder + QLatin1Char('/') + name));
    }
    return bytes;
}

// The rename asks first; this answers it.
QMessageBox* renameQuestion(Ui_ChangeAvatarWin& ui)
{
    // The click opens the rename question. The form may be absent, for example if no question was
    // opened.
    QTest::mouseClick(ui.Rename_btn, Qt::LeftButton);
    auto* question = ui.question.form<QMessageBox>();
    // Returns null unless the question exists and is on screen, so callers can QVERIFY it.
    return question && question->isVisible() ? question : nullptr;
}

// The rename and the confirm dialog's run work on threads of their own; these wait for the end.
void renameAndWait(Ui_ChangeAvatarWin& ui)
{
    QMessageBox* question = renameQuestion(ui);
    QVERIFY(question);
    // Yes starts the rename on its own thread. It is only finished when busy() turns false.
    QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
    // Waits up to 60000 ms while processing events, so the worker's results can reach the window.
    QVERIFY(QTest::qWaitFor([&ui] { return !ui.busy(); }, 60000));
}

// Presses Yes in a confirm dialog and waits until its run has ended. Callers read state() or
// succeeded() afterwards.
void yes(Ui_ConfirmWindow* confirm)
{
    QTest::mouseClick(confirm->Yes, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([confirm] { return !confirm->busy(); }, 60000));
}

} // namespace

class TestAvatarEditor : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function. It clears any queued answer and the last recorded request,
    // so no answer or request leaks from one test into the next.
    void init() { FilePicker::resetForTesting(); }

    void openingState()
    {
        // A default editor: three accounts, the first one shown, and an original only for it.
        Editor e;
        Ui_ChangeAvatarWin& ui = *e.ui;
        QCOMPARE(e.widget.objectName(), QStringLiteral("ChangeAvatarWin"));
        QCOMPARE(e.widget.windowTitle(), QStringLiteral("Change Avatar / Orvelle v4.65 (Dec 6th, 2021)"));
        QCOMPARE(e.widget.minimumSize(), QSize(900, 670));
        QVERIFY(!e.widget.windowIcon().isNull());
        // numOfUsers is the count of account ids passed to setupUi.
        QCOMPARE(ui.numOfUsers, 3);
        // The counter is zero-based, while the window shows it one-based as "1/3".
        QCOMPARE(ui.currentUserCounter, 0);
        QVERIFY(ui.iconPath.isEmpty());
        QVERIFY(!ui.CheckAvatar);
        // dataPath ends with a slash, so callers can append names directly.
        QCOMPARE(ui.dataPath, e.data.path() + QStringLiteral("/Data/"));
        QCOMPARE(ui.avatarPanel->path(), e.cached("0x10000001.png"));
        // Shown because the default fixture gives the first account an original.
        QCOMPARE(ui.originalPanel->path(), e.cached("0x10000001Original.png"));
        // Enabled at opening even before any choice. resizeUploadBeforeAnyChoice shows that a
        // press then only logs an error and disables it.
        QVERIFY(ui.ResizeUpload_btn->isEnabled());
        QVERIFY(ui.Rename_btn->isEnabled());
        // The arrow keys are the Next and Previous shortcuts. navigation and keysKeepTheChoice
        // check when they apply.
        QCOMPARE(ui.Next_btn->shortcut(), QKeySequence(Qt::Key_Right));
        QCOMPARE(ui.Prev_btn->shortcut(), QKeySequence(Qt::Key_Left));
        QCOMPARE(ui.Prev_btn->arrowType(), Qt::LeftArrow);
        QCOMPARE(ui.Next_btn->arrowType(), Qt::RightArrow);
        // It may shrink to make room for the framing choice; until then it takes the column's height.
        QCOMPARE(ui.ChangeAvatar->minimumSize(), QSize(300, 260));
        QCOMPARE(ui.Originalcon->minimumHeight(), 265);
        QVERIFY(ui.ResizeUpload_btn->minimumHeight() >= 50);
        // Both name fields stop at 12 characters: typing "Longer than twelve" leaves "Longer than
        // ", the first 12.
        for (QLineEdit* field : {ui.firstName, ui.lastName}) {
            QCOMPARE(field->maxLength(), 12);
            QVERIFY(field->isClearButtonEnabled());
            QCOMPARE(field->placeholderText(), QString());
        }
        // The four separator lines draw the White asset as a border image.
        for (QFrame* f : {ui.line_2, ui.line_3, ui.line_4, ui.line_6})
            QCOMPARE(f->styleSheet(), e.url(e.asset("White.@Marrowind")));
        QCOMPARE(ui.line->frameShadow(), QFrame::Sunken);
        // The two link labels are boxed, at most 200 wide, open links outside the app and use a
        // pointing-hand cursor.
        for (QLabel* l : {ui.Title_label_2, ui.SupportMe}) {
            QCOMPARE(l->frameShape(), QFrame::Box);
            QCOMPARE(l->maximumWidth(), 200);
            QVERIFY(l->openExternalLinks());
            QCOMPARE(l->cursor().shape(), Qt::PointingHandCursor);
            QVERIFY(l->text().contains(QLatin1String("#90f542")));
        }
        QVERIFY(ui.SupportMe->text().contains(QLatin1String(">Support me (PayPal)<")));
        // The font preference is read but not applied.
        QCOMPARE(ui.WinTitle->font().family(), QFont().family());
    }

    // One row per named widget with its expected text, point size, bold flag, boxed flag and
    // alignment. The row's name is the widget's object name, so a failure says which widget
    // differs.
    void widgetTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("boxed");
        QTest::addColumn<int>("alignment"); // 0: not a text widget with an alignment
        // Alignments are stored as int so they fit a data column. Right is combined with vertical
        // centring.
        const int centre = Qt::AlignCenter;
        const int right = Qt::AlignRight | Qt::AlignVCenter;
        // The row name is also its first value, so the test can find the widget with the same
        // string.
        auto row = [](const char* name, const char* text, int points, bool bold, bool boxed, int alignment) {
            QTest::newRow(name) << name << text << points << bold << boxed << alignment;
        };
        row("WinTitle", "Change Avatar", 25, true, false, centre);
        row("Prev_btn", "Previous", 13, true, false, 0);
        row("Next_btn", "Next", 13, true, false, 0);
        row("Change_btn", "Change Avatar", 11, true, false, 0);
        row("Download_btn", "Download Avatar", 11, true, false, 0);
        // In a button's text "&&" stands for one literal "&", since a single "&" marks a mnemonic
        // in Qt.
        row("ResizeUpload_btn", "Resize && Upload", 16, true, false, 0);
        // The first account's name and id are shown at opening, and TotalAccounts reads "1/3":
        // position plus one over the count.
        row("AccountName", "Ann Lee", 24, true, true, centre);
        row("AccountID_label", "AccountID:", 15, false, true, centre);
        row("AccountID", "0x10000001", 16, false, false, right);
        row("TotalAccount_label", "Total Accounts", 15, false, true, centre);
        row("TotalAccounts", "1/3", 16, false, false, right);
        row("firstName_label", "First name: ", 11, false, false, 0);
        row("firstName", "", 13, false, false, centre);
        row("lastName_label", "Last name: ", 11, false, false, 0);
        row("lastName", "", 13, false, false, centre);
        row("Rename_btn", "Rename account", 11, false, false, 0);
        // label1 and label2 hold the offer of the original as two lines; originalAvatarState
        // checks their other wording.
        row("label1", "Do you want the", 10, false, false, 0);
        row("label2", "original profile icon?", 10, false, false, 0);
        row("Revert_btn", "Revert to original", 11, false, false, 0);
        row("Restore_btn", "Restore backup", 11, false, false, 0);
    }
    // Builds a fresh editor for each row, finds the widget by name and checks its text, font,
    // style sheet, frame, alignment and cursor.
    void widgetTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(int, points);
        QFETCH(bool, bold);
        QFETCH(bool, boxed);
        QFETCH(int, alignment);
        Editor e;
        auto* w = child<QWidget>(&e.widget, qPrintable(name));
        // Reads the text through the property system, so labels, buttons and line edits are read
        // alike.
        QCOMPARE(w->property("text").toString(), text);
        QCOMPARE(w->font().pointSize(), points);
        QCOMPARE(w->font().bold(), bold);
        // White text everywhere; buttons and fields with their outline and focus ring.
        const QString style = qobject_cast<QAbstractButton*>(w) ? EditorWidgets::buttonStyle()
                              : qobject_cast<QLineEdit*>(w)     ? EditorWidgets::kFieldStyle
                                                                : EditorWidgets::kWhiteText;
        QCOMPARE(w->styleSheet(), style);
        // Checked only for frames. QLabel is a QFrame, while buttons and line edits are not, so
        // their `boxed` value is never checked.
        if (auto* frame = qobject_cast<QFrame*>(w))
            QCOMPARE(frame->frameShape() == QFrame::Box, boxed);
        // A zero alignment skips the check for widgets whose alignment does not matter or that
        // have none.
        if (alignment)
            QCOMPARE(w->property("alignment").toInt(), alignment);
        if (qobject_cast<QAbstractButton*>(w))
            QCOMPARE(w->cursor().shape(), Qt::PointingHandCursor);
    }

    // Checks the layout by comparing widgets' rectangles in window coordinates: what lies above,
    // below or beside what.
    void arrangement()
    {
        Editor e;
        Ui_ChangeAvatarWin& ui = *e.ui;
        // Geometry is only final once the window has been exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&e.widget));
        // Maps each widget's origin into the window, so nested widgets in different layouts can be
        // compared.
        auto at = [&](QWidget* w) { return QRect(w->mapTo(&e.widget, QPoint(0, 0)), w->size()); };
        QVERIFY(at(ui.WinTitle).bottom() < at(ui.line_2).top());
        // Both separator lines span the full window width.
        QCOMPARE(at(ui.line_2).width(), e.widget.width());
        QCOMPARE(at(ui.line_6).width(), e.widget.width());
        // Left column, top to bottom.
        QVERIFY(at(ui.line_2).bottom() < at(ui.ChangeAvatar).top());
        QVERIFY(at(ui.ChangeAvatar).bottom() < at(ui.Prev_btn).top());
        QVERIFY(at(ui.Prev_btn).right() < at(ui.Next_btn).left());
        QVERIFY(at(ui.Prev_btn).bottom() < at(ui.Change_btn).top());
        QVERIFY(at(ui.Change_btn).right() < at(ui.Download_btn).left());
        QVERIFY(at(ui.Change_btn).bottom() < at(ui.ResizeUpload_btn).top());
        // Right column beside it.
        QVERIFY(at(ui.ChangeAvatar).right() < at(ui.AccountName).left());
        QVERIFY(at(ui.AccountName).bottom() < at(ui.AccountID).top());
        QVERIFY(at(ui.AccountID_label).right() < at(ui.AccountID).left());
        QVERIFY(at(ui.AccountID).bottom() < at(ui.TotalAccounts).top());
        QVERIFY(at(ui.TotalAccounts).bottom() < at(ui.Originalcon).top());
        QVERIFY(at(ui.Originalcon).right() < at(ui.firstName).left());
        QVERIFY(at(ui.firstName).bottom() < at(ui.lastName).top());
        QVERIFY(at(ui.lastName).bottom() < at(ui.Rename_btn).top());
        // Tall enough for a typed name: the short column must not squeeze the fields.
        for (QLineEdit* field : {ui.firstName, ui.lastName})
            QVERIFY2(field->height() >= field->fontMetrics().height() + 8,
                     qPrintable(QString::number(field->height())));
        QVERIFY(at(ui.Rename_btn).bottom() < at(ui.label1).top());
        QVERIFY(at(ui.label2).bottom() < at(ui.Revert_btn).top());
        QVERIFY(at(ui.Revert_btn).bottom() < at(ui.Restore_btn).top());
        // Bottom row: the links indented, one above the other.
        QVERIFY(at(ui.line_6).bottom() < at(ui.Title_label_2).top());
        QVERIFY(at(ui.Title_label_2).bottom() <= at(ui.SupportMe).top());
        // The link block starts exactly 500 pixels from the window's left edge.
        QCOMPARE(at(ui.Title_label_2).left(), 500);
    }

    // `presses` is a sequence of actions, and `counters` holds the TotalAccounts text expected
    // after each one. In the three-account row "NNNPPP" gives 2/3, 3/3, then 3/3 again because
    // Next on the last account does not wrap, then 2/3, 1/3 and 1/3, since Previous on the first
    // does not wrap either.
    void navigation_data()
    {
        QTest::addColumn<int>("accounts");
        QTest::addColumn<QString>("presses"); // N: Next, P: Previous, R/L: the arrow keys
        QTest::addColumn<QStringList>("counters");
        QTest::newRow("one account") << 1 << "NPRL" << QStringList{"1/1", "1/1", "1/1", "1/1"};
        QTest::newRow("three accounts") << 3 << "NNNPPP" << QStringList{"2/3", "3/3", "3/3", "2/3", "1/3", "1/3"};
        QTest::newRow("arrow keys") << 3 << "RRLL" << QStringList{"2/3", "3/3", "2/3", "1/3"};
    }
    // After each press it checks the counter, the zero-based index and the id, avatar and name of
    // the account shown.
    void navigation()
    {
        QFETCH(int, accounts);
        QFETCH(QString, presses);
        QFETCH(QStringList, counters);
        // The first `accounts` ids, so a one-account editor holds only the first id.
        const QStringList ids = kAccounts.mid(0, accounts);
        Editor e(ids);
        Ui_ChangeAvatarWin& ui = *e.ui;
        // Key shortcuts only reach an active window.
        QVERIFY(QTest::qWaitForWindowActive(&e.widget));
        QCOMPARE(ui.TotalAccounts->text(), QStringLiteral("1/%1").arg(accounts));
        // The arrows step through accounts from a button; the preview keeps them for its crop.
        ui.Change_btn->setFocus();
        for (int i = 0; i < presses.size(); ++i) {
            const QChar p = presses.at(i);
            if (p == QLatin1Char('N'))
                QTest::mouseClick(ui.Next_btn, Qt::LeftButton);
            else if (p == QLatin1Char('P'))
                QTest::mouseClick(ui.Prev_btn, Qt::LeftButton);
            else
                QTest::keyClick(&e.widget, p == QLatin1Char('R') ? Qt::Key_Right : Qt::Key_Left);
            // A shortcut animates the click, which lands a moment later.
            QTRY_COMPARE(ui.TotalAccounts->text(), counters.at(i));
            // The index comes from the expected counter: "3/3" gives "3" before the slash, and 3 -
            // 1 = 2 selects the third id.
            const int index = counters.at(i).section(QLatin1Char('/'), 0, 0).toInt() - 1;
            QCOMPARE(ui.currentUserCounter, index);
            QCOMPARE(ui.AccountID->text(), ids.at(index));
            QCOMPARE(ui.avatarPanel->path(), e.cached(ids.at(index) + ".png"));
            QCOMPARE(ui.AccountName->text(), kNames.value(ids.at(index)));
        }
    }

    // With the focus in a name field the arrows edit the text. After typing "Mira" the cursor is
    // at 4, two Lefts bring it to 2 and a Right to 3, while the editor stays on the first account.
    void arrowKeysMoveTheCursorInANameField()
    {
        Editor e;
        QVERIFY(QTest::qWaitForWindowActive(&e.widget));
        e.ui->firstName->setFocus();
        QTest::keyClicks(e.ui->firstName, QStringLiteral("Mira"));
        QTest::keyClick(e.ui->firstName, Qt::Key_Left);
        QTest::keyClick(e.ui->firstName, Qt::Key_Left);
        QCOMPARE(e.ui->firstName->cursorPosition(), 2);
        QTest::keyClick(e.ui->firstName, Qt::Key_Right);
        QCOMPARE(e.ui->firstName->cursorPosition(), 3);
        QCOMPARE(e.ui->currentUserCounter, 0);
        QCOMPARE(e.ui->TotalAccounts->text(), QStringLiteral("1/3"));
    }

    // The rename button is put into its finished look by hand. Next must empty both fields and
    // restore the button's text, style and enabled state.
    void navigationEmptiesFieldsAndResetsRename()
    {
        Editor e;
        Ui_ChangeAvatarWin& ui = *e.ui;
        QTest::keyClicks(ui.firstName, QStringLiteral("Longer than twelve"));
        // The field keeps only 12 characters of what was typed.
        QCOMPARE(ui.firstName->text(), QStringLiteral("Longer than "));
        ui.lastName->setText(QStringLiteral("Lee"));
        ui.Rename_btn->setEnabled(false);
        ui.Rename_btn->setText(QStringLiteral("Done (Restart required)"));
        ui.Rename_btn->setStyleSheet(QStringLiteral("color: rgb(61, 226, 61);"));

        QTest::mouseClick(ui.Next_btn, Qt::LeftButton);
        QCOMPARE(ui.firstName->text(), QString());
        QCOMPARE(ui.lastName->text(), QString());
        QVERIFY(ui.Rename_btn->isEnabled());
        QCOMPARE(ui.Rename_btn->text(), QStringLiteral("Rename account"));
        QCOMPARE(ui.Rename_btn->styleSheet(), EditorWidgets::buttonStyle());
    }

    // `content` is empty to draw a real picture; otherwise those bytes are written as the
    // original.
    void originalAvatarState_data()
    {
        QTest::addColumn<QStringList>("originals");
        QTest::addColumn<QByteArray>("content"); // empty: a picture
        QTest::newRow("no original") << QStringList() << QByteArray();
        QTest::newRow("original") << QStringList{"0x10000001", "0x10000002"} << QByteArray();
        // It begins as a PNG does: the gate passes it and ImageMagick will say what is wrong.
        QTest::newRow("a PNG cut short") << QStringList{"0x10000001", "0x10000002"} << QByteArray("\x89PNG\r\n\x1a\n");
        // This row's content starts with '<', the one case the test expects to be refused.
        QTest::newRow("an error page kept as the original")
            << QStringList{"0x10000001", "0x10000002"} << QByteArray("<html>404 Not Found</html>");
    }
    void originalAvatarState()
    {
        QFETCH(QStringList, originals);
        QFETCH(QByteArray, content);
        // Every account keeps its current avatar; only the originals differ between rows.
        Editor e(kAccounts, originals, 1920, QStringLiteral("1337"), content);
        Ui_ChangeAvatarWin& ui = *e.ui;
        // Only the HTML row begins with '<'. The cut-short PNG begins with the PNG signature and
        // is not refused here.
        const bool refused = content.startsWith('<');
        // The first account as the window opens, then the second and the third (never one) after Next.
        for (const QString& id : kAccounts) {
            // An account is offered its original only when it has one and the file was not
            // refused. The third account never has one.
            const bool offered = originals.contains(id) && !refused;
            QCOMPARE(ui.Revert_btn->isEnabled(), offered);
            QCOMPARE(ui.label1->text(),
                     offered ? QStringLiteral("Do you want the") : QStringLiteral("This account has no"));
            QCOMPARE(ui.label2->text(),
                     offered ? QStringLiteral("original profile icon?") : QStringLiteral("original avatar."));
            // A file that holds no picture may be offered, but nothing of it is handed to Qt to draw.
            const QString shown = content.isEmpty() ? e.cached(id + "Original.png") : QString();
            // Without an offer the panel shows the error asset instead.
            QCOMPARE(ui.originalPanel->path(), offered ? shown : e.asset("error.@Marrowind"));
            // A refused file is no original, and the window and the log say why.
            const QString why =
                e.cached(id + "Original.png") + " is not a PNG, JPEG, BMP, GIF, WebP, TIFF or ICO picture";
            QCOMPARE(ui.OriginalStatus->isVisible(), originals.contains(id) && refused);
            QCOMPARE(ui.OriginalStatus->toolTip(), originals.contains(id) && refused ? why : QString());
            QCOMPARE(ui.OriginalStatus->text(),
                     originals.contains(id) && refused
                         ? id + "Original.png is not a PNG, JPEG, BMP, GIF, WebP, TIFF or ICO picture"
                         : QString());
            // The refusal is logged as a warning that names the account and repeats the reason.
            QCOMPARE(e.log().contains("_DEV Warning: No original avatar for the account " + id + ": " + why),
                     originals.contains(id) && refused);
            QTest::mouseClick(ui.Next_btn, Qt::LeftButton);
        }
    }

    // Both sides must reach 440: one pixel short in either width or height is refused, however
    // large the other side is.
    void sizeCheck_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("440x440") << 440 << 440 << true;
        QTest::newRow("439x1000") << 439 << 1000 << false;
        QTest::newRow("1000x439") << 1000 << 439 << false;
    }
    void sizeCheck()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(bool, accepted);
        Editor e;
        Ui_ChangeAvatarWin& ui = *e.ui;
        // The second account starts with nothing chosen, so the upload button is disabled.
        QTest::mouseClick(ui.Next_btn, Qt::LeftButton);
        QVERIFY(!ui.ResizeUpload_btn->isEnabled());
        // An accepted earlier choice, so the test can see that a refused one leaves it in place.
        const QString earlier = e.chosen(600, 600);
        e.choose(earlier);
        QVERIFY(ui.ResizeUpload_btn->isEnabled());
        QCOMPARE(ui.iconPath, earlier);
        QVERIFY(!ui.message.window());

        const QString path = e.chosen(w, h);
        e.choose(path);

        // The picker is asked to open one file, with this title, starting in the icon folder and
        // filtering to pictures or DDS files.
        QCOMPARE(FilePicker::lastRequest().kind, FilePicker::Request::OpenFile);
        QCOMPARE(FilePicker::lastRequest().title, QStringLiteral("Pick an image greater than (440x440) ..."));
        QCOMPARE(FilePicker::lastRequest().dir, ui.userIPath);
        QCOMPARE(FilePicker::lastRequest().filters, ImageLib::pickerFilter(ImageLib::Accept::PicturesOrDds));
        QCOMPARE(FilePicker::lastRequest().options, kNoSheet);
        // A refused picture neither replaces the earlier choice nor the preview.
        QCOMPARE(ui.iconPath, accepted ? path : earlier);
        QCOMPARE(ui.avatarPanel->path(), accepted ? path : earlier);
        // Still enabled either way, because the earlier 600x600 choice remains.
        QVERIFY(ui.ResizeUpload_btn->isEnabled());
        auto* message = ui.message.form<Ui_Message>();
        if (accepted) {
            QVERIFY(!message);
        } else {
            // A too-small picture opens a message window with its own type and title.
            QVERIFY(message);
            QCOMPARE(message->messageType, QStringLiteral("Invalid icon size"));
            QCOMPARE(ui.message.window()->windowTitle(), QStringLiteral("Too small icon ERROR"));
            QVERIFY(ui.message.window()->isVisible());
        }
        // Nothing is copied when an image is chosen.
        QVERIFY(e.cachedBytes("0x10000002.png") != fileBytes(path));
    }

    // A picture dropped on the preview, or on Change Avatar, is taken as Change Avatar takes the
    // file its picker returns: the same checks, message, status and log; a drag of anything but
    // one local file is refused.
    void dropActsAsChangeAvatar_data()
    {
        // `target` is the object name of the widget the file is dropped on.
        QTest::addColumn<QString>("target");
        // A width of zero makes a file of text named junk.png instead of a picture.
        QTest::addColumn<int>("w"); // 0: a file that is no picture
        QTest::addColumn<int>("h");
        QTest::addColumn<bool>("taken");
        QTest::newRow("preview, large enough") << "ChangeAvatar" << 600 << 600 << true;
        QTest::newRow("preview, too narrow") << "ChangeAvatar" << 439 << 1000 << false;
        QTest::newRow("preview, no picture") << "ChangeAvatar" << 0 << 0 << false;
        QTest::newRow("Change Avatar button") << "Change_btn" << 440 << 440 << true;
    }
    void dropActsAsChangeAvatar()
    {
        QFETCH(QString, target);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(bool, taken);
        // Called once per Editor, because each editor has its own temporary folder and the picture
        // must exist in it.
        auto picture = [w, h](const Editor& e) {
            if (w > 0)
                return e.chosen(w, h);
            e.data.write(QStringLiteral("pictures/junk.png"), "not a picture");
            return e.data.file(QStringLiteral("pictures/junk.png"));
        };

        // The reference state, taken through the picker in its own Editor. The braces end that
        // editor before the second one is built.
        QStringList byButton;
        {
            Editor e;
            const QString before = e.log();
            e.choose(picture(e));
            byButton = e.choiceState(before);
        }

        // Clears the first editor's picker request, so the check at the end can see that the drop
        // opened no picker.
        FilePicker::resetForTesting();
        Editor e;
        const QString before = e.log();
        // The state before any drop, to show that refused drags change nothing.
        const QStringList untouched = e.choiceState(before);
        const QString path = picture(e);
        QWidget* over = e.widget.findChild<QWidget*>(target);
        QVERIFY(over);
        // Two files, or one that is not local, are refused.
        const QString other = e.chosen(800, 800);
        QVERIFY(!dragFilesOnto(over, {QUrl::fromLocalFile(path), QUrl::fromLocalFile(other)}).accepted);
        QVERIFY(!dragFilesOnto(over, {QUrl(QStringLiteral("http://192.168.1.10/800x800.png"))}).accepted);
        // Lets any queued handling of the refused drags run before the state is compared.
        QCoreApplication::processEvents();
        QCOMPARE(e.choiceState(before), untouched);

        // One local file, the only kind of drag the editor takes.
        const FileDrag drag = dragFileOnto(over, path);
        QVERIFY(drag.accepted);
        QVERIFY(drag.dropped);
        // QTRY because the drop may be handled after the drag returns. The states match because
        // both editors used the same relative file name, hidden behind <data>.
        QTRY_COMPARE(e.choiceState(before), byButton);
        // Even a refused drop changes something, a status line or a log line, so this comparison
        // is never trivially true.
        QVERIFY(byButton != untouched);
        // The fresh editor had no choice, so a refused drop leaves iconPath empty.
        QCOMPARE(e.ui->iconPath, taken ? path : QString());
        QCOMPARE(FilePicker::lastRequest().kind, FilePicker::Request::None); // no picker was opened
    }

    // An unreadable file logs one error; a cancelled picker logs none. Neither sets a choice,
    // changes the preview or opens a message.
    void unreadableOrCancelledChoiceChangesNothing()
    {
        Editor e;
        e.data.write(QStringLiteral("pictures/broken.png"), "not a picture");
        const int before = e.errorLines();
        e.choose(e.data.file(QStringLiteral("pictures/broken.png")));
        QCOMPARE(e.errorLines(), before + 1);
        e.choose(QString()); // cancelled
        QCOMPARE(e.errorLines(), before + 1);
        QVERIFY(e.ui->iconPath.isEmpty());
        QCOMPARE(e.ui->avatarPanel->path(), e.cached("0x10000001.png"));
        QVERIFY(!e.ui->message.window());
    }

    // Pressing Resize & Upload with no choice disables the button and logs one error naming the
    // account. It opens no confirm dialog, keeps the cache and writes a status line in the error
    // colour rgb(255, 150, 150).
    void resizeUploadBeforeAnyChoice()
    {
        Editor e;
        const QByteArray cached = e.cachedBytes("0x10000001.png");
        const int before = e.errorLines();
        QTest::mouseClick(e.ui->ResizeUpload_btn, Qt::LeftButton);
        QVERIFY(!e.ui->ResizeUpload_btn->isEnabled());
        QCOMPARE(e.errorLines(), before + 1);
        QVERIFY(e.log().contains(QLatin1String("_DEV ERROR: Resize & Upload 0x10000001: no picture was chosen")));
        QVERIFY(!e.ui->confirm.window());
        QCOMPARE(e.cachedBytes("0x10000001.png"), cached);
        QCOMPARE(e.ui->Status_label->text(), QStringLiteral("Choose a picture with Change Avatar first."));
        QVERIFY(e.ui->Status_label->styleSheet().contains(QLatin1String("rgb(255, 150, 150)")));
    }

    // A picture belongs to the account it was chosen for: another account starts without one, and
    // coming back shows it chosen again, sent to that account alone.
    void resizeUploadButtonAcrossNavigation()
    {
        // Steps: the first account gets an 800x800 choice. The second gets a 900x600 choice framed
        // with Fit. The third has none, and returning to the second brings back the path, the
        // framing and a status line saying it is still chosen.
        Editor e;
        Ui_ChangeAvatarWin& ui = *e.ui;
        const QString first = e.chosen(800, 800);
        const QString second = e.chosen(900, 600);
        e.choose(first);
        QTest::mouseClick(ui.Next_btn, Qt::LeftButton);
        QVERIFY(!ui.ResizeUpload_btn->isEnabled());
        QCOMPARE(ui.iconPath, QString());
        QCOMPARE(ui.avatarPanel->path(), e.cached("0x10000002.png"));
        e.choose(second);
        // The framing buttons are offered because 900x600 is not square.
        QTest::mouseClick(ui.avatarFraming->fit, Qt::LeftButton);
        QTest::mouseClick(ui.Next_btn, Qt::LeftButton);
        QVERIFY(!ui.ResizeUpload_btn->isEnabled());
        // The framing row is hidden on an account without a choice.
        QVERIFY(!ui.avatarFraming->row->isVisible());
        QTest::mouseClick(ui.Prev_btn, Qt::LeftButton);
        QVERIFY(ui.ResizeUpload_btn->isEnabled());
        QCOMPARE(ui.iconPath, second);
        QVERIFY(ui.avatarFraming->row->isVisible());
        QCOMPARE(ui.avatarFraming->framing().mode, Framing::Fit);
        QVERIFY(ui.Status_label->text().contains(QLatin1String("900x600.png is still chosen for 0x10000002")));

        // The confirm dialog receives the second account's id, its path and its Fit framing.
        QTest::mouseClick(ui.ResizeUpload_btn, Qt::LeftButton);
        auto* confirm = ui.confirm.form<Ui_ConfirmWindow>();
        QVERIFY(confirm);
        QCOMPARE(confirm->CurrentUser, QStringLiteral("0x10000002"));
        QCOMPARE(confirm->changeIconPath, second);
        QCOMPARE(confirm->iconFraming.mode, Framing::Fit);
        // Closed directly rather than through No, so only navigation decides what is shown next.
        confirm->dialog->close();
        // Back on the first account its own choice is back, and the preview shows that picture.
        QTest::mouseClick(ui.Prev_btn, Qt::LeftButton);
        QCOMPARE(ui.iconPath, first);
        QVERIFY(ui.ResizeUpload_btn->isEnabled());
        QCOMPARE(ui.avatarPanel->path(), first);
    }

    // With a picture chosen, a key pressed with the focus on each kind of control: Return presses
    // the focused button, the arrows step through accounts only from a button, and no key loses the
    // choice.
    void keysKeepTheChoice_data()
    {
        // `focus` is an object name, `shown` the account index expected after the key, and
        // `confirm` whether a confirm dialog should open.
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("Return on Resize & Upload") << "ResizeUpload_btn" << int(Qt::Key_Return) << 0 << true;
        QTest::newRow("Return on Next") << "Next_btn" << int(Qt::Key_Return) << 1 << false;
        QTest::newRow("Return in a name field") << "firstName" << int(Qt::Key_Return) << 0 << false;
        QTest::newRow("Right on Resize & Upload") << "ResizeUpload_btn" << int(Qt::Key_Right) << 1 << false;
        QTest::newRow("Right in a name field") << "lastName" << int(Qt::Key_Right) << 0 << false;
        QTest::newRow("Right on the preview") << "ChangeAvatar" << int(Qt::Key_Right) << 0 << false;
        // The framing button exists only because the chosen 900x600 picture is not square.
        QTest::newRow("Left on Stretch") << "avatarFraming_stretch" << int(Qt::Key_Left) << 0 << false;
    }
    void keysKeepTheChoice()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, shown);
        QFETCH(bool, confirm);
        Editor e;
        Ui_ChangeAvatarWin& ui = *e.ui;
        QVERIFY(QTest::qWaitForWindowActive(&e.widget));
        const QString path = e.chosen(900, 600);
        e.choose(path);
        auto* w = e.widget.findChild<QWidget*>(focus);
        QVERIFY2(w && w->isVisible(), qPrintable(focus));
        // TabFocusReason gives the focus as a keyboard user would, which can matter for how the
        // widget handles keys.
        w->setFocus(Qt::TabFocusReason);
        QVERIFY(w->hasFocus());

        QTest::keyClick(w, Qt::Key(key));
        // An arrow button's shortcut animates its click, which lands a moment later.
        QTRY_VERIFY(!ui.Next_btn->isDown() && !ui.Prev_btn->isDown());
        QCOMPARE(ui.currentUserCounter, shown);
        // Only Return on Resize & Upload opens a confirm dialog.
        QCOMPARE(ui.confirm.form<Ui_ConfirmWindow>() != nullptr, confirm);
        if (confirm) {
            // The dialog carries the picture chosen before the key was pressed.
            QCOMPARE(ui.confirm.form<Ui_ConfirmWindow>()->changeIconPath, path);
            return;
        }
        // If the key moved to the second account, Previous goes back so the first account's choice
        // can be checked.
        if (shown != 0)
            QTest::mouseClick(ui.Prev_btn, Qt::LeftButton);
        QCOMPARE(ui.iconPath, path);
        QVERIFY(ui.ResizeUpload_btn->isEnabled());
    }

    // The editor moves to the second account and chooses a 500x640 JPEG. Resize & Upload then
    // opens a confirm dialog that carries the connection, the account and the path.
    void changeThenResizeUploadHandsOver()
    {
        Editor e;
        Ui_ChangeAvatarWin& ui = *e.ui;
        QTest::mouseClick(ui.Next_btn, Qt::LeftButton);
        const QString jpeg = e.chosen(500, 640, "JPG");
        e.choose(jpeg);
        QTest::mouseClick(ui.ResizeUpload_btn, Qt::LeftButton);

        auto* confirm = ui.confirm.form<Ui_ConfirmWindow>();
        QVERIFY(confirm);
        QVERIFY(ui.confirm.window()->isVisible());
        QCOMPARE(confirm->changeIconPath, jpeg);
        QCOMPARE(confirm->IP, QStringLiteral("127.0.0.1"));
        QCOMPARE(confirm->Port, QStringLiteral("1337"));
        // No game id, and an empty list of excluded games, for an avatar run.
        QCOMPARE(confirm->Current_CUSA, QString());
        QCOMPARE(confirm->ConfirmType, Ui_ConfirmWindow::AvatarMode);
        QCOMPARE(confirm->exGames, QStringList());
        QCOMPARE(confirm->CurrentUser, QStringLiteral("0x10000002"));
        QVERIFY(confirm->changeBgPath.isEmpty());
        QCOMPARE(confirm->state(), Ui_ConfirmWindow::State::Asking);
        // The question speaks of what is changed.
        QCOMPARE(confirm->Statement->text(), QStringLiteral("Are you sure you want to change the avatar?"));
        // ui.avatar is set to the path handed over.
        QCOMPARE(ui.avatar, jpeg);
        // Disabled once handed over, so the same choice is not handed over twice while the dialog
        // is open.
        QVERIFY(!ui.ResizeUpload_btn->isEnabled());
        // Nothing is copied into the cache before a run has sent it: Download still saves the
        // console's avatar.
        const QByteArray console = e.cachedBytes("0x10000002.png");
        // The cache still holds the console's avatar, since nothing is copied before a run.
        QVERIFY(console != fileBytes(jpeg));
        const QString target = e.data.file(QStringLiteral("saved.png"));
        FilePicker::setNextAnswer(target);
        QTest::mouseClick(ui.Download_btn, Qt::LeftButton);
        // Download writes the cached bytes, not the chosen JPEG.
        QCOMPARE(fileBytes(target), console);
    }

    // A picture of another shape offers the choice under a panel that makes room for it, shows as
    // its framing makes it, and the framing chosen goes with it to the run.
    void framedAvatarHandsOverItsFraming()
    {
        Editor e;
        Ui_ChangeAvatarWin& ui = *e.ui;
        // 800x500 is not square, so the framing choice appears.
        e.choose(e.chosen(800, 500));
        QVERIFY(ui.avatarFraming->row->isVisibleTo(&e.widget));
        // Waits until the preview has drawn an image.
        QTRY_VERIFY(!ui.avatarPanel->image().isNull());
        // Waits for the layout to move the preview above the framing row.
        QTRY_VERIFY(ui.ChangeAvatar->geometry().bottom() < ui.avatarFraming->row->geometry().top());
        // The preview is made square, to fit the panel whole.
        QTRY_VERIFY(ui.avatarPanel->image().width() <= ui.ChangeAvatar->viewport()->height());
        QCOMPARE(ui.avatarPanel->image().width(), ui.avatarPanel->image().height());

        QTest::mouseClick(ui.avatarFraming->fit, Qt::LeftButton);
        QTest::mouseClick(ui.ResizeUpload_btn, Qt::LeftButton);
        auto* confirm = ui.confirm.form<Ui_ConfirmWindow>();
        QVERIFY(confirm);
        // The framing picked with the Fit button travels to the confirm dialog.
        QCOMPARE(confirm->iconFraming.mode, Framing::Fit);
    }

    // No leaves the cache and the panel as the console has them; the choice stays and Resize &&
    // Upload hands it over again.
    void noKeepsTheChoice()
    {
        Editor e;
        Ui_ChangeAvatarWin& ui = *e.ui;
        const QByteArray console = e.cachedBytes("0x10000001.png");
        const QString path = e.chosen(700, 700);
        e.choose(path);
        QCOMPARE(ui.avatarPanel->path(), path);
        QTest::mouseClick(ui.ResizeUpload_btn, Qt::LeftButton);
        auto* confirm = ui.confirm.form<Ui_ConfirmWindow>();
        QVERIFY(confirm);
        // No sends nothing: the cache keeps the console's bytes.
        QTest::mouseClick(confirm->No, Qt::LeftButton);
        QCOMPARE(e.cachedBytes("0x10000001.png"), console);
        // The preview goes back to the cached avatar, even though the choice is kept.
        QCOMPARE(ui.avatarPanel->path(), e.cached("0x10000001.png"));
        QVERIFY(ui.ResizeUpload_btn->isEnabled());
        QCOMPARE(ui.Status_label->text(), QStringLiteral("Nothing was sent. 700x700.png is still chosen: Resize & "
                                                         "Upload sends it."));
        QTest::mouseClick(ui.ResizeUpload_btn, Qt::LeftButton);
        auto* again = ui.confirm.form<Ui_ConfirmWindow>();
        // Each Resize & Upload builds a new dialog, so `again` is a different object from
        // `confirm`.
        QVERIFY(again && again != confirm);
        QCOMPARE(again->changeIconPath, path);
        QVERIFY(ui.confirm.window()->isVisible());
    }

    // An avatar or original avatar that declares 20000x20000 is never handed to Qt to decode: its
    // panel stays empty and a warning names the file. Chosen with Change Avatar, it is refused.
    void bombIsNeitherShownNorTaken()
    {
        // The second account gets an original too, so there is an original file to replace with
        // the oversized picture.
        Editor e(kAccounts, {"0x10000001", "0x10000002"});
        Ui_ChangeAvatarWin& ui = *e.ui;
        // The test's own log checks show this header declares 20000x20000 pixels; the image data
        // is never read.
        const QByteArray bomb = pngDeclaring(20000, 20000);
        e.data.write(kCache + "0x10000002.png", bomb);
        e.data.write(kCache + "0x10000002Original.png", bomb);

        QTest::mouseClick(ui.Next_btn, Qt::LeftButton);

        QCOMPARE(ui.AccountID->text(), QStringLiteral("0x10000002"));
        // Both panels get an empty path, so nothing is decoded.
        QCOMPARE(ui.avatarPanel->path(), QString());
        QCOMPARE(ui.originalPanel->path(), QString());
        // Revert stays enabled, unlike for a file refused by its content in
        // hostilePictureIsNeitherShownNorTaken.
        QVERIFY(ui.Revert_btn->isEnabled()); // it exists: offered, as any original that holds no picture
        for (const QString& name : {QStringLiteral("0x10000002.png"), QStringLiteral("0x10000002Original.png")})
            QVERIFY2(e.log().contains(QStringLiteral(" | _DEV Warning: Not showing a picture: ") + e.cached(name) +
                                      QStringLiteral(" declares a picture of 20000x20000 pixels")),
                     qPrintable(e.log()));
        // Back on the first account its ordinary avatar is shown again.
        QTest::mouseClick(ui.Prev_btn, Qt::LeftButton);
        QCOMPARE(ui.avatarPanel->path(), e.cached("0x10000001.png"));

        const QString chosen = e.data.file(QStringLiteral("pictures/bomb.png"));
        e.data.write(QStringLiteral("pictures/bomb.png"), bomb);
        const int errors = e.errorLines();
        e.choose(chosen);
        // Choosing the same bytes logs one error that names the account, the file, its declared
        // size and the limit of 8192.
        QCOMPARE(e.errorLines(), errors + 1);
        QVERIFY2(e.log().contains(QStringLiteral(" | _DEV ERROR: Change Avatar 0x10000001, bomb.png: ") + chosen +
                                  QStringLiteral(" declares a picture of 20000x20000 pixels: more than 8192")),
                 qPrintable(e.log()));
        QVERIFY(ui.Status_label->text().startsWith(QLatin1String("Couldn't use bomb.png: ")));
        // Nothing is chosen, and the first account's avatar stays on the preview.
        QVERIFY(ui.iconPath.isEmpty());
        QCOMPARE(ui.avatarPanel->path(), e.cached("0x10000001.png"));
        // The refusal opens no message window.
        QVERIFY(!ui.message.window()); // refused as unreadable, not as too small
    }

    // A file that is not one of the raster formats, cached as an avatar or an original or chosen
    // with Change Avatar, is neither drawn nor taken, and the local file it names is never opened.
    void hostilePictureIsNeitherShownNorTaken_data() { addHostilePictureRows(); }
    // For each row's name and bytes, the file is written as both the second account's avatar and
    // its original, and is also chosen with Change Avatar.
    void hostilePictureIsNeitherShownNorTaken()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        WatchedSecret secret;
        // The rest of the test only proves something if the watch is running.
        QVERIFY(secret.isWatching());
        Editor e;
        Ui_ChangeAvatarWin& ui = *e.ui;
        // The bytes as written for this row; wasOpened later tells whether the watched file was
        // opened.
        const QByteArray aimed = secret.aim(bytes);
        e.data.write(kCache + "0x10000002.png", aimed);
        e.data.write(kCache + "0x10000002Original.png", aimed);
        // The suffix expected for cached pictures. A chosen file's message adds DDS, because the
        // picker also accepts DDS files.
        const QString refused = " is not a PNG, JPEG, BMP, GIF, WebP, TIFF or ICO picture";

        QTest::mouseClick(ui.Next_btn, Qt::LeftButton);

        QCOMPARE(ui.AccountID->text(), QStringLiteral("0x10000002"));
        QCOMPARE(ui.avatarPanel->path(), QString());
        // Refused by its content, the original gets the error asset and no Revert.
        QCOMPARE(ui.originalPanel->path(), e.asset("error.@Marrowind"));
        QVERIFY(!ui.Revert_btn->isEnabled());
        QCOMPARE(ui.OriginalStatus->text(), "0x10000002Original.png" + refused);
        QVERIFY2(e.log().contains(" | _DEV Warning: Not showing a picture: " + e.cached("0x10000002.png") + refused),
                 qPrintable(e.log()));

        const QString chosen = e.data.file("pictures/" + name);
        e.data.write("pictures/" + name, aimed);
        e.choose(chosen);
        // The error for a chosen file names the account, the file name and the full path.
        QVERIFY2(e.log().contains(" | _DEV ERROR: Change Avatar 0x10000002, " + name + ": " + chosen +
                                  " is not a PNG, JPEG, BMP, GIF, WebP, TIFF, ICO or DDS picture"),
                 qPrintable(e.log()));
        QVERIFY(ui.iconPath.isEmpty());
        QVERIFY(!ui.ResizeUpload_btn->isEnabled());
        // The preview of the second account stays empty, since its cached avatar was refused too.
        QCOMPARE(ui.avatarPanel->path(), QString());
        // grab() paints every visible widget, so any attempt to draw the refused files would
        // happen before the check below.
        e.widget.grab(); // everything shown is drawn
        QVERIFY(!secret.wasOpened());
    }

    // With a choice waiting, Revert opens a confirm dialog that carries the cached original's path
    // for the first account.
    void revertHandsOverTheOriginal()
    {
        Editor e;
        Ui_ChangeAvatarWin& ui = *e.ui;
        const QString waiting = e.chosen(600, 600);
        e.choose(waiting);
        QTest::mouseClick(ui.Revert_btn, Qt::LeftButton);

        auto* confirm = ui.confirm.form<Ui_ConfirmWindow>();
        QVERIFY(confirm);
        // The full path of the first account's original in the cache.
        const QString original = e.data.path() + QStringLiteral("/Data/prxUserMeta/Tarnhold/metaprodata/"
                                                                "0x10000001Original.png");
        QCOMPARE(confirm->changeIconPath, original);
        QCOMPARE(confirm->ConfirmType, Ui_ConfirmWindow::AvatarMode);
        QCOMPARE(confirm->CurrentUser, QStringLiteral("0x10000001"));
        QCOMPARE(ui.avatar, original);
        // CheckAvatar stays false after Revert.
        QVERIFY(!ui.CheckAvatar);
        // The cache and the panel keep the console's avatar until a run has sent the original.
        QVERIFY(e.cachedBytes("0x10000001.png") != e.cachedBytes("0x10000001Original.png"));
        // The preview keeps showing the waiting choice.
        QCOMPARE(ui.avatarPanel->path(), waiting);
        QVERIFY(!ui.ResizeUpload_btn->isEnabled());
        // iconPath keeps the waiting choice while the button stays disabled.
        QCOMPARE(ui.iconPath, waiting); // kept, but only a new choice enables the button

        // A second Revert replaces the first dialog, which closes.
        QPointer<QWidget> first = ui.confirm.window();
        QTest::mouseClick(ui.Revert_btn, Qt::LeftButton);
        QVERIFY(ui.confirm.window() != first.data());
        // QTRY because that deletion may come after the click returns, when events are processed.
        QTRY_VERIFY(first.isNull());
    }

    // Nothing is copied onto the cache before the run, so even the cached avatar itself can be
    // chosen and handed over.
    void theCachedAvatarItselfCanBeSent()
    {
        // Choosing the cached avatar itself must not change the cache, log an error or prevent a
        // confirm dialog.
        Editor e;
        const QByteArray before = e.cachedBytes("0x10000001.png");
        e.choose(e.cached("0x10000001.png"));
        QTest::mouseClick(e.ui->ResizeUpload_btn, Qt::LeftButton);
        auto* confirm = e.ui->confirm.form<Ui_ConfirmWindow>();
        QVERIFY(confirm);
        QCOMPARE(confirm->changeIconPath, e.cached("0x10000001.png"));
        QCOMPARE(e.cachedBytes("0x10000001.png"), before);
        QCOMPARE(e.errorLines(), 0);
    }

    // The second account's avatar is saved with Download while a different picture is chosen and
    // shown.
    void downloadSavesTheCachedAvatar()
    {
        Editor e;
        QTest::mouseClick(e.ui->Next_btn, Qt::LeftButton);
        e.choose(e.chosen(600, 600)); // on show, but the cached avatar is what gets saved
        const QString target = e.data.file(QStringLiteral("saved.png"));
        // An existing file at the target; the save must replace it.
        e.data.write(QStringLiteral("saved.png"), "older file, replaced after the picker asked");
        FilePicker::setNextAnswer(target);
        QTest::mouseClick(e.ui->Download_btn, Qt::LeftButton);
        QCOMPARE(FilePicker::lastRequest().kind, FilePicker::Request::SaveFile);
        QCOMPARE(FilePicker::lastRequest().title, QStringLiteral("Where to Download?"));
        // The picker starts in the download folder with MyChangeAvatar.png as the proposed name.
        QCOMPARE(FilePicker::lastRequest().dir, QDir(e.ui->userDPath).filePath(QStringLiteral("MyChangeAvatar.png")));
        QCOMPARE(FilePicker::lastRequest().filters, QStringLiteral("PNG (*.png)"));
        QCOMPARE(FilePicker::lastRequest().options, kNoSheet);
        // The saved bytes are the cache's, not the chosen picture's.
        QCOMPARE(e.data.read(QStringLiteral("saved.png")), e.cachedBytes("0x10000002.png"));
        // Where it went is said on the status line.
        QCOMPARE(e.ui->Status_label->text(), "Saved the avatar of 0x10000002 as " + target);
        // A successful save's status line is not in the error colour.
        QVERIFY(!e.ui->Status_label->styleSheet().contains(QLatin1String("rgb(255, 150, 150)")));

        const int errors = e.errorLines();
        // A folder that does not exist makes the save fail, which logs one error and writes an
        // error status naming the target.
        FilePicker::setNextAnswer(e.data.file(QStringLiteral("no/such/folder/x.png")));
        QTest::mouseClick(e.ui->Download_btn, Qt::LeftButton);
        QCOMPARE(e.errorLines(), errors + 1);
        QVERIFY(e.log().contains(QLatin1String("_DEV ERROR: Download Avatar 0x10000002, 0x10000002.png: ")));
        QVERIFY(e.log().contains(QLatin1String("no/such/folder/x.png")));
        QVERIFY(e.ui->Status_label->text().startsWith(QLatin1String("Couldn't save the avatar: ")));
        QVERIFY(e.ui->Status_label->text().contains(QLatin1String("no/such/folder/x.png")));
        QVERIFY(e.ui->Status_label->styleSheet().contains(QLatin1String("rgb(255, 150, 150)")));

        // With the cached avatar gone the save fails again. The earlier saved.png keeps its bytes
        // instead of being emptied.
        QFile::remove(e.cached("0x10000002.png"));
        FilePicker::setNextAnswer(target);
        QTest::mouseClick(e.ui->Download_btn, Qt::LeftButton);
        QCOMPARE(e.errorLines(), errors + 2);
        QVERIFY(!e.data.read(QStringLiteral("saved.png")).isEmpty()); // the earlier save is left as it was
    }

    // `pref` is the content of Data/Pref/pref.ini, with no file for an empty value. `icons` and
    // `downloads` are folders below the working folder, or the working folder itself when empty.
    void preferences_data()
    {
        QTest::addColumn<QByteArray>("pref"); // "@" stands for the working folder
        QTest::addColumn<bool>("warned");
        QTest::addColumn<QString>("icons"); // below the working folder; empty: the working folder itself
        QTest::addColumn<QString>("downloads");
        QTest::newRow("no file") << QByteArray() << true << QString() << QString();
        // The full file has six keys, ending with IPath and DPath. It is the only row that logs no
        // warning and uses its own folders.
        QTest::newRow("full file") << QByteArray("F:Serif\nP:1337\nIP:\nIPath:@/pics\nDPath:@/out\nHB:False") << false
                                   << "pics"
                                   << "out";
        // A file of three lines, or one holding only the reset marker, warns and falls back to the
        // working folder.
        QTest::newRow("three lines") << QByteArray("F:Serif\nP:1337\nIP:1.2.3.4\n") << true << QString() << QString();
        QTest::newRow("reset marker") << QByteArray("Set to default") << true << QString() << QString();
    }
    void preferences()
    {
        QFETCH(QByteArray, pref);
        QFETCH(bool, warned);
        QFETCH(QString, icons);
        QFETCH(QString, downloads);
        TestDataDir data;
        // An empty row writes no file, which also warns.
        if (!pref.isEmpty())
            data.write(QStringLiteral("Data/Pref/pref.ini"), pref.replace('@', data.path().toUtf8()));
        // The window is built by hand, because the preference file must exist before setupUi reads
        // it.
        Editor::fill(data, kAccounts.mid(0, 1), {});
        QWidget widget;
        Ui_ChangeAvatarWin ui;
        ui.setupUi(&widget, kAccounts.mid(0, 1), QStringLiteral("127.0.0.1"), QStringLiteral("1337"), 1920, 1080);
        const QString log = QString::fromUtf8(data.read(QStringLiteral("Logs.txt")));
        QCOMPARE(log.contains(QLatin1String("_DEV Warning: ")), warned);
        // The working folder itself is compared in native separators, while a folder below it is
        // joined with '/'.
        auto folder = [&](const QString& below) {
            return below.isEmpty() ? QDir::toNativeSeparators(data.path()) : data.path() + QLatin1Char('/') + below;
        };
        // An empty answer cancels the picker; the request is still recorded, and only its folder
        // is checked.
        FilePicker::setNextAnswer(QString());
        QTest::mouseClick(ui.Change_btn, Qt::LeftButton);
        QCOMPARE(FilePicker::lastRequest().dir, folder(icons));
        FilePicker::setNextAnswer(QString());
        QTest::mouseClick(ui.Download_btn, Qt::LeftButton);
        // The download picker proposes MyChangeAvatar.png inside the download folder.
        QCOMPARE(FilePicker::lastRequest().dir, QDir(folder(downloads)).filePath(QStringLiteral("MyChangeAvatar.png")));
    }

    // Each pair of rows sits on either side of a boundary: 1366 still takes the SD background and
    // 1367 the HD one; 2048 takes the 2k one and 2049 the 4k one.
    void backgroundByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("asset");
        QTest::newRow("1366") << 1366 << "SDbg.@Marrowind";
        QTest::newRow("1367") << 1367 << "HDbg.@Marrowind";
        QTest::newRow("2048") << 2048 << "2kbg.@Marrowind";
        QTest::newRow("2049") << 2049 << "4kbg.@Marrowind";
    }
    void backgroundByWidth()
    {
        QFETCH(int, width);
        QFETCH(QString, asset);
        // No originals, since only the window's background style is checked.
        Editor e(kAccounts, {}, width);
        // The background is set on the whole window's style sheet.
        QCOMPARE(e.widget.styleSheet(),
                 QStringLiteral("background-image: url(\"") + e.asset(asset) + QStringLiteral("\");"));
    }

    // `record` is written as the first account's record, or the file is removed when empty.
    void firstRecordUnreadableFailsTheBuild_data()
    {
        QTest::addColumn<QByteArray>("record"); // empty: the file is missing
        QTest::newRow("missing") << QByteArray();
        // The row name says this record is not UTF-8.
        QTest::newRow("not UTF-8") << QByteArray("{\"avatarUrl\":\"\",\"firstName\":\"Ren\xe9\",\"lastName\":\"X\"}");
    }
    void firstRecordUnreadableFailsTheBuild()
    {
        QFETCH(QByteArray, record);
        TestDataDir data;
        // All three accounts get ordinary records first; only the first is then damaged.
        Editor::fill(data, kAccounts, {});
        if (record.isEmpty())
            QFile::remove(data.file(kCache + QStringLiteral("0x10000001.json")));
        else
            data.write(kCache + QStringLiteral("0x10000001.json"), record);
        QWidget widget;
        Ui_ChangeAvatarWin ui;
        // setupUi throws OrvelleError instead of building a window with no record.
        QVERIFY_EXCEPTION_THROWN(
            ui.setupUi(&widget, kAccounts, QStringLiteral("127.0.0.1"), QStringLiteral("1337"), 1920, 1080),
            OrvelleError);

        // Through the main window: the editor is never shown and the failure reaches the caller.
        AppState state;
        // The main window opens the editor for these accounts.
        state.userID = kAccounts;
        QMainWindow main;
        Ui_IPortWindow shell(state);
        shell.setupUi(&main, 1920, 1080);
        main.show();
        // The same error reaches the caller of OpenWindow.
        QVERIFY_EXCEPTION_THROWN(shell.OpenWindow(QStringLiteral("ChangeAvatar")), OrvelleError);
        // No editor window is kept, and the main window is not visible.
        QVERIFY(!shell.window.window());
        QVERIFY(!main.isVisible());
    }

    // A missing later record logs one error naming the file. Navigation still moves to the second
    // account's id, counter and avatar.
    void laterRecordUnreadableIsLogged()
    {
        Editor e;
        Ui_ChangeAvatarWin& ui = *e.ui;
        QFile::remove(e.cached("0x10000002.json"));
        ui.firstName->setText(QStringLiteral("Kept"));
        const int errors = e.errorLines();
        QTest::mouseClick(ui.Next_btn, Qt::LeftButton);
        QCOMPARE(e.errorLines(), errors + 1);
        QVERIFY(e.log().contains(QLatin1String("0x10000002.json")));
        QCOMPARE(ui.TotalAccounts->text(), QStringLiteral("2/3"));
        QCOMPARE(ui.AccountID->text(), QStringLiteral("0x10000002"));
        QCOMPARE(ui.avatarPanel->path(), e.cached("0x10000002.png"));
        // The name label keeps the previous account's name, as the record could not be read.
        QCOMPARE(ui.AccountName->text(), QStringLiteral("Ann Lee"));
        // In this case the typed name is not emptied.
        QCOMPARE(ui.firstName->text(), QStringLiteral("Kept"));
        // The third account's record still reads, so its name shows.
        QTest::mouseClick(ui.Next_btn, Qt::LeftButton);
        QCOMPARE(ui.AccountName->text(), QStringLiteral("Ben Ortiz"));
    }

    // Names that look like markup are shown as plain text, and every label that shows console text
    // uses Qt::PlainText.
    void consoleTextIsNeverMarkup()
    {
        TestDataDir data;
        const QString id = QStringLiteral("0x10000001");
        Editor::fill(data, {id}, {});
        data.write(kCache + id + QStringLiteral(".json"),
                   ProfileRecord::encode(
                       ProfileRecord::renameRecord(QStringLiteral("<b>Bo</b>"), QStringLiteral("<a href=x>L</a>"))));
        QWidget widget;
        Ui_ChangeAvatarWin ui;
        ui.setupUi(&widget, {id}, QStringLiteral("127.0.0.1"), QStringLiteral("1337"), 1920, 1080);
        // The shown name is first and last name joined with one space, with the tags left as
        // typed.
        QCOMPARE(ui.AccountName->text(), QStringLiteral("<b>Bo</b> <a href=x>L</a>"));
        for (QLabel* l : {ui.AccountName, ui.AccountID, ui.TotalAccounts, ui.OriginalStatus})
            QCOMPARE(l->textFormat(), Qt::PlainText);
    }

    void mainWindowOpensTheEditor()
    {
        TestDataDir data;
        // Only the third account has an original.
        Editor::fill(data, kAccounts, {"0x10000003"});
        AppState state;
        state.IP = QStringLiteral("10.0.0.7");
        state.Port = QStringLiteral("2121");
        state.userID = kAccounts;
        QMainWindow main;
        Ui_IPortWindow shell(state);
        // A 1366-wide screen, which backgroundByWidth shows gives the SD background.
        shell.setupUi(&main, 1366, 768);
        main.show();

        // Opening the editor hides the main window.
        shell.OpenWindow(QStringLiteral("ChangeAvatar"));

        QVERIFY(!main.isVisible());
        auto* editor = shell.window.form<Ui_ChangeAvatarWin>();
        QVERIFY(editor);
        QVERIFY(shell.window.window()->isVisible());
        // The editor receives the accounts, connection and screen size from the main window's
        // state.
        QCOMPARE(editor->user, kAccounts);
        QCOMPARE(editor->IP, QStringLiteral("10.0.0.7"));
        QCOMPARE(editor->Port, QStringLiteral("2121"));
        QCOMPARE(editor->screenWidth, 1366);
        QCOMPARE(editor->screenHeight, 768);
        QVERIFY(shell.window.window()->styleSheet().contains(QLatin1String("SDbg.@Marrowind")));
    }

    // Restore is offered only while the shown account has a kept file.
    void restoreFollowsTheKeptOriginals_data() { keptOriginalsRows({"avatar.png", "online.json"}); }
    // The kept files are made only after the window is built, so the first account, shown at
    // opening, has none, and the second account's state is read on each visit.
    void restoreFollowsTheKeptOriginals()
    {
        // Each row lists the file names kept for the second account and whether Restore should be
        // enabled.
        QFETCH(QStringList, kept); // for the second account
        QFETCH(bool, enabled);
        Editor e;
        Ui_ChangeAvatarWin& ui = *e.ui;
        keepOriginals(e.data, QStringLiteral("0x10000002"), kept);
        QVERIFY(!ui.Restore_btn->isEnabled());
        QTest::mouseClick(ui.Next_btn, Qt::LeftButton);
        QCOMPARE(ui.Restore_btn->isEnabled(), enabled);
        // The third account has nothing kept, so Restore is disabled there.
        QTest::mouseClick(ui.Next_btn, Qt::LeftButton);
        QVERIFY(!ui.Restore_btn->isEnabled());
        QTest::mouseClick(ui.Prev_btn, Qt::LeftButton);
        QCOMPARE(ui.Restore_btn->isEnabled(), enabled);
        if (!enabled)
            return;

        // Restore asks with a question that names the account and its shown name.
        auto* confirm =
            openedRestore(ui.Restore_btn, ui.confirm,
                          QStringLiteral("Restore the console's original files for 0x10000002 (Unknown username)?"));
        QVERIFY(confirm);
        QCOMPARE(confirm->ConfirmType, Ui_ConfirmWindow::AvatarMode);
        QCOMPARE(confirm->CurrentUser, QStringLiteral("0x10000002"));
    }

    // `first` and `last` are typed into the fields; `storedFirst` and `storedLast` are what the
    // record on the console must hold.
    void renameOnTheConsole_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("storedFirst");
        QTest::addColumn<QString>("storedLast");
        QTest::newRow("typed") << "Mira"
                               << "Quell"
                               << "Mira"
                               << "Quell";
        // Empty fields are stored as "Unknown" and "Username".
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "Unknown"
                                    << "Username";
        const QString zoe = QString::fromUtf8("Zo\xc3\xab \"Z\"");
        const QString orsted = QString::fromUtf8("\xc3\x98rsted\\");
        // These names must come back unchanged from the JSON, so quotes and backslashes are
        // escaped correctly on the way.
        QTest::newRow("non-ASCII, a quote, a backslash") << zoe << orsted << zoe << orsted;
    }
    void renameOnTheConsole()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, storedFirst);
        QFETCH(QString, storedLast);
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        // No originals, and the editor talks to this peer's port.
        Editor e(kAccounts, {}, 1920, peer.portText());
        Ui_ChangeAvatarWin& ui = *e.ui;
        // The rename is for the second account.
        QTest::mouseClick(ui.Next_btn, Qt::LeftButton);
        ui.firstName->setText(first);
        ui.lastName->setText(last);

        // Asks, answers Yes and waits until the rename's thread is done.
        renameAndWait(ui);

        // The record, sent as text: one line followed by CR LF; the work copy has no line end.
        const QByteArray onConsole = peer.read(QStringLiteral("system_data/priv/cache/profile/0x10000002/online.json"));
        QVERIFY(onConsole.endsWith("\r\n"));
        // Without the two final bytes, the record must equal the one built for these names.
        const QByteArray sent = onConsole.chopped(2);
        QVERIFY(!sent.contains('\n') && !sent.contains('\r'));
        QCOMPARE(sent, ProfileRecord::renameRecord(first, last).toUtf8());
        // The work copy holds the same bytes without the line end.
        QCOMPARE(e.data.read(QStringLiteral("Data/prxUserMeta/online.json")), sent);
        QJsonParseError error;
        const QJsonObject json = QJsonDocument::fromJson(sent, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(json.value(QStringLiteral("firstName")).toString(), storedFirst);
        QCOMPARE(json.value(QStringLiteral("lastName")).toString(), storedLast);
        // The sent record has an empty avatarUrl, as the placeholder record the console holds
        // here.
        QCOMPARE(json.value(QStringLiteral("avatarUrl")).toString(), QString());
        // The account's folder is listed first; this console has no record there, so none is asked
        // for or kept, and the record of its originals says so: a restore deletes the renamed record.
        QCOMPARE(
            peer.commandsByConnection(),
            (QList<QStringList>{{"USER anonymous", "PASS anonymous@", "CWD system_data/priv/cache/profile/0x10000002",
                                 "TYPE A", "PASV", "LIST", "TYPE A", "PASV", "STOR online.json"}}));
        // The kept folder holds only its record and no copies.
        QCOMPARE(
            QDir(e.data.file(QStringLiteral("Data/prxUserMeta/Tarnhold/originals/0x10000002"))).entryList(QDir::Files),
            QStringList{"kept.json"});
        // A restore would delete the renamed record, its only step.
        QCOMPARE(Originals::restorePlan(QStringLiteral("0x10000002")).size(), 1);
        QCOMPARE(Originals::restorePlan(QStringLiteral("0x10000002")).first().action, Originals::Step::Delete);
        // Restore is enabled because that record exists.
        QVERIFY(ui.Restore_btn->isEnabled());

        // The button shows success in green and is disabled.
        QCOMPARE(ui.Rename_btn->text(), QStringLiteral("Done (Restart required)"));
        QCOMPARE(ui.Rename_btn->styleSheet(), EditorWidgets::buttonStyle(QStringLiteral("rgb(61, 226, 61)")));
        QVERIFY(!ui.Rename_btn->isEnabled());
        // The cached record is untouched, so the old name stays on show.
        QCOMPARE(ui.AccountName->text(), QStringLiteral("Unknown username"));
        QCOMPARE(ui.firstName->text(), first);

        // Moving to another account restores the button's normal text, style and state.
        QTest::mouseClick(ui.Prev_btn, Qt::LeftButton);
        QVERIFY(ui.Rename_btn->isEnabled());
        QCOMPARE(ui.Rename_btn->text(), QStringLiteral("Rename account"));
        QCOMPARE(ui.Rename_btn->styleSheet(), EditorWidgets::buttonStyle());
    }

    // Rename shows the name exactly as it will be stored and says when the console shows it; No
    // sends nothing at all.
    void renameAsksFirst_data()
    {
        // `stored` is the name expected both in the question and on the console, first and last
        // joined by a space.
        QTest::addColumn<QString>("typedFirst"); // typed key by key, so the field's cut applies
        QTest::addColumn<QString>("typedLast");
        QTest::addColumn<QString>("stored");
        QTest::newRow("typed") << "Mira"
                               << "Quell"
                               << "Mira Quell";
        QTest::newRow("empty fields") << ""
                                      << ""
                                      << "Unknown Username";
        // "Maximiliana Rose" is cut at 12 characters to "Maximiliana ", which ends in a space.
        // Joined with a space and "Lee" it gives two spaces between the names.
        QTest::newRow("cut at 12") << "Maximiliana Rose"
                                   << "Lee"
                                   << "Maximiliana  Lee";
    }
    void renameAsksFirst()
    {
        QFETCH(QString, typedFirst);
        QFETCH(QString, typedLast);
        QFETCH(QString, stored);
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        // The console's record before the question, to show that No leaves it as it was.
        const QByteArray before = peer.read(QStringLiteral("system_data/priv/cache/profile/0x10000001/online.json"));
        Editor e(kAccounts, {}, 1920, peer.portText());
        Ui_ChangeAvatarWin& ui = *e.ui;
        QTest::keyClicks(ui.firstName, typedFirst);
        QTest::keyClicks(ui.lastName, typedLast);

        QMessageBox* question = renameQuestion(ui);
        QVERIFY(question);
        // The question belongs to the editor window.
        QCOMPARE(question->parentWidget(), &e.widget);
        // The question names the account and the stored name, says what stays unchanged, and says
        // the console shows it after a restart.
        QCOMPARE(question->text(), "Rename the account 0x10000001 to \"" + stored +
                                       "\"?\n\nOnly the shown name changes: the avatar, the about text and the rest "
                                       "of the profile stay as they are. The console shows the new name after it "
                                       "restarts.");
        QTest::mouseClick(question->button(QMessageBox::No), Qt::LeftButton);
        QVERIFY(!ui.busy());
        // No sends no command at all, not even a login.
        QCOMPARE(peer.commands(), QStringList());
        QCOMPARE(peer.read(QStringLiteral("system_data/priv/cache/profile/0x10000001/online.json")), before);
        QCOMPARE(ui.Rename_btn->text(), QStringLiteral("Rename account"));
        QVERIFY(ui.Rename_btn->isEnabled());

        // Yes sends what was shown.
        renameAndWait(ui);
        const QByteArray sent = peer.read(QStringLiteral("system_data/priv/cache/profile/0x10000001/online.json"));
        // trimmed drops the CR LF before parsing.
        const QJsonObject json = QJsonDocument::fromJson(sent.trimmed()).object();
        QCOMPARE(json.value(QStringLiteral("firstName")).toString() + " " +
                     json.value(QStringLiteral("lastName")).toString(),
                 stored);
        // The status line repeats the stored name and the restart.
        QCOMPARE(ui.Status_label->text(),
                 "0x10000001 is now \"" + stored + "\" on the console; it shows after the console restarts.");
    }

    // An avatar run and a rename keep the console's avatar files and record once, before they are
    // first replaced; Restore backup sends them back.
    void accountOriginalsAreKeptOnceAndRestored()
    {
        // Sets the progress pause to zero for the runs in this test.
        Progress::setPauseForTesting(0);
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QString account = QStringLiteral("0x10000001");
        const QString folder = QStringLiteral("system_data/priv/cache/profile/0x10000001/");
        // The account folder as the console holds it before anything is sent: six files.
        const QMap<QString, QByteArray> console = folderBytes(peer.file(folder));
        QCOMPARE(console.keys(), (QStringList{"avatar.png", "avatar128.dds", "avatar260.dds", "avatar440.dds",
                                              "avatar64.dds", "online.json"}));
        Editor e(kAccounts, {}, 1920, peer.portText());
        Ui_ChangeAvatarWin& ui = *e.ui;
        const QString kept = e.data.file(QStringLiteral("Data/prxUserMeta/Tarnhold/originals/0x10000001"));
        QVERIFY(!ui.Restore_btn->isEnabled());
        // Chooses a 500x500 picture named by its shade, presses Resize & Upload and Yes, and
        // returns the final statement, or an empty string when the run did not finish.
        auto avatarRun = [&](int shade) {
            e.choose(Editor::picture(e.data, QStringLiteral("pictures/%1.png").arg(shade), 500, 500, shade));
            QTest::mouseClick(ui.ResizeUpload_btn, Qt::LeftButton);
            auto* confirm = ui.confirm.form<Ui_ConfirmWindow>();
            yes(confirm);
            return confirm->state() == Ui_ConfirmWindow::State::Finished ? confirm->Statement->text() : QString();
        };
        // The RETR commands of the last connection, the only downloads of the latest action.
        auto retrieved = [&] { return peer.commandsByConnection().last().filter(QRegularExpression("^RETR ")); };

        // The first run mentions the kept folder, and downloads five files: the avatar files, not
        // the record.
        QCOMPARE(avatarRun(40),
                 "Done. Give it some time & the avatar will change. The console's originals are kept in " + kept + ".");
        QCOMPARE(retrieved().size(), 5);
        QMap<QString, QByteArray> avatarFiles = console;
        avatarFiles.remove(QStringLiteral("online.json"));
        // The kept folder now holds every console file except online.json.
        QCOMPARE(folderBytes(kept), avatarFiles);
        QVERIFY(ui.Restore_btn->isEnabled());

        // The rename adds the record, once, after the console check's one download.
        renameAndWait(ui);
        // The rename downloads twice: once for the check and once for the record, which ends the
        // list.
        QCOMPARE(retrieved().size(), 2);
        QCOMPARE(retrieved().last(), QStringLiteral("RETR online.json"));
        // The kept folder now matches the console's original folder.
        QCOMPARE(folderBytes(kept), console);
        QCOMPARE(ui.Rename_btn->toolTip(), "The console's originals are kept in " + kept + ".");

        // A later run keeps nothing more: it only checks that the console holds what was sent
        // last, by one of those files.
        QCOMPARE(avatarRun(200), QStringLiteral("Done. Give it some time & the avatar will change."));
        // The later run downloads one file, whose name is one of the console's.
        QCOMPARE(retrieved().size(), 1);
        // mid(5) drops the "RETR " in front of the file name.
        QVERIFY(console.contains(retrieved().constFirst().mid(5)));
        // Moving away and back re-enables the rename button, so a second rename can run.
        QTest::mouseClick(ui.Next_btn, Qt::LeftButton);
        QTest::mouseClick(ui.Prev_btn, Qt::LeftButton);
        renameAndWait(ui);
        QCOMPARE(ui.Rename_btn->text(), QStringLiteral("Done (Restart required)"));
        // The check, and the console's record the new names go into: the record is kept already.
        QCOMPARE(retrieved().size(), 2);
        QCOMPARE(retrieved().last(), QStringLiteral("RETR online.json"));
        // The tooltip only mentions the kept folder when something was kept.
        QCOMPARE(ui.Rename_btn->toolTip(), QString());
        QCOMPARE(folderBytes(kept), console);
        // After two runs and two renames, every console file differs from the copy kept of it.
        for (const QString& name : console.keys())
            QVERIFY2(peer.read(folder + name) != console.value(name), qPrintable(name));

        QTest::mouseClick(ui.Restore_btn, Qt::LeftButton);
        auto* confirm = ui.confirm.form<Ui_ConfirmWindow>();
        yes(confirm);
        QCOMPARE(confirm->Statement->text(), QStringLiteral("Restored. Give it some time & the console will show it."));
        // The console check's one download, then the six kept files sent back.
        QCOMPARE(peer.commandsByConnection().last().filter(QRegularExpression("^RETR ")).size(), 1);
        QCOMPARE(peer.commandsByConnection().last().filter(QRegularExpression("^STOR ")).size(), 6);
        // The console's folder, the cache, the preview and the kept folder all end as the original
        // console files; Restore stays available.
        QCOMPARE(folderBytes(peer.file(folder)), console);
        QCOMPARE(e.cachedBytes(account + ".png"), console.value("avatar.png"));
        QCOMPARE(ui.avatarPanel->path(), e.cached(account + ".png"));
        QCOMPARE(folderBytes(kept), console);
        QVERIFY(ui.Restore_btn->isEnabled());
    }

    // However the run ends, the cached avatar is byte for byte the console's and the panel shows it;
    // the statement says "Sending…" in its normal colour until the last file is sent; the status
    // line says how it went, and a failure's log line names the account and the file.
    void cacheFollowsTheConsole_data()
    {
        // `faults` are arguments for the peer that make it slow or refuse a command.
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<bool>("corrupt"); // a picture whose header reads but whose data doesn't
        QTest::addColumn<bool>("succeeded");
        // The start of the expected error line after " | _DEV ERROR: ", or empty when the run
        // succeeds.
        QTest::addColumn<QString>("logged"); // the start of an error line; empty: none
        const QString refused = QStringLiteral("502 Sorry, command not implemented. :(");
        // A slow peer gives time to see the "Sending…" statement.
        QTest::newRow("sent") << QStringList{"--slow", "60"} << false << true << QString();
        QTest::newRow("avatar.png refused") << QStringList{"--reply", "STOR avatar.png=" + refused} << false << false
                                            << "Avatar run 0x10000001, STOR avatar.png: " + refused;
        QTest::newRow("a DDS refused") << QStringList{"--reply", "STOR avatar128.dds=" + refused} << false << false
                                       << "Avatar run 0x10000001, STOR avatar128.dds: " + refused;
        // A picture whose header can be read but whose data cannot.
        QTest::newRow("failed conversion") << QStringList() << true << false << "Avatar run 0x10000001, reading ";
    }
    void cacheFollowsTheConsole()
    {
        QFETCH(QStringList, faults);
        QFETCH(bool, corrupt);
        QFETCH(bool, succeeded);
        QFETCH(QString, logged);
        Progress::setPauseForTesting(0);
        ConsolePeer peer(QStringLiteral("standard"), faults);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QString onConsole = QStringLiteral("system_data/priv/cache/profile/0x10000001/avatar.png");
        Editor e(kAccounts, {}, 1920, peer.portText());
        Ui_ChangeAvatarWin& ui = *e.ui;
        // The cache as connecting leaves it: the console's avatar.
        e.data.write(kCache + QStringLiteral("0x10000001.png"), peer.read(onConsole));
        QString path = e.chosen(600, 600);
        if (corrupt) {
            path = e.data.file(QStringLiteral("pictures/corrupt.png"));
            // Replaces the chosen path with a file that has only a header declaring 600x600.
            e.data.write(QStringLiteral("pictures/corrupt.png"), pngDeclaring(600, 600));
        }
        e.choose(path);
        QTest::mouseClick(ui.ResizeUpload_btn, Qt::LeftButton);
        auto* confirm = ui.confirm.form<Ui_ConfirmWindow>();
        QVERIFY(confirm);
        QTest::mouseClick(confirm->Yes, Qt::LeftButton);
        // While the run is going, the statement reads "Sending…" in white and Ok cannot end it.
        if (succeeded) {
            QTRY_COMPARE_WITH_TIMEOUT(confirm->Statement->text(), QStringLiteral("Sending\u2026"), 20000);
            QCOMPARE(confirm->Statement->styleSheet(), QStringLiteral("color: rgb(255, 255, 255);"));
            QVERIFY(!confirm->Ok->isVisible() || !confirm->Ok->isEnabled() ||
                    confirm->state() == Ui_ConfirmWindow::State::Running);
        }
        // The run ends however it turns out; up to 60000 ms are allowed.
        QVERIFY(QTest::qWaitFor([confirm] { return !confirm->busy(); }, 60000));

        QCOMPARE(confirm->succeeded(), succeeded);
        // Afterwards the cache holds exactly the console's avatar, whether or not anything was
        // changed there.
        QCOMPARE(e.cachedBytes("0x10000001.png"), peer.read(onConsole));
        QCOMPARE(ui.avatarPanel->path(), e.cached("0x10000001.png"));
        // Only a failure writes the status line in the error colour.
        QCOMPARE(ui.Status_label->styleSheet().contains(QLatin1String("rgb(255, 150, 150)")), !succeeded);
        if (succeeded) {
            QVERIFY(confirm->Statement->text().startsWith(QLatin1String("Done. Give it some time")));
            QVERIFY(confirm->Statement->styleSheet().contains(QLatin1String("rgb(5, 255, 20)")));
            // The cached avatar that came from the console is 440 pixels wide after a successful
            // run.
            QCOMPARE(imageHeader(e.cachedBytes("0x10000001.png")).width, 440);
            QCOMPARE(ui.Status_label->text(), QStringLiteral("The avatar run of 0x10000001 is done."));
            // A finished run disables the button until a new picture is chosen.
            QVERIFY(!ui.ResizeUpload_btn->isEnabled());
        } else {
            // A failure logs an error line that starts with the row's text.
            QVERIFY2(e.log().contains(QStringLiteral(" | _DEV ERROR: ") + logged), qPrintable(e.log()));
            // One line for the run's end: failed, where, and why; the choice waits.
            QVERIFY2(ui.Status_label->text().startsWith(QLatin1String("The avatar run of 0x10000001 failed")),
                     qPrintable(ui.Status_label->text()));
            // The status line ends by saying the choice waits and how to send it again.
            QVERIFY(ui.Status_label->text().endsWith(QLatin1String(" is still chosen: Resize & Upload sends it.")));
            // The choice stays, to be sent again.
            QVERIFY(ui.ResizeUpload_btn->isEnabled());
        }
    }

    // After every action the avatar panel shows what the console has, the first action having
    // sent an avatar of another shape with Fit.
    void avatarPanelShowsTheConsole_data()
    {
        // One row per action taken after the first upload.
        QTest::addColumn<QString>("action");
        for (const char* action : {"upload", "revert", "restore", "rename", "download"})
            QTest::newRow(action) << QString::fromLatin1(action);
    }
    void avatarPanelShowsTheConsole()
    {
        QFETCH(QString, action);
        Progress::setPauseForTesting(0);
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QString onConsole = QStringLiteral("system_data/priv/cache/profile/0x10000001/avatar.png");
        Editor e(kAccounts, {"0x10000001"}, 1920, peer.portText());
        Ui_ChangeAvatarWin& ui = *e.ui;
        // Decodes the console's avatar.png, scales it to the preview's size and accepts a mean
        // difference below 4.0. It is false while either image is missing.
        auto panelShowsTheConsole = [&] {
            const QImage console = QImage::fromData(peer.read(onConsole));
            const QImage shown = ui.avatarPanel->image();
            if (shown.isNull() || console.isNull())
                return false;
            return meanDifference(console.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                                  shown) < 4.0;
        };
        // Presses Yes in the open confirm dialog, waits and returns whether the run succeeded.
        auto confirmed = [&] {
            auto* confirm = ui.confirm.form<Ui_ConfirmWindow>();
            yes(confirm);
            return confirm->succeeded();
        };

        // A 900x500 picture sent with Fit: the console then holds an avatar that differs from
        // every cached picture.
        e.choose(Editor::picture(e.data, QStringLiteral("pictures/wide.png"), 900, 500, 200));
        QTest::mouseClick(ui.avatarFraming->fit, Qt::LeftButton);
        QTest::mouseClick(ui.ResizeUpload_btn, Qt::LeftButton);
        QVERIFY(confirmed());
        QTRY_VERIFY(panelShowsTheConsole());
        // The console's avatar after the framed upload, for comparing after the action.
        const QByteArray framed = peer.read(onConsole);

        // Revert and Restore send other pictures; rename and download do not change the avatar on
        // the console.
        if (action == QLatin1String("revert")) {
            QTest::mouseClick(ui.Revert_btn, Qt::LeftButton);
            QVERIFY(confirmed());
        } else if (action == QLatin1String("restore")) {
            QTest::mouseClick(ui.Restore_btn, Qt::LeftButton);
            QVERIFY(confirmed());
        } else if (action == QLatin1String("rename")) {
            ui.firstName->setText(QStringLiteral("Zed"));
            renameAndWait(ui);
            QCOMPARE(ui.Rename_btn->text(), QStringLiteral("Done (Restart required)"));
        } else if (action == QLatin1String("download")) {
            FilePicker::setNextAnswer(e.data.file(QStringLiteral("saved.png")));
            QTest::mouseClick(ui.Download_btn, Qt::LeftButton);
            // Download saves what the console has, the framed avatar.
            QCOMPARE(e.data.read(QStringLiteral("saved.png")), framed);
        }
        // Only Revert and Restore change the console's avatar.
        QCOMPARE(peer.read(onConsole) != framed,
                 action == QLatin1String("revert") || action == QLatin1String("restore"));
        // Whatever the action, the preview shows the cached file.
        QCOMPARE(ui.avatarPanel->path(), e.cached("0x10000001.png"));
        QTRY_VERIFY(panelShowsTheConsole());
    }

    // The confirm dialog by keyboard: Yes has the focus first and Enter presses the focused button;
    // Escape answers No before a run and Ok after it.
    void confirmByKeyboard()
    {
        // The same chosen picture is used for the three dialogs.
        Progress::setPauseForTesting(0);
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Editor e(kAccounts, {}, 1920, peer.portText());
        Ui_ChangeAvatarWin& ui = *e.ui;
        e.choose(e.chosen(500, 500));
        // Opens a confirm dialog and returns it only once its window is active, so key presses
        // reach it.
        auto open = [&] {
            QTest::mouseClick(ui.ResizeUpload_btn, Qt::LeftButton);
            auto* confirm = ui.confirm.form<Ui_ConfirmWindow>();
            return confirm && QTest::qWaitForWindowActive(ui.confirm.window()) ? confirm : nullptr;
        };

        Ui_ConfirmWindow* confirm = open();
        QVERIFY(confirm);
        // Yes has the focus first.
        QCOMPARE(QApplication::focusWidget(), confirm->Yes);
        // Escape before a run closes the dialog like No, and the choice stays.
        QTest::keyClick(ui.confirm.window(), Qt::Key_Escape);
        QTRY_VERIFY(!ui.confirm.window()->isVisible());
        QVERIFY(ui.ResizeUpload_btn->isEnabled());

        confirm = open();
        QVERIFY(confirm);
        // Tab moves the focus from Yes to No, and Return presses No.
        QTest::keyClick(confirm->Yes, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), confirm->No);
        QTest::keyClick(confirm->No, Qt::Key_Return);
        QTRY_VERIFY(!ui.confirm.window()->isVisible());
        // Neither of the first two dialogs sent a command.
        QCOMPARE(peer.commands(), QStringList()); // nothing was sent either time

        confirm = open();
        QVERIFY(confirm);
        // Return on Yes starts the run.
        QTest::keyClick(confirm->Yes, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([confirm] { return !confirm->busy(); }, 60000));
        QVERIFY(confirm->succeeded());
        QVERIFY(peer.commands().contains(QStringLiteral("STOR avatar440.dds")));
        // After the run the focus is on Ok, and Escape closes the dialog.
        QCOMPARE(QApplication::focusWidget(), confirm->Ok);
        QTest::keyClick(ui.confirm.window(), Qt::Key_Escape);
        QTRY_VERIFY(!ui.confirm.window()->isVisible());
    }

    void renameFailure_data()
    {
        // `workCopyWritten` is whether Data/prxUserMeta/online.json exists after the failure.
        // `step` is the text expected in the log line.
        QTest::addColumn<QStringList>("faults"); // empty: no console listens
        QTest::addColumn<bool>("workCopyWritten");
        QTest::addColumn<QString>("step");      // in the log line
        QTest::addColumn<QString>("statement"); // on the status line; empty: the step
        // With no peer the editor tries a closed port, and the failure is in connecting.
        QTest::newRow("console unreachable") << QStringList() << false << "connecting to 127.0.0.1:"
                                             << "";
        QTest::newRow("no such account folder") << QStringList{"--reply", "CWD=550 No such folder."} << false
                                                << "CWD system_data/priv/cache/profile/0x10000001: 550 No such folder."
                                                << "";
        // The work copy is written before the store is refused, and the console's record stays as
        // it was.
        QTest::newRow("store refused") << QStringList{"--reply", "STOR online.json=553 Not allowed."} << true
                                       << "STOR online.json: 553 Not allowed."
                                       << "Nothing was sent: 553 Not allowed. The console's record is as it was.";
        // The console emptied its record when the STOR began: the kept copy goes back.
        QTest::newRow("store failed after its data")
            << QStringList{"--late-reply", "STOR#1=451 Local error in processing."} << true
            << "STOR online.json: 451 Local error in processing."
            << "Sending stopped at online.json: 451 Local error in processing. The files already sent were put back.";
    }
    void renameFailure()
    {
        QFETCH(QStringList, faults);
        QFETCH(bool, workCopyWritten);
        QFETCH(QString, step);
        QFETCH(QString, statement);
        const QString record = QStringLiteral("system_data/priv/cache/profile/0x10000001/online.json");
        // Only made when the row has faults. The unreachable row leaves it empty.
        std::unique_ptr<ConsolePeer> peer;
        QByteArray before;
        if (!faults.isEmpty()) {
            peer = std::make_unique<ConsolePeer>(QStringLiteral("standard"), faults);
            QVERIFY2(peer->isReady(), qPrintable(peer->error()));
            before = peer->read(record);
            // The console holds a record at the start, so "unchanged" below is a real comparison.
            QVERIFY(!before.isEmpty());
        }
        Editor e(kAccounts, {}, 1920, peer ? peer->portText() : ConsolePeer::closedPort());
        Ui_ChangeAvatarWin& ui = *e.ui;
        // Only the first name is set; the rename is for the first account.
        ui.firstName->setText(QStringLiteral("Never"));
        const int errors = e.errorLines();

        renameAndWait(ui);

        // The button shows the failure in red and stays enabled, so another try is possible.
        QCOMPARE(ui.Rename_btn->text(), QStringLiteral("Error check logs file"));
        QCOMPARE(ui.Rename_btn->styleSheet(), EditorWidgets::buttonStyle(QStringLiteral("rgb(255, 150, 150)")));
        QVERIFY(ui.Rename_btn->isEnabled());
        QCOMPARE(e.errorLines(), errors + 1);
        // The log line names the action, the account and the step; the status line says it too.
        QVERIFY2(e.log().contains(QLatin1String("_DEV ERROR: Rename 0x10000001, ") + step), qPrintable(e.log()));
        // The status line says what the log says, or the row's longer statement when one is given.
        QVERIFY2(ui.Status_label->text().startsWith("Couldn't rename 0x10000001: " +
                                                    (statement.isEmpty() ? step : statement)),
                 qPrintable(ui.Status_label->text()));
        // Whether a work copy was written depends on how far the rename got.
        QCOMPARE(QFile::exists(e.data.file(QStringLiteral("Data/prxUserMeta/online.json"))), workCopyWritten);
        // A failed rename leaves the console's record as it was.
        if (peer)
            QCOMPARE(peer->read(record), before);

        // Another try is possible, and one that succeeds turns the button green.
        if (peer)
            return;
        ConsolePeer console;
        QVERIFY2(console.isReady(), qPrintable(console.error()));
        const QJsonObject was = QJsonDocument::fromJson(console.read(record)).object();
        // The same window now reaches a working console through its port field.
        ui.Port = console.portText();
        renameAndWait(ui);
        QCOMPARE(ui.Rename_btn->text(), QStringLiteral("Done (Restart required)"));
        const QJsonObject now = QJsonDocument::fromJson(console.read(record)).object();
        QCOMPARE(now.value(QStringLiteral("firstName")).toString(), QStringLiteral("Never"));
        // The console's record had a non-empty avatarUrl, and the rename keeps it: only the names
        // change.
        QVERIFY(!was.value(QStringLiteral("avatarUrl")).toString().isEmpty());
        QCOMPARE(now.value(QStringLiteral("avatarUrl")), was.value(QStringLiteral("avatarUrl")));
    }
};

// Creates the application object and runs every private slot of the class as a test.
QTEST_MAIN(TestAvatarEditor)
#include "tst_avatareditor.moc"

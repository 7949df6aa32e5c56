/*
 * Qt Test suite that builds each application window in a named state, grabs it offscreen and
 * checks contrast in the drawn image. For each (state, widget, kind) row, ratios builds a fresh
 * Scene through build(), locates the widget with find(), and takes a text, outline or indicator
 * region. It maps that region into the top window's coordinates and passes the grab to
 * Contrast::measure, which must reach 4.5:1 or 3:1. focusFrames grabs the window before and after
 * focusing each tab stop and scores the difference with frameCover. measureKnownPictures checks
 * Contrast::measure itself on synthetic images.
 */
#include "Contrast.h"
#include "core/ProfileRecord.h"
#include "gui/ChangeAvatarWin.h"
#include "gui/ChangeIconWindow.h"
#include "gui/ConfirmWindow.h"
#include "gui/FilePicker.h"
#include "gui/IPortWindow.h"
#include "gui/Message.h"
#include "gui/OptionsWin.h"
#include "gui/Progress.h"
#include "platform/FtpClient.h"
#include "support/ConsolePeer.h"
#include "support/TestDataDir.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <memory>

// Every text of every window state reaches 4.5:1 against what lies behind it (3:1 when it is large:
// 18 pt, or 14 pt bold), and every control's outline 3:1 against its surroundings, measured on an
// offscreen grab of the window as drawn. The measured table is printed as the test runs.

namespace {

// Cache folder, relative to the scratch directory; iconEditor fills its metadata/ subfolder with
// game pictures and avatarEditor fills metaprodata/ with account pictures and records.
const QString kCache = QStringLiteral("Data/prxUserMeta/Tarnhold/");

// Writes a solid-colour w×h PNG at the relative path inside the scratch directory and returns its
// full path, ready for a file picker answer or a setupUi argument. Parent folders are made first,
// because saving does not create them.
QString picture(const TestDataDir& data, const QString& relative, int w, int h, const QColor& colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = data.file(relative);
    QDir().mkpath(QFileInfo(path).path());
    image.save(path, "PNG");
    return path;
}

// One window in one state, and what keeps it alive.
struct Scene {
    // Declared first, so it is destroyed last, after the windows and peer that refer to files
    // inside it.
    TestDataDir data;
    std::unique_ptr<ConsolePeer> peer;
    AppState state;
    std::unique_ptr<QMainWindow> main;
    std::unique_ptr<Ui_IPortWindow> mainUi;
    std::unique_ptr<QWidget> widget;
    std::unique_ptr<QDialog> dialog;
    std::unique_ptr<QFileDialog> picker;
    // Set only by the builder of the matching window kind, so a non-null one tells which kind a
    // Scene holds; the destructor tests confirm and build() tests options.
    Ui_ChangeIconWindow* icons = nullptr;
    Ui_ChangeAvatarWin* avatars = nullptr;
    Ui_ConfirmWindow* confirm = nullptr;
    Ui_OptionsWin* options = nullptr;
    // Receives the window opened by openMessage; build() takes slot.window() as top for the
    // message states.
    WindowSlot slot;
    // The window that is shown, searched by find() and grabbed; build() fails the row if no branch
    // set it.
    QWidget* top = nullptr;

    ~Scene()
    {
        // A run still waiting on a hanging console is let go at once.
        if (confirm)
            confirm->cancelRun();
    }

    // Writes the preferences file before setupUi runs, with the given ip and port and both path
    // entries pointing into the scratch directory.
    void mainWindow(const QString& ip, const QString& port)
    {
        data.write(QStringLiteral("Data/Pref/pref.ini"), ("F:DejaVu Sans\nP:" + port + "\nIP:" + ip + "\nIPath:" +
                                                          data.path() + "\nDPath:" + data.path() + "\nHB:False")
                                                             .toUtf8());
        main = std::make_unique<QMainWindow>();
        mainUi = std::make_unique<Ui_IPortWindow>(state);
        mainUi->setupUi(main.get(), 1920, 1080);
        top = main.get();
    }
    // Waits up to 30 s for busy() to clear, so the window is captured after the attempt has
    // settled, not partway through it.
    void connect()
    {
        QTest::mouseClick(mainUi->Connect_btn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!mainUi->busy(), 30000);
    }

    // shade grows by 60 before each use, and QMap iterates its keys in sorted order, so CUSA00001,
    // CUSA00002 and NPXS20001 get red components 100, 160 and 220. Each cached icon is therefore a
    // different colour.
    void iconEditor()
    {
        int shade = 40;
        const QMap<QString, QString> games{
            {"CUSA00001", "Astral Tide"}, {"CUSA00002", "Unknown"}, {"NPXS20001", "Settings Helper"}};
        for (const QString& id : games.keys())
            picture(data, kCache + "metadata/" + id + ".png", 512, 512, QColor(shade += 60, 80, 160));
        widget = std::make_unique<QWidget>();
        icons = new Ui_ChangeIconWindow(widget.get());
        icons->setupUi(widget.get(), QStringLiteral("127.0.0.1"), QStringLiteral("1337"), games,
                       QStringLiteral("DejaVu Sans"), data.path(), data.path(), QStringLiteral("True"),
                       QStringList{"CUSA00002"}, 1920, 1080);
        top = widget.get();
    }
    // Queues path as the picker's next answer before clicking, so the click on ChangeIcon_btn
    // receives that file.
    void chooseIcon(const QString& path)
    {
        FilePicker::setNextAnswer(path);
        QTest::mouseClick(icons->ChangeIcon_btn, Qt::LeftButton);
    }
    // Puts a single entry into the log by setting the logging text and redrawing it through
    // UpdateLogs, without running the action that would produce it.
    void logOnly(const QString& entry)
    {
        icons->logging = entry;
        icons->UpdateLogs();
    }

    // Both accounts get a 440×440 picture and a record naming Ann Lee. Only the first account gets
    // an Original picture as well. port selects a closed port or a live peer.
    void avatarEditor(const QString& port)
    {
        const QStringList accounts{"0x10000001", "0x10000002"};
        for (const QString& id : accounts) {
            picture(data, kCache + "metaprodata/" + id + ".png", 440, 440, QColor(150, 60, 90));
            data.write(kCache + "metaprodata/" + id + ".json", ProfileRecord::encode(ProfileRecord::renameRecord(
                                                                   QStringLiteral("Ann"), QStringLiteral("Lee"))));
        }
        picture(data, kCache + "metaprodata/0x10000001Original.png", 440, 440, QColor(90, 90, 90));
        widget = std::make_unique<QWidget>();
        avatars = new Ui_ChangeAvatarWin(widget.get());
        avatars->setupUi(widget.get(), accounts, QStringLiteral("127.0.0.1"), port, 1920, 1080);
        // The field now differs from the stored first name Ann.
        avatars->firstName->setText(QStringLiteral("Mira"));
        top = widget.get();
    }
    // QVERIFY here returns only from rename, not from build(), but the failure is still recorded
    // against the row. Yes is clicked on the box held by question, then the row waits up to 30 s
    // for the editor to stop being busy.
    void rename()
    {
        QTest::mouseClick(avatars->Rename_btn, Qt::LeftButton);
        auto* question = avatars->question.form<QMessageBox>();
        QVERIFY(question);
        QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!avatars->busy(), 30000);
    }

    // faults are passed straight to the peer's command line. The dialog is built in AvatarMode for
    // account 0x10000001 with a 500×500 picture as the image to send.
    void confirmDialog(const QStringList& faults)
    {
        peer = std::make_unique<ConsolePeer>(QStringLiteral("standard"), faults);
        QVERIFY2(peer->isReady(), qPrintable(peer->error()));
        const QString image = picture(data, QStringLiteral("pictures/picked.png"), 500, 500, QColor(200, 120, 40));
        widget = std::make_unique<QWidget>();
        confirm = new Ui_ConfirmWindow(widget.get());
        confirm->setupUi(widget.get(), image, QStringLiteral("127.0.0.1"), peer->portText(), QString(),
                         Ui_ConfirmWindow::AvatarMode, {}, QStringLiteral("0x10000001"), QString());
        top = widget.get();
    }
    // Unlike the QTRY macros, qWaitFor returns false on a 60 s timeout, and QVERIFY turns that
    // into a failure.
    void runToItsEnd()
    {
        QTest::mouseClick(confirm->Yes, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([this] { return !confirm->busy(); }, 60000));
    }

    // SaveFile starts at a file path, the other kinds at the pictures folder. Directory mode gets
    // no name filters.
    void fileDialog(FilePicker::Request::Kind kind)
    {
        picture(data, QStringLiteral("pictures/icon.png"), 512, 512, Qt::gray);
        FilePicker::Request request;
        request.kind = kind;
        request.title = QStringLiteral("Choose the icon to upload");
        request.dir = data.file(kind == FilePicker::Request::SaveFile ? "pictures/Icon.png" : "pictures");
        request.filters =
            kind == FilePicker::Request::Directory ? QString() : QStringLiteral("PNG(*.png);; jpg(*.jpg)");
        picker = FilePicker::makeDialog(request);
        // A file picked, so the name field holds it and Open is enabled.
        if (kind == FilePicker::Request::OpenFile)
            picker->selectFile(QStringLiteral("icon.png"));
        top = picker.get();
    }

    // Fills the port and address fields so the line edits are measured with text in them.
    void optionsDialog()
    {
        dialog = std::make_unique<QDialog>();
        options = new Ui_OptionsWin(dialog.get());
        options->setupUi(dialog.get());
        options->Port->setText(QStringLiteral("2121"));
        options->IP->setText(QStringLiteral("10.0.0.7"));
        top = dialog.get();
    }
};

// Builds the state named; the window is shown, laid out and active.
void build(Scene& s, const QString& state)
{
    Progress::setPauseForTesting(0);
    // Names are matched by prefix and then by exact value. "main: idle", for example, matches the
    // prefix and none of the inner branches, so it is the plain main window. A name matching no
    // branch leaves top null, and the QVERIFY below catches it.
    if (state.startsWith(QLatin1String("main"))) {
        s.mainWindow(QStringLiteral("192.168.1.10"), QStringLiteral("1337"));
        if (state == QLatin1String("main: hint")) {
            s.mainUi->IP_input->clear();
        } else if (state == QLatin1String("main: connecting")) {
            FtpClient::setTimeoutsForTesting({2000, 3000});
            // The peer stops answering after USER, so the click leaves the window mid-connection;
            // QTRY_VERIFY waits until Status reads Connecting.
            s.peer = std::make_unique<ConsolePeer>(QStringLiteral("standard"), QStringList{"--hang-after", "USER"});
            s.mainUi->IP_input->setText(QStringLiteral("127.0.0.1"));
            s.mainUi->Port_input->setText(s.peer->portText());
            QTest::mouseClick(s.mainUi->Connect_btn, Qt::LeftButton);
            QTRY_VERIFY(s.mainUi->Status->text().startsWith(QLatin1String("Connecting")));
        } else if (state == QLatin1String("main: failed")) {
            s.mainUi->IP_input->setText(QStringLiteral("127.0.0.1"));
            // Points the attempt at ConsolePeer::closedPort(), and connect() waits for it to
            // settle into the failed state.
            s.mainUi->Port_input->setText(ConsolePeer::closedPort());
            s.connect();
        } else if (state == QLatin1String("main: connected")) {
            // Reaches the connected look with no peer at all: ChangeColors(true) plus three
            // controls disabled.
            s.mainUi->ChangeColors(true);
            for (QWidget* w : {static_cast<QWidget*>(s.mainUi->Connect_btn), static_cast<QWidget*>(s.mainUi->GameIcon),
                               static_cast<QWidget*>(s.mainUi->ChangeAvatar)})
                w->setEnabled(false);
        }
        // Every main state is grabbed with focus on the same field, so its rows compare like with
        // like.
        s.mainUi->Port_input->setFocus();
    } else if (state == QLatin1String("message")) {
        openMessage(s.slot, QStringLiteral("Couldn't connect to 192.168.1.10:1337: Connection refused"));
        s.top = s.slot.window();
    } else if (state == QLatin1String("message over the main window")) {
        s.mainWindow(QStringLiteral("192.168.1.10"), QStringLiteral("1337"));
        // The parent is shown before the message opens, so the message is drawn over a visible
        // window.
        s.top->show();
        openMessage(s.slot, QStringLiteral("Invalid"), s.main.get());
        s.top = s.slot.window();
    } else if (state == QLatin1String("message over the avatar editor")) {
        s.avatarEditor(ConsolePeer::closedPort());
        s.top->show();
        s.avatars->Error(QStringLiteral("Invalid icon size"));
        // top moves to the message window, so find() and the grab cover the message, not the
        // editor beneath it.
        s.top = s.avatars->message.window();
    } else if (state == QLatin1String("question over the avatar editor")) {
        s.avatarEditor(ConsolePeer::closedPort());
        s.top->show();
        QTest::mouseClick(s.avatars->Rename_btn, Qt::LeftButton);
        s.top = s.avatars->question.window();
    } else if (state.startsWith(QLatin1String("file dialog"))) {
        // The suffix picks the kind; "file dialog: open" falls through to OpenFile.
        s.fileDialog(state.endsWith(QLatin1String("save"))     ? FilePicker::Request::SaveFile
                     : state.endsWith(QLatin1String("folder")) ? FilePicker::Request::Directory
                                                               : FilePicker::Request::OpenFile);
    } else if (state.startsWith(QLatin1String("icon editor"))) {
        s.iconEditor();
        // These are separate ifs, not an else chain, but each compares against a different exact
        // name, so at most one runs.
        if (state == QLatin1String("icon editor: after Next"))
            QTest::mouseClick(s.icons->Next_btn, Qt::LeftButton);
        if (state == QLatin1String("icon editor: refused icon"))
            s.chooseIcon(picture(s.data, QStringLiteral("pictures/600x400.png"), 600, 400, Qt::gray));
        if (state == QLatin1String("icon editor: log error"))
            s.logOnly(Ui_ChangeIconWindow::kErrorOpen + QStringLiteral("Image width is too small or too large") +
                      Ui_ChangeIconWindow::kWarningClose);
        if (state == QLatin1String("icon editor: log warning"))
            s.logOnly(Ui_ChangeIconWindow::kWarningOpen + QStringLiteral("Image will be resized (Too large)") +
                      Ui_ChangeIconWindow::kWarningClose);
        if (state == QLatin1String("icon editor: log success"))
            s.logOnly(Ui_ChangeIconWindow::kSuccessOpen + QStringLiteral("Astral Tide Icon") +
                      Ui_ChangeIconWindow::kEntryClose);
        if (state == QLatin1String("icon editor: framing"))
            s.chooseIcon(picture(s.data, QStringLiteral("pictures/1024x768.png"), 1024, 768, QColor(30, 140, 140)));
        if (state == QLatin1String("icon editor: on a white picture")) {
            // A white background picture is set through bg_change_browse_btn, then an all-white
            // icon is chosen, so the editor's texts are measured over white.
            FilePicker::setNextAnswer(picture(s.data, QStringLiteral("pictures/white.png"), 1920, 1080, Qt::white));
            QTest::mouseClick(s.icons->bg_change_browse_btn, Qt::LeftButton);
            s.chooseIcon(picture(s.data, QStringLiteral("pictures/1024.png"), 1024, 1024, Qt::white));
        }
    } else if (state.startsWith(QLatin1String("avatar editor"))) {
        if (state == QLatin1String("avatar editor: renamed")) {
            // Only this variant runs against a live peer, which has default arguments; "failure"
            // renames against a closed port.
            s.peer = std::make_unique<ConsolePeer>();
            s.avatarEditor(s.peer->portText());
            s.rename();
        } else {
            s.avatarEditor(ConsolePeer::closedPort());
        }
        if (state == QLatin1String("avatar editor"))
            s.avatars->showStatus(QStringLiteral("Saved the avatar of 0x10000001 as /home/me/MyChangeAvatar.png"),
                                  false);
        if (state == QLatin1String("avatar editor: failure"))
            s.rename();
    } else if (state.startsWith(QLatin1String("confirm"))) {
        if (state == QLatin1String("confirm: asking")) {
            s.confirmDialog({});
        } else if (state == QLatin1String("confirm: running")) {
            FtpClient::setTimeoutsForTesting({2000, 3000});
            // The peer stops after STOR avatar.png, so the upload stays running; the row waits up
            // to 20 s for UploadingBar to show that file.
            s.confirmDialog({"--hang-after", "STOR avatar.png"});
            QTest::mouseClick(s.confirm->Yes, Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(s.confirm->UploadingBar->format(), QStringLiteral("avatar.png  %p%"), 20000);
        } else if (state == QLatin1String("confirm: done")) {
            s.confirmDialog({});
            s.runToItsEnd();
        } else if (state == QLatin1String("confirm: stopped")) {
            // STOR gets a 502 reply, so the run ends stopped rather than done.
            s.confirmDialog({"--reply", "STOR avatar.png=502 Sorry, command not implemented. :("});
            s.runToItsEnd();
        }
    } else if (state.startsWith(QLatin1String("options"))) {
        s.optionsDialog();
        if (state == QLatin1String("options: refused")) {
            // 99999 is above the highest TCP port, 65535, and Save is clicked so the dialog shows
            // its refusal.
            s.options->Port->setText(QStringLiteral("99999"));
            QTest::mouseClick(s.options->Window_btn->button(QDialogButtonBox::Save), Qt::LeftButton);
        }
    }
    QVERIFY(s.top);
    s.top->show();
    // Grabbing before exposure could capture a window that has not been painted yet.
    QVERIFY(QTest::qWaitForWindowExposed(s.top));
    QApplication::processEvents();
    // Selected text is drawn in the platform's selection colours, which no style sheet here sets.
    if (s.options)
        s.options->Port->deselect();
}

// "Name" is a child's object name; "Box:N" the N-th button of the button box Box.
QWidget* find(QWidget* top, const QString& name)
{
    // "buttonBox:1" yields the child buttonBox and then buttons().value(1). value() gives null for
    // an index out of range, and a child that is not a button box also gives null. A name with two
    // or more colons returns the named child unchanged.
    const QStringList parts = name.split(QLatin1Char(':'));
    QWidget* w = top->findChild<QWidget*>(parts.first());
    if (w && parts.size() == 2) {
        auto* box = qobject_cast<QDialogButtonBox*>(w);
        w = box ? box->buttons().value(parts.at(1).toInt()) : nullptr;
    }
    return w;
}

// Where the text of a widget lies, in its own coordinates: inside any frame, outline or padding,
// clear of the line edits' clear button and the combo box's arrow.
QRect textRegion(QWidget* w)
{
    // Scroll areas are measured on their viewport, 2 px in. Labels use contentsRect, 1 px in.
    // Radio buttons use the style's contents rectangle, trimmed 2 px top and bottom.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
        return area->viewport()->geometry().adjusted(2, 2, -2, -2);
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->contentsRect().adjusted(1, 1, -1, -1);
    if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        return radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).adjusted(0, 2, 0, -2);
    }
    // On a 200×30 line edit this gives x 5, y 5, 165×20, leaving 30 px on the right clear of the
    // clear button.
    if (qobject_cast<QLineEdit*>(w))
        return w->rect().adjusted(5, 5, -30, -5);
    if (qobject_cast<QComboBox*>(w))
        return w->rect().adjusted(5, 5, -26, -5);
    return w->rect().adjusted(4, 4, -4, -4);
}

// A band across the widget's left edge: what is outside, the outline, and what is inside.
QRect outlineRegion(QWidget* w)
{
    // Spans x = -4 to 5 across the left edge and the middle half of the height, at least 4 px
    // tall. For a widget 30 px high that is y 7, height 15.
    return QRect(-4, w->height() / 4, 10, qMax(4, w->height() / 2));
}

// How much of the widget's edge gains a frame with the focus: on each side, the share of the
// positions along it where some pixel, from 3 pixels outside the edge to 5 inside, changed by 3:1 or
// more between the two grabs. The least of the four sides.
double frameCover(const QImage& before, const QImage& after, const QRect& r)
{
    // Pixels outside the grab never count as changed, so a widget touching the window edge loses
    // coverage on that side.
    auto changed = [&](int x, int y) {
        return before.rect().contains(x, y) &&
               Contrast::ratio(QColor(before.pixel(x, y)), QColor(after.pixel(x, y))) >= 3.0;
    };
    // across means a horizontal edge, walked along x; inward is +1 for top and left and -1 for
    // bottom and right. Negative d therefore reaches 3 px outside and positive d 5 px inside.
    auto side = [&](bool across, int edge, int inward) {
        const int from = across ? r.left() : r.top();
        const int to = across ? r.right() : r.bottom();
        int covered = 0;
        for (int along = from; along <= to; ++along) {
            for (int d = -3; d <= 5; ++d) {
                const int at = edge + d * inward;
                if (across ? changed(along, at) : changed(at, along)) {
                    // The break counts each position once, however many of its pixels changed.
                    ++covered;
                    break;
                }
            }
        }
        // For example, 85 changed positions along a 100 px edge gives 0.85, which clears the 0.8
        // bar in focusFrames.
        return double(covered) / (to - from + 1);
    };
    return std::min(
        {side(true, r.top(), 1), side(true, r.bottom(), -1), side(false, r.left(), 1), side(false, r.right(), -1)});
}

QRect indicatorRegion(QRadioButton* radio)
{
    QStyleOptionButton option;
    option.initFrom(radio);
    // Grown by 2 px on each side, so the region holds the circle and the colour around it.
    return radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio).adjusted(-2, -2, 2, 2);
}

} // namespace

class TestContrast : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function, so a picker answer queued but never consumed does not carry
    // over into the next one.
    void init() { FilePicker::resetForTesting(); }

    void ratios_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("kind"); // text, outline or indicator
        // Expands each list into rows. rows("main: hint", {"IP_input"}) gives one row, "main: hint
        // / IP_input", of kind text; outline and indicator rows get " outline" and " circle"
        // appended to the name.
        auto rows = [](const QString& state, const QStringList& texts, const QStringList& outlines = {},
                       const QStringList& indicators = {}) {
            for (const QString& w : texts)
                QTest::newRow(qPrintable(state + " / " + w)) << state << w << "text";
            for (const QString& w : outlines)
                QTest::newRow(qPrintable(state + " / " + w + " outline")) << state << w << "outline";
            for (const QString& w : indicators)
                QTest::newRow(qPrintable(state + " / " + w + " circle")) << state << w << "indicator";
        };
        const QStringList mainTexts{"label",        "IP_Label", "IP_input",     "Port_Label",  "Port_input",
                                    "Change_label", "GameIcon", "ChangeAvatar", "Connect_btn", "Cache_label",
                                    "CacheBar",     "Credits",  "PayPal"};
        rows("main: idle", mainTexts, {"IP_input", "Port_input", "Connect_btn", "CacheBar"},
             {"GameIcon", "ChangeAvatar"});
        rows("main: hint", {"IP_input"});
        rows("main: connecting", {"label", "GameIcon", "ChangeAvatar", "Connect_btn", "CacheBar"}, {"Connect_btn"},
             {"ChangeAvatar"});
        rows("main: failed", {"label", "IP_Label", "Port_Label", "Change_label", "Cache_label", "Connect_btn"});
        rows("main: connected", {"label", "IP_Label", "GameIcon", "ChangeAvatar", "Connect_btn"});
        rows("message", {"Message", "buttonBox:0"});
        rows("message over the main window", {"Message", "buttonBox:0"});
        rows("message over the avatar editor", {"Message", "buttonBox:0"});
        // These are the object names QMessageBox gives its own label and button box.
        rows("question over the avatar editor", {"qt_msgbox_label", "qt_msgbox_buttonbox:0", "qt_msgbox_buttonbox:1"});
        // These are QFileDialog's own child names; folder mode lists fewer of them.
        const QStringList pickerTexts{"lookInLabel",   "lookInCombo", "fileNameLabel", "fileNameEdit", "fileTypeLabel",
                                      "fileTypeCombo", "buttonBox:0", "buttonBox:1",   "treeView",     "sidebar"};
        rows("file dialog: open", pickerTexts, {"fileNameEdit", "buttonBox:0"});
        rows("file dialog: save", pickerTexts, {"fileNameEdit", "buttonBox:0"});
        rows("file dialog: folder", {"lookInLabel", "fileNameLabel", "buttonBox:0", "buttonBox:1", "treeView"});
        const QStringList iconTexts{"Title_label",
                                    "homebrewLabel",
                                    "GameTitle",
                                    "GameID_label",
                                    "GameID",
                                    "Ex_In_label",
                                    "Ex_In",
                                    "TotalGames_label",
                                    "TotalGames",
                                    "IconSize_label",
                                    "IconSize",
                                    "Select_btn",
                                    "GameTitles",
                                    "TitleSearch",
                                    "ChangeIcon_btn",
                                    "DownloadIcon_btn",
                                    "Restore_btn",
                                    "Submit_btn",
                                    "bg_change_browse_btn",
                                    "Title_label_2",
                                    "Logs"};
        rows("icon editor", iconTexts, {"ChangeIcon_btn", "Submit_btn", "GameTitles", "TitleSearch", "Prev_btn"});
        rows("icon editor: after Next", {"GameTitles", "GameTitle", "TotalGames"}, {"GameTitles"});
        rows("icon editor: refused icon", {"IconSize", "Submit_btn"});
        rows("icon editor: log error", {"Logs"});
        rows("icon editor: log warning", {"Logs"});
        rows("icon editor: log success", {"Logs"});
        rows("icon editor: on a white picture",
             {"GameTitle", "GameID", "TotalGames", "IconSize", "Select_btn", "GameTitles", "TitleSearch", "Submit_btn",
              "Logs"},
             {"GameTitles", "TitleSearch"});
        const QStringList avatarTexts{"WinTitle",           "AccountName",   "AccountID_label", "AccountID",
                                      "TotalAccount_label", "TotalAccounts", "firstName_label", "firstName",
                                      "lastName_label",     "Rename_btn",    "label1",          "label2",
                                      "Revert_btn",         "Restore_btn",   "Change_btn",      "Download_btn",
                                      "ResizeUpload_btn",   "Status_label",  "SupportMe"};
        rows("avatar editor", avatarTexts, {"Change_btn", "ResizeUpload_btn", "firstName", "lastName"});
        rows("avatar editor: failure", {"Rename_btn", "Status_label"});
        rows("avatar editor: renamed", {"Rename_btn", "Status_label"});
        const QStringList bars{"Checking",    "CheckingBar",     "Resizing_label",
                               "ResizingBar", "Uploading_label", "UploadingBar"};
        rows("confirm: asking", QStringList{"Statement", "Yes", "No"} + bars, {"Yes", "No", "CheckingBar"});
        rows("confirm: running", QStringList{"Statement", "Yes", "No"} + bars);
        rows("confirm: done", {"Statement", "Ok", "UploadingBar"}, {"Ok"});
        rows("confirm: stopped", {"Statement", "Ok"});
        rows("options", {"Font_label", "Port_label", "IP_Label", "IconPath_label", "ShowHB_label", "Port", "IP", "Yes",
                         "No", "plainTextEdit", "Default_btn:0", "Window_btn:0", "Window_btn:1"});
        rows("options: refused", {"Port", "Check_label"}, {"Port"});
    }
    void ratios()
    {
        QFETCH(QString, state);
        QFETCH(QString, widget);
        QFETCH(QString, kind);
        Scene s;
        build(s, state);
        QWidget* w = find(s.top, widget);
        QVERIFY2(w, qPrintable(widget));
        QVERIFY2(w->isVisible(), qPrintable(widget + " is not on show"));
        QRect region = kind == QLatin1String("text")      ? textRegion(w)
                       : kind == QLatin1String("outline") ? outlineRegion(w)
                                                          : indicatorRegion(qobject_cast<QRadioButton*>(w));
        // The region is computed in the widget's coordinates and the grab is taken of top, so the
        // region is moved by the widget's offset within top.
        region.moveTopLeft(w->mapTo(s.top, region.topLeft()));
        const QImage shot = s.top->grab().toImage();
        const Contrast::Measure m = Contrast::measure(shot, region);

        const QFont font = w->font();
        // pointSizeF() is -1 for a font sized in pixels, so such a font never counts as large and
        // needs 4.5:1.
        const bool large = font.pointSizeF() >= 18 || (font.pointSizeF() >= 14 && font.bold());
        // A 16 pt bold text needs 3.0 and a 16 pt regular one 4.5. Outlines and indicators need
        // 3.0 at any size.
        const double needed = kind != QLatin1String("text") || large ? 3.0 : 4.5;
        const QString shown = kind == QLatin1String("text") ? widget : widget + QStringLiteral(" (") + kind + ")";
        // One row of the printed table: state, widget, the two measured colours, the ratio and the
        // ratio needed.
        qInfo().noquote() << QStringLiteral("| %1 | %2 | %3 on %4 | %5:1 | %6:1 |")
                                 .arg(state, shown, m.foreground.name(), m.background.name())
                                 .arg(m.ratio, 0, 'f', 2)
                                 .arg(needed, 0, 'f', 1);
        QVERIFY2(m.ratio >= needed, qPrintable(QStringLiteral("%1 in %2: %3 on %4 is %5:1, below %6:1")
                                                   .arg(widget, state, m.foreground.name(), m.background.name())
                                                   .arg(m.ratio, 0, 'f', 2)
                                                   .arg(needed)));
    }

    // Every tab stop wears a frame with the focus that differs by 3:1 from its look without it, all
    // around it.
    void focusFrames_data()
    {
        QTest::addColumn<QString>("state");
        for (const char* state : {"icon editor", "icon editor: framing", "icon editor: on a white picture",
                                  "avatar editor", "confirm: asking"})
            QTest::newRow(state) << QString::fromLatin1(state);
    }
    void focusFrames()
    {
        QFETCH(QString, state);
        Scene s;
        build(s, state);
        QList<QWidget*> stops;
        // Only visible, enabled widgets that take tab focus, have no focus proxy and belong to
        // top's own window are tab stops.
        for (QWidget* w : s.top->findChildren<QWidget*>()) {
            // A scroll area's viewport hands its focus to the area: the area is the tab stop.
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() &&
                w->window() == s.top)
                stops.append(w);
        }
        QVERIFY(!stops.isEmpty());
        QStringList missing;
        for (QWidget* w : stops) {
            // Clearing focus first means the before grab shows no frame anywhere, so only w's
            // frame can make the difference.
            if (QWidget* focus = s.top->focusWidget())
                focus->clearFocus();
            QApplication::processEvents();
            const QImage before = s.top->grab().toImage();
            w->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            // A stop that refuses focus ends the row here, naming it.
            QVERIFY2(w->hasFocus(), qPrintable(w->objectName()));
            const QImage after = s.top->grab().toImage();
            // The widget's rectangle in top's coordinates, matching the grabs.
            const double cover = frameCover(before, after, QRect(w->mapTo(s.top, QPoint(0, 0)), w->size()));
            qInfo().noquote() << QStringLiteral("| %1 | %2 focus frame | %3 of the edge |")
                                     .arg(state, w->objectName())
                                     .arg(cover, 0, 'f', 2);
            // Under 0.8 on its weakest side, the stop counts as having no frame; the failure lists
            // all such stops together.
            if (cover < 0.8)
                missing.append(QStringLiteral("%1 (%2 of its edge)").arg(w->objectName()).arg(cover, 0, 'f', 2));
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no focus frame: ") + missing.join(", ")));
    }

    // The measure itself, on pictures whose answer is known.
    void measureKnownPictures()
    {
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(QColor(255, 255, 255));
        for (int x = 5; x < 35; ++x)
            for (int y = 8; y < 11; ++y)
                image.setPixelColor(x, y, QColor(0, 0, 0));
        // A 30×3 black bar on white should measure as black on white at 21:1, the widest ratio
        // possible.
        Contrast::Measure m = Contrast::measure(image, image.rect());
        QCOMPARE(m.background, QColor(255, 255, 255));
        QCOMPARE(m.foreground, QColor(0, 0, 0));
        QCOMPARE(qRound(m.ratio * 100), 2100);
        // #777 on white is the classic 4.48:1.
        image.fill(QColor(255, 255, 255));
        for (int x = 5; x < 35; ++x)
            image.setPixelColor(x, 10, QColor(0x77, 0x77, 0x77));
        m = Contrast::measure(image, image.rect());
        QCOMPARE(qRound(m.ratio * 100), 448);
        // A single stray pixel is not a text.
        image.fill(QColor(255, 255, 255));
        image.setPixelColor(3, 3, QColor(0, 0, 0));
        // The expected ratio is 1:1, the value for no contrast at all.
        QCOMPARE(qRound(Contrast::measure(image, image.rect()).ratio * 100), 100);
    }
};

// Generates main(), which creates the application object and runs each private slot as a test.
QTEST_MAIN(TestContrast)
#include "tst_contrast.moc"

#include "core/ConsoleWork.h"
#include "gui/ChangeAvatarWin.h"
#include "gui/ConfirmWindow.h"
#include "gui/FilePicker.h"
#include "gui/IPortWindow.h"
#include "gui/Progress.h"
#include "platform/FtpClient.h"
#include "support/ConsolePeer.h"
#include "support/TestDataDir.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

// Work on the console belongs to the application, not to the window that started it: closing a
// window lets the work end properly and tells the user how it ended; two jobs never work on one
// account at once; quitting waits for a put-back.

namespace {

const QString kAccount = QStringLiteral("0x10000001");
const QString kFolder = QStringLiteral("system_data/priv/cache/profile/0x10000001/");

// Connecting gives 0x10000002, which has no record, its placeholder one: the first STOR the console sees.
constexpr int kConnectStores = 1;
// An avatar run whose avatar64.dds is refused, so its avatar.png is put back: that fourth STOR
// (the placeholder's, the run's avatar.png, the refused one, the put-back) is held.
const QStringList kPutBackHeld{"--reply", "STOR#3=552 No space left.", "--hold", "STOR#4"};

QStringList stores(const ConsolePeer& peer)
{
    return peer.commands().filter(QRegularExpression(QStringLiteral("^STOR ")));
}

bool workIsOver()
{
    return ConsoleWork::instance().count() == 0;
}

// Orvelle as a user meets it, from the main window on, over one console.
struct App {
    TestDataDir data;
    AppState state;
    QMainWindow window;
    Ui_IPortWindow ui{state};

    explicit App(const QString& port)
    {
        data.write(QStringLiteral("Data/Pref/pref.ini"), ("F:DejaVu Sans\nP:" + port + "\nIP:127.0.0.1\nIPath:" +
                                                          data.path() + "\nDPath:" + data.path() + "\nHB:False")
                                                             .toUtf8());
        ui.setupUi(&window, 1920, 1080);
        window.show();
    }
    // Connects in profile avatar mode; the avatar editor it opens.
    Ui_ChangeAvatarWin* connect()
    {
        ui.ChangeAvatar->setChecked(true);
        QTest::mouseClick(ui.Connect_btn, Qt::LeftButton);
        if (!QTest::qWaitFor([this] { return !ui.busy(); }, 60000))
            return nullptr;
        return ui.window.form<Ui_ChangeAvatarWin>();
    }
    QString log() const { return QString::fromUtf8(data.read(QStringLiteral("Logs.txt"))); }
};

// The shown account gets a new avatar: chosen, then Resize & Upload and Yes.
Ui_ConfirmWindow* upload(App& app, Ui_ChangeAvatarWin& editor)
{
    const QString picture = app.data.file(QStringLiteral("new avatar.png"));
    QImage image(500, 500, QImage::Format_RGB32);
    image.fill(qRgb(20, 140, 220));
    image.save(picture, "PNG");
    FilePicker::setNextAnswer(picture);
    QTest::mouseClick(editor.Change_btn, Qt::LeftButton);
    QTest::mouseClick(editor.ResizeUpload_btn, Qt::LeftButton);
    auto* confirm = editor.confirm.form<Ui_ConfirmWindow>();
    if (confirm)
        QTest::mouseClick(confirm->Yes, Qt::LeftButton);
    return confirm;
}

void rename(Ui_ChangeAvatarWin& editor, const QString& first)
{
    editor.firstName->setText(first);
    QTest::mouseClick(editor.Rename_btn, Qt::LeftButton);
    auto* question = editor.question.form<QMessageBox>();
    QVERIFY(question);
    QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
}

Ui_ConfirmWindow* restore(Ui_ChangeAvatarWin& editor)
{
    QTest::mouseClick(editor.Restore_btn, Qt::LeftButton);
    auto* confirm = editor.confirm.form<Ui_ConfirmWindow>();
    if (confirm)
        QTest::mouseClick(confirm->Yes, Qt::LeftButton);
    return confirm;
}

// Restore backup, answering Yes should it ask; true once the dialog ended it well.
bool restoreAndWait(Ui_ChangeAvatarWin& editor)
{
    Ui_ConfirmWindow* confirm = restore(editor);
    if (!confirm)
        return false;
    for (;;) {
        if (!QTest::qWaitFor([confirm] { return !confirm->busy() || confirm->Yes->isEnabled(); }, 60000))
            return false;
        if (!confirm->busy())
            return confirm->succeeded();
        QTest::mouseClick(confirm->Yes, Qt::LeftButton);
    }
}

} // namespace

class TestConsoleWork : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Progress::setPauseForTesting(0); }
    void init() { FilePicker::resetForTesting(); }

    // The editor closes while its work sends a file the console holds before it begins: the
    // work goes on to its end, the console keeps whole files, the ending is logged and shown in
    // the main window and in the next editor for that console, and Restore backup then brings
    // the account back byte for byte.
    void closingTheEditorLetsTheWorkEnd_data()
    {
        QTest::addColumn<QString>("work");
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<int>("held"); // the work's STORs the console has seen when the editor closes
        QTest::newRow("during a rename") << "rename" << QStringList{"--hold", "STOR#2"} << 1;
        QTest::newRow("during an avatar run") << "upload" << QStringList{"--hold", "STOR avatar.png"} << 1;
        // avatar64.dds is refused, so avatar.png is put back: that STOR is held.
        QTest::newRow("during a put-back") << "upload" << kPutBackHeld << 3;
    }
    void closingTheEditorLetsTheWorkEnd()
    {
        QFETCH(QString, work);
        QFETCH(QStringList, faults);
        QFETCH(int, held);
        const bool renames = work == QLatin1String("rename");
        ConsolePeer peer(QStringLiteral("standard"), faults);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QMap<QString, QByteArray> before = peer.folderBytes(kFolder);
        App app(peer.portText());
        Ui_ChangeAvatarWin* editor = app.connect();
        QVERIFY(editor);
        QCOMPARE(stores(peer).size(), kConnectStores);

        if (renames)
            rename(*editor, QStringLiteral("Mira"));
        else
            QVERIFY(upload(app, *editor));
        QTRY_VERIFY_WITH_TIMEOUT(stores(peer).size() == kConnectStores + held, 20000);
        QPointer<QWidget> editorWindow = app.ui.window.window();
        editorWindow->close();
        QVERIFY(app.window.isVisible());
        QTRY_VERIFY(editorWindow.isNull());
        QVERIFY(!workIsOver());

        peer.release();
        QTRY_VERIFY_WITH_TIMEOUT(workIsOver(), 20000);
        // Whole files: a run's Stop puts back what it sent; a confirmed rename goes on to its
        // whole new record.
        const QMap<QString, QByteArray> after = peer.folderBytes(kFolder);
        if (renames) {
            QCOMPARE(after.keys(), before.keys());
            const QByteArray record = after.value(QStringLiteral("online.json"));
            QVERIFY2(record.endsWith("\r\n"), record.constData());
            QJsonParseError error;
            const QJsonDocument json = QJsonDocument::fromJson(record, &error);
            QCOMPARE(error.error, QJsonParseError::NoError);
            QCOMPARE(json.object().value(QStringLiteral("firstName")).toString(), QStringLiteral("Mira"));
            QCOMPARE(after.value(QStringLiteral("avatar.png")), before.value(QStringLiteral("avatar.png")));
        } else {
            QCOMPARE(after, before);
        }
        // Told where the user looks now, in the log, and in the next editor for this console.
        const QString ending = app.ui.Status->text();
        QVERIFY2(ending.contains(kAccount), qPrintable(ending));
        QVERIFY2(app.log().contains(ending), qPrintable(app.log()));
        editor = app.connect();
        QVERIFY(editor);
        QVERIFY2(editor->Status_label->text().contains(ending), qPrintable(editor->Status_label->text()));
        // In red only when the work failed: a rename that went on to its end is news, not an error.
        QCOMPARE(editor->Status_label->styleSheet().contains(QLatin1String("rgb(255, 150, 150)")), !renames);

        QVERIFY(restoreAndWait(*editor));
        QCOMPARE(peer.folderBytes(kFolder), before);
    }

    // While a rename of an account runs, a second job on it waits, saying for what, and runs after
    // it; a Restore backup then brings the account back byte for byte.
    void aSecondJobOnTheAccountWaits_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("renameStor"); // after the placeholder's, and a first upload's five
        QTest::newRow("Restore backup while a rename runs") << "restore"
                                                            << "STOR#7";
        QTest::newRow("an upload while a rename runs") << "upload"
                                                       << "STOR#2";
    }
    void aSecondJobOnTheAccountWaits()
    {
        QFETCH(QString, second);
        QFETCH(QString, renameStor);
        ConsolePeer peer(QStringLiteral("standard"), {"--hold", renameStor});
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QMap<QString, QByteArray> before = peer.folderBytes(kFolder);
        App app(peer.portText());
        Ui_ChangeAvatarWin* editor = app.connect();
        QVERIFY(editor);
        if (second == QLatin1String("restore")) {
            // Something to restore: the account's avatar files, kept by a first upload.
            Ui_ConfirmWindow* first = upload(app, *editor);
            QVERIFY(first);
            QTRY_VERIFY_WITH_TIMEOUT(!first->busy(), 60000);
            QVERIFY(first->succeeded());
        }
        const int sent = stores(peer).size();

        rename(*editor, QStringLiteral("Mira"));
        QTRY_VERIFY_WITH_TIMEOUT(stores(peer).size() == sent + 1, 20000);
        Ui_ConfirmWindow* confirm = second == QLatin1String("restore") ? restore(*editor) : upload(app, *editor);
        QVERIFY(confirm);
        QTRY_COMPARE(confirm->Statement->text(), "Waiting for the rename of " + kAccount + " to finish");
        QVERIFY(confirm->busy());
        QTest::qWait(200); // time enough for a second job that didn't wait to reach the console
        QCOMPARE(stores(peer).size(), sent + 1);

        peer.release();
        QTRY_VERIFY_WITH_TIMEOUT(workIsOver() && !confirm->busy() && !editor->busy(), 60000);
        QVERIFY(confirm->succeeded());
        QCOMPARE(editor->Rename_btn->text(), QStringLiteral("Done (Restart required)"));
        QVERIFY(restoreAndWait(*editor));
        QCOMPARE(peer.folderBytes(kFolder), before);
    }

    // A send the console never answers, its dialog closed: the time-out and the put-back are
    // told in the editor as soon as the reply deadline has passed, the time-out logged once, and
    // the console gets its file back.
    void aHangIsToldWhereTheUserLooks()
    {
        const FtpClient::Timeouts saved = FtpClient::timeouts();
        FtpClient::Timeouts quick = saved;
        quick.replyMs = 1000;
        FtpClient::setTimeoutsForTesting(quick);
        ConsolePeer peer(QStringLiteral("standard"), {"--hang-after", "STOR#2"});
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QMap<QString, QByteArray> before = peer.folderBytes(kFolder);
        App app(peer.portText());
        Ui_ChangeAvatarWin* editor = app.connect();
        QVERIFY(editor);
        QSignalSpy told(&ConsoleWork::instance(), &ConsoleWork::unwatchedStatus);
        QVERIFY(upload(app, *editor));
        QTRY_VERIFY_WITH_TIMEOUT(stores(peer).size() == kConnectStores + 1, 20000);
        editor->confirm.window()->close();

        QTRY_VERIFY_WITH_TIMEOUT(workIsOver(), 20000);
        FtpClient::setTimeoutsForTesting(saved);
        QVERIFY(told.count() >= 1);
        const QString putBack = told.first().at(1).toString();
        QVERIFY2(putBack.startsWith(QStringLiteral("Putting back 1 file on the console\u2026 Sending stopped at "
                                                   "avatar.png: Timed out")),
                 qPrintable(putBack + app.log()));
        // The ending, where the user looks, says the file was put back.
        QVERIFY2(editor->Status_label->text().contains(QLatin1String("put back")),
                 qPrintable(editor->Status_label->text()));
        // The time-out once, then the ending; the put-back met no second one.
        QCOMPARE(app.log().count(QStringLiteral("Timed out waiting for the console")), 2);
        QCOMPARE(app.log().count(QStringLiteral("STOR avatar.png: Timed out waiting for the console")), 1);
        QVERIFY(!app.log().contains(QLatin1String("putting back the files already sent")));
        QCOMPARE(peer.folderBytes(kFolder), before);
    }

    // Quitting while a put-back runs: the main window stays, the question says what is being put
    // back, and Orvelle quits once the console has its files back.
    void quittingWaitsForAPutBack()
    {
        ConsolePeer peer(QStringLiteral("standard"), kPutBackHeld);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QMap<QString, QByteArray> before = peer.folderBytes(kFolder);
        App app(peer.portText());
        QSignalSpy quitting(&app.ui, &Ui_IPortWindow::quitting);
        Ui_ChangeAvatarWin* editor = app.connect();
        QVERIFY(editor);
        QCOMPARE(stores(peer).size(), kConnectStores);
        QVERIFY(upload(app, *editor));
        QTRY_VERIFY_WITH_TIMEOUT(stores(peer).size() == kConnectStores + 3, 20000);
        app.ui.window.window()->close();
        QTRY_VERIFY(!app.ui.window.window());

        app.window.close();
        QVERIFY(app.window.isVisible());
        auto* question = app.ui.quitQuestion.form<QMessageBox>();
        QVERIFY(question && question->isVisible());
        QVERIFY2(question->text().startsWith(QStringLiteral("Putting back 1 file on the console\u2026")),
                 qPrintable(question->text()));
        QCOMPARE(quitting.count(), 0);

        peer.release();
        QTRY_COMPARE_WITH_TIMEOUT(quitting.count(), 1, 20000);
        QVERIFY(workIsOver());
        QVERIFY(!app.ui.quitQuestion.window());
        QCOMPARE(peer.folderBytes(kFolder), before);
    }
};

QTEST_MAIN(TestConsoleWork)
#include "tst_consolework.moc"

#include "core/BackgroundFetch.h"
#include "core/ConsoleWork.h"
#include "core/IdGate.h"
#include "core/PictureFolder.h"
#include "gui/ChangeIconWindow.h"
#include "gui/FilePicker.h"
#include "gui/FolderActions.h"
#include "gui/FolderSummary.h"
#include "gui/IPortWindow.h"
#include "gui/LibraryMenu.h"
#include "gui/PanelPicture.h"
#include "support/ConsolePeer.h"
#include "support/EditorSession.h"
#include "support/TestDataDir.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QtTest>

// A folder of pictures named by title ID, applied from the icon editor's Library menu in one run
// against the console emulation; and every cached icon saved as such a folder.

namespace {

const QString kAppmeta = QStringLiteral("user/appmeta/");

// From "Connect PS4" to the icon editor, the way a user does it.
struct Session : EditorSession {
    explicit Session(const ConsolePeer& peer) : EditorSession(peer, QStringLiteral("set")) {}
    // A picture of one colour in the set folder.
    QString picture(const QString& name, int w, int h, QRgb colour)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = data.file(QStringLiteral("set/") + name);
        image.save(path, "PNG");
        return path;
    }
    // The Library menu's entry, as a user picks it.
    void pick(QAction* action, const QString& folder)
    {
        // The editor's one Library button, its menu made once.
        auto* button = child<QToolButton>(editor->window, "Library_btn");
        QVERIFY(button->isVisible());
        QCOMPARE(LibraryMenu::of(editor->window), button->menu());
        QVERIFY(button->menu()->actions().contains(action));
        FilePicker::setNextAnswer(folder);
        action->trigger();
    }
    FolderSummary* summary() const { return editor->folderActions->summary.form<FolderSummary>(); }
    QString cached(const QString& id) const
    {
        return data.file(QStringLiteral("Data/prxUserMeta/Tarnhold/metadata/") + id + QStringLiteral(".png"));
    }
};

QStringList items(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

QRgb centre(const QImage& image)
{
    return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2) | 0xff000000;
}

QRgb centre(const QByteArray& png)
{
    return centre(QImage::fromData(png, "PNG"));
}

// Whether a connection went into the title's folder and fetched its icon0.png there.
bool fetchedAhead(const ConsolePeer& peer, const QString& folder)
{
    for (const QStringList& commands : peer.commandsByConnection()) {
        if (commands.contains(QStringLiteral("CWD ") + kAppmeta + folder) &&
            commands.contains(QStringLiteral("RETR icon0.png")))
            return true;
    }
    return false;
}

// Within a step or two of rounding of each other, channel by channel.
bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= 2 && qAbs(qGreen(a) - qGreen(b)) <= 2 && qAbs(qBlue(a) - qBlue(b)) <= 2;
}

} // namespace

class TestFolderRun : public QObject {
    Q_OBJECT
private slots:
    // Two titles get their pictures in one run; a third, whose icon is too small, is refused and
    // left as it was.
    void appliesTheGoodTitlesAndReportsTheRefused()
    {
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QMap<QString, QByteArray> before2 = peer.folderBytes(kAppmeta + QStringLiteral("CUSA00002/"));
        QVERIFY(!before2.value(QStringLiteral("icon0.png")).isEmpty());
        Session s(peer);
        QVERIFY(s.editor);
        s.picture(QStringLiteral("cusa00001.png"), 600, 600, qRgb(200, 30, 30));
        s.picture(QStringLiteral("CUSA10001.png"), 512, 512, qRgb(30, 200, 30));
        s.picture(QStringLiteral("CUSA10001-bg.png"), 1920, 1080, qRgb(30, 30, 200));
        s.picture(QStringLiteral("CUSA00002.png"), 300, 300, qRgb(0, 0, 0));
        s.data.write(QStringLiteral("set/notes.txt"), "for CUSA00001");

        s.pick(s.editor->folderActions->applyAction, s.data.file(QStringLiteral("set")));
        FolderSummary* summary = s.summary();
        QVERIFY(summary);
        QCOMPARE(summary->titles().size(), 2);
        QCOMPARE(summary->titles().at(0).id, QStringLiteral("CUSA00001"));
        QCOMPARE(summary->titles().at(1).id, QStringLiteral("CUSA10001"));
        QCOMPARE(items(summary->Unmatched), QStringList{QStringLiteral("notes.txt")});
        QCOMPARE(items(summary->Refused).size(), 1);
        QVERIFY2(items(summary->Refused).at(0).startsWith(QLatin1String("CUSA00002.png: the icon is 300x300")),
                 qPrintable(items(summary->Refused).at(0)));
        // The previews are made off the GUI thread, as the run frames the pictures (Fill).
        QTRY_VERIFY_WITH_TIMEOUT(!summary->preview(1, FolderSummary::Background).isNull(), 20000);
        QTRY_VERIFY(!summary->preview(0, FolderSummary::Icon).isNull());
        QVERIFY(near(summary->preview(1, FolderSummary::Background).pixel(80, 45), qRgb(30, 30, 200)));
        QCOMPARE(summary->framing(0, FolderSummary::Icon).mode, Framing::Fill);
        QCOMPARE(peer.commands().filter(QRegularExpression(QStringLiteral("^STOR "))), QStringList());

        QTest::mouseClick(summary->Apply_btn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(summary->ended(), 60000);
        const QList<FolderRun::Result> results = summary->results();
        QCOMPARE(results.size(), 2);
        for (const FolderRun::Result& r : results)
            QVERIFY2(r.state == FolderRun::Result::Done, qPrintable(r.id + QStringLiteral(": ") + r.text));
        QCOMPARE(summary->Progress_label->text(), QStringLiteral("2 titles changed."));
        QCOMPARE(summary->ProgressBar->value(), summary->ProgressBar->maximum());

        // Every file each title folder held is sent, made from its picture; the cache follows.
        const QByteArray icon1 = peer.read(kAppmeta + QStringLiteral("CUSA00001/icon0.png"));
        QCOMPARE(QImage::fromData(icon1, "PNG").size(), QSize(512, 512));
        QVERIFY(near(centre(icon1), qRgb(200, 30, 30)));
        QCOMPARE(s.data.read(QStringLiteral("Data/prxUserMeta/Tarnhold/metadata/CUSA00001.png")), icon1);
        const QString far = kAppmeta + QStringLiteral("external/CUSA10001/");
        QVERIFY(near(centre(peer.read(far + QStringLiteral("icon0.png"))), qRgb(30, 200, 30)));
        const QByteArray pic1 = peer.read(far + QStringLiteral("pic1.png"));
        QCOMPARE(QImage::fromData(pic1, "PNG").size(), QSize(1920, 1080));
        QVERIFY(near(centre(pic1), qRgb(30, 30, 200)));
        QVERIFY(peer.commands().contains(QStringLiteral("STOR icon0.dds")));
        QCOMPARE(peer.folderBytes(kAppmeta + QStringLiteral("CUSA00002/")), before2);

        // The editor behind shows the title on show as the console has it now, not as it was.
        QCOMPARE(s.editor->idAt(s.editor->img_counter), QStringLiteral("CUSA00001"));
        QTRY_VERIFY_WITH_TIMEOUT(near(centre(s.editor->iconPanel->image()), qRgb(200, 30, 30)), 20000);
        QVERIFY(s.editor->Restore_btn->isEnabled());
    }

    // Cancel during the second title: the first is changed whole, the second put back, the third
    // not begun; every title is whole.
    void cancelLeavesEveryTitleWhole()
    {
        // CUSA00002 holds icon0.png alone: the second STOR is the first of CUSA00004's.
        ConsolePeer peer(QStringLiteral("standard"), {QStringLiteral("--hold"), QStringLiteral("STOR#2")});
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QStringList folders{kAppmeta + QStringLiteral("CUSA00002/"), kAppmeta + QStringLiteral("CUSA00004/"),
                                  kAppmeta + QStringLiteral("external/CUSA10001/")};
        QList<QMap<QString, QByteArray>> before;
        for (const QString& folder : folders) {
            before.append(peer.folderBytes(folder));
            QVERIFY(!before.last().value(QStringLiteral("icon0.png")).isEmpty());
        }
        Session s(peer);
        QVERIFY(s.editor);
        s.picture(QStringLiteral("CUSA00002.png"), 512, 512, qRgb(200, 30, 30));
        s.picture(QStringLiteral("CUSA00004.png"), 512, 512, qRgb(30, 200, 30));
        s.picture(QStringLiteral("CUSA10001.png"), 512, 512, qRgb(30, 30, 200));
        s.pick(s.editor->folderActions->applyAction, s.data.file(QStringLiteral("set")));
        FolderSummary* summary = s.summary();
        QVERIFY(summary);
        QCOMPARE(summary->titles().size(), 3);

        QTest::mouseClick(summary->Apply_btn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(peer.commands().filter(QStringLiteral("STOR ")).size() == 2, 60000);
        QTRY_COMPARE(summary->Progress_label->text(), QStringLiteral("2 of 3: CUSA00004"));
        // While the second title is sent, the third is made ahead: its originals fetched too.
        QTRY_VERIFY_WITH_TIMEOUT(fetchedAhead(peer, QStringLiteral("external/CUSA10001")), 60000);
        QTest::mouseClick(summary->Cancel_btn, Qt::LeftButton);
        peer.release();
        QTRY_VERIFY_WITH_TIMEOUT(summary->ended(), 60000);

        const QList<FolderRun::Result> results = summary->results();
        QCOMPARE(results.at(0).state, FolderRun::Result::Done);
        QCOMPARE(results.at(1).state, FolderRun::Result::Cancelled);
        QCOMPARE(results.at(2).state, FolderRun::Result::NotRun);
        QCOMPARE(summary->Cancel_btn->text(), QStringLiteral("Close"));
        QVERIFY(near(centre(peer.read(folders.at(0) + QStringLiteral("icon0.png"))), qRgb(200, 30, 30)));
        QCOMPARE(peer.folderBytes(folders.at(1)), before.at(1));
        QCOMPARE(peer.folderBytes(folders.at(2)), before.at(2));
        QCOMPARE(s.data.read(QStringLiteral("Data/prxUserMeta/Tarnhold/metadata/CUSA00004.png")),
                 before.at(1).value(QStringLiteral("icon0.png")));
        // The title made ahead kept nothing and left no scratch behind.
        QVERIFY(!QFileInfo::exists(s.data.file(QStringLiteral("Data/prxUserMeta/Tarnhold/originals/CUSA10001"))));
        QCOMPARE(QDir(s.data.file(QStringLiteral("Data/prxUserMeta")))
                     .entryList({QStringLiteral("run-*"), QStringLiteral("originals-*")}, QDir::AllEntries),
                 QStringList());
    }

    // A title that other work holds is not made ahead: it is begun at its turn, once it is free.
    void aTitleHeldElsewhereWaitsForItsTurn()
    {
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Session s(peer);
        QVERIFY(s.editor);
        s.picture(QStringLiteral("CUSA00002.png"), 512, 512, qRgb(200, 30, 30));
        s.picture(QStringLiteral("CUSA00004.png"), 512, 512, qRgb(30, 200, 30));
        s.pick(s.editor->folderActions->applyAction, s.data.file(QStringLiteral("set")));
        FolderSummary* summary = s.summary();
        QVERIFY(summary);
        QCOMPARE(summary->titles().size(), 2);
        const QString into = QStringLiteral("CWD ") + kAppmeta + QStringLiteral("CUSA00004");
        const int entered = peer.commands().count(into);
        QVERIFY(IdGate::tryTake(QStringLiteral("CUSA00004")));
        auto held = qScopeGuard([] { IdGate::release(QStringLiteral("CUSA00004")); });

        QTest::mouseClick(summary->Apply_btn, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(summary->Progress_label->text(),
                                  QStringLiteral("2 of 2: CUSA00004, waiting for the other work on it to finish"),
                                  60000);
        QVERIFY(near(centre(peer.read(kAppmeta + QStringLiteral("CUSA00002/icon0.png"))), qRgb(200, 30, 30)));
        QCOMPARE(peer.commands().count(into), entered);
        held.dismiss();
        IdGate::release(QStringLiteral("CUSA00004"));
        QTRY_VERIFY_WITH_TIMEOUT(summary->ended(), 60000);
        for (const FolderRun::Result& r : summary->results())
            QVERIFY2(r.state == FolderRun::Result::Done, qPrintable(r.id + QStringLiteral(": ") + r.text));
        QVERIFY(near(centre(peer.read(kAppmeta + QStringLiteral("CUSA00004/icon0.png"))), qRgb(30, 200, 30)));
    }

    // A picture that passes the checks but can't be read fails while its title is made ahead: that
    // title alone fails, untouched, and the titles around it are changed.
    void aFailureMadeAheadIsThatTitlesOwn()
    {
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QMap<QString, QByteArray> before = peer.folderBytes(kAppmeta + QStringLiteral("CUSA00004/"));
        Session s(peer);
        QVERIFY(s.editor);
        s.picture(QStringLiteral("CUSA00002.png"), 512, 512, qRgb(200, 30, 30));
        const QString broken = s.picture(QStringLiteral("CUSA00004.png"), 512, 512, qRgb(30, 200, 30));
        const QByteArray whole = s.data.read(QStringLiteral("set/CUSA00004.png"));
        s.data.write(QStringLiteral("set/CUSA00004.png"), whole.left(whole.size() / 2));
        QVERIFY(QFileInfo(broken).size() < whole.size());
        s.picture(QStringLiteral("CUSA10001.png"), 512, 512, qRgb(30, 30, 200));
        s.pick(s.editor->folderActions->applyAction, s.data.file(QStringLiteral("set")));
        FolderSummary* summary = s.summary();
        QVERIFY(summary);
        QCOMPARE(summary->titles().size(), 3);

        QTest::mouseClick(summary->Apply_btn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(summary->ended(), 60000);
        const QList<FolderRun::Result> results = summary->results();
        QCOMPARE(results.size(), 3);
        QCOMPARE(results.at(0).state, FolderRun::Result::Done);
        QCOMPARE(results.at(1).state, FolderRun::Result::Failed);
        QVERIFY2(results.at(1).text.startsWith(QLatin1String("Stopped before sending anything: ")),
                 qPrintable(results.at(1).text));
        QCOMPARE(results.at(2).state, FolderRun::Result::Done);
        QCOMPARE(peer.folderBytes(kAppmeta + QStringLiteral("CUSA00004/")), before);
        QVERIFY(near(centre(peer.read(kAppmeta + QStringLiteral("external/CUSA10001/icon0.png"))), qRgb(30, 30, 200)));
        QCOMPARE(summary->Progress_label->text(), QStringLiteral("2 titles changed, 1 failed."));
    }

    // Every cached icon saved as <ID>.png, byte for byte, asking once before replacing; the folder
    // saved is one that applies to every title again.
    void saveAllIconsMakesAFolderThatAppliesAgain()
    {
        // The editor fetches no background itself here: the test says which ones are cached.
        Ui_ChangeIconWindow::setBackgroundDelayForTesting(-1);
        const auto restoreDelay = qScopeGuard([] { Ui_ChangeIconWindow::setBackgroundDelayForTesting(250); });
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Session s(peer);
        QVERIFY(s.editor);
        const QString folder = s.data.file(QStringLiteral("saved"));
        QVERIFY(QDir().mkpath(folder));
        s.data.write(QStringLiteral("saved/CUSA00002.png"), "an older icon");
        QStringList ids;
        for (int i = 0; i < s.editor->imgs.size(); ++i)
            ids << s.editor->idAt(i);
        QVERIFY(ids.size() >= 3);
        // The first title's background was fetched for this console; the second's only for another.
        auto cacheBackground = [&](const QString& port, const QString& id, QRgb colour) {
            const QString path = BackgroundFetch::cachedFile(QStringLiteral("127.0.0.1"), port, id);
            QImage image(1920, 1080, QImage::Format_RGB32);
            image.fill(colour);
            return QDir().mkpath(QFileInfo(path).path()) && image.save(path, "PNG");
        };
        QVERIFY(cacheBackground(peer.portText(), ids.at(0), qRgb(10, 20, 30)));
        QVERIFY(cacheBackground(ConsolePeer::closedPort(), ids.at(1), qRgb(30, 20, 10)));

        // Asked once for the whole set; No saves nothing.
        s.pick(s.editor->folderActions->saveAction, folder);
        auto* question = s.editor->folderActions->question.form<QMessageBox>();
        QVERIFY(question);
        QVERIFY2(question->text().startsWith(QStringLiteral("1 of the %1 icons").arg(ids.size())),
                 qPrintable(question->text()));
        QTest::mouseClick(question->button(QMessageBox::No), Qt::LeftButton);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("CUSA00002.png")});
        QCOMPARE(s.data.read(QStringLiteral("saved/CUSA00002.png")), QByteArray("an older icon"));

        s.pick(s.editor->folderActions->saveAction, folder);
        question = s.editor->folderActions->question.form<QMessageBox>();
        QVERIFY(question);
        QVERIFY2(
            question->text().startsWith(QStringLiteral("1 of the %1 icons and 1 background are in").arg(ids.size())),
            qPrintable(question->text()));
        QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), ids.size() + 1);
        for (const QString& id : ids)
            QCOMPARE(s.data.read(QStringLiteral("saved/") + id + QStringLiteral(".png")),
                     s.data.read(QStringLiteral("Data/prxUserMeta/Tarnhold/metadata/") + id + QStringLiteral(".png")));
        const QString background = BackgroundFetch::cachedFile(QStringLiteral("127.0.0.1"), peer.portText(), ids.at(0));
        QCOMPARE(s.data.read(QStringLiteral("saved/") + ids.at(0) + QStringLiteral("-bg.png")),
                 s.data.read(QDir(s.data.path()).relativeFilePath(background)));
        QVERIFY2(s.editor->logging.contains(QStringLiteral("Saved %1 icons and 1 background to ").arg(ids.size())),
                 qPrintable(s.editor->logging.right(300)));
        QVERIFY2(s.editor->logging.contains(QStringLiteral("Only the backgrounds already fetched")),
                 qPrintable(s.editor->logging.right(300)));

        PictureFolder::Survey again = PictureFolder::scan(folder, ids);
        PictureFolder::check(again);
        QCOMPARE(again.titles.size(), ids.size());
        QVERIFY(again.refused.isEmpty());
        QVERIFY(again.unmatched.isEmpty());
        for (int i = 0; i < ids.size(); ++i) {
            QCOMPARE(QFileInfo(again.titles.at(i).icon).fileName(), ids.at(i) + QStringLiteral(".png"));
            QCOMPARE(QFileInfo(again.titles.at(i).background).fileName(),
                     i == 0 ? ids.at(i) + QStringLiteral("-bg.png") : QString());
        }
    }

    void cleanup() { ConsoleWork::instance().waitAll(); }
};

QTEST_MAIN(TestFolderRun)
#include "tst_folderrun.moc"

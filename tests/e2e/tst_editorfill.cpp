#include "core/BackgroundFetch.h"
#include "core/ConnectJob.h"
#include "core/ConsoleWork.h"
#include "gui/ChangeAvatarWin.h"
#include "gui/ChangeIconWindow.h"
#include "gui/IPortWindow.h"
#include "gui/LoadingRow.h"
#include "gui/PanelPicture.h"
#include "support/ConsolePeer.h"
#include "support/PeerWindow.h"
#include "support/TestDataDir.h"

#include <QComboBox>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

// The standard console, one connection: CUSA00001 (pronunciation.xml, then icon0.png: RETR 1 and 2),
// CUSA00002 (icon only: 3), CUSA00003 (neither: no title), CUSA00004 (4 and 5), CUSA10001 (6 and 7).
// Holding the fifth RETR keeps CUSA00004 and CUSA10001 coming until the peer is released.
const QStringList kHoldFourth{"--hold", "RETR#5"};
const QString kCache = QStringLiteral("Data/prxUserMeta/Tarnhold/metadata/");

struct Session : PeerWindow {
    // Every bar value the main window showed, with the status beside it at that moment.
    QList<QPair<int, QString>> steps;

    explicit Session(const ConsolePeer& peer) : PeerWindow(peer)
    {
        QObject::connect(ui.CacheBar, &QProgressBar::valueChanged, ui.CacheBar, [this](int value) {
            steps.append({value, ui.Status->text()});
        });
    }
    Ui_ChangeIconWindow* editor() const { return ui.window.form<Ui_ChangeIconWindow>(); }
    int indexOf(const QString& id) const { return editor()->imgs.indexOf(id + QStringLiteral(".png")); }
    bool arrived(const QString& id) const { return editor() && indexOf(id) >= 0 && editor()->ready(indexOf(id)); }
    void show(const QString& id) const
    {
        editor()->GameTitles->setCurrentIndex(indexOf(id));
        QTest::mouseClick(editor()->Select_btn, Qt::LeftButton);
    }
    // Connect, and wait for the editor with the titles before the held one in.
    void connectUntilHeld()
    {
        QTest::mouseClick(ui.Connect_btn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(arrived(QStringLiteral("CUSA00002")), 30000);
    }
};

int count(const QStringList& commands, const QString& command)
{
    return int(std::count(commands.begin(), commands.end(), command));
}

} // namespace

class TestEditorFill : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ConnectJob::setConnectionsForTesting(1); }

    // The editor opens on the listing, browses titles still coming, and shows each as it arrives.
    void titlesFillInWhileTheEditorShows()
    {
        ConsolePeer peer(QStringLiteral("standard"), kHoldFourth);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Session s(peer);
        s.connectUntilHeld();

        Ui_ChangeIconWindow* editor = s.editor();
        QVERIFY(s.ui.busy());
        QVERIFY(!s.window.isVisible());
        // The title without an icon left the list; the held one and the one after it still wait.
        QCOMPARE(editor->imgs, (QStringList{"CUSA00001.png", "CUSA00002.png", "CUSA00004.png", "CUSA10001.png"}));
        QVERIFY(!s.arrived("CUSA00004") && !s.arrived("CUSA10001"));
        QVERIFY(editor->loadingRow->CancelLoading_btn->isVisible());
        QCOMPARE(editor->loadingRow->Loading_label->text(), QStringLiteral("Loading titles: 3 of 5"));
        QCOMPARE(editor->GameTitles->itemText(2).trimmed(), QStringLiteral("3: CUSA00004 (loading\u2026)"));

        // Next onto the title still coming: its ID, no picture, its editing buttons waiting.
        QCOMPARE(editor->GameID->text(), QStringLiteral("CUSA00001"));
        QTest::mouseClick(editor->Next_btn, Qt::LeftButton);
        QCOMPARE(editor->GameTitle->text(), QStringLiteral("Unknown"));
        QVERIFY(editor->ChangeIcon_btn->isEnabled());
        QTest::mouseClick(editor->Next_btn, Qt::LeftButton);
        QCOMPARE(editor->GameID->text(), QStringLiteral("CUSA00004"));
        QCOMPARE(editor->GameTitle->text(), QStringLiteral("CUSA00004"));
        QCOMPARE(editor->TotalGames->text(), QStringLiteral("3/4"));
        QVERIFY(editor->iconPanel->path().isEmpty());
        for (QWidget* b : QList<QWidget*>{editor->ChangeIcon_btn, editor->DownloadIcon_btn,
                                          editor->bg_change_browse_btn, editor->Restore_btn, editor->Submit_btn})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        // Search finds what has arrived and what hasn't.
        QTest::keyClicks(editor->TitleSearch, QStringLiteral("Astral"));
        QCOMPARE(editor->GameTitles->currentIndex(), 0);
        editor->TitleSearch->clear();

        peer.release();
        QTRY_VERIFY_WITH_TIMEOUT(!s.ui.busy(), 30000);
        // The title on show arrived: the panel shows it, its buttons work.
        QCOMPARE(editor->GameID->text(), QStringLiteral("CUSA00004"));
        QCOMPARE(editor->GameTitle->text(), QStringLiteral("Moss Garden"));
        QVERIFY(editor->iconPanel->path().endsWith(QStringLiteral("CUSA00004.png")));
        QTRY_VERIFY(!editor->iconPanel->image().isNull());
        QVERIFY(editor->ChangeIcon_btn->isEnabled() && editor->DownloadIcon_btn->isEnabled());
        QCOMPARE(editor->GameTitles->itemText(3).trimmed(), QStringLiteral("4: Far Shore"));
        QVERIFY(!editor->loadingRow->CancelLoading_btn->isVisible());
        QVERIFY(editor->loadingRow->Refresh_btn->isVisible());
        QCOMPARE(s.state.Game.size(), 4);

        // One measure for the bar and the count: n of 5 settled is n * 20%, at every step.
        const QRegularExpression counted(QStringLiteral("^Caching titles: (\\d+) of (\\d+)$"));
        QVERIFY(!s.steps.isEmpty());
        for (const auto& step : qAsConst(s.steps)) {
            const QRegularExpressionMatch m = counted.match(step.second);
            QVERIFY2(m.hasMatch(), qPrintable(step.second));
            QCOMPARE(step.first, m.captured(1).toInt() * 100 / m.captured(2).toInt());
        }
        QCOMPARE(s.steps.last(), qMakePair(100, QStringLiteral("Caching titles: 5 of 5")));
        QCOMPARE(s.ui.Status->text(), QStringLiteral("Connected"));
    }

    // Closing the editor while titles are still coming stops the connect: nothing half written.
    void closingTheEditorCancelsTheRest()
    {
        ConsolePeer peer(QStringLiteral("standard"), kHoldFourth);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Session s(peer);
        s.connectUntilHeld();

        QVERIFY(s.ui.window.window());
        s.ui.window.window()->close();
        QTRY_VERIFY_WITH_TIMEOUT(!s.ui.busy() && ConsoleWork::instance().count() == 0, 30000);
        peer.release();
        QVERIFY(s.window.isVisible());
        QCOMPARE(s.ui.Status->text(), QStringLiteral("Cancelled"));
        QVERIFY(s.ui.Connect_btn->isEnabled() && s.ui.GameIcon->isEnabled());
        // What arrived stays; no part of a download is left beside it.
        const QStringList files = QDir(s.data.file(kCache)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QCOMPARE(files, (QStringList{".manifest.json", "CUSA00001.png", "CUSA00002.png"}));
        QCOMPARE(s.data.read(kCache + "CUSA00002.png"), peer.read("user/appmeta/CUSA00002/icon0.png"));
    }

    // Cancel loading in the editor keeps what arrived; Refresh then fetches everything again.
    void cancelLoadingThenRefreshFetchesEverythingAgain()
    {
        ConsolePeer peer(QStringLiteral("standard"), kHoldFourth);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Session s(peer);
        s.connectUntilHeld();
        Ui_ChangeIconWindow* editor = s.editor();

        QTest::mouseClick(editor->loadingRow->CancelLoading_btn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!s.ui.busy(), 30000);
        QCOMPARE(s.editor(), editor);
        QVERIFY(s.arrived("CUSA00001") && !s.arrived("CUSA00004"));
        QCOMPARE(editor->GameTitles->itemText(2).trimmed(), QStringLiteral("3: CUSA00004 (couldn't be cached)"));
        QVERIFY(editor->loadingRow->Refresh_btn->isVisible());

        peer.release();
        const int before = peer.commands().size();
        QTest::mouseClick(editor->loadingRow->Refresh_btn, Qt::LeftButton);
        QVERIFY(s.ui.busy());
        QTRY_VERIFY_WITH_TIMEOUT(!s.ui.busy(), 30000);
        // Every listed file is asked for again, unchanged or not.
        const QStringList again = peer.commands().mid(before);
        QCOMPARE(count(again, QStringLiteral("RETR icon0.png")), 4);
        QCOMPARE(count(again, QStringLiteral("RETR pronunciation.xml")), 3);
        QCOMPARE(s.editor(), editor);
        for (const QString id : {"CUSA00001", "CUSA00002", "CUSA00004", "CUSA10001"})
            QVERIFY2(s.arrived(id), qPrintable(id));
        QCOMPARE(editor->GameTitles->count(), 4);
    }

    // The editor fetches a title's background from the connect's listing of its folder: no second
    // LIST, nothing asked of a folder that lists none, and a cached one fetched again only when the
    // listing shows it changed.
    void backgroundComesFromTheConnectsListing()
    {
        Ui_ChangeIconWindow::setBackgroundDelayForTesting(0);
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QString pic1 = QStringLiteral("user/appmeta/CUSA00001/pic1.png");
        Session s(peer);
        QTest::mouseClick(s.ui.Connect_btn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!s.ui.busy(), 30000);
        Ui_ChangeIconWindow* editor = s.editor();
        QCOMPARE(editor->GameID->text(), QStringLiteral("CUSA00001"));
        QTRY_VERIFY_WITH_TIMEOUT(!editor->consoleBackground().isNull(), 30000);
        const QString cached = BackgroundFetch::cachedFile(QStringLiteral("127.0.0.1"), peer.portText(), "CUSA00001");
        QCOMPARE(s.data.read(QDir(s.data.path()).relativeFilePath(cached)), peer.read(pic1));
        const QList<QStringList> sessions = peer.commandsByConnection();
        QCOMPARE(sessions.last(), (QStringList{"USER anonymous", "PASS anonymous@", "CWD user/appmeta/CUSA00001",
                                               "TYPE I", "PASV", "RETR pic1.png"}));

        // A title whose listing shows no background: no connection at all.
        QSignalSpy over(&ConsoleWork::instance(), &ConsoleWork::idle);
        s.show(QStringLiteral("CUSA00002"));
        QVERIFY(over.wait(20000));
        QCOMPARE(peer.commandsByConnection().size(), sessions.size());
        QVERIFY(editor->consoleBackground().isNull());

        // A second connect that lists it unchanged: shown from the cache.
        auto refreshAndShowFirst = [&] {
            QTest::mouseClick(editor->loadingRow->Refresh_btn, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!s.ui.busy(), 30000);
            s.show(QStringLiteral("CUSA00001"));
            QTRY_VERIFY_WITH_TIMEOUT(!editor->consoleBackground().isNull(), 30000);
            QTRY_COMPARE_WITH_TIMEOUT(ConsoleWork::instance().count(), 0, 20000);
        };
        refreshAndShowFirst();
        QCOMPARE(count(peer.commands(), QStringLiteral("RETR pic1.png")), 1);

        // Changed on the console: the next connect's listing says so, and it is fetched again.
        QImage wallpaper(1920, 1080, QImage::Format_RGB32);
        wallpaper.fill(QColor(30, 200, 90));
        QVERIFY(wallpaper.save(peer.file(pic1), "PNG"));
        s.show(QStringLiteral("CUSA00002"));
        refreshAndShowFirst();
        QCOMPARE(count(peer.commands(), QStringLiteral("RETR pic1.png")), 2);
        QCOMPARE(count(peer.commands(), QStringLiteral("CWD user/appmeta/CUSA00001")), 2);
        QCOMPARE(s.data.read(QDir(s.data.path()).relativeFilePath(cached)), peer.read(pic1));
        QCOMPARE(editor->consoleBackground().pixelColor(10, 10), QColor(30, 200, 90));
        Ui_ChangeIconWindow::setBackgroundDelayForTesting(250);
    }

    // The same for accounts: the avatar editor opens on the listed accounts and fills in.
    void accountsFillInWhileTheEditorShows()
    {
        // Each account asks avatar.png, then online.json: the third RETR is the second account's.
        ConsolePeer peer(QStringLiteral("standard"), {"--hold", "RETR#3"});
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Session s(peer);
        QTest::mouseClick(s.ui.ChangeAvatar, Qt::LeftButton);
        QTest::mouseClick(s.ui.Connect_btn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(s.ui.window.form<Ui_ChangeAvatarWin>() &&
                                     s.ui.window.form<Ui_ChangeAvatarWin>()->Change_btn->isEnabled(),
                                 30000);
        auto* editor = s.ui.window.form<Ui_ChangeAvatarWin>();
        QVERIFY(s.ui.busy());
        QCOMPARE(editor->user, (QStringList{"0x10000001", "0x10000002", "0x10000003"}));
        QCOMPARE(editor->TotalAccounts->text(), QStringLiteral("1/3"));

        QTest::mouseClick(editor->Next_btn, Qt::LeftButton);
        QCOMPARE(editor->AccountID->text(), QStringLiteral("0x10000002"));
        QCOMPARE(editor->AccountName->text(), QStringLiteral("0x10000002 (loading\u2026)"));
        QVERIFY(editor->avatarPanel->path().isEmpty());
        for (QWidget* b : QList<QWidget*>{editor->Change_btn, editor->Download_btn, editor->Rename_btn,
                                          editor->Revert_btn, editor->ResizeUpload_btn})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));

        peer.release();
        QTRY_VERIFY_WITH_TIMEOUT(!s.ui.busy(), 30000);
        // The account on show arrived: its name (the placeholder's) and its buttons.
        QCOMPARE(editor->AccountID->text(), QStringLiteral("0x10000002"));
        QCOMPARE(editor->AccountName->text(), QStringLiteral("Unknown username"));
        QVERIFY(editor->Change_btn->isEnabled() && editor->Download_btn->isEnabled());
        QTRY_VERIFY(!editor->avatarPanel->image().isNull());
        QCOMPARE(s.steps.last(), qMakePair(100, QStringLiteral("Caching accounts: 3 of 3")));
    }
};

QTEST_MAIN(TestEditorFill)
#include "tst_editorfill.moc"

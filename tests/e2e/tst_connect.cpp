#include "ChangeIcon/ChangeIconWindow.h"
#include "platform/FtpClient.h"
#include "settings/Message.h"
#include "shell/IPortWindow.h"
#include "support/ConsolePeer.h"
#include "support/TestDataDir.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QStringList kLogin{"USER anonymous", "PASS anonymous@"};

QStringList list(const QString& command)
{
    return {"TYPE A", "PASV", command};
}

QStringList retr(const QString& name)
{
    return {"TYPE I", "PASV", "RETR " + name};
}

// Connect with the main window against a peer, the way a user does.
struct Run {
    TestDataDir data;
    AppState state;
    QMainWindow window;
    Ui_IPortWindow ui{state};

    Run(const ConsolePeer& peer, const QString& hb, const QString& port = QString())
    {
        data.write(QStringLiteral("Data/Pref/pref.ini"),
                   ("F:DejaVu Sans\nP:" + (port.isNull() ? peer.portText() : port) +
                    "\nIP:127.0.0.1\nIPath:" + data.path() + "\nDPath:" + data.path() + "\nHB:" + hb)
                       .toUtf8());
        ui.setupUi(&window, 1920, 1080);
        window.show();
    }
    void connect(bool avatars = false)
    {
        if (avatars)
            QTest::mouseClick(ui.ChangeAvatar, Qt::LeftButton);
        QTest::mouseClick(ui.Connect_btn, Qt::LeftButton);
    }
    QString message() const
    {
        auto* m = ui.window.form<Ui_Message>();
        return m ? m->Message->toPlainText() : QString();
    }
    bool controlsEnabled() const
    {
        return ui.Connect_btn->isEnabled() && ui.GameIcon->isEnabled() && ui.ChangeAvatar->isEnabled();
    }
    QByteArray cached(const QString& id) const
    {
        return data.read(QStringLiteral("Data/prxUserMeta/Tarnhold/metadata/") + id + QStringLiteral(".png"));
    }
};

} // namespace

class TestConnect : public QObject {
    Q_OBJECT
private slots:
    void cacheRunSendsExactlyTheDialogue()
    {
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Run run(peer, QStringLiteral("True"));
        run.data.write(QStringLiteral("Data/prxUserMeta/Tarnhold/metadata/STALE0001.png"), "from an earlier run");
        QSignalSpy bar(run.ui.CacheBar, &QProgressBar::valueChanged);

        run.connect();

        // Discovery: the folder listing, then one connection per storage folder.
        QList<QStringList> expected{kLogin + QStringList{"CWD user/appmeta"} + list("LIST "),
                                    kLogin + QStringList{"CWD user/appmeta"} + list("LIST "),
                                    kLogin + QStringList{"CWD user/appmeta/external"} + list("LIST ")};
        // Caching: a connection per folder, then a new one after every title.
        const QStringList internal{"LAPY10010", "NPXS20001", "CUSA00001", "CUSA00002", "CUSA00003", "CUSA00004"};
        const QStringList named{"NPXS20001", "CUSA00001", "CUSA00004", "CUSA10001"};
        const QStringList iconOnly{"LAPY10010", "CUSA00002"};
        auto cacheFolder = [&](const QString& folder, const QStringList& ids) {
            QStringList session = kLogin + QStringList{"CWD " + folder};
            for (const QString& id : ids) {
                session += QStringList{"CWD " + id} + list("LIST");
                if (named.contains(id))
                    session += retr("pronunciation.xml") + retr("icon0.png");
                else if (iconOnly.contains(id))
                    session += retr("icon0.png");
                expected.append(session);
                session = kLogin + QStringList{"CWD " + folder};
            }
            return session;
        };
        expected.append(cacheFolder("user/appmeta", internal)); // the connection made after the last title
        expected.append(cacheFolder("user/appmeta/external", {"CUSA10001"}));
        QCOMPARE(peer.commandsByConnection(), expected);

        QCOMPARE(run.state.all_CUSA, internal);
        QCOMPARE(run.state.all_CUSA_ex, QStringList{"CUSA10001"});
        const QMap<QString, QString> titles{{"LAPY10010", "Unknown Homebrew"}, {"NPXS20001", "Settings Helper"},
                                            {"CUSA00001", "Astral Tide"},      {"CUSA00002", "Unknown"},
                                            {"CUSA00004", "Moss Garden"},      {"CUSA10001", "Far Shore"}};
        QCOMPARE(run.state.Game, titles);
        for (const QString& id : titles.keys()) {
            const QString folder = id == QLatin1String("CUSA10001") ? "user/appmeta/external/" : "user/appmeta/";
            QCOMPARE(run.cached(id), peer.read(folder + id + "/icon0.png"));
        }
        QCOMPARE(QDir(run.data.file("Data/prxUserMeta/Tarnhold/metadata")).entryList(QDir::Files).size(), 6);
        QCOMPARE(run.data.read("Data/prxUserMeta/All Games.dat"), QByteArray("CUSA10001\n"));
        QVERIFY(run.data.read("Data/prxUserMeta/directories in system.dat").endsWith(" CUSA10001\n"));

        // Seven titles: the quarter stage before the 2nd, the half stage before the 4th.
        QList<int> values{1};
        for (int v = 2; v <= 49; ++v)
            values.append(v);
        for (int v = 51; v <= 99; ++v)
            values.append(v);
        QList<int> seen;
        for (const QList<QVariant>& signal : bar)
            seen.append(signal.at(0).toInt());
        QCOMPARE(seen, values);

        // Connected, then handed over to the icon editor.
        QCOMPARE(run.ui.Status->text(), QStringLiteral("Connected"));
        QVERIFY(!run.controlsEnabled());
        QVERIFY(!run.window.isVisible());
        auto* editor = run.ui.window.form<Ui_ChangeIconWindow>();
        QVERIFY(editor);
        QVERIFY(run.ui.window.window()->isVisible());
        QCOMPARE(editor->GameTitles->count(), 6);
        QCOMPARE(editor->Games, titles);
    }

    void mainPathAgainstAStandardServer()
    {
        ConsolePeer peer(QStringLiteral("standard"), {}, ConsolePeer::Pyftpdlib);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Run run(peer, QStringLiteral("False"));
        run.connect();
        QCOMPARE(run.state.all_CUSA, (QStringList{"CUSA00001", "CUSA00002", "CUSA00003", "CUSA00004"}));
        QCOMPARE(run.state.all_CUSA_ex, QStringList{"CUSA10001"});
        QCOMPARE(run.state.Game.value("CUSA00001"), QStringLiteral("Astral Tide"));
        QCOMPARE(run.cached("CUSA00004"), peer.read("user/appmeta/CUSA00004/icon0.png"));
        QVERIFY(run.ui.window.form<Ui_ChangeIconWindow>());
        QVERIFY(!peer.commands().contains(QStringLiteral("QUIT")));
    }

    void failureBeforeConnectedLeavesControlsEnabled_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("text");
        QTest::newRow("login refused") << QString() << QStringList{"--reply", "PASS=530 Login incorrect."}
                                       << "Error Type: 530 Login incorrect.. ";
        QTest::newRow("no appmeta folder")
            << QString() << QStringList{"--reply", "CWD user/appmeta=550 Invalid directory."}
            << "Error Type: 550 Invalid directory.. ";
        QTest::newRow("empty port") << "" << QStringList() << "Error Type: The port \"\" is not a whole number. ";
    }
    void failureBeforeConnectedLeavesControlsEnabled()
    {
        QFETCH(QString, port);
        QFETCH(QStringList, faults);
        QFETCH(QString, text);
        ConsolePeer peer(QStringLiteral("standard"), faults);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Run run(peer, QStringLiteral("False"), port);
        run.connect();
        QCOMPARE(run.ui.Status->text(), QStringLiteral("Not Connected"));
        QCOMPARE(run.ui.Status->styleSheet(), QStringLiteral("color: rgb(255, 0, 0);"));
        QVERIFY2(run.message().startsWith(text), qPrintable(run.message()));
        QCOMPARE(run.ui.window.window()->windowTitle(), QStringLiteral("Error"));
        QVERIFY(run.controlsEnabled());
        QVERIFY(run.window.isVisible());
    }

    void failureWhileCachingIsADeadEnd()
    {
        ConsolePeer peer(QStringLiteral("standard"), {"--drop-data", "RETR icon0.png"});
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Run run(peer, QStringLiteral("False"));
        run.connect();
        QCOMPARE(run.ui.Status->text(), QStringLiteral("Not Connected"));
        QVERIFY2(run.message().startsWith(
                     QLatin1String("Error Type: Couldn't cache CUSA00001: 426 Connection closed; transfer aborted.. ")),
                 qPrintable(run.message()));
        QVERIFY(!run.controlsEnabled());
        QCOMPARE(run.state.all_CUSA.size(), 4); // nothing is undone
        QVERIFY(run.window.isVisible());
    }

    void hangingConsoleFailsInsteadOfFreezing()
    {
        FtpClient::setTimeoutsForTesting({2000, 500});
        ConsolePeer peer(QStringLiteral("standard"), {"--hang-after", "CWD CUSA00002"});
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Run run(peer, QStringLiteral("False"));
        run.connect();
        FtpClient::setTimeoutsForTesting({});
        QVERIFY(run.message().startsWith(
            QLatin1String("Error Type: Couldn't cache CUSA00002: Timed out waiting for the console")));
        QVERIFY(run.cached("CUSA00001").size() > 0); // titles done before the failure stay cached
    }

    void letterInPortSendsNothing()
    {
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Run run(peer, QStringLiteral("False"), peer.portText() + QStringLiteral("a"));
        run.data.write(QStringLiteral("Data/prxUserMeta/Tarnhold/metadata/CUSA00001.png"), "kept");
        run.connect();
        QVERIFY(run.message().startsWith(QLatin1String("Invalid IP or Port (Alphabets not allowed).")));
        QVERIFY(run.controlsEnabled());
        QCOMPARE(run.cached(QStringLiteral("CUSA00001")), QByteArray("kept"));
        // An attempt logs in before the click returns, and the peer logs a command before answering it.
        QCOMPARE(peer.commands(), QStringList());
    }

    void accountDiscoveryListsAccounts()
    {
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Run run(peer, QStringLiteral("False"));
        run.connect(true);
        QCOMPARE(peer.commandsByConnection().value(0),
                 kLogin + QStringList{"CWD system_data/priv/cache/profile/"} + list("LIST "));
        QCOMPARE(run.state.userID, (QStringList{"0x10000001", "0x10000002", "0x10000003"}));
        QVERIFY(!run.controlsEnabled());
    }
};

QTEST_MAIN(TestConnect)
#include "tst_connect.moc"

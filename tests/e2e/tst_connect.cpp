#include "core/ConnectJob.h"
#include "gui/ChangeIconWindow.h"
#include "gui/IPortWindow.h"
#include "gui/Message.h"
#include "platform/FtpClient.h"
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
#include <QTextEdit>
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
        // The attempt runs on its own thread; the window shows its end.
        QTRY_VERIFY_WITH_TIMEOUT(!ui.busy(), 60000);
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
    // One connection at a time unless a test says otherwise: most read the dialogue in order.
    void initTestCase() { ConnectJob::setConnectionsForTesting(1); }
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

    // The console of a good connect is remembered in pref.ini, under the keys Options writes, the
    // other preferences as they were; a failed attempt writes nothing.
    void theConsoleOfAGoodConnectIsRemembered()
    {
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Run run(peer, QStringLiteral("False"), QStringLiteral("1"));
        const QByteArray before = run.data.read(QStringLiteral("Data/Pref/pref.ini"));
        run.ui.Port_input->setText(QStringLiteral("x"));
        run.ui.Port_input->setText(QString());
        run.connect();
        QCOMPARE(run.ui.Status->text(), QStringLiteral("Not Connected"));
        QCOMPARE(run.data.read(QStringLiteral("Data/Pref/pref.ini")), before);

        Run good(peer, QStringLiteral("True"), QStringLiteral("1"));
        good.ui.IP_input->setText(QStringLiteral("127.0.0.1"));
        good.ui.Port_input->setText(peer.portText());
        good.connect();
        QVERIFY(good.ui.window.form<Ui_ChangeIconWindow>());
        QCOMPARE(good.data.read(QStringLiteral("Data/Pref/pref.ini")),
                 ("F:DejaVu Sans\nP:" + peer.portText() + "\nIP:127.0.0.1\nIPath:" + good.data.path() +
                  "\nDPath:" + good.data.path() + "\nHB:True")
                     .toUtf8());
        // The next start offers it.
        AppState state;
        QMainWindow window;
        Ui_IPortWindow next(state);
        next.setupUi(&window, 1920, 1080);
        QCOMPARE(next.Port_input->text(), peer.portText());
        QCOMPARE(next.IP_input->text(), QStringLiteral("127.0.0.1"));
    }

    void failureBeforeConnectedLeavesControlsEnabled_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("text");
        QTest::newRow("login refused") << QString() << QStringList{"--reply", "PASS=530 Login incorrect."}
                                       << "530 Login incorrect.";
        QTest::newRow("no appmeta folder")
            << QString() << QStringList{"--reply", "CWD user/appmeta=550 Invalid directory."}
            << "550 Invalid directory.";
        QTest::newRow("empty port") << "" << QStringList() << "The port \"\" is not a whole number";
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
        // The message names the address and says what to check.
        const QString address = "127.0.0.1:" + (port.isNull() ? peer.portText() : port);
        QVERIFY2(run.message().startsWith("Error Type: Couldn't connect to " + address + ": " + text + "\n"),
                 qPrintable(run.message()));
        for (const char* check : {"FTP payload is running", "1337", "2121", "same network", "Troubleshooting"})
            QVERIFY2(run.message().contains(QLatin1String(check)), check);
        QCOMPARE(run.ui.window.window()->windowTitle(), QStringLiteral("Error"));
        QCOMPARE(run.ui.window.window()->parentWidget(), &run.window);
        QVERIFY(run.controlsEnabled());
        QVERIFY(run.window.isVisible());
    }

    // A failure after "Connected" leaves the window ready: a second attempt, here against a
    // console that works, opens the editor without a restart.
    void failureWhileCachingLeavesTheWindowReady()
    {
        ConsolePeer peer(QStringLiteral("standard"), {"--drop-data", "RETR icon0.png"});
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Run run(peer, QStringLiteral("False"));
        run.connect();
        QCOMPARE(run.ui.Status->text(), QStringLiteral("Not Connected"));
        // Every title failed: the message says how many, and which failed first.
        QVERIFY2(run.message().startsWith("Error Type: The console at 127.0.0.1:" + peer.portText() +
                                          " answered, but then this failed: No title could be cached: 4 of the 5 "
                                          "titles failed (Logs.txt names each). The first: Couldn't cache CUSA00001: "
                                          "426 Connection closed; transfer aborted.. "),
                 qPrintable(run.message()));
        QVERIFY(run.controlsEnabled());
        QCOMPARE(run.ui.Connect_btn->text(), QStringLiteral("Connect PS4"));
        QCOMPARE(run.ui.CacheBar->value(), 0);
        QVERIFY(run.window.isVisible());
        QVERIFY(!run.ui.window.form<Ui_ChangeIconWindow>());

        ConsolePeer working;
        QVERIFY2(working.isReady(), qPrintable(working.error()));
        run.ui.Port_input->setText(working.portText());
        run.connect();
        QVERIFY(run.ui.window.form<Ui_ChangeIconWindow>());
        QCOMPARE(run.state.all_CUSA.size(), 4); // the second attempt's own, not added to the first's
        QCOMPARE(run.state.Game.value("CUSA00001"), QStringLiteral("Astral Tide"));
        QVERIFY(!run.window.isVisible());
    }

    // A title whose dialogue stops mid-way is skipped, and the next title starts on a new
    // connection in step with the console: nothing the silent one left in flight is read.
    void hangingTitleIsSkippedAndTheNextStartsInStep()
    {
        FtpClient::setTimeoutsForTesting({2000, 500});
        ConsolePeer peer(QStringLiteral("standard"), {"--hang-after", "RETR pronunciation.xml"});
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        // Only the first title has a pronunciation file, so only its dialogue hangs.
        for (const char* file :
             {"user/appmeta/CUSA00004/pronunciation.xml", "user/appmeta/external/CUSA10001/pronunciation.xml"})
            QVERIFY(QFile::remove(peer.file(QLatin1String(file))));
        Run run(peer, QStringLiteral("False"));
        run.connect();
        FtpClient::setTimeoutsForTesting({});

        const QList<QStringList> sessions = peer.commandsByConnection();
        const int hung = sessions.indexOf(kLogin + QStringList{"CWD user/appmeta", "CWD CUSA00001"} + list("LIST") +
                                          retr("pronunciation.xml"));
        QVERIFY2(hung > 0, qPrintable(sessions.last().join(QLatin1Char('|'))));
        const QStringList next =
            kLogin + QStringList{"CWD user/appmeta", "CWD CUSA00002"} + list("LIST") + retr("icon0.png");
        QCOMPARE(sessions.value(hung + 1), next);
        const QMap<QString, QString> others{
            {"CUSA00002", "Unknown"}, {"CUSA00004", "Unknown"}, {"CUSA10001", "Unknown"}};
        QCOMPARE(run.state.Game, others);
        QVERIFY(!QFile::exists(run.data.file("Data/prxUserMeta/Tarnhold/metadata/CUSA00001.png")));
        QCOMPARE(run.cached("CUSA00002"), peer.read("user/appmeta/CUSA00002/icon0.png"));
        auto* editor = run.ui.window.form<Ui_ChangeIconWindow>();
        QVERIFY(editor);
        QVERIFY2(editor->Logs->toPlainText().contains(
                     "[Warning] : Skipped CUSA00001: Timed out waiting for the console to send a reply"),
                 qPrintable(editor->Logs->toPlainText()));
    }

    // One odd entry of a console's listing never takes the other titles down: it is skipped with a
    // warning in Logs.txt and in the editor's log, and the editor opens on the others.
    void oneBadTitleIsSkipped_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("folder");           // a title folder written into user/appmeta
        QTest::addColumn<QByteArray>("pronunciation"); // its pronunciation.xml, none when null
        QTest::addColumn<bool>("icon");                // whether it has an icon0.png
        QTest::addColumn<QString>("entry");            // the editor's log entry
        QTest::addColumn<QString>("logged");           // what the warning line in Logs.txt holds
        const QString nulName = QStringLiteral("CUSA0\\x00BAD");
        const QString unsafe = QStringLiteral(": its name can't be used as a local file name");
        const QString longName = QStringLiteral("CUSA") + QString(296, QLatin1Char('x'));
        QTest::newRow("NUL in a name") << QStringList{"--list-entry", "CUSA0\\x00BAD"} << QString() << QByteArray()
                                       << false << "Skipped " + nulName + unsafe << "\"" + nulName + "\"";
        QTest::newRow("a plain file named like a title") << QStringList() << "CUSA_readme.txt" << QByteArray() << false
                                                         << "Skipped CUSA_readme.txt: 550 Invalid directory."
                                                         << "Couldn't cache CUSA_readme.txt: 550 Invalid directory.";
        QTest::newRow("a 300-byte name") << QStringList{"--list-entry", longName} << QString() << QByteArray() << false
                                         << "Skipped " + longName + unsafe << "\"" + longName + "\"";
        QTest::newRow("a pronunciation file that isn't UTF-8")
            << QStringList() << "CUSA00005" << QByteArray("  <text>Caf\xe9</text>\n") << true
            << "Skipped CUSA00005: pronunciation.xml is not valid UTF-8 text"
            << "Couldn't cache CUSA00005: pronunciation.xml is not valid UTF-8 text";
        QTest::newRow("a text line without >")
            << QStringList() << "CUSA00005" << QByteArray("  the text is missing\n") << true
            << "Skipped CUSA00005: A title line of pronunciation.xml has no \">\": the text is missing"
            << "Couldn't cache CUSA00005: A title line of pronunciation.xml has no \">\"";
        QTest::newRow("a pronunciation file without an icon")
            << QStringList() << "CUSA00005" << QByteArray("  <text>No Icon</text>\n") << false
            << "Skipped CUSA00005: 550 File not found."
            << "Couldn't cache CUSA00005: 550 File not found.";
    }
    void oneBadTitleIsSkipped()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, folder);
        QFETCH(QByteArray, pronunciation);
        QFETCH(bool, icon);
        QFETCH(QString, entry);
        QFETCH(QString, logged);
        ConsolePeer peer(QStringLiteral("standard"), faults);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QString odd = "user/appmeta/" + folder;
        if (folder.endsWith(QLatin1String(".txt"))) {
            QFile plain(peer.file(odd));
            QVERIFY(plain.open(QIODevice::WriteOnly) && plain.write("not a title folder") > 0);
        } else if (!folder.isEmpty()) {
            QVERIFY(QDir().mkpath(peer.file(odd)));
            if (icon)
                QVERIFY(QFile::copy(peer.file("user/appmeta/CUSA00002/icon0.png"), peer.file(odd + "/icon0.png")));
            QFile file(peer.file(odd + "/pronunciation.xml"));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(pronunciation) == pronunciation.size());
        }
        Run run(peer, QStringLiteral("False"));

        run.connect();

        // The other titles are cached, and only they.
        const QMap<QString, QString> others{{"CUSA00001", "Astral Tide"},
                                            {"CUSA00002", "Unknown"},
                                            {"CUSA00004", "Moss Garden"},
                                            {"CUSA10001", "Far Shore"}};
        QCOMPARE(run.state.Game, others);
        QCOMPARE(QDir(run.data.file("Data/prxUserMeta/Tarnhold/metadata")).entryList(QDir::Files),
                 (QStringList{"CUSA00001.png", "CUSA00002.png", "CUSA00004.png", "CUSA10001.png"}));
        QCOMPARE(run.cached("CUSA10001"), peer.read("user/appmeta/external/CUSA10001/icon0.png"));
        // The editor opened, with the skip after the connected line.
        QCOMPARE(run.ui.Status->text(), QStringLiteral("Connected"));
        auto* editor = run.ui.window.form<Ui_ChangeIconWindow>();
        QVERIFY(editor);
        QVERIFY(run.ui.window.window()->isVisible());
        QCOMPARE(editor->GameTitles->count(), 4);
        const QString shown = editor->Logs->toPlainText();
        const int connected = shown.indexOf(QLatin1String("*Connected to PS4: 127.0.0.1*"));
        QVERIFY2(connected >= 0 && shown.indexOf("[Warning] : " + entry) > connected, qPrintable(shown));
        QVERIFY(editor->logging.contains(QLatin1String("color:#ffaa00'>[Warning] : Skipped ")));
        const QString log = QString::fromLocal8Bit(run.data.read(QStringLiteral("Logs.txt")));
        QVERIFY2(log.contains(QLatin1String(" | _DEV Warning: ")) && log.contains(logged), qPrintable(log));
        QVERIFY2(!log.contains(QChar(0)), "a name is logged without its control characters");
    }

    // A NUL inside a title line ends neither the line nor the file: the last "text" line still
    // gives the title, NUL and all.
    void nulInATitleLineKeepsTheWholeFile()
    {
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        QVERIFY(QDir().mkpath(peer.file("user/appmeta/CUSA00005")));
        QVERIFY(
            QFile::copy(peer.file("user/appmeta/CUSA00002/icon0.png"), peer.file("user/appmeta/CUSA00005/icon0.png")));
        QFile file(peer.file("user/appmeta/CUSA00005/pronunciation.xml"));
        const QByteArray xml = QByteArray("<text>A") + '\0' + QByteArray("B</text>\n<text>Last Title</text>\n");
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(xml) == xml.size());
        file.close();
        Run run(peer, QStringLiteral("False"));
        run.connect();
        QCOMPARE(run.state.Game.value("CUSA00005"), QStringLiteral("Last Title"));
    }

    // However many names of a listing can't be local file names, each listing adds one line to
    // Logs.txt naming the first few, and the editor's log as many entries and a count.
    void unsafeNamesAreLoggedBounded()
    {
        QStringList faults;
        for (int i = 0; i < 8; ++i)
            faults << "--list-entry" << QStringLiteral("CUSA%1\\x01").arg(i);
        ConsolePeer peer(QStringLiteral("standard"), faults);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Run run(peer, QStringLiteral("False"));

        run.connect();

        const QStringList lines = QString::fromLocal8Bit(run.data.read(QStringLiteral("Logs.txt")))
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QString named = QStringLiteral("\"CUSA0\\x01\", \"CUSA1\\x01\", \"CUSA2\\x01\", \"CUSA3\\x01\", "
                                             "\"CUSA4\\x01\" and 3 more");
        QCOMPARE(lines.size(), 2); // one per storage folder
        QVERIFY2(lines.at(0).endsWith(" | _DEV Warning: Skipped 8 title folders in user/appmeta whose names can't "
                                      "be used as local file names: " +
                                      named),
                 qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).contains(QLatin1String("in user/appmeta/external whose")), qPrintable(lines.at(1)));
        auto* editor = run.ui.window.form<Ui_ChangeIconWindow>();
        QVERIFY(editor);
        const QString shown = editor->Logs->toPlainText();
        QCOMPARE(shown.count(QLatin1String("[Warning] : Skipped ")), 12);
        QVERIFY2(shown.contains(QLatin1String("[Warning] : Skipped 3 more title folders in user/appmeta: their "
                                              "names can't be used as local file names")),
                 qPrintable(shown));
        QCOMPARE(run.state.Game.size(), 4);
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

    // Several connections at once: each sends the dialogue one connection sends for its title,
    // and the attempt ends with the same cache, titles and editor as one connection gives.
    void parallelConnectionsEndAsOneDoes_data()
    {
        QTest::addColumn<int>("connections");
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("the default") << 0 << QStringList();
        QTest::newRow("a console serving one client") << 0 << QStringList{"--max-clients", "1"};
        QTest::newRow("a console serving two clients") << 0 << QStringList{"--max-clients", "2"};
    }
    void parallelConnectionsEndAsOneDoes()
    {
        QFETCH(int, connections);
        QFETCH(QStringList, faults);
        auto titlesOf = [](const Ui_ChangeIconWindow* editor) {
            QStringList shown;
            for (int i = 0; editor && i < editor->GameTitles->count(); ++i)
                shown.append(editor->GameTitles->itemText(i));
            return shown;
        };
        ConsolePeer sequential;
        QVERIFY2(sequential.isReady(), qPrintable(sequential.error()));
        Run one(sequential, QStringLiteral("True"));
        one.connect();
        const auto* oneEditor = one.ui.window.form<Ui_ChangeIconWindow>();
        QVERIFY(oneEditor);

        ConnectJob::setConnectionsForTesting(connections);
        ConsolePeer peer(QStringLiteral("standard"), faults);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Run many(peer, QStringLiteral("True"));
        many.connect();
        ConnectJob::setConnectionsForTesting(1);
        const auto* editor = many.ui.window.form<Ui_ChangeIconWindow>();
        QVERIFY2(editor, qPrintable(many.message()));

        auto dialogues = [](const ConsolePeer& p) {
            QSet<QString> set;
            for (const QStringList& connection : p.commandsByConnection())
                set.insert(connection.join(QLatin1Char('|')));
            return set;
        };
        QCOMPARE(dialogues(peer), dialogues(sequential));
        QCOMPARE(many.state.Game, one.state.Game);
        QCOMPARE(many.state.all_CUSA, one.state.all_CUSA);
        QCOMPARE(titlesOf(editor), titlesOf(oneEditor));
        for (const QString& id : one.state.Game.keys())
            QCOMPARE(many.cached(id), one.cached(id));
    }

    // One title's download failing on one connection while others run: that title is skipped
    // with its warning, the rest cached.
    void aTitleFailingOnOneConnectionIsSkipped()
    {
        ConnectJob::setConnectionsForTesting(0);
        ConsolePeer peer(QStringLiteral("standard"), {"--drop-data", "RETR#3"});
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Run run(peer, QStringLiteral("False"));
        run.connect();
        ConnectJob::setConnectionsForTesting(1);
        auto* editor = run.ui.window.form<Ui_ChangeIconWindow>();
        QVERIFY2(editor, qPrintable(run.message()));
        QCOMPARE(run.state.skipped.size(), 1);
        QVERIFY2(run.state.skipped.first().contains(QLatin1String("426 Connection closed")),
                 qPrintable(run.state.skipped.first()));
        QCOMPARE(run.state.Game.size(), 3); // of the four with an icon
        for (const QString& id : run.state.Game.keys()) {
            const QString folder = id == QLatin1String("CUSA10001") ? "user/appmeta/external/" : "user/appmeta/";
            QCOMPARE(run.cached(id), peer.read(folder + id + "/icon0.png"));
        }
    }

    // A connection the console drops for good while others run: the attempt fails cleanly, with
    // no connection left open, no partial cache file, and the window ready.
    void aConnectionLostFailsTheAttemptCleanly()
    {
        ConnectJob::setConnectionsForTesting(0);
        ConsolePeer peer(QStringLiteral("standard"), {"--reply", "CWD#4=421 Service not available."});
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Run run(peer, QStringLiteral("False"));
        run.connect();
        ConnectJob::setConnectionsForTesting(1);
        QCOMPARE(run.ui.Status->text(), QStringLiteral("Not Connected"));
        QVERIFY2(run.message().contains(QLatin1String("421 Service not available.")), qPrintable(run.message()));
        QVERIFY(run.controlsEnabled());
        QVERIFY(!run.ui.window.form<Ui_ChangeIconWindow>());
        const int seen = peer.commands().size();
        QTest::qWait(300); // a connection still open would go on talking
        QCOMPARE(peer.commands().size(), seen);
        const QString cache = QStringLiteral("Data/prxUserMeta/Tarnhold/metadata/");
        for (const QString& name : QDir(run.data.file(cache)).entryList(QDir::Files)) {
            const QString id = name.chopped(4);
            QCOMPARE(run.cached(id), peer.read("user/appmeta/" + id + "/icon0.png"));
        }
    }
};

QTEST_MAIN(TestConnect)
#include "tst_connect.moc"

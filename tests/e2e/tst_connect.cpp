#include "core/ConnectJob.h"
#include "core/TitleCache.h"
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

#include <memory>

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

// A connect of the job alone in the current data folder.
struct JobConnect {
    Job::Outcome outcome;
    QString failure;
    ConnectJob::Found found;
};

JobConnect connectJob(const ConsolePeer& peer, bool refresh = false)
{
    ConnectJob job(ConnectJob::Titles, QStringLiteral("127.0.0.1"), peer.portText(), QStringLiteral("False"));
    job.setRefresh(refresh);
    job.start();
    job.wait();
    return {job.outcome(), job.failure(), job.found()};
}

// Every file of the icon cache but its record, which cacheRecord() gives.
QMap<QString, QByteArray> cacheFiles(const TestDataDir& data)
{
    QMap<QString, QByteArray> files;
    const QString cache = QStringLiteral("Data/prxUserMeta/Tarnhold/metadata/");
    for (const QString& name : QDir(data.file(cache)).entryList(QDir::Files | QDir::Hidden))
        if (name != QLatin1String(".manifest.json"))
            files.insert(name, data.read(cache + name));
    return files;
}

// The icon cache's record, without the local write times (two folders never share them).
QHash<QString, CacheManifest::Entry> cacheRecord()
{
    QHash<QString, CacheManifest::Entry> entries = TitleCache::loadManifest().entries;
    for (CacheManifest::Entry& e : entries)
        e.iconWritten = 0;
    return entries;
}

// What the connections from `from` on fetched, as "<title ID>/<file>", sorted.
QStringList fetched(const ConsolePeer& peer, int from = 0)
{
    QStringList files;
    for (const QStringList& connection : peer.commandsByConnection().mid(from)) {
        QString id;
        for (const QString& command : connection) {
            if (command.startsWith(QLatin1String("CWD ")))
                id = command.mid(4);
            else if (command.startsWith(QLatin1String("RETR ")))
                files.append(id + QLatin1Char('/') + command.mid(5));
        }
    }
    files.sort();
    return files;
}

// Every file the console holds, as "<title ID>/<file>" for the titles in `ids`' folders.
QStringList everyTitleFile(const ConsolePeer& peer, const QStringList& ids)
{
    QStringList files;
    for (const QString& id : ids) {
        const QString folder =
            (id.startsWith(QLatin1String("CUSA1")) ? "user/appmeta/external/" : "user/appmeta/") + id;
        for (const QString& name : {QStringLiteral("icon0.png"), QStringLiteral("pronunciation.xml")})
            if (QFile::exists(peer.file(folder + QLatin1Char('/') + name)))
                files.append(id + QLatin1Char('/') + name);
    }
    files.sort();
    return files;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

class TestConnect : public QObject {
    Q_OBJECT
private slots:
    // One connection at a time unless a test says otherwise: most read the dialogue in order.
    void initTestCase()
    {
        ConnectJob::setConnectionsForTesting(1);
        // The dialogues checked here are the connect's alone: the editor fetches no background.
        Ui_ChangeIconWindow::setBackgroundDelayForTesting(-1);
    }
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
        // Caching: a connection of its own for every title, none with nothing to do, and a RETR only
        // of what the title's listing names.
        const QStringList internal{"LAPY10010", "NPXS20001", "CUSA00001", "CUSA00002", "CUSA00003", "CUSA00004"};
        const QStringList named{"NPXS20001", "CUSA00001", "CUSA00004", "CUSA10001"};
        const QStringList iconOnly{"LAPY10010", "CUSA00002"};
        auto cacheFolder = [&](const QString& folder, const QStringList& ids) {
            for (const QString& id : ids) {
                QStringList session = kLogin + QStringList{"CWD " + folder, "CWD " + id} + list("LIST");
                if (named.contains(id))
                    session += retr("pronunciation.xml") + retr("icon0.png");
                else if (iconOnly.contains(id))
                    session += retr("icon0.png");
                expected.append(session);
            }
        };
        cacheFolder("user/appmeta", internal);
        cacheFolder("user/appmeta/external", {"CUSA10001"});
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
        QVERIFY(!QFile::exists(run.data.file("Data/prxUserMeta/Tarnhold/metadata/STALE0001.png")));
        QCOMPARE(run.data.read("Data/prxUserMeta/All Games.dat"), QByteArray("CUSA10001\n"));
        QVERIFY(run.data.read("Data/prxUserMeta/directories in system.dat").endsWith(" CUSA10001\n"));

        // Seven titles: the bar is the share of them settled, one step each.
        const QList<int> values{14, 28, 42, 57, 71, 85, 100};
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

        // A title whose connection stops answering is tried once more on a new connection.
        const QList<QStringList> sessions = peer.commandsByConnection();
        const QStringList hanging =
            kLogin + QStringList{"CWD user/appmeta", "CWD CUSA00001"} + list("LIST") + retr("pronunciation.xml");
        const int hung = sessions.indexOf(hanging);
        QVERIFY2(hung > 0, qPrintable(sessions.last().join(QLatin1Char('|'))));
        QCOMPARE(sessions.value(hung + 1), hanging);
        const QStringList next =
            kLogin + QStringList{"CWD user/appmeta", "CWD CUSA00002"} + list("LIST") + retr("icon0.png");
        QCOMPARE(sessions.value(hung + 2), next);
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
            << "Skipped CUSA00005: its folder lists pronunciation.xml but no icon0.png"
            << "Couldn't cache CUSA00005: its folder lists pronunciation.xml but no icon0.png";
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
        // A title that failed on its way stays listed, marked and not editable; a folder that
        // names no title (no icon, or a name unfit for a file) is not listed.
        const bool failed = !folder.isEmpty() && !entry.endsWith(QLatin1String("no icon0.png"));
        QCOMPARE(editor->GameTitles->count(), failed ? 5 : 4);
        if (failed) {
            const int at = editor->imgs.indexOf(folder + ".png");
            QVERIFY(at >= 0 && !editor->ready(at));
            QVERIFY(editor->GameTitles->itemText(at).endsWith(folder + " (couldn't be cached)"));
        }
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

    // Titles that lack icon0.png, pronunciation.xml or both: nothing is asked that a title's listing
    // doesn't name, so the payload's stale close never strikes, and every listed icon is right.
    void onlyListedFilesAreFetched()
    {
        ConnectJob::setConnectionsForTesting(0);
        ConsolePeer peer(QStringLiteral("standard"), {"--stale-close"});
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        // CUSA00002 has only an icon, CUSA00003 neither; CUSA00005 only a pronunciation file.
        QVERIFY(QDir().mkpath(peer.file("user/appmeta/CUSA00005")));
        QVERIFY(writeFile(peer.file("user/appmeta/CUSA00005/pronunciation.xml"), "  <text>No Icon</text>\n"));
        Run run(peer, QStringLiteral("False"));
        run.connect();
        ConnectJob::setConnectionsForTesting(1);

        QVERIFY2(run.ui.window.form<Ui_ChangeIconWindow>(), qPrintable(run.message()));
        const QStringList ids{"CUSA00001", "CUSA00002", "CUSA00003", "CUSA00004", "CUSA00005", "CUSA10001"};
        // The folder without an icon shows nothing, so nothing of it is fetched.
        QCOMPARE(fetched(peer), everyTitleFile(peer, QStringList(ids).replaceInStrings("CUSA00005", "none")));
        const QMap<QString, QString> titles{{"CUSA00001", "Astral Tide"},
                                            {"CUSA00002", "Unknown"},
                                            {"CUSA00004", "Moss Garden"},
                                            {"CUSA10001", "Far Shore"}};
        QCOMPARE(run.state.Game, titles);
        for (const QString& id : titles.keys()) {
            const QString folder = id == QLatin1String("CUSA10001") ? "user/appmeta/external/" : "user/appmeta/";
            QCOMPARE(run.cached(id), peer.read(folder + id + "/icon0.png"));
        }
        QCOMPARE(run.state.skipped, QStringList{"CUSA00005: its folder lists pronunciation.xml but no icon0.png"});
    }

    // A download that isn't the file its listing named fails its title, never becomes a cached
    // icon, and leaves the other titles cached.
    void aShortDownloadIsRefused_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<bool>("emptyIcon");
        QTest::addColumn<QString>("skipped");
        QTest::newRow("a short icon") << QStringList{"--short-data", "RETR#2"} << false
                                      << "CUSA00001: icon0.png came short: ";
        QTest::newRow("a short pronunciation file")
            << QStringList{"--short-data", "RETR#1"} << false << "CUSA00001: pronunciation.xml came short: ";
        QTest::newRow("an icon listed as empty")
            << QStringList() << true << "CUSA00001: the console lists icon0.png as empty";
    }
    void aShortDownloadIsRefused()
    {
        QFETCH(QStringList, faults);
        QFETCH(bool, emptyIcon);
        QFETCH(QString, skipped);
        ConsolePeer peer(QStringLiteral("standard"), faults);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        if (emptyIcon)
            QVERIFY(writeFile(peer.file("user/appmeta/CUSA00001/icon0.png"), QByteArray()));
        Run run(peer, QStringLiteral("False"));
        run.connect();

        QVERIFY2(run.ui.window.form<Ui_ChangeIconWindow>(), qPrintable(run.message()));
        QCOMPARE(run.state.skipped.size(), 1);
        QVERIFY2(run.state.skipped.first().startsWith(skipped), qPrintable(run.state.skipped.first()));
        QVERIFY(!run.state.Game.contains("CUSA00001"));
        QVERIFY(!QFile::exists(run.data.file("Data/prxUserMeta/Tarnhold/metadata/CUSA00001.png")));
        QCOMPARE(run.state.Game.size(), 3);
        for (const QString& id : run.state.Game.keys()) {
            const QString folder = id == QLatin1String("CUSA10001") ? "user/appmeta/external/" : "user/appmeta/";
            QCOMPARE(run.cached(id), peer.read(folder + id + "/icon0.png"));
        }
        if (emptyIcon)
            QVERIFY(!fetched(peer).contains("CUSA00001/icon0.png"));
    }

    // A connection the console drops costs its title one more go on a new connection, not the
    // connect; a title that drops again is the only one left out.
    void aDroppedConnectionCostsOneRetry_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<int>("connections"); // 0 for the application's own number
        QTest::addColumn<QString>("lost");    // the title left out, if any; "?" for any that dropped twice
        QTest::newRow("one drop mid-download") << QStringList{"--close-on", "RETR#3"} << 0 << QString();
        QTest::newRow("one drop before a listing") << QStringList{"--close-on", "LIST#5"} << 0 << QString();
        QTest::newRow("a drop in discovery") << QStringList{"--close-on", "LIST#2"} << 0 << QString();
        // One connection, so the seed picks the same commands every run.
        QTest::newRow("random drops") << QStringList{"--random-close", "4", "--random-close-rate", "0.1",
                                                     "--seed",         "25"}
                                      << 1 << QStringLiteral("?");
        QTest::newRow("a title that drops every time")
            << QStringList{"--close-on", "CWD CUSA00002"} << 0 << QStringLiteral("CUSA00002");
    }
    void aDroppedConnectionCostsOneRetry()
    {
        QFETCH(QStringList, faults);
        QFETCH(int, connections);
        QFETCH(QString, lost);
        ConnectJob::setConnectionsForTesting(connections);
        ConsolePeer peer(QStringLiteral("standard"), faults);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Run run(peer, QStringLiteral("False"));
        run.connect();
        ConnectJob::setConnectionsForTesting(1);

        QVERIFY2(run.ui.window.form<Ui_ChangeIconWindow>(), qPrintable(run.message()));
        const QString log = QString::fromLocal8Bit(run.data.read(QStringLiteral("Logs.txt")));
        QVERIFY2(log.contains(QLatin1String(" again on a new connection")), qPrintable(log));
        // A title left out was dropped on both its tries, and says so.
        QStringList gone;
        for (const QString& entry : run.state.skipped) {
            const QString id = entry.section(QStringLiteral(": "), 0, 0);
            QVERIFY2(entry.startsWith(id + ": The console closed the connection"), qPrintable(entry));
            int tries = 0;
            for (const QString& command : peer.commands())
                tries += command == "CWD " + id;
            QCOMPARE(tries, 2);
            gone.append(id);
        }
        if (lost != QLatin1String("?"))
            QCOMPARE(gone, lost.isEmpty() ? QStringList() : QStringList{lost});
        QStringList all = run.state.Game.keys() + gone;
        all.sort();
        QCOMPARE(all, (QStringList{"CUSA00001", "CUSA00002", "CUSA00004", "CUSA10001"}));
        for (const QString& id : run.state.Game.keys()) {
            const QString folder = id == QLatin1String("CUSA10001") ? "user/appmeta/external/" : "user/appmeta/";
            QCOMPARE(run.cached(id), peer.read(folder + id + "/icon0.png"));
        }
        QCOMPARE(QDir(run.data.file("Data/prxUserMeta/Tarnhold/metadata")).entryList(QDir::Files).size(),
                 run.state.Game.size());
    }

    // A second connect asks only for what the console changed since the first, and leaves the
    // cache as a fresh connect would.
    void aSecondConnectFetchesOnlyWhatChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("expected"); // what the second connect fetches; "all" for everything
        const QStringList all{"all"};
        QTest::newRow("nothing") << "nothing" << QStringList();
        QTest::newRow("one changed icon") << "icon" << QStringList{"CUSA00001/icon0.png"};
        QTest::newRow("one changed pronunciation file") << "names" << QStringList{"CUSA00004/pronunciation.xml"};
        QTest::newRow("a vanished pronunciation file") << "no names" << QStringList();
        QTest::newRow("one new title") << "new title"
                                       << QStringList{"CUSA00005/icon0.png", "CUSA00005/pronunciation.xml"};
        QTest::newRow("one removed title") << "removed title" << QStringList();
        QTest::newRow("another console with the same IDs") << "other console" << all;
        QTest::newRow("a damaged cache file") << "damaged" << QStringList{"CUSA00002/icon0.png"};
        QTest::newRow("a missing cache file") << "missing" << QStringList{"CUSA00004/icon0.png"};
        QTest::newRow("an older cache layout") << "older layout" << all;
        QTest::newRow("a refresh") << "refresh" << all;
        QTest::newRow("an icon Orvelle sent") << "sent" << QStringList();
    }
    void aSecondConnectFetchesOnlyWhatChanged()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, expected);
        ConnectJob::setConnectionsForTesting(0);
        ConsolePeer first;
        QVERIFY2(first.isReady(), qPrintable(first.error()));
        // Another console: the same tree behind another address.
        std::unique_ptr<ConsolePeer> other;
        if (change == "other console") {
            other = std::make_unique<ConsolePeer>();
            QVERIFY2(other->isReady(), qPrintable(other->error()));
        }
        const ConsolePeer& peer = other ? *other : first;
        const QString cache = QStringLiteral("Data/prxUserMeta/Tarnhold/metadata/");
        const QStringList ids{"CUSA00001", "CUSA00002", "CUSA00003", "CUSA00004", "CUSA00005", "CUSA10001"};

        QMap<QString, QByteArray> again;
        QHash<QString, CacheManifest::Entry> record;
        ConnectJob::Found found;
        int from = 0;
        {
            TestDataDir data;
            QCOMPARE(connectJob(first).outcome, Job::Outcome::Done);
            if (change == "icon") {
                QVERIFY(QFile::remove(first.file("user/appmeta/CUSA00001/icon0.png")));
                QVERIFY(QFile::copy(first.file("user/appmeta/CUSA00002/icon0.png"),
                                    first.file("user/appmeta/CUSA00001/icon0.png")));
            } else if (change == "names") {
                QVERIFY(writeFile(first.file("user/appmeta/CUSA00004/pronunciation.xml"),
                                  "<?xml version=\"1.0\"?>\n  <text>Moss Garden Remastered</text>\n"));
            } else if (change == "no names") {
                QVERIFY(QFile::remove(first.file("user/appmeta/CUSA00001/pronunciation.xml")));
            } else if (change == "new title") {
                QVERIFY(QDir().mkpath(first.file("user/appmeta/CUSA00005")));
                QVERIFY(QFile::copy(first.file("user/appmeta/CUSA00004/icon0.png"),
                                    first.file("user/appmeta/CUSA00005/icon0.png")));
                QVERIFY(writeFile(first.file("user/appmeta/CUSA00005/pronunciation.xml"), "  <text>Fifth</text>\n"));
            } else if (change == "removed title") {
                QVERIFY(QDir(first.file("user/appmeta/CUSA00004")).removeRecursively());
            } else if (change == "damaged") {
                const QByteArray bytes = data.read(cache + "CUSA00002.png");
                data.write(cache + "CUSA00002.png", QByteArray(bytes.size(), 'x'));
            } else if (change == "missing") {
                QVERIFY(QFile::remove(data.file(cache + "CUSA00004.png")));
            } else if (change == "older layout") {
                QVERIFY(QFile::remove(data.file(cache + ".manifest.json")));
            } else if (change == "sent") {
                // As an icon run does: the new icon on the console and in the icon cache, then the note.
                const QByteArray sent = first.read("user/appmeta/CUSA00004/icon0.png");
                QVERIFY(writeFile(first.file("user/appmeta/CUSA00001/icon0.png"), sent));
                data.write(cache + "CUSA00001.png", sent);
                TitleCache::noteIconSent(QStringLiteral("CUSA00001"));
            }
            from = peer.commandsByConnection().size();
            const JobConnect second = connectJob(peer, change == "refresh");
            QCOMPARE(second.outcome, Job::Outcome::Done);
            found = second.found;
            again = cacheFiles(data);
            record = cacheRecord();
        }
        if (expected == QStringList{"all"})
            expected = everyTitleFile(peer, ids);
        QCOMPARE(fetched(peer, from), expected);

        // The same cache, record included, and the same titles as a first connect makes.
        TestDataDir fresh;
        const JobConnect reference = connectJob(peer);
        QCOMPARE(reference.outcome, Job::Outcome::Done);
        QCOMPARE(found.Game, reference.found.Game);
        QCOMPARE(again, cacheFiles(fresh));
        QVERIFY(!record.isEmpty());
        QVERIFY(record == cacheRecord());
        ConnectJob::setConnectionsForTesting(1);
    }

    // An ID listed twice (on both storages, or a bogus entry) whose one copy fails: the good copy
    // is cached and shown, the failure is said for that copy only.
    void aFailingCopyOfADuplicateIdSpoilsNothing_data()
    {
        QTest::addColumn<QString>("bad");    // the copy that fails
        QTest::addColumn<bool>("plainFile"); // a bogus entry; otherwise a folder with a broken pronunciation file
        QTest::addColumn<QString>("good");   // the copy whose icon is cached
        QTest::addColumn<QString>("reason");
        QTest::newRow("a bogus external entry") << "user/appmeta/external/CUSA00001" << true << "user/appmeta/CUSA00001"
                                                << "550 Invalid directory.";
        QTest::newRow("a broken external copy")
            << "user/appmeta/external/CUSA00001" << false << "user/appmeta/CUSA00001"
            << "pronunciation.xml is not valid UTF-8 text";
        // The external copy is the one the editor changes, so it is tried first: the bogus one is never asked.
        QTest::newRow("a bogus internal entry")
            << "user/appmeta/CUSA10001" << true << "user/appmeta/external/CUSA10001" << QString();
    }
    void aFailingCopyOfADuplicateIdSpoilsNothing()
    {
        QFETCH(QString, bad);
        QFETCH(bool, plainFile);
        QFETCH(QString, good);
        QFETCH(QString, reason);
        ConnectJob::setConnectionsForTesting(0);
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QString id = bad.section(QLatin1Char('/'), -1);
        if (plainFile) {
            QVERIFY(writeFile(peer.file(bad), "a plain file named like a title"));
        } else {
            QVERIFY(QDir().mkpath(peer.file(bad)));
            QVERIFY(QFile::copy(peer.file("user/appmeta/CUSA00002/icon0.png"), peer.file(bad + "/icon0.png")));
            QVERIFY(writeFile(peer.file(bad + "/pronunciation.xml"), "  <text>Caf\xe9</text>\n"));
        }
        Run run(peer, QStringLiteral("False"));
        run.connect();
        ConnectJob::setConnectionsForTesting(1);

        auto* editor = run.ui.window.form<Ui_ChangeIconWindow>();
        QVERIFY2(editor, qPrintable(run.message()));
        QVERIFY(run.state.Game.contains(id));
        QCOMPARE(run.cached(id), peer.read(good + "/icon0.png"));
        QCOMPARE(run.state.skipped, reason.isEmpty() ? QStringList()
                                                     : QStringList{id + ": " + reason + " (in " +
                                                                   bad.section(QLatin1Char('/'), 0, -2) + ")"});
        QCOMPARE(editor->GameTitles->count(), run.state.Game.size());
    }

    // A cache folder that is a link: Connect refuses it and empties nothing where it leads.
    void aLinkedCacheFolderIsRefused_data()
    {
        QTest::addColumn<bool>("avatars");
        QTest::addColumn<QString>("folder");
        QTest::newRow("icon cache") << false << "Data/prxUserMeta/Tarnhold/metadata";
        QTest::newRow("profile cache") << true << "Data/prxUserMeta/Tarnhold/metaprodata";
    }
    void aLinkedCacheFolderIsRefused()
    {
        QFETCH(bool, avatars);
        QFETCH(QString, folder);
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Run run(peer, QStringLiteral("False"));
        QTemporaryDir elsewhere;
        QVERIFY(writeFile(elsewhere.filePath("private.png"), "the user's own file"));
        QVERIFY(QDir(run.data.file(folder)).removeRecursively());
        QVERIFY(QFile::link(elsewhere.path(), run.data.file(folder)));

        run.connect(avatars);

        QVERIFY2(run.message().contains(" is a symbolic link; Orvelle won't empty or fill a folder somewhere else"),
                 qPrintable(run.message()));
        QVERIFY(!run.ui.window.form<Ui_ChangeIconWindow>());
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{"private.png"});
        QCOMPARE(peer.commands(), QStringList());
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

    // A console that refuses every connection after discovery: the attempt fails cleanly, with no
    // connection left open, no partial cache file, and the window ready.
    void aConsoleRefusingEveryConnectionFailsTheAttemptCleanly()
    {
        ConnectJob::setConnectionsForTesting(0);
        QStringList refusals;
        for (int n = 4; n < 40; ++n) // discovery logs in three times
            refusals << "--reply" << QStringLiteral("USER#%1=421 Service not available.").arg(n);
        ConsolePeer peer(QStringLiteral("standard"), refusals);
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

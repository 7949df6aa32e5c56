/*
 * Drives the ConsolePeer test server over raw TCP with hand-written FTP commands, and checks the
 * exact replies, listings and file contents it produces. A small Control wrapper owns one blocking
 * control socket, reads whole multi-line replies and parses PASV answers, while connectData and
 * readToEnd handle the passive data socket. Each test starts its own peer with a preset and fault
 * switches, stops early through START if the peer did not come up, and logs in through
 * LOGIN_AND_CWD before checking one behaviour. The data-driven cases keep switches and expected
 * replies in their _data slot, and the matching slot replays them in order.
 */
#include "support/ConsolePeer.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

// Raw FTP against the peers: the console emulation must behave like the console's payload on the
// wire, including where that differs from a textbook server, or the client tests built on it
// prove nothing.

namespace {

// Upper bound for every blocking socket wait, so a peer that stays silent fails a check after this
// long rather than hanging the run.
constexpr int kWaitMs = 5000;

// Blocking client side of one FTP control connection; the socket is a public member so a test can
// check directly whether the peer dropped it.
class Control {
public:
    // Connects synchronously and ignores failure here; a failed connect shows up later as an empty
    // reply in the first comparison.
    explicit Control(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_socket.waitForConnected(kWaitMs);
    }

    // One whole reply (all its lines, joined with LF); what came so far when it did not complete.
    QString reply(int ms = kWaitMs)
    {
        QStringList lines;
        // One deadline covers every line of the reply, so a multi-line reply shares the budget
        // instead of getting ms per line.
        const QDeadlineTimer deadline(ms);
        for (;;) {
            // Waits until a whole line is buffered; on timeout or a closed socket it returns the
            // lines collected so far, letting tests compare partial output instead of blocking.
            while (!m_socket.canReadLine())
                if (deadline.hasExpired() || !m_socket.waitForReadyRead(int(deadline.remainingTime())))
                    return lines.join(QLatin1Char('\n'));
            QString line = QString::fromUtf8(m_socket.readLine());
            // Lines without CR LF get a visible marker, so a peer that ends lines with a bare LF
            // or nothing at all fails the exact-string comparisons.
            if (line.endsWith(QLatin1String("\r\n")))
                line.chop(2);
            else
                line += QStringLiteral("<no CR LF>");
            lines.append(line);
            // A reply ends at a line of three digits and a blank; continuation lines such as
            // "220-Welcome" use a hyphen and keep the loop reading.
            static const QRegularExpression last(QStringLiteral("^\\d{3} "));
            if (last.match(line).hasMatch())
                return lines.join(QLatin1Char('\n'));
        }
    }

    void write(const QString& line)
    {
        // FTP commands end in CR LF; waiting for the write flushes the command before the test
        // starts timing or expecting the answer.
        m_socket.write(line.toUtf8() + "\r\n");
        m_socket.waitForBytesWritten(kWaitMs);
    }
    QString send(const QString& line)
    {
        write(line);
        return reply();
    }
    // True only when nothing arrived within ms and nothing was already buffered; tests use it to
    // prove the peer deliberately holds back a reply.
    bool silentFor(int ms) { return !m_socket.waitForReadyRead(ms) && m_socket.bytesAvailable() == 0; }

    quint16 pasv()
    {
        // The last two numbers in the 227 reply carry the port as high and low byte:
        // "(127,0,0,1,4,1)" gives 4*256+1 = 1025.
        static const QRegularExpression re(QStringLiteral("^227 .*\\((\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)\\)$"));
        const QRegularExpressionMatch m = re.match(send(QStringLiteral("PASV")));
        // 0 marks a missing or unparsable 227 reply, which the callers reject with QVERIFY(port).
        return m.hasMatch() ? quint16(m.captured(5).toUInt() * 256 + m.captured(6).toUInt()) : 0;
    }

    QTcpSocket m_socket;
};

// Opens the passive data connection on its own socket; returning it by unique_ptr lets a test drop
// it early to play a client that went away.
std::unique_ptr<QTcpSocket> connectData(quint16 port)
{
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(QHostAddress::LocalHost, port);
    s->waitForConnected(kWaitMs);
    return s;
}

QByteArray readToEnd(QTcpSocket& s)
{
    QByteArray all;
    // Reads until the peer closes the connection or a wait times out, then takes whatever is left;
    // a data socket the peer never accepted yields an empty array.
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(kWaitMs))
        all += s.readAll();
    return all + s.readAll();
}

// Logs in and enters a folder, failing the test when that does not work.
#define LOGIN_AND_CWD(control, folder)                                                                                 \
    do {                                                                                                               \
        QCOMPARE((control).reply(), QStringLiteral("220 FTPS4 Server ready."));                                        \
        QCOMPARE((control).send(QStringLiteral("USER anonymous")).left(3), QStringLiteral("331"));                     \
        QCOMPARE((control).send(QStringLiteral("PASS x")).left(3), QStringLiteral("230"));                             \
        QCOMPARE((control).send(QStringLiteral("CWD ") + (folder)).left(3), QStringLiteral("250"));                    \
    } while (false)

// Fails the current test with the peer's own error text when it did not start, instead of letting
// later socket calls run into timeouts.
#define START(peer)                                                                                                    \
    do {                                                                                                               \
        if (!(peer).isReady())                                                                                         \
            QFAIL(qPrintable((peer).error()));                                                                         \
    } while (false)

// Exact reply texts the emulation must reproduce byte for byte, including wording a common server
// would not use.
const QString kGreeting = QStringLiteral("220 FTPS4 Server ready.");
const QString k502 = QStringLiteral("502 Sorry, command not implemented. :(");
const QString k250 = QStringLiteral("250 Requested file action okay, completed.");
const QString k550Dir = QStringLiteral("550 Invalid directory.");

} // namespace

// Each case builds its own peer, so no file tree, command log or connection carries over between
// cases.
class TestConsolePeer : public QObject {
    Q_OBJECT
private slots:
    // Command/reply pairs; an expected reply "re:..." is a pattern, an empty one means no answer.
    void conversation_data()
    {
        // faults are extra switches for the peer, greeting the full first reply, script alternates
        // command and expected reply, and atLeastMs is a floor on the whole exchange's duration.
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("greeting");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<int>("atLeastMs");
        const QString pasv227 = QStringLiteral("re:^227 Entering Passive Mode \\(127,0,0,1,\\d+,\\d+\\)$");

        QTest::newRow("login") << QStringList() << kGreeting
                               << QStringList{"USER anyone", "331 Username OK, need password b0ss.", "PASS x",
                                              "230 User logged in!"}
                               << 0;
        QTest::newRow("unknown and lower-case commands")
            << QStringList() << kGreeting
            << QStringList{"ACCT x", k502,      "EPSV", k502,     "NLST", k502,     "PORT 127,0,0,1,4,1",
                           k502,     "list",    k502,   "Type I", k502,   "TYPE A", "200 Okay",
                           "TYPE I", "200 Okay"}
            << 0;
        // Paths resolve against the current folder with ".", ".." and doubled slashes folded; a
        // CWD into a missing folder or a file answers 550 and leaves the folder as it was, which
        // the following "../CUSA00004" step relies on.
        QTest::newRow("folders") << QStringList() << kGreeting
                                 << QStringList{"CWD user/appmeta",
                                                k250,
                                                "CWD CUSA00001",
                                                k250,
                                                "PWD",
                                                "257 \"/user/appmeta/CUSA00001\" is the current directory.",
                                                "CWD /user//appmeta/external",
                                                k250,
                                                "CWD CUSA00001",
                                                k550Dir,
                                                "CWD ../CUSA00004",
                                                k250,
                                                "CWD icon0.png",
                                                k550Dir,
                                                "CWD ../../appmeta/./external/CUSA10001",
                                                k250,
                                                "PWD",
                                                "257 \"/user/appmeta/external/CUSA10001\" is the current directory."}
                                 << 0;
        // Any path that climbs above the root at some step is refused, even when it comes back
        // down as in "/../user"; PASV works here without any login.
        QTest::newRow("root is the limit")
            << QStringList() << kGreeting << QStringList{"CWD ..",
                                                         k550Dir,
                                                         "CWD user/../..",
                                                         k550Dir,
                                                         "CWD /../user",
                                                         k550Dir,
                                                         "PWD",
                                                         "257 \"/\" is the current directory.",
                                                         "PASV",
                                                         pasv227}
            << 0;
        // With --user-230, USER alone logs in and the password step is skipped.
        QTest::newRow("--user-230") << QStringList{"--user-230"} << kGreeting
                                    << QStringList{"USER anyone", "230 User logged in!"} << 0;
        // With --pass-332, PASS asks for an account and the ACCT that follows completes the login.
        QTest::newRow("--pass-332") << QStringList{"--pass-332"} << kGreeting
                                    << QStringList{"USER anyone", "331 Username OK, need password b0ss.",
                                                   "PASS x",      "332 Need account for login.",
                                                   "ACCT y",      "230 User logged in!"}
                                    << 0;
        // The multi-line greeting uses "220-" continuation lines, so a client reading only the
        // first line would take the welcome text as the whole reply.
        QTest::newRow("--multiline-greeting")
            << QStringList{"--multiline-greeting"}
            << QStringLiteral("220-Welcome to the console.\n220-Anonymous access only, port 1337.\n") + kGreeting
            << QStringList() << 0;
        // Each --reply pairs a whole command line with its answer and the switch can repeat; "CWD
        // /user/appmeta" differs from the overridden "CWD user/appmeta" and still gets the normal
        // 250.
        QTest::newRow("--reply with and without an argument")
            << QStringList{"--reply", "CWD user/appmeta=550 Invalid directory.", "--reply", "PWD=421 Gone."}
            << kGreeting << QStringList{"CWD user/appmeta", k550Dir, "CWD /user/appmeta", k250, "PWD", "421 Gone."}
            << 0;
        // --pasv-host changes only the address in the 227 reply; the port numbers stay free.
        QTest::newRow("--pasv-host") << QStringList{"--pasv-host", "10.9.8.7"} << kGreeting
                                     << QStringList{"PASV", "re:^227 Entering Passive Mode \\(10,9,8,7,\\d+,\\d+\\)$"}
                                     << 0;
        // --long-reply pads the named command's reply with 10050 hyphens; the NOOP after it checks
        // that none of the long reply spills into the next answer.
        QTest::newRow("--long-reply") << QStringList{"--long-reply", "PWD"} << kGreeting
                                      << QStringList{"PWD", "re:^257 \"/\" is the current directory\\. -{10050}$",
                                                     "NOOP", "200 No operation ;)"}
                                      << 0;
        // --hang-after answers the commands before the named one, then stays silent for it and for
        // every later command; the empty expected replies check that silence.
        QTest::newRow("--hang-after") << QStringList{"--hang-after", "CWD user"} << kGreeting
                                      << QStringList{"CWD system_data", k250, "CWD user", "", "NOOP", ""} << 0;
        // The 600 ms floor covers the two delayed replies in this exchange, the greeting and the
        // NOOP answer.
        QTest::newRow("--slow") << QStringList{"--slow", "300"} << kGreeting
                                << QStringList{"NOOP", "200 No operation ;)"} << 600;
    }

    void conversation()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, greeting);
        QFETCH(QStringList, script);
        QFETCH(int, atLeastMs);
        // Every conversation uses the standard preset; the clock starts before connecting so the
        // greeting's delay counts toward atLeastMs.
        ConsolePeer peer(QStringLiteral("standard"), faults);
        START(peer);
        QElapsedTimer clock;
        clock.start();
        Control c(peer.port());
        QCOMPARE(c.reply(), greeting);
        // Walks the script two entries at a time; an unpaired last entry is never sent.
        for (int i = 0; i + 1 < script.size(); i += 2) {
            const QString expected = script[i + 1];
            c.write(script[i]);
            if (expected.isEmpty()) {
                QVERIFY2(c.silentFor(500), qPrintable(script[i]));
            } else if (expected.startsWith(QLatin1String("re:"))) {
                const QString got = c.reply();
                // Only the first 200 characters go into the failure text, so the 10050-hyphen
                // reply does not flood the log.
                QVERIFY2(QRegularExpression(expected.mid(3)).match(got).hasMatch(), qPrintable(got.left(200)));
            } else {
                // The command is prefixed on both sides so a failure message names the step that
                // differed.
                QCOMPARE(script[i] + QStringLiteral(" -> ") + c.reply(), script[i] + QStringLiteral(" -> ") + expected);
            }
        }
        QVERIFY(clock.elapsed() >= atLeastMs);
    }

    void listShowsTheCurrentFolder_data()
    {
        // preset picks the peer's file tree, folder is entered with CWD, command is the exact LIST
        // line sent, and names are the entries in listing order.
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("title folder") << "standard"
                                      << "user/appmeta/CUSA00002"
                                      << "LIST" << QStringList{".", "..", "icon0.png"};
        // A LIST with a trailing blank still counts as LIST; only the case of the command word
        // matters.
        QTest::newRow("trailing blank, folders") << "standard"
                                                 << "/user/appmeta/external"
                                                 << "LIST " << QStringList{".", "..", "CUSA10001"};
        QTest::newRow("argument ignored")
            << "standard"
            << "system_data/priv/cache/profile"
            << "LIST -la" << QStringList{".", "..", "0x10000001", "0x10000002", "0x10000003"};
        // An empty preset serves a tree holding nothing but the root, whose listing still carries
        // "." and "..".
        QTest::newRow("empty tree") << ""
                                    << "/"
                                    << "LIST" << QStringList{".", ".."};
    }

    void listShowsTheCurrentFolder()
    {
        QFETCH(QString, preset);
        QFETCH(QString, folder);
        QFETCH(QString, command);
        QFETCH(QStringList, names);
        ConsolePeer peer(preset);
        START(peer);
        Control c(peer.port());
        LOGIN_AND_CWD(c, folder);
        const quint16 port = c.pasv();
        QVERIFY(port);
        // Unlike RETR, LIST answers 150 before the data connection exists, and the listing waits
        // until the client connects.
        c.write(command);
        QCOMPARE(c.reply(), QStringLiteral("150 Opening ASCII mode data transfer for LIST."));
        auto data = connectData(port);
        // The listing ends when the peer closes the data socket, and only after that does the 226
        // arrive on the control connection.
        const QByteArray listing = readToEnd(*data);
        QCOMPARE(c.reply(), QStringLiteral("226 Transfer complete."));

        // Dropping the final CR LF before splitting keeps the last line from producing an empty
        // entry.
        QVERIFY(listing.endsWith("\r\n"));
        const QStringList lines = QString::fromUtf8(listing.chopped(2)).split(QStringLiteral("\r\n"));
        // Each line must look like an "ls -l" entry with fixed permissions, link count and owner;
        // the time column is either hh:mm or a year, and capture 4 is the name.
        static const QRegularExpression re(QStringLiteral(
            "^(drwxrwxrwx|-rw-rw-rw-) 1 ps4 ps4 (\\d+) [A-Z][a-z]{2} \\d\\d (\\d\\d:\\d\\d|\\d{4}) ([^\\r\\n]+)$"));
        QStringList seen;
        for (const QString& line : lines) {
            const QRegularExpressionMatch m = re.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            seen.append(m.captured(4));
            // Each entry is checked against the file the peer serves on disk, so type and size
            // come from the real tree; "." and ".." resolve to folders as well.
            const QFileInfo info(peer.file(folder + QLatin1Char('/') + m.captured(4)));
            QCOMPARE(m.captured(1).startsWith(QLatin1Char('d')), info.isDir());
            // Sizes are compared only for files; folder lines carry a size the test does not
            // check.
            if (info.isFile())
                QCOMPARE(m.captured(2).toLongLong(), info.size());
        }
        QCOMPARE(seen, names);
    }

    // The payload accepts the data connection before it says 150; a client that waits for the
    // 150 first hangs. A file too big for the socket buffers shows when the 226 comes.
    void retrWaitsForTheDataConnection_data()
    {
        QTest::addColumn<QStringList>("faults");
        // complete says whether the whole file must arrive; afterData is the reply expected once
        // the data has been read, with empty meaning none.
        QTest::addColumn<QString>("whileUnread"); // the reply while the data is not read; empty: none yet
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("afterData");
        const QString done = QStringLiteral("226 Transfer completed.");
        QTest::newRow("plain") << QStringList() << QString() << true << done;
        // --early-226 sends the 226 while the data is still unread, and nothing follows it.
        QTest::newRow("--early-226") << QStringList{"--early-226"} << done << true << QString();
        // --drop-data on this RETR closes the data connection part way through, answers 426 before
        // the client reads, and delivers only a start of the file.
        QTest::newRow("--drop-data") << QStringList{"--drop-data", "RETR big.bin"}
                                     << "426 Connection closed; transfer aborted." << false << QString();
    }

    void retrWaitsForTheDataConnection()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, whileUnread);
        QFETCH(bool, complete);
        QFETCH(QString, afterData);
        ConsolePeer peer(QString(), faults);
        START(peer);
        QByteArray big(32 * 1024 * 1024, '\0');
        // A varying byte pattern instead of zeros lets a skipped or reordered chunk fail the
        // comparison; the qint64 keeps i*7919 from overflowing, since i near 33 million times 7919
        // is far beyond an int.
        for (int i = 0; i < big.size(); ++i)
            big[i] = char((qint64(i) * 7919) >> 8);
        // The file is written straight into the peer's tree on disk before any client connects.
        QFile f(peer.file(QStringLiteral("big.bin")));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(big) == big.size());
        f.close();

        Control c(peer.port());
        LOGIN_AND_CWD(c, QStringLiteral("/"));
        const quint16 port = c.pasv();
        QVERIFY(port);
        c.write(QStringLiteral("RETR big.bin"));
        // Before its data connection exists, RETR gets no reply at all, not even the 150.
        QVERIFY(c.silentFor(400));
        auto data = connectData(port);
        QCOMPARE(c.reply(), QStringLiteral("150 Opening Image mode data transfer."));
        if (whileUnread.isEmpty())
            QVERIFY(c.silentFor(300)); // the payload is still sending
        else
            QCOMPARE(c.reply(), whileUnread);
        const QByteArray got = readToEnd(*data);
        if (complete)
            QVERIFY(got == big);
        else
            QVERIFY(got.size() < big.size() && big.startsWith(got));
        if (afterData.isEmpty())
            QVERIFY(c.silentFor(200));
        else
            QCOMPARE(c.reply(), afterData);
    }

    void retrRefusesWhatIsNoFile_data()
    {
        // The rows cover a missing file, a folder given by absolute path, and a relative path
        // climbing out of the root.
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << "icon0.dds";
        QTest::newRow("a folder") << "/user/appmeta";
        QTest::newRow("outside the root") << "../../../../../etc/hostname";
    }

    void retrRefusesWhatIsNoFile()
    {
        QFETCH(QString, name);
        ConsolePeer peer;
        START(peer);
        Control c(peer.port());
        LOGIN_AND_CWD(c, QStringLiteral("user/appmeta/CUSA00002"));
        const quint16 port = c.pasv();
        QVERIFY(port);
        auto data = connectData(port);
        // Refused before the data connection is taken: it is closed unaccepted, with nothing on it.
        QCOMPARE(c.send(QStringLiteral("RETR ") + name), QStringLiteral("550 File not found."));
        QCOMPARE(readToEnd(*data), QByteArray());
        QVERIFY(data->state() != QAbstractSocket::ConnectedState);
    }

    // After a refused RETR the payload closes a stale descriptor, which may be another client's
    // connection by then; the switch plays that, and without it other clients are left alone.
    void aRefusedRetrClosesAnotherClientsConnection_data()
    {
        // stale selects --stale-close, which plays the payload closing a descriptor that by then
        // belongs to another client.
        QTest::addColumn<bool>("stale");
        QTest::newRow("the payload's stale close") << true;
        QTest::newRow("without the switch") << false;
    }
    void aRefusedRetrClosesAnotherClientsConnection()
    {
        QFETCH(bool, stale);
        ConsolePeer peer(QStringLiteral("standard"), stale ? QStringList{"--stale-close"} : QStringList());
        START(peer);
        // Client a is the one refused; b is a second logged-in connection the stale close can hit.
        Control a(peer.port());
        LOGIN_AND_CWD(a, QStringLiteral("user/appmeta/CUSA00003"));
        Control b(peer.port());
        LOGIN_AND_CWD(b, QStringLiteral("user/appmeta"));
        const quint16 port = a.pasv();
        QVERIFY(port);
        auto data = connectData(port);
        QCOMPARE(a.send(QStringLiteral("RETR icon0.png")), QStringLiteral("550 File not found."));
        if (stale) {
            // b counts as dropped when already unconnected or when it disconnects within kWaitMs.
            QVERIFY(b.m_socket.state() == QAbstractSocket::UnconnectedState || b.m_socket.waitForDisconnected(kWaitMs));
        } else {
            QCOMPARE(b.send(QStringLiteral("NOOP")), QStringLiteral("200 No operation ;)"));
        }
        // The client that asked keeps its own connection.
        QCOMPARE(a.send(QStringLiteral("NOOP")), QStringLiteral("200 No operation ;)"));
    }

    // The payload empties the file as soon as STOR begins: an upload that fails leaves it broken.
    void storWritesTheFile_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("name");
        // first is the reply after the data connection is made; last is the reply after the
        // upload, and empty means no upload is sent.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("left"); // "payload", "before", "empty", or "cut" (a short start of the payload)
        const QString opening = QStringLiteral("150 Opening Image mode data transfer.");
        const QString done = QStringLiteral("226 Transfer completed.");
        QTest::newRow("new file") << QStringList() << "icon0_01.png" << opening << done << "payload";
        QTest::newRow("replaces") << QStringList() << "icon0.png" << opening << done << "payload";
        QTest::newRow("by path") << QStringList() << "/user/appmeta/CUSA00002/icon0.png" << opening << done
                                 << "payload";
        // A path out of the root is refused with 550 before any data and must leave the folder's
        // file as it was.
        QTest::newRow("outside the root") << QStringList() << "../../../../x.png"
                                          << "550 Could not create the file." << QString() << "before";
        // The --reply override answers this STOR at once, so the transfer never starts and the
        // file keeps its old content.
        QTest::newRow("--reply") << QStringList{"--reply", "STOR icon0.png=553 Could not create file."} << "icon0.png"
                                 << "553 Could not create file." << QString() << "before";
        // --drop-data on this STOR closes the upload early; the file keeps at most a short start
        // of the payload.
        QTest::newRow("--drop-data") << QStringList{"--drop-data", "STOR icon0.png"} << "icon0.png" << opening
                                     << "426 Connection closed; transfer aborted."
                                     << "cut";
        // --late-reply takes the whole upload and only then answers 451; the file is left empty
        // because STOR emptied it at the start.
        QTest::newRow("--late-reply") << QStringList{"--late-reply", "STOR icon0.png=451 Local error in processing"}
                                      << "icon0.png" << opening << "451 Local error in processing"
                                      << "empty";
    }

    void storWritesTheFile()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, name);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, left);
        ConsolePeer peer(QStringLiteral("standard"), faults);
        START(peer);
        // Only the last path segment names the target: "/user/appmeta/CUSA00002/icon0.png" and
        // "icon0.png" both end up at icon0.png in that folder.
        const QString target = QStringLiteral("user/appmeta/CUSA00002/") + name.section(QLatin1Char('/'), -1);
        // Taken before any client connects, so the rows that expect "before" can prove the file
        // was left untouched.
        const QByteArray before = peer.read(target);
        QByteArray payload;
        // 200000 varying bytes, large enough that a cut upload is clearly shorter than the whole.
        for (int i = 0; i < 200000; ++i)
            payload += char(i % 251);

        Control c(peer.port());
        LOGIN_AND_CWD(c, QStringLiteral("user/appmeta/CUSA00002"));
        const quint16 port = c.pasv();
        QVERIFY(port);
        c.write(QStringLiteral("STOR ") + name);
        // An accepted STOR stays silent until its data connection is made, as RETR does.
        if (first.startsWith(QLatin1String("150")))
            QVERIFY(c.silentFor(300));
        auto data = connectData(port);
        QCOMPARE(c.reply(), first);
        if (!last.isEmpty()) {
            data->write(payload);
            data->waitForBytesWritten(kWaitMs);
            // Closing the data socket marks the end of the upload; the final reply comes only
            // after that.
            data->disconnectFromHost();
            QCOMPARE(c.reply(), last);
        }
        const QByteArray now = peer.read(target);
        // A cut file must be non-empty, no longer than 16 bytes and a true start of the payload.
        if (left == QLatin1String("cut"))
            QVERIFY2(!now.isEmpty() && now.size() <= 16 && payload.startsWith(now), now.toHex().constData());
        else
            QCOMPARE(now, left == QLatin1String("payload")  ? payload
                          : left == QLatin1String("before") ? before
                                                            : QByteArray());
        // The escape attempt must not have created x.png beside the peer's root.
        QVERIFY(!QFile::exists(peer.root() + QStringLiteral("/../x.png")));
    }

    // --hold: with its data connection made, the STOR waits before it touches the file or sends
    // its 150, until released or for its time; the file is emptied only then, even when the
    // client has gone meanwhile (as on the console).
    void storCanBeHeld_data()
    {
        // hold is the argument of --hold: the command, with "=" and a time in milliseconds for a
        // timed hold.
        QTest::addColumn<QString>("hold");
        QTest::addColumn<bool>("release"); // ConsolePeer::release() rather than the hold's time
        QTest::addColumn<bool>("leave");   // the client gives up while the STOR is held
        QTest::newRow("until released") << "STOR icon0.png" << true << false;
        QTest::newRow("for a time") << "STOR icon0.png=600" << false << false;
        QTest::newRow("the client gone meanwhile") << "STOR icon0.png" << true << true;
    }
    void storCanBeHeld()
    {
        QFETCH(QString, hold);
        QFETCH(bool, release);
        QFETCH(bool, leave);
        ConsolePeer peer(QStringLiteral("standard"), {"--hold", hold});
        START(peer);
        const QString target = QStringLiteral("user/appmeta/CUSA00002/icon0.png");
        const QByteArray before = peer.read(target);
        // The file must start non-empty, or checking that it stays untouched while held and is
        // emptied later would prove nothing.
        QVERIFY(!before.isEmpty());
        const QByteArray payload(5000, 'x');

        auto c = std::make_unique<Control>(peer.port());
        LOGIN_AND_CWD(*c, QStringLiteral("user/appmeta/CUSA00002"));
        const quint16 port = c->pasv();
        QVERIFY(port);
        c->write(QStringLiteral("STOR icon0.png"));
        auto data = connectData(port);
        // 300 ms stays well inside the 600 ms hold, so the timed row also sees silence here.
        QVERIFY(c->silentFor(300));
        QCOMPARE(peer.read(target), before);
        if (leave) {
            // Both sockets go before the release; the release must still empty the file with no
            // client left.
            data.reset();
            c.reset();
            peer.release();
            // QTRY_COMPARE polls because the peer empties the file on its own time after the
            // release.
            QTRY_COMPARE(peer.read(target), QByteArray());
            return;
        }
        if (release)
            peer.release();
        // In the timed row the 150 arrives once the 600 ms have passed, well within reply's 5 s
        // budget.
        QCOMPARE(c->reply(), QStringLiteral("150 Opening Image mode data transfer."));
        data->write(payload);
        data->waitForBytesWritten(kWaitMs);
        data->disconnectFromHost();
        QCOMPARE(c->reply(), QStringLiteral("226 Transfer completed."));
        QCOMPARE(peer.read(target), payload);
    }

    // Commands are logged verbatim, including lower case, doubled blanks and an empty line, both
    // in one list by arrival and grouped by connection in connection order; the silent connection
    // still gets an empty group.
    void logsEveryCommandPerConnection()
    {
        ConsolePeer peer;
        START(peer);
        Control one(peer.port());
        QCOMPARE(one.reply(), kGreeting);
        QCOMPARE(one.send(QStringLiteral("USER ann")).left(3), QStringLiteral("331"));
        Control silent(peer.port());
        QCOMPARE(silent.reply(), kGreeting);
        Control three(peer.port());
        QCOMPARE(three.reply(), kGreeting);
        QCOMPARE(three.send(QStringLiteral("list ")), k502);
        QCOMPARE(one.send(QStringLiteral("CWD  two  blanks")), k550Dir);
        QCOMPARE(three.send(QString()), k502);
        QCOMPARE(three.send(QStringLiteral("PWD")).left(3), QStringLiteral("257"));

        QCOMPARE(peer.commands(), (QStringList{"USER ann", "list ", "CWD  two  blanks", "", "PWD"}));
        const QList<QStringList> byConnection{{"USER ann", "CWD  two  blanks"}, {}, {"list ", "", "PWD"}};
        QCOMPARE(peer.commandsByConnection(), byConnection);
    }

    // The same checks against the Pyftpdlib backend: only reply codes are compared, except SIZE,
    // which must give the file's real byte count, and commands must be logged the same way.
    void pyftpdlibPeerStartsAndLogs()
    {
        ConsolePeer peer(QStringLiteral("standard"), {}, ConsolePeer::Pyftpdlib);
        START(peer);
        Control c(peer.port());
        QVERIFY(c.reply().startsWith(QLatin1String("220 ")));
        QCOMPARE(c.send(QStringLiteral("USER anonymous")).left(4), QStringLiteral("331 "));
        QCOMPARE(c.send(QStringLiteral("PASS guest")).left(4), QStringLiteral("230 "));
        QCOMPARE(c.send(QStringLiteral("CWD user/appmeta/CUSA00001")).left(4), QStringLiteral("250 "));
        QCOMPARE(c.send(QStringLiteral("TYPE I")).left(4), QStringLiteral("200 "));
        QCOMPARE(c.send(QStringLiteral("SIZE icon0.png")),
                 QStringLiteral("213 ") +
                     QString::number(QFileInfo(peer.file("user/appmeta/CUSA00001/icon0.png")).size()));
        QCOMPARE(peer.commands(), (QStringList{"USER anonymous", "PASS guest", "CWD user/appmeta/CUSA00001", "TYPE I",
                                               "SIZE icon0.png"}));
    }

    void reportsAPeerThatDoesNotStart_data()
    {
        // says is a piece of text the peer's error must contain; the rows cover an unknown preset,
        // a --reply without "=", and a switch the peer does not know.
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("says");
        QTest::newRow("unknown preset") << "nonesuch" << QStringList() << "console_tree.py --preset nonesuch failed";
        QTest::newRow("bad --reply") << "" << QStringList{"--reply", "STOR"} << "--reply wants";
        QTest::newRow("unknown switch") << "" << QStringList{"--no-such-switch"} << "unrecognized arguments";
    }

    void reportsAPeerThatDoesNotStart()
    {
        QFETCH(QString, preset);
        QFETCH(QStringList, faults);
        QFETCH(QString, says);
        ConsolePeer peer(preset, faults);
        QVERIFY(!peer.isReady());
        // A peer that did not start reports port 0.
        QCOMPARE(peer.port(), quint16(0));
        QVERIFY2(peer.error().contains(says), qPrintable(peer.error()));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestConsolePeer)
#include "tst_consolepeer.moc"

/*
 * Tests FtpClient against ConsolePeer, a local server that records every command it receives and
 * takes fault flags that make it misbehave in chosen ways. The peer can act in a console style or
 * a standard-server style. Each test starts a peer, checks isReady, connects to its port and runs
 * one dialogue. It then compares the peer's recorded commands, its files, or the failure text.
 * Failures come out as OrvelleError exceptions, and failureOf turns a call into its error text.
 * Some tests shorten waits through setTimeoutsForTesting, and cleanup restores the defaults after
 * each test so a short limit does not leak into the next.
 */
#include "core/Discovery.h"
#include "platform/FtpClient.h"
#include "platform/OrvelleError.h"
#include "support/ConsolePeer.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns the error text, or "<no failure>" when the call succeeds, so a call that should fail but
// does not gives a text unequal to any expected one. Only OrvelleError is caught; any other
// exception passes through.
QString failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const OrvelleError& e) {
        return e.text();
    }
    return QStringLiteral("<no failure>");
}

// The process's peak resident memory in KiB since the last reset (Linux), or -1.
qint64 peakRssKiB()
{
    // Works on Linux only. Elsewhere the open fails, and -1 tells the caller to skip the memory
    // check.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The line reads like "VmHWM:   12345 kB". After the 6-character label and trimming, the
        // first field is the number in KiB.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts a new peak from the memory in use now, so one row's peak is not an earlier row's.
bool resetPeakRss()
{
    // On Linux, writing 5 to clear_refs resets the peak resident size to the current size.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    // Returns true only if the file opened and the single byte was written.
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace

class TestFtpClient : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function. An empty Timeouts puts the defaults back.
    void cleanup() { FtpClient::setTimeoutsForTesting({}); }

    void loginVariants_data()
    {
        // faults are flags handed to the peer, and sent is the exact command list the peer must
        // record.
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("sent");
        // The kind is stored as an int, so the column needs no metatype for ConsolePeer::Kind.
        QTest::newRow("USER 331, PASS 230")
            << QStringList() << int(ConsolePeer::Console) << QStringList{"USER anonymous", "PASS anonymous@"};
        // A 230 reply to USER ends the login, so no PASS follows.
        QTest::newRow("USER 230 at once")
            << QStringList{"--user-230"} << int(ConsolePeer::Console) << QStringList{"USER anonymous"};
        // After a 332 the client sends ACCT with an empty argument, which leaves the trailing
        // space.
        QTest::newRow("PASS 332 asks for ACCT") << QStringList{"--pass-332"} << int(ConsolePeer::Console)
                                                << QStringList{"USER anonymous", "PASS anonymous@", "ACCT "};
        QTest::newRow("multi-line greeting") << QStringList{"--multiline-greeting"} << int(ConsolePeer::Console)
                                             << QStringList{"USER anonymous", "PASS anonymous@"};
        QTest::newRow("standard server") << QStringList() << int(ConsolePeer::Pyftpdlib)
                                         << QStringList{"USER anonymous", "PASS anonymous@"};
    }
    void loginVariants()
    {
        QFETCH(QStringList, faults);
        QFETCH(int, kind);
        QFETCH(QStringList, sent);
        ConsolePeer peer(QString(), faults, ConsolePeer::Kind(kind));
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        {
            FtpClient ftp;
            ftp.open(QStringLiteral("127.0.0.1"), peer.portText());
            QVERIFY(ftp.isConnected());
        }
        // QTRY_COMPARE polls, because the peer may record the last command after the client
        // returns.
        QTRY_COMPARE(peer.commands(), sent); // and no QUIT when the client goes
    }

    void transfersSendTheFixedDialogue_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("console payload") << int(ConsolePeer::Console);
        QTest::newRow("standard server") << int(ConsolePeer::Pyftpdlib);
    }
    void transfersSendTheFixedDialogue()
    {
        QFETCH(int, kind);
        ConsolePeer peer(QStringLiteral("standard"), {}, ConsolePeer::Kind(kind));
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        QTemporaryDir local;
        FtpClient ftp;
        ftp.open(QStringLiteral("127.0.0.1"), peer.portText());
        ftp.cwd(QStringLiteral("user/appmeta"));
        // The argument is sent as given, so both "LIST " and "LIST" appear verbatim in the
        // expected dialogue below.
        const QStringList lines = ftp.list(QStringLiteral("LIST "));
        QVERIFY(lines.filter(QStringLiteral("CUSA00001")).size() == 1);
        QVERIFY(lines.filter(QStringLiteral("external")).size() == 1);
        ftp.cwd(QStringLiteral("CUSA00002"));
        QVERIFY(ftp.list(QStringLiteral("LIST")).filter(QStringLiteral("icon0.png")).size() == 1);
        ftp.retrieveToFile(QStringLiteral("icon0.png"), local.filePath(QStringLiteral("icon.png")));
        QFile got(local.filePath(QStringLiteral("icon.png")));
        QVERIFY(got.open(QIODevice::ReadOnly));
        // The downloaded file must equal the peer's copy byte for byte.
        QCOMPARE(got.readAll(), peer.read(QStringLiteral("user/appmeta/CUSA00002/icon0.png")));

        QByteArray big(5000, 'x'); // several 1024-byte blocks and a short last one
        // Fills the buffer with varying bytes, so a dropped or extra byte shifts the rest and
        // changes the stored file.
        for (int i = 0; i < big.size(); ++i)
            big[i] = char(i * 7);
        QFile up(local.filePath(QStringLiteral("up.bin")));
        QVERIFY(up.open(QIODevice::WriteOnly) && up.write(big) == big.size());
        up.close();
        ftp.store(QStringLiteral("pic0.png"), up.fileName());
        QCOMPARE(peer.read(QStringLiteral("user/appmeta/CUSA00002/pic0.png")), big);

        // Every transfer is preceded by its own TYPE and PASV, even when the type is unchanged.
        // Listings use TYPE A, and RETR and STOR use TYPE I.
        QCOMPARE(peer.commands(), (QStringList{"USER anonymous", "PASS anonymous@", "CWD user/appmeta", "TYPE A",
                                               "PASV", "LIST ", "CWD CUSA00002", "TYPE A", "PASV", "LIST", "TYPE I",
                                               "PASV", "RETR icon0.png", "TYPE I", "PASV", "STOR pic0.png"}));
    }

    void textStoreEndsEveryLineWithCrLf()
    {
        ConsolePeer peer{QString()};
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        QTemporaryDir local;
        QFile text(local.filePath(QStringLiteral("online.json")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        // Covers a lone LF, a CRLF, a lone CR in the middle and a trailing lone CR.
        text.write("one\ntwo\r\nthree\rfour\nlast\r");
        text.close();
        FtpClient ftp;
        ftp.open(QStringLiteral("127.0.0.1"), peer.portText());
        ftp.storeText(QStringLiteral("online.json"), text.fileName());
        // A lone LF becomes CRLF, a CRLF is kept, an inner lone CR stays as it is, and a final CR
        // gains an LF.
        QCOMPARE(peer.read(QStringLiteral("online.json")), QByteArray("one\r\ntwo\r\nthree\rfour\r\nlast\r\n"));
        // textAsSent gives exactly the bytes the upload produced.
        QCOMPARE(FtpClient::textAsSent("one\ntwo\r\nthree\rfour\nlast\r"), peer.read(QStringLiteral("online.json")));
        // A missing final line end is added, and empty input stays empty.
        QCOMPARE(FtpClient::textAsSent("no line end"), QByteArray("no line end\r\n"));
        QCOMPARE(FtpClient::textAsSent(QByteArray()), QByteArray());
        // mid(2) skips USER and PASS. Text goes out with TYPE A.
        QCOMPARE(peer.commands().mid(2), (QStringList{"TYPE A", "PASV", "STOR online.json"}));
    }

    void oddButLegalReplies_data()
    {
        QTest::addColumn<QStringList>("faults");
        // Each row is a fault flag with its argument. The retrieval must still give the exact
        // file.
        QTest::newRow("2xx ahead of the 1xx") << QStringList{"--early-2xx", "RETR icon0.png"};
        QTest::newRow("226 before the data") << QStringList{"--early-226"};
        // The row expects success, so the data connection cannot depend on reaching the host that
        // the reply names.
        QTest::newRow("PASV names another host") << QStringList{"--pasv-host", "10.255.255.1"};
        // A reply line of 10 KB stays under the reply cap that the limits test exceeds.
        QTest::newRow("a 10 KB reply line is within the reply cap") << QStringList{"--long-reply", "RETR"};
    }
    void oddButLegalReplies()
    {
        QFETCH(QStringList, faults);
        ConsolePeer peer(QStringLiteral("standard"), faults);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        FtpClient ftp;
        ftp.open(QStringLiteral("127.0.0.1"), peer.portText());
        ftp.cwd(QStringLiteral("user/appmeta/CUSA00001"));
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        ftp.retrieve(QStringLiteral("icon0.png"), out);
        QCOMPARE(out.data(), peer.read(QStringLiteral("user/appmeta/CUSA00001/icon0.png")));
        // A following LIST still works, which shows no reply was left unread or taken for the
        // wrong command.
        QVERIFY(!ftp.list(QStringLiteral("LIST")).isEmpty()); // the session is still in step
    }

    void failuresCarryAClearText_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("expected");
        // "--reply" takes "command=reply": the peer answers that command with the given line, and
        // the client's failure text is that line.
        QTest::newRow("error reply is the server's text")
            << QStringList{"--reply", "CWD user/appmeta=550 Invalid directory."} << "550 Invalid directory.";
        QTest::newRow("dropped data connection")
            << QStringList{"--drop-data", "RETR icon0.png"} << "426 Connection closed; transfer aborted.";
        // The peer stops answering after this command, and the client's reply timeout ends the
        // wait.
        QTest::newRow("hanging console") << QStringList{"--hang-after", "CWD user/appmeta"}
                                         << "Timed out waiting for the console to send a reply";
    }
    void failuresCarryAClearText()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, expected);
        // Short limits make the hanging row fail quickly.
        FtpClient::setTimeoutsForTesting({2000, 400});
        ConsolePeer peer(QStringLiteral("standard"), faults);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        FtpClient ftp;
        ftp.open(QStringLiteral("127.0.0.1"), peer.portText());
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        // The steps run in order, and the first one that fails supplies the text.
        const QString failure = failureOf([&] {
            ftp.cwd(QStringLiteral("user/appmeta"));
            ftp.cwd(QStringLiteral("CUSA00001"));
            ftp.retrieve(QStringLiteral("icon0.png"), out);
        });
        QCOMPARE(failure, expected);
    }

    // A refusal of the command itself is told from a transfer that broke off after its 150: only
    // the first kind of 550 to RETR means the console has no such file.
    void replyErrorsTellWhenTheyCame_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("command"); // "RETR x", "STOR x" or "DELE x" in CUSA00002
        QTest::addColumn<QString>("reply");   // empty: no failure
        QTest::addColumn<bool>("atStart");
        // Refused at once with no 150, so the file is taken as missing.
        QTest::newRow("RETR of a missing file") << QStringList() << "RETR icon0.dds"
                                                << "550 File not found." << true;
        // The peer sends the data and then a 550, which counts as a transfer that broke off rather
        // than a missing file.
        QTest::newRow("RETR answered 550 after its data")
            << QStringList{"--late-reply", "RETR icon0.png=550 File not found."} << "RETR icon0.png"
            << "550 File not found." << false;
        QTest::newRow("STOR refused") << QStringList{"--reply", "STOR icon0.png=553 Could not create file."}
                                      << "STOR icon0.png"
                                      << "553 Could not create file." << true;
        QTest::newRow("STOR answered 451 after its data")
            << QStringList{"--late-reply", "STOR#1=451 Local error in processing"} << "STOR icon0.png"
            << "451 Local error in processing" << false;
        // A DELE that succeeds throws nothing, so got stays empty and atStart is not checked.
        QTest::newRow("DELE") << QStringList() << "DELE icon0.png" << QString() << true;
        QTest::newRow("DELE of a missing file") << QStringList() << "DELE icon0.dds"
                                                << "550 Could not delete the file." << true;
        QTest::newRow("DELE refused") << QStringList{"--reply", "DELE icon0.png=502 Sorry, command not implemented. :("}
                                      << "DELE icon0.png"
                                      << "502 Sorry, command not implemented. :(" << true;
    }
    void replyErrorsTellWhenTheyCame()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, command);
        QFETCH(QString, reply);
        QFETCH(bool, atStart);
        ConsolePeer peer(QStringLiteral("standard"), faults);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QString file = QStringLiteral("user/appmeta/CUSA00002/icon0.png");
        const QByteArray before = peer.read(file);
        QTemporaryDir local;
        const QString up = local.filePath(QStringLiteral("up.png"));
        QFile upFile(up);
        // Eight bytes of upload content.
        QVERIFY(upFile.open(QIODevice::WriteOnly) && upFile.write("new icon") == 8);
        upFile.close();
        FtpClient ftp;
        ftp.open(QStringLiteral("127.0.0.1"), peer.portText());
        ftp.cwd(QStringLiteral("user/appmeta/CUSA00002"));
        // Splits the command into verb and file name at the first space.
        const QString verb = command.section(QLatin1Char(' '), 0, 0);
        const QString name = command.section(QLatin1Char(' '), 1);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QString got;
        bool gotAtStart = false;
        try {
            if (verb == QLatin1String("RETR"))
                ftp.retrieve(name, out);
            else if (verb == QLatin1String("STOR"))
                ftp.store(name, up);
            else
                ftp.dele(name);
        } catch (const FtpReplyError& e) {
            got = e.text();
            // refusedAtStart tells an error before the transfer began from one that came after it.
            gotAtStart = e.refusedAtStart();
        }
        QCOMPARE(got, reply);
        if (!reply.isEmpty())
            QCOMPARE(gotAtStart, atStart);
        QVERIFY(ftp.isConnected()); // a reply keeps the dialogue in step
        QVERIFY(!ftp.list(QStringLiteral("LIST")).isEmpty());
        // The LIST was the last command sent, so nothing went out unseen after the failed one.
        QCOMPARE(peer.commands().last(), QStringLiteral("LIST"));
        if (verb == QLatin1String("DELE"))
            QCOMPARE(QFile::exists(peer.file(file)), !reply.isEmpty());
        // Only the STOR rows for icon0.png check content. A refusal must leave the earlier bytes
        // in place.
        if (command == QLatin1String("STOR icon0.png"))
            QCOMPARE(peer.read(file), atStart ? before : QByteArray()); // emptied when the STOR began
    }

    // Each row crosses one limit that protects the app from its peer: it must end in its own failure
    // within the deadline, with memory and the local file bounded, and the out-of-step connection
    // dropped.
    void limits_data()
    {
        // The columns are the fault flags, how far the dialogue goes, the exact failure text, the
        // allowed peak growth in MiB and the cap on the local file.
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("maxGrowthMiB");
        QTest::addColumn<qint64>("fileCap");
        // tooLong is shared by the reply-length rows. slow is appended to the name of what was
        // sent. none means no local file is checked.
        const QString tooLong = QStringLiteral("The console's reply is too long");
        const QString slow = QStringLiteral(" too slowly: less than 1 KiB in 1.5 s");
        const qint64 none = 0;
        QTest::newRow("endless multi-line greeting")
            << QStringList{"--endless-reply", "greeting"} << "greet" << tooLong << 8 << none;
        QTest::newRow("endless multi-line reply to USER")
            << QStringList{"--endless-reply", "USER"} << "login" << tooLong << 8 << none;
        // A single 20 MB line must be refused without being held whole, because only 8 MiB of
        // growth is allowed.
        QTest::newRow("a 20 MB reply line")
            << QStringList{"--huge-reply", "CWD user/appmeta=20000000"} << "list" << tooLong << 8 << none;
        // The listing is held whole before it is split, so the cap itself is its memory bound.
        QTest::newRow("endless listing") << QStringList{"--endless-data", "LIST"} << "list"
                                         << "The console sent more than 16 MiB for the listing" << 16 + 8 << none;
        // The icon's local copy must stay within kMaxPicture even though the peer never stops
        // sending.
        QTest::newRow("endless icon") << QStringList{"--endless-data", "RETR icon0.png"} << "icon"
                                      << "The console sent more than 32 MiB for icon0.png" << 8
                                      << FtpClient::kMaxPicture;
        QTest::newRow("endless pronunciation file")
            << QStringList{"--endless-data", "RETR pronunciation.xml"} << "pronunciation"
            << "The console sent more than 1 MiB for pronunciation.xml" << 8 << FtpClient::kMaxTextFile;
        // A dripped greeting ends in the reply timeout text rather than the low-speed text used
        // for the transfers below.
        QTest::newRow("greeting dripped") << QStringList{"--drip", "greeting=800"} << "greet"
                                          << "Timed out waiting for the console to send a reply" << 8 << none;
        QTest::newRow("listing dripped") << QStringList{"--drip", "LIST=800"} << "list"
                                         << "The console sent the listing" + slow << 8 << none;
        QTest::newRow("icon dripped") << QStringList{"--drip", "RETR icon0.png=800"} << "icon"
                                      << "The console sent icon0.png" + slow << 8 << FtpClient::kMaxPicture;
        QTest::newRow("upload taken a byte at a time") << QStringList{"--drip", "STOR pic0.png=800"} << "upload"
                                                       << "The console took pic0.png" + slow << 8 << none;
    }
    void limits()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, step);
        QFETCH(QString, failure);
        QFETCH(int, maxGrowthMiB);
        QFETCH(qint64, fileCap);
        FtpClient::Timeouts t;
        t.connectMs = 2000;
        t.replyMs = 1500;
        // 1.5 s matches the "1.5 s" in the expected slow-transfer text.
        t.lowSpeedMs = 1500;
        FtpClient::setTimeoutsForTesting(t);
        ConsolePeer peer(QStringLiteral("standard"), faults);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        QTemporaryDir local;
        const QString file = local.filePath(QStringLiteral("download"));
        const QString upload = local.filePath(QStringLiteral("upload.bin"));
        if (step == QLatin1String("upload")) {
            QFile up(upload);
            QVERIFY(up.open(QIODevice::WriteOnly));
            // resize makes a 16 MiB upload without writing its bytes.
            QVERIFY(up.resize(16 * 1024 * 1024));
        }
        // The peak is reset and read just before the dialogue, so the growth measured later
        // belongs to this row.
        const bool measured = resetPeakRss();
        const qint64 before = peakRssKiB();
        QElapsedTimer clock;
        clock.start();

        FtpClient ftp;
        const QString got = failureOf([&] {
            // connectToHost and login are called separately, so a row can stop after the greeting
            // or after the login.
            ftp.connectToHost(QStringLiteral("127.0.0.1"), peer.portText());
            if (step == QLatin1String("greet"))
                return;
            ftp.login();
            if (step == QLatin1String("login"))
                return;
            if (step == QLatin1String("list")) {
                ftp.cwd(QStringLiteral("user/appmeta"));
                ftp.list(QStringLiteral("LIST "));
                return;
            }
            ftp.cwd(QStringLiteral("user/appmeta/CUSA00001"));
            if (step == QLatin1String("icon"))
                ftp.retrieveToFile(QStringLiteral("icon0.png"), file, FtpClient::kMaxPicture);
            else if (step == QLatin1String("pronunciation"))
                ftp.retrieveToFile(QStringLiteral("pronunciation.xml"), file, FtpClient::kMaxTextFile);
            else
                ftp.store(QStringLiteral("pic0.png"), upload);
        });

        const qint64 elapsed = clock.elapsed();
        QCOMPARE(got, failure);
        // Each failure must arrive within the 1.5 s reply limit plus 2.5 s of slack, 4 s in all.
        QVERIFY2(elapsed < t.replyMs + 2500, qPrintable(QString::number(elapsed)));
        // A connection that gave up in mid-dialogue is out of step and must be closed.
        QVERIFY(!ftp.isConnected());
        // Rows with fileCap 0 write no local file.
        if (fileCap > 0) {
            QVERIFY(QFileInfo::exists(file));
            QVERIFY(QFileInfo(file).size() <= fileCap);
        }
#if defined(__SANITIZE_ADDRESS__)
        // Its quarantine keeps freed blocks resident, so the peak says nothing about what is in use.
        QSKIP("no meaningful peak memory figure under AddressSanitizer");
#endif
        // The QSKIP comes after the other checks, so those still run where memory cannot be
        // measured.
        if (!measured || before < 0)
            QSKIP("no peak memory figure on this system");
        const qint64 growthKiB = peakRssKiB() - before;
        // The growth in KiB is compared with the MiB limit times 1024.
        QVERIFY2(growthKiB < maxGrowthMiB * 1024, qPrintable(QStringLiteral("grew %1 KiB").arg(growthKiB)));
    }

    void passiveReplyIsStrict_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("shows");
        // Each row sets PASV port numbers that the client must reject. shows is a fragment of the
        // reply that the failure text must quote.
        QTest::newRow("a number past 32 bits") << QStringList{"--pasv-port", "4294967296,1"} << ",4294967296,1)";
        const QString nines(40, QLatin1Char('9'));
        QTest::newRow("forty nines") << QStringList{"--pasv-port", "1," + nines} << ",1," + nines;
        QTest::newRow("256") << QStringList{"--pasv-port", "1,256"} << ",1,256)";
        QTest::newRow("a negative number") << QStringList{"--pasv-port=-1,20"} << ",-1,20)";
        QTest::newRow("numbers on a middle line only") << QStringList{"--pasv-middle"} << "\n227 Passive mode on.";
    }
    void passiveReplyIsStrict()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, shows);
        ConsolePeer peer(QStringLiteral("standard"), faults);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        FtpClient ftp;
        ftp.open(QStringLiteral("127.0.0.1"), peer.portText());
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        const QString failure = failureOf([&] { ftp.retrieve(QStringLiteral("x"), out); });
        // The failure text starts with a fixed phrase and then quotes the 227 reply.
        QVERIFY2(failure.startsWith(QLatin1String("The console's passive mode reply gives no usable port: 227")),
                 qPrintable(failure));
        QVERIFY2(failure.contains(shows), qPrintable(failure));
        // Refused before any data connection or transfer command.
        QCOMPARE(peer.commands().mid(2), (QStringList{"TYPE I", "PASV"}));
    }

    // Qt 5's fromLatin1(QByteArray) stops at a NUL; the listing must not end there.
    void listingEntryWithANulIsSeenAndSkipped()
    {
        // The flag value is passed with its backslash as written. The test then expects a real NUL
        // in the third listing line.
        ConsolePeer peer(QStringLiteral("standard"), {"--list-entry", "CUSA0\\x00BAD"});
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        FtpClient ftp;
        ftp.open(QStringLiteral("127.0.0.1"), peer.portText());
        ftp.cwd(QStringLiteral("user/appmeta"));
        const QStringList lines = ftp.list(QStringLiteral("LIST "));
        // The entry as a QString, with its NUL kept.
        const QString withNul = QStringLiteral("CUSA0") + QChar(0) + QStringLiteral("BAD");
        QVERIFY(lines.at(2).endsWith(withNul));
        // titleIds puts the entry with the NUL into unsafe and keeps it out of ids.
        const Discovery::Found found = Discovery::titleIds(lines, QStringLiteral("True"));
        QCOMPARE(found.unsafe, QStringList{withNul});
        QCOMPARE(found.ids,
                 (QStringList{"LAPY10010", "NPXS20001", "CUSA00001", "CUSA00002", "CUSA00003", "CUSA00004"}));
    }

    void portRules()
    {
        ConsolePeer peer{QString()};
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        FtpClient fresh;
        // The port stays at 21 until a valid port is given.
        QCOMPARE(fresh.port(), quint16(21));
        // Each of these fails before any connection is made: non-digits, an empty port, a port
        // past 65535, or no host.
        QVERIFY(
            failureOf([&] { fresh.connectToHost("127.0.0.1", "13a7"); }).contains(QLatin1String("not a whole number")));
        QVERIFY(failureOf([&] { fresh.connectToHost("127.0.0.1", ""); }).contains(QLatin1String("not a whole number")));
        QVERIFY(failureOf([&] { fresh.connectToHost("127.0.0.1", "70000"); }).contains(QLatin1String("out of range")));
        QVERIFY(failureOf([&] { fresh.connectToHost("", peer.portText()); }).contains(QLatin1String("No console IP")));

        // This open and the two in the loop each make a control connection, three in all. QTRY
        // polls because the peer sees them asynchronously.
        FtpClient ftp;
        ftp.open(QStringLiteral("127.0.0.1"), peer.portText());
        for (const QString& keep : {QStringLiteral("0"), QStringLiteral("-5")}) {
            // A port of 0 or below leaves the stored port as it was.
            ftp.open(QStringLiteral("127.0.0.1"), keep); // keeps the last positive port
            QCOMPARE(ftp.port(), peer.port());
        }
        // Each open dropped the previous control connection without a QUIT.
        QTRY_COMPARE(peer.commandsByConnection().size(), 3);
        QVERIFY(!peer.commands().contains(QStringLiteral("QUIT")));
    }

    void lineBreakInArgumentIsRefused()
    {
        ConsolePeer peer(QStringLiteral("standard"));
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        FtpClient ftp;
        ftp.open(QStringLiteral("127.0.0.1"), peer.portText());
        // A CR LF inside an argument would let the text after it go out as a second command. The
        // client refuses the whole command instead.
        QVERIFY(failureOf([&] { ftp.cwd(QStringLiteral("user\r\nDELE x")); }).contains(QLatin1String("line break")));
        // Only the login reached the peer, because the CWD was stopped before it was sent.
        QCOMPARE(peer.commands(), (QStringList{"USER anonymous", "PASS anonymous@"}));
    }
};

// Runs the tests under a QCoreApplication, which provides the event loop for the polling checks.
QTEST_GUILESS_MAIN(TestFtpClient)
#include "tst_ftpclient.moc"

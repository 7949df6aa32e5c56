#include "platform/FtpClient.h"
#include "platform/OrvelleError.h"
#include "support/ConsolePeer.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const OrvelleError& e) {
        return e.text();
    }
    return QStringLiteral("<no failure>");
}

} // namespace

class TestFtpClient : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { FtpClient::setTimeoutsForTesting({}); }

    void loginVariants_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("USER 331, PASS 230")
            << QStringList() << int(ConsolePeer::Console) << QStringList{"USER anonymous", "PASS anonymous@"};
        QTest::newRow("USER 230 at once")
            << QStringList{"--user-230"} << int(ConsolePeer::Console) << QStringList{"USER anonymous"};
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
        const QStringList lines = ftp.list(QStringLiteral("LIST "));
        QVERIFY(lines.filter(QStringLiteral("CUSA00001")).size() == 1);
        QVERIFY(lines.filter(QStringLiteral("external")).size() == 1);
        ftp.cwd(QStringLiteral("CUSA00002"));
        QVERIFY(ftp.list(QStringLiteral("LIST")).filter(QStringLiteral("icon0.png")).size() == 1);
        ftp.retrieveToFile(QStringLiteral("icon0.png"), local.filePath(QStringLiteral("icon.png")));
        QFile got(local.filePath(QStringLiteral("icon.png")));
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(got.readAll(), peer.read(QStringLiteral("user/appmeta/CUSA00002/icon0.png")));

        QByteArray big(5000, 'x'); // several 1024-byte blocks and a short last one
        for (int i = 0; i < big.size(); ++i)
            big[i] = char(i * 7);
        QFile up(local.filePath(QStringLiteral("up.bin")));
        QVERIFY(up.open(QIODevice::WriteOnly) && up.write(big) == big.size());
        up.close();
        ftp.store(QStringLiteral("pic0.png"), up.fileName());
        QCOMPARE(peer.read(QStringLiteral("user/appmeta/CUSA00002/pic0.png")), big);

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
        text.write("one\ntwo\r\nthree\rfour\nlast\r");
        text.close();
        FtpClient ftp;
        ftp.open(QStringLiteral("127.0.0.1"), peer.portText());
        ftp.storeText(QStringLiteral("online.json"), text.fileName());
        QCOMPARE(peer.read(QStringLiteral("online.json")), QByteArray("one\r\ntwo\r\nthree\rfour\r\nlast\r\n"));
        QCOMPARE(peer.commands().mid(2), (QStringList{"TYPE A", "PASV", "STOR online.json"}));
    }

    void oddButLegalReplies_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("2xx ahead of the 1xx") << QStringList{"--early-2xx", "RETR icon0.png"};
        QTest::newRow("226 before the data") << QStringList{"--early-226"};
        QTest::newRow("PASV names another host") << QStringList{"--pasv-host", "10.255.255.1"};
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
        QVERIFY(!ftp.list(QStringLiteral("LIST")).isEmpty()); // the session is still in step
    }

    void failuresCarryAClearText_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("expected");
        QTest::newRow("error reply is the server's text")
            << QStringList{"--reply", "CWD user/appmeta=550 Invalid directory."} << "550 Invalid directory.";
        QTest::newRow("dropped data connection")
            << QStringList{"--drop-data", "RETR icon0.png"} << "426 Connection closed; transfer aborted.";
        QTest::newRow("reply line over the limit")
            << QStringList{"--long-reply", "CWD"} << "The console sent a reply line longer than 8192 bytes";
        QTest::newRow("hanging console") << QStringList{"--hang-after", "CWD user/appmeta"}
                                         << "Timed out waiting for the console to send a reply";
    }
    void failuresCarryAClearText()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, expected);
        FtpClient::setTimeoutsForTesting({2000, 400});
        ConsolePeer peer(QStringLiteral("standard"), faults);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        FtpClient ftp;
        ftp.open(QStringLiteral("127.0.0.1"), peer.portText());
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        const QString failure = failureOf([&] {
            ftp.cwd(QStringLiteral("user/appmeta"));
            ftp.cwd(QStringLiteral("CUSA00001"));
            ftp.retrieve(QStringLiteral("icon0.png"), out);
        });
        QCOMPARE(failure, expected);
    }

    void portRules()
    {
        ConsolePeer peer{QString()};
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        FtpClient fresh;
        QCOMPARE(fresh.port(), quint16(21));
        QVERIFY(
            failureOf([&] { fresh.connectToHost("127.0.0.1", "13a7"); }).contains(QLatin1String("not a whole number")));
        QVERIFY(failureOf([&] { fresh.connectToHost("127.0.0.1", ""); }).contains(QLatin1String("not a whole number")));
        QVERIFY(failureOf([&] { fresh.connectToHost("127.0.0.1", "70000"); }).contains(QLatin1String("out of range")));
        QVERIFY(failureOf([&] { fresh.connectToHost("", peer.portText()); }).contains(QLatin1String("No console IP")));

        FtpClient ftp;
        ftp.open(QStringLiteral("127.0.0.1"), peer.portText());
        for (const QString& keep : {QStringLiteral("0"), QStringLiteral("-5")}) {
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
        QVERIFY(failureOf([&] { ftp.cwd(QStringLiteral("user\r\nDELE x")); }).contains(QLatin1String("line break")));
        QCOMPARE(peer.commands(), (QStringList{"USER anonymous", "PASS anonymous@"}));
    }
};

QTEST_GUILESS_MAIN(TestFtpClient)
#include "tst_ftpclient.moc"

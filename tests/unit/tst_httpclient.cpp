/*
 * Drives HttpClient::get against the avatar server that ConsolePeer starts on loopback, and checks
 * three things: the status it returns, the bytes it leaves at the target path, and the
 * OrvelleError text it throws. initTestCase starts the peer once, and every test takes its
 * httpBase(), httpDir() and portText() from it. cleanup() clears any shortened timeouts after each
 * test function. The table rows use the server's routes: /hops/N/ puts N redirects before a path,
 * /bytes/N and /stream/N send pattern(N), /redirect? sends to the address after it, and /hang
 * never answers.
 */
#include "platform/HttpClient.h"
#include "support/ConsolePeer.h"

#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The HTTP client against the console emulation's avatar server on loopback: real answers,
// redirects, oversized bodies and a server that never answers.

namespace {

// Relative to httpDir(): the data function reads this file straight from disk to know what a 200
// answer must deliver.
const QString kAvatar = QStringLiteral("avatar_xl/E0012_XL.png");

// What the server's /bytes/N and /stream/N routes send.
QByteArray pattern(int count)
{
    QByteArray bytes(count, '\0');
    // Bytes count up and wrap every 251, so byte 300 holds 49; a shifted, cut or repeated chunk
    // gives different content.
    for (int i = 0; i < count; ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array, so in the empty-body row only the
    // directory check in the test tells a missing target from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestHttpClient : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_peer = std::make_unique<ConsolePeer>();
        // Every test needs the server; if it isn't ready, the failure shows the peer's own error
        // text.
        QVERIFY2(m_peer->isReady(), qPrintable(m_peer->error()));
        QVERIFY(m_peer->httpBase().startsWith(QLatin1String("http://127.0.0.1:")));
    }
    // Runs after every test function, so the short timeouts set by refusesAndLeavesNoFile don't
    // carry into the next one.
    void cleanup() { HttpClient::setTimeoutsForTesting({}); }

    void keepsTheBodyOfTheFinalAnswer_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<long>("status");
        QTest::addColumn<QByteArray>("body");
        const QByteArray avatar = readFile(m_peer->httpDir() + QLatin1Char('/') + kAvatar);
        // Makes sure the fixture really is a PNG before three rows expect it byte for byte.
        QVERIFY(avatar.startsWith("\x89PNG"));
        // Exactly kMaxBody bytes must still be kept; the refusal rows ask for one byte more.
        const int cap = int(HttpClient::kMaxBody);
        QTest::newRow("200") << "/" + kAvatar << 200L << avatar;
        // A 404 comes back as its status, not as an exception, and its HTML page is still written
        // to the target.
        QTest::newRow("404 page") << "/avatar_xl/none.png" << 404L
                                  << QByteArray("<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>"
                                                "<body><h1>Not Found</h1><p>No avatar at this address.</p></body>"
                                                "</html>\n");
        QTest::newRow("302 followed") << "/hops/1/" + kAvatar << 200L << avatar;
        QTest::newRow("5 redirects") << "/hops/5/" + kAvatar << 200L << avatar;
        QTest::newRow("empty body") << "/bytes/0" << 200L << QByteArray();
        QTest::newRow("the cap, with a length") << "/bytes/" + QString::number(cap) << 200L << pattern(cap);
        QTest::newRow("the cap, without a length") << "/stream/" + QString::number(cap) << 200L << pattern(cap);
    }
    void keepsTheBodyOfTheFinalAnswer()
    {
        QFETCH(QString, path);
        QFETCH(long, status);
        QFETCH(QByteArray, body);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("0x10000001Original.png"));
        HttpClient http;
        // get returns the status of the final answer after following redirects, which is why the
        // redirect rows expect 200.
        QCOMPARE(http.get(m_peer->httpBase() + path, target), status);
        QVERIFY(readFile(target) == body);
        // Only the target may remain in the folder: no temporary or partial file beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"0x10000001Original.png"});
    }

    // One client, several requests: each gets its own answer, whatever came before.
    void oneClientServesRequestsInTurn()
    {
        QTemporaryDir dir;
        HttpClient http;
        QCOMPARE(http.get(m_peer->httpBase() + QStringLiteral("/nothing"), dir.filePath("a")), 404L);
        QCOMPARE(http.get(m_peer->httpBase() + QStringLiteral("/bytes/5000"), dir.filePath("b")), 200L);
        QVERIFY(readFile(dir.filePath("b")) == pattern(5000));
        // Six hops are one too many; the client must stay usable after the throw, as the two-hop
        // request below shows by still getting pattern(10).
        QVERIFY_EXCEPTION_THROWN(http.get(m_peer->httpBase() + QStringLiteral("/hops/6/x"), dir.filePath("c")),
                                 OrvelleError);
        QCOMPARE(http.get(m_peer->httpBase() + QStringLiteral("/hops/2/bytes/10"), dir.filePath("d")), 200L);
        QVERIFY(readFile(dir.filePath("d")) == pattern(10));
    }

    void refusesAndLeavesNoFile_data()
    {
        QTest::addColumn<QString>("url"); // {http} is the avatar server, {ftp} the console's FTP port
        QTest::addColumn<QString>("says");
        // One byte over the cap, sent both with a declared length and streamed.
        const QString over = QString::number(HttpClient::kMaxBody + 1);
        const QString localFile = "file://{dir}/" + kAvatar;
        const QString consoleFile = "ftp://127.0.0.1:{ftp}/system_data/priv/cache/profile/0x10000001/avatar.png";
        QTest::newRow("file:/// at once") << localFile << "Protocol \"file\" not supported";
        QTest::newRow("redirect to file:///") << "{http}/redirect?" + localFile << "Protocol \"file\" not supported";
        QTest::newRow("ftp:// at once") << consoleFile << "Protocol \"ftp\" not supported";
        QTest::newRow("redirect to ftp://") << "{http}/redirect?" + consoleFile << "Protocol \"ftp\" not supported";
        QTest::newRow("6 redirects") << "{http}/hops/6/" + kAvatar << "Maximum (5) redirects followed";
        QTest::newRow("over the cap, with a length") << "{http}/bytes/" + over << "larger than 10 MiB";
        QTest::newRow("over the cap, without a length") << "{http}/stream/" + over << "larger than 10 MiB";
        // {closed} becomes a port that was freed just before, so the connection is refused.
        QTest::newRow("nothing listens") << "http://127.0.0.1:{closed}/" + kAvatar << "Couldn't connect to server";
        // An IPv6 host with no closing bracket.
        QTest::newRow("malformed") << "http://[::1/x.png"
                                   << "URL";
        QTest::newRow("empty address") << ""
                                       << "an empty address";
        QTest::newRow("never answers") << "{http}/hang"
                                       << "timed out";
    }
    void refusesAndLeavesNoFile()
    {
        QFETCH(QString, url);
        QFETCH(QString, says);
        QTcpServer closed;
        // Binds an unused loopback port, notes its number and closes the listener, so nothing
        // answers there during the row.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString closedPort = QString::number(closed.serverPort());
        closed.close();
        url.replace(QLatin1String("{http}"), m_peer->httpBase())
            .replace(QLatin1String("{dir}"), m_peer->httpDir())
            .replace(QLatin1String("{ftp}"), m_peer->portText())
            .replace(QLatin1String("{closed}"), closedPort);
        // Shortened so that the /hang row fails within the test run; cleanup() clears them
        // afterwards.
        HttpClient::setTimeoutsForTesting({2000, 1000});

        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("0x10000001Original.png"));
        QString failure = QStringLiteral("<no failure>");
        try {
            HttpClient http;
            http.get(url, target);
        } catch (const OrvelleError& e) {
            failure = e.text();
        }
        // The text must start with the address after substitution, such as the real port in place
        // of {http}; the reason is matched without regard to case.
        QVERIFY2(failure.startsWith(QStringLiteral("Couldn't fetch ") + url), qPrintable(failure));
        QVERIFY2(failure.contains(says, Qt::CaseInsensitive), qPrintable(failure));
        // Not even a partial or temporary file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    void aTargetThatCantBeCreatedFails()
    {
        QTemporaryDir dir;
        // The parent folder doesn't exist, so the file can't be created even though the download
        // itself would succeed.
        const QString target = dir.filePath(QStringLiteral("no such folder/x.png"));
        try {
            HttpClient http;
            http.get(m_peer->httpBase() + QLatin1Char('/') + kAvatar, target);
            // Reached only if get returns normally.
            QFAIL("no failure");
        } catch (const OrvelleError& e) {
            QVERIFY2(e.text().startsWith(QStringLiteral("Couldn't create %1: ").arg(target)), qPrintable(e.text()));
        }
    }

private:
    std::unique_ptr<ConsolePeer> m_peer;
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"

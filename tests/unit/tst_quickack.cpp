#include "platform/QuickAck.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

// The quick acknowledgements of the FTP client's sockets, on a connected loopback socket: Linux
// reports TCP_QUICKACK back as 0 once the socket delays its acknowledgements again.

namespace {

#ifdef Q_OS_LINUX
int quickAck(qintptr descriptor)
{
    int value = -1;
    socklen_t size = sizeof value;
    if (::getsockopt(int(descriptor), IPPROTO_TCP, TCP_QUICKACK, &value, &size) != 0)
        return -1;
    return value;
}

// What the kernel does on its own once the connection looks interactive.
void delayAcknowledgements(qintptr descriptor)
{
    const int off = 0;
    QVERIFY(::setsockopt(int(descriptor), IPPROTO_TCP, TCP_QUICKACK, &off, sizeof off) == 0);
}
#endif

} // namespace

class TestQuickAck : public QObject {
    Q_OBJECT
private slots:
    void enableAndRenewAcknowledgeAtOnce_data()
    {
        QTest::addColumn<bool>("renew");
        QTest::newRow("enable, on a socket just connected") << false;
        QTest::newRow("renew, after the kernel delayed them again") << true;
    }

    void enableAndRenewAcknowledgeAtOnce()
    {
#ifndef Q_OS_LINUX
        QSKIP("TCP_QUICKACK is Linux's; Windows sets its acknowledgement frequency with no way to read it back");
#else
        QFETCH(bool, renew);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(client.waitForConnected(5000));
        QVERIFY(server.waitForNewConnection(5000));
        const qintptr descriptor = client.socketDescriptor();

        delayAcknowledgements(descriptor);
        QCOMPARE(quickAck(descriptor), 0);
        QuickAck::enable(descriptor);
        if (renew) {
            delayAcknowledgements(descriptor);
            QuickAck::renew(descriptor);
        }
        QCOMPARE(quickAck(descriptor), 1);
#endif
    }
};

QTEST_GUILESS_MAIN(TestQuickAck)
#include "tst_quickack.moc"

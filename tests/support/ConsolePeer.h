#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// An FTP peer for a test: a console tree in a temporary folder (tests/fixtures/console_tree.py)
// served either by the console's payload emulation (console_ftpd.py, with its fault switches and
// the avatar server over HTTP) or by a standard server (pyftpd_peer.py). Every command the peer
// receives is logged, so a test can check what the client sent.
class ConsolePeer {
public:
    enum Kind { Console, Pyftpdlib };

    // Copies the preset's tree (an empty root when preset is empty), starts the peer over it with
    // the extra arguments (fault switches, e.g. {"--reply", "STOR icon0.png=553 No."}) and waits
    // for it to listen. On failure isReady() is false and error() says why.
    explicit ConsolePeer(const QString& preset = QStringLiteral("standard"), const QStringList& faults = {},
                         Kind kind = Console);
    ~ConsolePeer();
    ConsolePeer(const ConsolePeer&) = delete;
    ConsolePeer& operator=(const ConsolePeer&) = delete;

    bool isReady() const { return m_port != 0; }
    QString error() const { return m_error; }
    quint16 port() const { return m_port; }
    QString portText() const { return QString::number(m_port); }
    // A loopback port with nothing listening on it: a console that isn't there.
    static QString closedPort();

    // The console tree folder (what the anonymous login sees as "/").
    QString root() const { return m_dir.path() + QStringLiteral("/root"); }
    QString file(const QString& rel) const { return root() + QLatin1Char('/') + rel; }
    QByteArray read(const QString& rel) const;
    // Every file of a console folder ("dir/"), by name.
    QMap<QString, QByteArray> folderBytes(const QString& rel) const;
    // The original avatars the profile records point at, as avatar_xl/<avatar id>.png.
    QString httpDir() const { return m_dir.path() + QStringLiteral("/http"); }
    // The console emulation serves httpDir() over HTTP, with the test routes of console_ftpd.py
    // (/hops/N/, /redirect?URL, /bytes/N, /stream/N, /hang, a 404 page elsewhere), and the tree's
    // profile records name this address ("http://127.0.0.1:<port>"). Empty for other peers.
    QString httpBase() const { return m_httpBase; }

    // Ends every --hold of the console emulation: the held STORs go on (and any later one that a
    // rule would hold goes on at once).
    void release() const;

    // Every command line received so far, in order, without the connection number.
    QStringList commands() const;
    // The same grouped per control connection, in connection order; a connection that sent
    // nothing has an empty list.
    QList<QStringList> commandsByConnection() const;

private:
    QList<QPair<int, QString>> logLines() const;
    QString releasePath() const;

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_httpBase;
    QString m_error;
};

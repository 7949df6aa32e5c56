#pragma once

#include <QFile>
#include <QIODevice>
#include <QString>

#include <functional>

// A file that takes the place of `path` only when it is whole. It is written aside, in the same
// folder under a hidden name (isAsideName()), every write checked; commit() flushes it, syncs it to
// disk (Durable), checks its size, renames it onto `path` and syncs the folder. Any failure leaves
// the previous file as it was, removes the aside file and throws OrvelleError naming the file and
// the system's reason in words ("No space left on device", "Disk quota exceeded", "File too
// large"). Not QSaveFile: Qt 5.15's commit() reports success when its flush fails on a full disk
// and links an empty file into place.
class WholeFile : public QIODevice {
    Q_OBJECT
public:
    // Durable for what can't be made again (kept copies, records, preferences); Scratch for files
    // a run or a connect makes again, whose sync to disk would only cost time.
    enum Sync { Durable, Scratch };

    explicit WholeFile(const QString& path, Sync sync = Durable);
    ~WholeFile() override; // an uncommitted file is dropped
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // WriteOnly: creates the aside file. False with errorString() when it can't.
    bool open(OpenMode mode) override;
    // Puts the file in place; throws OrvelleError when it can't (nothing replaced then).
    void commit();
    // Drops what was written; the previous file stays.
    void cancel();
    bool isSequential() const override { return true; }

    // Replaces `path` with `bytes`.
    static void write(const QString& path, const QByteArray& bytes, Sync sync = Durable);
    // Replaces `target` with a copy of `source`, streamed. A source that gives fewer bytes than
    // its size says, or that is the target itself, is a failure.
    static void copy(const QString& source, const QString& target, Sync sync = Durable);
    // Makes the entries of a folder (files renamed into it) last through a power cut. Nothing on
    // Windows, where a rename is written through.
    static void syncFolder(const QString& folder);
    // Bytes free for a new file in `folder` (or its nearest existing parent).
    static qint64 freeSpace(const QString& folder);
    // The hidden names aside files have: what a crash can leave behind.
    static bool isAsideName(const QString& fileName);
    // "Couldn't write <path>: <reason>"
    static QString failure(const QString& path, const QString& reason);

    // Used for testing: a disk with `bytes` left for every WholeFile together (-1: the real
    // disk). A write past it fails as a full disk does; freeSpace() reports what is left.
    static void setSpaceForTesting(qint64 bytes);
    // Used for testing: the bytes written through WholeFile since the last setSpaceForTesting().
    static qint64 writtenForTesting();

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override;

private:
    void drop();
    [[noreturn]] void fail(const QString& reason);

    QString m_path;
    Sync m_sync;
    QFile m_aside;
    qint64 m_written = 0;
    QString m_error; // the first write failure
};

#pragma once

#include "core/Job.h"

#include <QList>
#include <QString>
#include <QStringList>

// Puts every given title or account back as the console had it, one after another, each from its
// kept record (Originals) on a connection of its own and while no other job works on that ID
// (IdGate). A Cancel::Stop ends it between two IDs: the one being restored is finished first, so
// no folder is left half put back by the user's Cancel. One ID's failure doesn't stop the others;
// results() says for each what became of it.
class RestoreAllJob : public Job {
    Q_OBJECT
public:
    struct Item {
        QString id;
        QString folder; // the console folder of the title or account
    };
    struct Result {
        enum State { Restored, Failed, NotDone };
        QString id;
        State state = NotDone;
        QString reason; // why it failed, or why it wasn't done
    };

    // `accounts`: the IDs are accounts, whose cached avatar follows the restore (else the icon).
    RestoreAllJob(const QString& ip, const QString& port, bool accounts, const QList<Item>& items,
                  QObject* parent = nullptr);
    ~RestoreAllJob() override { stopAndWait(); }

    // The console folder of a title: internal, or external when `exGames` holds it.
    static QString titleFolder(const QString& id, const QStringList& exGames);

    // Read after ended(): one per item, in the order given.
    QList<Result> results() const { return m_results; }

signals:
    // One ID is done with (restored or not): marks can follow at once.
    void itemEnded(const QString& id, bool restored);

protected:
    void run() override;

private:
    Result restoreOne(const Item& item);
    // The cached picture of the ID made the console's again, as a single restore does.
    void refreshCache(const QString& id) const;

    QString m_ip, m_port;
    bool m_accounts;
    QList<Item> m_items;
    QList<Result> m_results;
};

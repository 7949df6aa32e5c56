#pragma once

#include "core/Framing.h"
#include "core/Job.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

// A folder of pictures applied in one job: each title's icon run (ConfirmRun, the same checks,
// framing, conversion, kept originals and put-back as a run from the confirm dialog) in turn. Each
// title is held through IdGate for its run, so a run the user started from the confirm dialog on
// the same title goes first or waits. So that the link never waits for the CPU, the next title's
// run is begun while the current one is sent: it lists its folder, fetches its originals and makes
// its files (ConfirmRun::Input::ahead), then waits for its turn to keep and send them. Only one
// title is made ahead, and only when its ID is free: one held by other work is begun at its turn.
// Cancel::Stop ends it once the title under way is whole: its run is stopped too, which finishes
// the file on its way and puts back what it replaced; the title made ahead is dropped before it
// sends anything, and the titles after it are not begun. Cancel::Now reaches the run as it is.
class FolderRun : public Job {
    Q_OBJECT
public:
    struct Item {
        QString id;
        QString icon, background; // either may be empty
        Framing iconFraming{Framing::Fill};
        Framing backgroundFraming{Framing::Fill};
    };
    struct Input {
        QString ip, port;
        QStringList exGames;
        QList<Item> items;
    };
    struct Result {
        QString id;
        enum State { NotRun, Done, Failed, Cancelled } state = NotRun;
        QString text; // the run's own statement, or why it didn't run
    };

    explicit FolderRun(const Input& input, QObject* parent = nullptr);
    ~FolderRun() override { stopAndWait(); }

    // One per item, in order; final after ended().
    QList<Result> results() const;
    // "10 titles changed, 1 failed, 1 not begun."
    static QString summary(const QList<Result>& results);

signals:
    // Title `index` (from 0) of `total` begins: "3 of 12: CUSA00001" is said too (status).
    void titleStarted(int index, int total, const QString& id);
    // Title `index` has ended so.
    void titleEnded(int index, const FolderRun::Result& result);

protected:
    void run() override;

private:
    class Turn;

    // Title `index`'s run, begun with its ID held; null when `wait` is false and other work holds
    // the ID. Cancelled passes through while it waits for the ID.
    std::unique_ptr<Turn> begin(int index, bool wait);

    Input m_in;
    mutable std::mutex m_lock;
    QList<Result> m_results;
};

Q_DECLARE_METATYPE(FolderRun::Result)

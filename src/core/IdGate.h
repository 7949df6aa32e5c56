#pragma once

#include <QString>

// One writer per title or account ID: the console's files of an ID and the record of its kept
// originals are changed by one piece of work at a time, whichever thread it runs on. ConsoleWork
// takes an ID for each job it starts; work inside another job (a connect writing an account's
// placeholder record) holds it for the few steps that change the record.
namespace IdGate {

// Takes `id` when no one holds it; false when someone does. Never waits.
bool tryTake(const QString& id);
// Gives `id` back.
void release(const QString& id);
bool isHeld(const QString& id);

// Waits until `id` is free, watching the current thread's Cancel, and holds it while it lives.
class Hold {
public:
    explicit Hold(const QString& id);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    QString m_id;
};

} // namespace IdGate

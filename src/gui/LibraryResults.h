#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QTableWidget;

// How a whole-library job ended, title by title: what was done, what failed and why, what was
// not done. Non-modal; the opener keeps it in a WindowSlot.
class LibraryResults : public QDialog {
    Q_OBJECT
public:
    struct Row {
        QString id;
        QString name;   // the title's or account's name, when known
        QString result; // "Restored", "Failed", "Backed up", "Skipped", "Not done"
        QString why;
        bool ok = false;
    };

    LibraryResults(const QString& title, const QString& summary, const QList<Row>& rows, QWidget* parent = nullptr);

    QLabel* Summary_label = nullptr;
    QTableWidget* Results_table = nullptr;
};

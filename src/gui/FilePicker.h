#pragma once

#include <QFileDialog>
#include <QString>

#include <memory>

// Every file and folder picker of the application goes through here, so tests can answer them.
// An empty result means the user cancelled.
namespace FilePicker {

// An existing file to open; `filters` is a Qt filter list such as "PNG(*.png);; jpg(*.jpg)".
QString openFile(const QString& title, const QString& dir, const QString& filters);
// A file to save to; the picker asks before replacing an existing file.
QString saveFile(const QString& title, const QString& proposedPath, const QString& filter);
// An existing folder.
QString existingDirectory(const QString& title, const QString& dir);

// What the last picker was asked (used for testing).
struct Request {
    enum Kind { None, OpenFile, SaveFile, Directory } kind = None;
    QString title;
    QString dir;
    QString filters;
    QFileDialog::Options options;
};
Request lastRequest();

// The dialog a picker shows for a request, built but not shown: where the platform has no dialog of
// its own this is what the user sees (tests show it to measure it).
std::unique_ptr<QFileDialog> makeDialog(const Request& request);

// Used for testing: the next picker returns `path` at once (an empty text acts as a cancel)
// instead of showing a dialog. Answers are used in the order they were queued.
void setNextAnswer(const QString& path);
// Used for testing: forgets queued answers and the last request.
void resetForTesting();

} // namespace FilePicker

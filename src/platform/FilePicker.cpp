/*
 * Wraps Qt's file dialogs: each call records its request as the last one, then returns an answer
 * queued by setNextAnswer if there is one, and only otherwise opens the real dialog. The queue and
 * the record are function-local statics shared by every call, emptied by resetForTesting.
 */
#include "platform/FilePicker.h"

#include <QFileDialog>
#include <QQueue>

namespace {

QQueue<QString>& answers()
{
    static QQueue<QString> q;
    return q;
}

FilePicker::Request& last()
{
    static FilePicker::Request r;
    return r;
}

// Answers are used first in, first out, one per call; on an empty queue the real dialog is shown.
bool takeQueued(QString& out)
{
    if (answers().isEmpty())
        return false;
    out = answers().dequeue();
    return true;
}

} // namespace

namespace FilePicker {

QString openFile(const QString& title, const QString& dir, const QString& filters)
{
    // Recorded before the answer is chosen, so a queued answer still leaves the request for
    // lastRequest.
    last() = {Request::OpenFile, title, dir, filters};
    QString answer;
    if (takeQueued(answer))
        return answer;
    return QFileDialog::getOpenFileName(nullptr, title, dir, filters);
}

QString saveFile(const QString& title, const QString& proposedPath, const QString& filter)
{
    last() = {Request::SaveFile, title, proposedPath, filter};
    QString answer;
    if (takeQueued(answer))
        return answer;
    return QFileDialog::getSaveFileName(nullptr, title, proposedPath, filter);
}

QString existingDirectory(const QString& title, const QString& dir)
{
    last() = {Request::Directory, title, dir, QString()};
    QString answer;
    if (takeQueued(answer))
        return answer;
    // No parent window, so it never shows as a sheet.
    return QFileDialog::getExistingDirectory(nullptr, title, dir, QFileDialog::ShowDirsOnly);
}

Request lastRequest()
{
    return last();
}

void setNextAnswer(const QString& path)
{
    answers().enqueue(path);
}

void resetForTesting()
{
    answers().clear();
    last() = Request();
}

} // namespace FilePicker

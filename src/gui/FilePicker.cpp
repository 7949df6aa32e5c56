#include "gui/FilePicker.h"

#include <QFileDialog>
#include <QQueue>

namespace {

// Every picker is modal, has no parent window and never shows as a sheet. Qt marks the option
// deprecated (it has no effect where there are no sheets), but on macOS it is still the switch.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
const QFileDialog::Options kOptions = QFileDialog::DontUseSheet;
QT_WARNING_POP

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
    last() = {Request::OpenFile, title, dir, filters, kOptions};
    QString answer;
    if (takeQueued(answer))
        return answer;
    return QFileDialog::getOpenFileName(nullptr, title, dir, filters, nullptr, kOptions);
}

QString saveFile(const QString& title, const QString& proposedPath, const QString& filter)
{
    last() = {Request::SaveFile, title, proposedPath, filter, kOptions};
    QString answer;
    if (takeQueued(answer))
        return answer;
    return QFileDialog::getSaveFileName(nullptr, title, proposedPath, filter, nullptr, kOptions);
}

QString existingDirectory(const QString& title, const QString& dir)
{
    last() = {Request::Directory, title, dir, QString(), kOptions | QFileDialog::ShowDirsOnly};
    QString answer;
    if (takeQueued(answer))
        return answer;
    return QFileDialog::getExistingDirectory(nullptr, title, dir, kOptions | QFileDialog::ShowDirsOnly);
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

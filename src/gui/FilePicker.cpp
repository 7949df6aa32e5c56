#include "gui/FilePicker.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPalette>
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

std::unique_ptr<QFileDialog> makeDialog(const Request& request)
{
    auto dialog = std::make_unique<QFileDialog>(nullptr, request.title);
    dialog->setOptions(request.options);
    dialog->setWindowModality(Qt::ApplicationModal);
    // The proposed name opens selected: white on the platform's light blue would be 3.7:1.
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Highlight, QColor(20, 80, 160));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    dialog->setPalette(palette);
    if (request.kind == Request::SaveFile) {
        // A proposed path is the folder to open and the name to offer.
        const QFileInfo proposed(request.dir);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        if (proposed.isDir()) {
            dialog->setDirectory(proposed.absoluteFilePath());
        } else {
            dialog->setDirectory(proposed.absolutePath());
            dialog->selectFile(proposed.fileName());
        }
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(request.kind == Request::Directory ? QFileDialog::Directory : QFileDialog::ExistingFile);
        dialog->setDirectory(request.dir);
    }
    if (!request.filters.isEmpty())
        dialog->setNameFilter(request.filters);
    return dialog;
}

namespace {

QString ask(const Request& request)
{
    last() = request;
    QString answer;
    if (takeQueued(answer))
        return answer;
    const std::unique_ptr<QFileDialog> dialog = makeDialog(request);
    if (dialog->exec() != QDialog::Accepted)
        return QString();
    return dialog->selectedFiles().value(0);
}

} // namespace

QString openFile(const QString& title, const QString& dir, const QString& filters)
{
    return ask({Request::OpenFile, title, dir, filters, kOptions});
}

QString saveFile(const QString& title, const QString& proposedPath, const QString& filter)
{
    return ask({Request::SaveFile, title, proposedPath, filter, kOptions});
}

QString existingDirectory(const QString& title, const QString& dir)
{
    return ask({Request::Directory, title, dir, QString(), kOptions | QFileDialog::ShowDirsOnly});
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

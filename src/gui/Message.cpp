#include "gui/Message.h"

#include "core/DataPaths.h"
#include "core/Update.h"
#include "gui/Assets.h"
#include "gui/WindowSlot.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QIcon>
#include <QPlainTextEdit>
#include <QTextDocument>

void Ui_Message::setupUi(QDialog* dialog, const QString& MessageType)
{
    version = Update::get_update_version();
    releaseDate = Update::get_update_release_date();
    messageType = MessageType;

    dialog->setObjectName(QStringLiteral("Message"));
    dialog->resize(357, 208);
    dialog->setMinimumSize(357, 208);
    dialog->setMaximumSize(357, 208);
    dialog->setWindowIcon(Assets::appIcon());
    // Over a window of the application, that window's dark background (a picture over an editor) and
    // light text would cascade into the dialog: it keeps the plain light look, with dark text.
    dialog->setStyleSheet(
        QStringLiteral("* { font: 75 12pt \"Comic Sans MS\"; background: none; color: rgb(0, 0, 0); }"));

    Message = new QPlainTextEdit(dialog);
    Message->setObjectName(QStringLiteral("Message"));
    Message->setGeometry(3, 10, 351, 151);
    QFont font(QStringLiteral("Comic Sans MS"), 12);
    font.setWeight(9);
    Message->setFont(font);
    Message->setFrameShape(QFrame::Box);
    Message->setFrameShadow(QFrame::Plain);
    // A text taller than the box (the About text with substitute fonts, a long failure) would
    // otherwise be cut off with no way to read the rest.
    Message->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Message->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Message->setReadOnly(true);
    Message->document()->setDocumentMargin(2);

    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setGeometry(3, 168, 110, 34);
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Close);

    retranslateUi(dialog);
    connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

void Ui_Message::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(titleFor(messageType));
    Message->setPlainText(textFor(messageType));
}

QString Ui_Message::footer()
{
    return QStringLiteral("\n") + QLatin1String(Update::kProjectPage) + QStringLiteral("\nThanks for using Orvelle");
}

namespace {

// What the About text calls the application: the system it runs on.
QString platformApplication()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("a Windows application");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("a macOS application");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("a Linux application");
#else
    return QStringLiteral("a desktop application");
#endif
}

// Where ImageMagick comes from differs by system: the Windows build ships an installer beside it,
// elsewhere the package manager has it.
QString magickMissingText()
{
#ifdef Q_OS_WIN
    return QStringLiteral("ImageMagick not installed in \nrequired path.\nInstall it from 'Install This' Folder");
#else
    return QStringLiteral("ImageMagick's DDS writer was not found, so no DDS file was made.\nInstall ImageMagick "
                          "with your package manager (Debian: libmagick++-6.q16-8), then try again.");
#endif
}

} // namespace

QString Ui_Message::aboutText()
{
    return QStringLiteral("Orvelle is ") + platformApplication() +
           QStringLiteral(" for jailbroken PS4 console to change game icons and "
                          "profile avatars with the help of FTP payload. Do you like what you see? Please consider "
                          "donating \n\n   App version v") +
           Update::versionText() + QStringLiteral(" released in ") + Update::get_update_release_date() +
           QStringLiteral("\n                 Thanks for using Orvelle");
}

QString Ui_Message::titleFor(const QString& type)
{
    if (type == QLatin1String("About"))
        return QStringLiteral("About");
    if (type == QLatin1String("Invalid icon size"))
        return QStringLiteral("Too small icon ERROR");
    return QStringLiteral("Error");
}

QString Ui_Message::textFor(const QString& type)
{
    QString text;
    if (type == QLatin1String("About"))
        return aboutText();
    if (type == QLatin1String("Invalid") || type == QLatin1String("IconIssue"))
        text = QStringLiteral("Invalid IP or Port (Alphabets not allowed).");
    else if (type == QLatin1String("Invalid icon size"))
        text = QStringLiteral("Invalid icon size 'too small'. Minimum size required (440x440).");
    else if (type == QLatin1String("disconnected"))
        text = QStringLiteral("Disconnected from PS4. Re-enable FTP payload.");
    else if (type == QLatin1String("Magick image not found"))
        text = magickMissingText();
    else
        text = QStringLiteral("Error Type: ") + type + QStringLiteral(". ");
    return text + QStringLiteral("\n") + footer();
}

Ui_Message* openMessage(WindowSlot& slot, const QString& MessageType, QWidget* over)
{
    auto* dialog = new QDialog(over);
    auto* form = new Ui_Message(dialog);
    form->setupUi(dialog, MessageType);
    slot.show(dialog, form);
    return form;
}

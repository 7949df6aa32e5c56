/*
 * Builds the options dialog in a grid and wires Save, Cancel, Default settings and the two folder
 * browse buttons. Before any widget is made, it reads the saved preferences into the object's own
 * Preferences base, and every field shows those values as placeholders. The fields start empty. On
 * Save, each preference takes the typed text when there is some and the kept value otherwise, but
 * only after the port and IP pass PreferenceRule; a problem marks the field red and stops the
 * save. A written save or a reset emits saved with the new values, while a failed write opens a
 * message over the dialog and leaves it open.
 */
#include "gui/OptionsWin.h"

#include "core/DataPaths.h"
#include "gui/FilePicker.h"
#include "gui/Message.h"
#include "gui/Question.h"
#include "platform/OrvelleError.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace {

// A QLineEdit's own default: no cut a user could meet.
constexpr int kMaxPath = 32767;

// Red text for Check_label, which is blank whenever there is no problem to report.
const QString kProblemText = QStringLiteral("color: rgb(170, 0, 0);");
const QString kProblemField =
    QStringLiteral("QLineEdit { border: 2px solid rgb(200, 0, 0); background-color: rgb(255, 232, 232);"
                   " color: rgb(0, 0, 0); }");

// Each field is parented to the dialog, centred, shows an arrow cursor and accepts at most
// maxLength characters.
QLineEdit* makeField(QDialog* dialog, const char* name, int maxLength)
{
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QLatin1String(name));
    field->setMaxLength(maxLength);
    field->setAlignment(Qt::AlignCenter);
    field->setCursor(Qt::ArrowCursor);
    return field;
}

QLabel* makeLabel(QDialog* dialog, const char* name)
{
    auto* label = new QLabel(dialog);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

void Ui_OptionsWin::setupUi(QDialog* OptionsWin)
{
    dialog = OptionsWin;
    appPath = DataPaths::local_path();
    // Must come before the font and the placeholders below, which read userFont, userPort and the
    // other fields it sets.
    takePreferences(PreferencesFile::readAll(DataPaths::prefFile()));

    OptionsWin->setObjectName(QStringLiteral("OptionsWin"));
    OptionsWin->resize(473, 246);
    OptionsWin->setMinimumSize(473, 246);
    OptionsWin->setMaximumSize(473, 246);
    font = QFont(userFont, 10);
    OptionsWin->setFont(font);

    auto* grid = new QGridLayout(OptionsWin);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setVerticalSpacing(4);

    Font_label = makeLabel(OptionsWin, "Font_label");
    Font = new QFontComboBox(OptionsWin);
    Font->setObjectName(QStringLiteral("Font"));
    Font->setEditable(false);
    Font->setFont(font);
    Font->setCurrentFont(font);
    grid->addWidget(Font_label, 0, 0);
    grid->addWidget(Font, 0, 1, 1, 2);

    Port_label = makeLabel(OptionsWin, "Port_label");
    // The port field accepts at most 8 characters and the IP field at most 28.
    Port = makeField(OptionsWin, "Port", 8);
    Port->setClearButtonEnabled(true);
    grid->addWidget(Port_label, 1, 0);
    grid->addWidget(Port, 1, 1, 1, 2);

    IP_label = makeLabel(OptionsWin, "IP_Label");
    IP = makeField(OptionsWin, "IP", 28);
    IP->setClearButtonEnabled(true);
    grid->addWidget(IP_label, 2, 0);
    grid->addWidget(IP, 2, 1, 1, 2);

    IconPath_label = makeLabel(OptionsWin, "IconPath_label");
    // A folder path is kept whole: cut short it would name a folder that doesn't exist.
    IconPath = makeField(OptionsWin, "IconPath", kMaxPath);
    // Read-only, so the path changes only through the browse button beside it.
    IconPath->setReadOnly(true);
    BrowseIconPath_btn = new QToolButton(OptionsWin);
    BrowseIconPath_btn->setObjectName(QStringLiteral("BrowseIconPath_btn"));
    grid->addWidget(IconPath_label, 3, 0);
    grid->addWidget(IconPath, 3, 1);
    grid->addWidget(BrowseIconPath_btn, 3, 2);

    DownloadPath_label = makeLabel(OptionsWin, "DownloadPath_label");
    DownloadPath = makeField(OptionsWin, "DownloadPath", kMaxPath);
    DownloadPath->setReadOnly(true);
    BrowseDownloadPath_btn = new QToolButton(OptionsWin);
    BrowseDownloadPath_btn->setObjectName(QStringLiteral("BrowseDownloadPath_btn"));
    grid->addWidget(DownloadPath_label, 4, 0);
    grid->addWidget(DownloadPath, 4, 1);
    grid->addWidget(BrowseDownloadPath_btn, 4, 2);

    ShowHB_label = makeLabel(OptionsWin, "ShowHB_label");
    Yes = new QRadioButton(OptionsWin);
    Yes->setObjectName(QStringLiteral("Yes"));
    No = new QRadioButton(OptionsWin);
    No->setObjectName(QStringLiteral("No"));
    // The group keeps Yes and No as a single exclusive choice.
    auto* group = new QButtonGroup(OptionsWin);
    group->addButton(Yes);
    group->addButton(No);
    plainTextEdit = new QPlainTextEdit(OptionsWin);
    plainTextEdit->setObjectName(QStringLiteral("plainTextEdit"));
    plainTextEdit->setReadOnly(true);
    plainTextEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    plainTextEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A darker red than rgb(255, 53, 53): small text on white needs 4.5:1.
    plainTextEdit->setStyleSheet(QStringLiteral("color: rgb(190, 0, 0);"));
    plainTextEdit->setFont(QFont(userFont, 8));
    // With both scroll bars off, this height fixes the note at the two lines of 8 pt text it
    // holds.
    plainTextEdit->setFixedHeight(44);
    auto* hbRow = new QHBoxLayout;
    hbRow->addWidget(Yes);
    hbRow->addWidget(No);
    hbRow->addWidget(plainTextEdit, 1);
    grid->addWidget(ShowHB_label, 5, 0);
    grid->addLayout(hbRow, 5, 1, 1, 2);
    (userHB == QLatin1String("True") ? Yes : No)->setChecked(true);

    Default_btn = new QDialogButtonBox(OptionsWin);
    Default_btn->setObjectName(QStringLiteral("Default_btn"));
    // A standard Yes button, so a click emits accepted, which is wired to ResetDefaults;
    // retranslateUi relabels it.
    Default_btn->setStandardButtons(QDialogButtonBox::Yes);
    Window_btn = new QDialogButtonBox(OptionsWin);
    Window_btn->setObjectName(QStringLiteral("Window_btn"));
    Window_btn->setStandardButtons(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    Check_label = makeLabel(OptionsWin, "Check_label");
    Check_label->setWordWrap(true);
    Check_label->setFont(QFont(userFont, 8));
    Check_label->setStyleSheet(kProblemText);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Default_btn);
    bottom->addWidget(Check_label, 1);
    bottom->addWidget(Window_btn);
    grid->addLayout(bottom, 6, 0, 1, 3);

    // Runs only after every widget exists, since it sets text on each one.
    retranslateUi(OptionsWin);

    connect(Default_btn, &QDialogButtonBox::accepted, this, &Ui_OptionsWin::ResetDefaults);
    connect(Window_btn, &QDialogButtonBox::accepted, this, &Ui_OptionsWin::SaveOptions);
    // Cancel closes without writing, and anything typed is dropped.
    connect(Window_btn, &QDialogButtonBox::rejected, OptionsWin, &QDialog::close);
    connect(BrowseIconPath_btn, &QToolButton::clicked, this, &Ui_OptionsWin::GetIconPath);
    connect(BrowseDownloadPath_btn, &QToolButton::clicked, this, &Ui_OptionsWin::GetDownloadPath);
}

void Ui_OptionsWin::retranslateUi(QDialog* OptionsWin)
{
    OptionsWin->setWindowTitle(QStringLiteral("Options"));
    Font_label->setText(QStringLiteral("Default Font"));
    Port_label->setText(QStringLiteral("Default Port"));
    IP_label->setText(QStringLiteral("Default IP"));
    IconPath_label->setText(QStringLiteral("Default Icon Path"));
    DownloadPath_label->setText(QStringLiteral("Default Download Path"));
    ShowHB_label->setText(QStringLiteral("Show Homebrew"));
    // Placeholders show the kept values; because the fields stay empty, an untouched field keeps
    // its value on Save.
    Port->setPlaceholderText(userPort);
    IP->setPlaceholderText(userIp);
    IconPath->setPlaceholderText(userIPath);
    DownloadPath->setPlaceholderText(userDPath);
    // Not editable: this picks the family when it is installed, else the box keeps Qt's match.
    Font->setCurrentText(userFont);
    Yes->setText(QStringLiteral("Yes"));
    No->setText(QStringLiteral("No"));
    plainTextEdit->setPlainText(QStringLiteral("Yes will allow you to change Homebrew / Applications icons\n"
                                               "(This will take longer to cache)"));
    BrowseIconPath_btn->setText(QStringLiteral("..."));
    BrowseDownloadPath_btn->setText(QStringLiteral("..."));
    Default_btn->button(QDialogButtonBox::Yes)->setText(QStringLiteral("Default settings"));
}

void Ui_OptionsWin::markField(QLineEdit* field, const QString& problem)
{
    // An empty problem clears both the style sheet and the tooltip, putting the field back to its
    // default look.
    field->setStyleSheet(problem.isEmpty() ? QString() : kProblemField);
    field->setToolTip(problem);
}

void Ui_OptionsWin::SaveOptions()
{
    // Both fields are checked before either is marked, so both problems show at once.
    const QString portProblem = PreferenceRule::portProblem(Port->text());
    const QString ipProblem = PreferenceRule::ipProblem(IP->text());
    markField(Port, portProblem);
    markField(IP, ipProblem);
    // Joined with a space and trimmed, so a lone IP problem shows without a leading space, and no
    // problem leaves the label empty.
    Check_label->setText(QString(portProblem + QLatin1Char(' ') + ipProblem).trimmed());
    if (!portProblem.isEmpty() || !ipProblem.isEmpty()) {
        (portProblem.isEmpty() ? IP : Port)->setFocus();
        return;
    }
    // An empty field keeps the stored value, so Port left blank with userPort "1337" saves "1337".
    auto orKept = [](const QString& typed, const QString& kept) { return typed.isEmpty() ? kept : typed; };
    Preferences p;
    // The family name is taken from the combo box text, not from the dialog's QFont.
    p.userFont = Font->currentText();
    p.userPort = orKept(Port->text(), userPort);
    p.userIp = orKept(IP->text(), userIp);
    p.userIPath = orKept(IconPath->text(), userIPath);
    p.userDPath = orKept(DownloadPath->text(), userDPath);
    // Stored as the strings "True" or "False", which setupUi and showValues compare against.
    p.userHB = Yes->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
    try {
        // A failed write throws OrvelleError, and that error's text becomes the type of the
        // message shown.
        PreferencesFile::write(DataPaths::prefFile(), p);
    } catch (const OrvelleError& e) {
        // Nothing typed is lost: the dialog stays open so the user can fix the cause and retry.
        openMessage(message, e.text(), dialog);
        return;
    }
    // Only `p` is sent; the object's own Preferences base is not updated, and the dialog closes
    // straight after.
    emit saved(p);
    dialog->close();
}

void Ui_OptionsWin::ResetDefaults()
{
    Question::ask(question, dialog, QStringLiteral("Default settings"),
                  QStringLiteral("Replace all six preferences with their defaults (port 1337, no IP, the working "
                                 "folder for pictures and downloads, homebrew off)?"),
                  QMessageBox::No, [this] {
                      // On a failed reset, only Check_label reports it; the fields and the kept
                      // values stay as they were.
                      if (!PreferencesFile::reset(DataPaths::prefFile())) {
                          Check_label->setText(QStringLiteral("Couldn't write the defaults to ") +
                                               DataPaths::prefFile());
                          return;
                      }
                      // Shown in the dialog first, then sent, so the dialog and the main window
                      // agree on the defaults.
                      const Preferences defaults = Preferences::defaults();
                      showValues(defaults);
                      emit saved(defaults);
                  });
}

// Adopts `p` as the kept values, empties and unmarks all four fields, then repeats the font and
// radio setup from setupUi with the new values.
void Ui_OptionsWin::showValues(const Preferences& p)
{
    takePreferences(p);
    for (QLineEdit* field : {Port, IP, IconPath, DownloadPath}) {
        field->clear();
        markField(field, QString());
    }
    Check_label->clear();
    font = QFont(userFont, 10);
    Font->setCurrentFont(font);
    // Sets the text after the font, as setupUi and retranslateUi do, so an installed family is
    // picked by name.
    Font->setCurrentText(userFont);
    (userHB == QLatin1String("True") ? Yes : No)->setChecked(true);
    Port->setPlaceholderText(userPort);
    IP->setPlaceholderText(userIp);
    IconPath->setPlaceholderText(userIPath);
    DownloadPath->setPlaceholderText(userDPath);
}

void Ui_OptionsWin::GetIconPath()
{
    // The picker opens at the application's local path; an empty result means it was cancelled,
    // and the field is left as it was.
    const QString folder = FilePicker::existingDirectory(QStringLiteral("Default Icon Directory..."), appPath);
    if (!folder.isEmpty())
        IconPath->setText(folder);
}

void Ui_OptionsWin::GetDownloadPath()
{
    // Same as the icon folder: an empty result leaves the field as it was.
    const QString folder = FilePicker::existingDirectory(QStringLiteral("Default Download Directory..."), appPath);
    if (!folder.isEmpty())
        DownloadPath->setText(folder);
}

#pragma once

#include "core/Preferences.h"
#include "gui/WindowSlot.h"

#include <QFont>
#include <QObject>

class QDialog;
class QDialogButtonBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QToolButton;

// The options dialog: edits the six preferences, saves them or writes the reset marker.
// Its Preferences: the preferences as read when the dialog was built.
class Ui_OptionsWin : public QObject, public Preferences {
    Q_OBJECT
public:
    using QObject::QObject;

    void setupUi(QDialog* OptionsWin);
    void retranslateUi(QDialog* OptionsWin);

    // Checks the port and the IP first: a bad one turns its field red, says why, and nothing is
    // written. Saved values go to the main window at once (saved).
    void SaveOptions();
    // Asks first; on Yes writes the reset marker and shows the defaults, which a Save then keeps.
    void ResetDefaults();
    void GetIconPath();
    void GetDownloadPath();

    QString appPath;
    QFont font;
    QDialog* dialog = nullptr;

    QLabel* Font_label = nullptr;
    QFontComboBox* Font = nullptr;
    QLabel* Port_label = nullptr;
    QLineEdit* Port = nullptr;
    QLabel* IP_label = nullptr;
    QLineEdit* IP = nullptr;
    QLabel* IconPath_label = nullptr;
    QLineEdit* IconPath = nullptr;
    QToolButton* BrowseIconPath_btn = nullptr;
    QLabel* DownloadPath_label = nullptr;
    QLineEdit* DownloadPath = nullptr;
    QToolButton* BrowseDownloadPath_btn = nullptr;
    QLabel* ShowHB_label = nullptr;
    QRadioButton* Yes = nullptr;
    QRadioButton* No = nullptr;
    QPlainTextEdit* plainTextEdit = nullptr;
    QDialogButtonBox* Default_btn = nullptr;
    QDialogButtonBox* Window_btn = nullptr;
    // What is wrong with a field, in red, beside the buttons.
    QLabel* Check_label = nullptr;

    // A Save that fails keeps the dialog open and says why here.
    WindowSlot message;
    // The question "Default settings" asks.
    WindowSlot question;

signals:
    // The preferences as just written (a Save, or the defaults after a reset).
    void saved(const Preferences& prefs);

private:
    // The field's look and the message: red with the problem, or plain when there is none.
    void markField(QLineEdit* field, const QString& problem);
    void showValues(const Preferences& p);
    // The six preference fields from `p`, without the widgets.
    void takePreferences(const Preferences& p) { Preferences::operator=(p); }
};

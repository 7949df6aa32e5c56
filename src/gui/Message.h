#pragma once

#include <QObject>
#include <QString>

class QDialog;
class QDialogButtonBox;
class QPlainTextEdit;

// The one dialog for every message the user must see, and for the About box. The caller names
// what to show by a type; an unknown type is shown as a generic error that quotes it, which is
// how callers show a failure's own text.
class Ui_Message : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void setupUi(QDialog* Message, const QString& MessageType);
    void retranslateUi(QDialog* Message);

    // The window title and the message text for a type.
    static QString titleFor(const QString& MessageType);
    static QString textFor(const QString& MessageType);
    static QString footer();
    static QString aboutText();

    QPlainTextEdit* Message = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    double version = 0;
    QString releaseDate;
    QString messageType;
};

class QWidget;
class WindowSlot;
// Builds a new non-modal message dialog of the given type and shows it in the opener's slot, over
// the window `over` when one is given (it then stays above that window and goes with it).
Ui_Message* openMessage(WindowSlot& slot, const QString& MessageType, QWidget* over = nullptr);

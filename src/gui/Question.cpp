/*
 * Builds a window-modal Yes/No box over the given widget with a plain style, runs the callback on
 * Yes, and hands the box to the slot, which shows it and closes whatever it held before.
 */
#include "gui/Question.h"

#include "gui/Assets.h"
#include "gui/WindowSlot.h"

#include <QAbstractButton>

namespace Question {

QString plainLook()
{
    return QStringLiteral("* { background: none; color: rgb(0, 0, 0); }");
}

QMessageBox* ask(WindowSlot& slot, QWidget* over, const QString& title, const QString& text,
                 QMessageBox::StandardButton preferred, std::function<void()> onYes)
{
    auto* box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, over);
    box->setObjectName(QStringLiteral("Question"));
    box->setWindowIcon(Assets::appIcon());
    box->setTextFormat(Qt::PlainText); // it may quote what the user typed
    box->setStyleSheet(plainLook());
    box->setDefaultButton(preferred);
    box->setEscapeButton(QMessageBox::No);
    // Its window waits for the answer; everything else goes on.
    box->setWindowModality(Qt::WindowModal);
    // Escape is mapped to No, so the callback runs only for a click that resolves to the Yes
    // standard button.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [box, onYes = std::move(onYes)](QAbstractButton* b) {
        if (box->standardButton(b) == QMessageBox::Yes)
            onYes();
    });
    // The box is both window and form. The slot owns it from here, so the returned pointer is only
    // good until the slot shows another window or is cleared.
    slot.show(box, box);
    return box;
}

} // namespace Question

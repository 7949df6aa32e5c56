#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;
class WindowSlot;

// A yes/no question shown over the window it belongs to, without waiting for the answer: Yes runs
// `onYes`; No, Escape or closing the box changes nothing. The asker keeps it in a slot, so asking
// again replaces it.
namespace Question {

// The plain light look of the platform with dark text, whatever window the box is shown over: the
// opener's background picture and coloured text would otherwise cascade into it.
QString plainLook();

QMessageBox* ask(WindowSlot& slot, QWidget* over, const QString& title, const QString& text,
                 QMessageBox::StandardButton preferred, std::function<void()> onYes);

} // namespace Question

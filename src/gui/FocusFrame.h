#pragma once

#include <QWidget>

// A frame drawn over a widget while it has the keyboard focus, for the widgets whose own look has
// none (picture panels, the log panel, link labels): amber outside, black inside, so one of the two
// stands out from whatever picture or text lies beneath. It takes no mouse or key events.
class FocusFrame : public QWidget {
    Q_OBJECT
public:
    // Frames `target` whenever it has the focus; the frame is the target's child and goes with it.
    static FocusFrame* install(QWidget* target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit FocusFrame(QWidget* target);
    QWidget* m_target;
};

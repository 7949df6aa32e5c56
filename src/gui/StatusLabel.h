#pragma once

#include <QLabel>

// A one-line status box that still says all of a long message: text that doesn't fit on one line
// at the label's font is wrapped and drawn smaller until it fits, instead of being cut at both
// ends. Its size hint never grows with the text, so a long message can't widen the window.
class StatusLabel : public QLabel {
    Q_OBJECT
public:
    explicit StatusLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The point size the text is drawn at in the current size (the font's own when it fits).
    qreal fittedPointSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont fittedFont() const;
};

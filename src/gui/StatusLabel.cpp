/*
 * Draws the label's text at the largest size that fits its contents rect minus the margin,
 * shrinking in half-point steps and wrapping once one line is too wide. paintEvent and
 * fittedPointSize both go through fittedFont, so the reported size is the drawn one. The size
 * hints stay at twelve average characters by one line, whatever the text.
 */
#include "gui/StatusLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

namespace {
// Below this a message is no longer read at a glance; it is still drawn whole, wrapped.
constexpr qreal kSmallestPoints = 9;
constexpr int kWrap = Qt::TextWordWrap | Qt::AlignCenter;
} // namespace

StatusLabel::StatusLabel(QWidget* parent) : QLabel(parent) {}

QSize StatusLabel::sizeHint() const
{
    return minimumSizeHint();
}

QSize StatusLabel::minimumSizeHint() const
{
    const int frame = 2 * frameWidth();
    return QSize(frame + fontMetrics().averageCharWidth() * 12, frame + fontMetrics().height())
        .expandedTo(minimumSize());
}

QFont StatusLabel::fittedFont() const
{
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QFont f = font();
    if (text().isEmpty() || room.isEmpty())
        return f;
    // One line at the label's own size when it fits; otherwise wrapped, as large as fits.
    if (QFontMetricsF(f).horizontalAdvance(text()) <= room.width())
        return f;
    // Starts at the label's own size: 12 pt tries 12, 11.5 … 9.5 wrapped. 9 is never tried in the
    // loop; the fallback below uses it even when the text still overflows.
    for (qreal points = f.pointSizeF(); points > kSmallestPoints; points -= 0.5) {
        f.setPointSizeF(points);
        const QRectF need = QFontMetricsF(f).boundingRect(QRectF(room), kWrap, text());
        if (need.height() <= room.height() && need.width() <= room.width())
            return f;
    }
    f.setPointSizeF(kSmallestPoints);
    return f;
}

qreal StatusLabel::fittedPointSize() const
{
    return fittedFont().pointSizeF();
}

void StatusLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QFont f = fittedFont();
    painter.setFont(f);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // Wraps whenever the font shrank or the line is still too wide; otherwise the label's own
    // alignment is kept.
    const bool wraps =
        f.pointSizeF() < font().pointSizeF() || QFontMetricsF(f).horizontalAdvance(text()) > room.width();
    style()->drawItemText(&painter, room, wraps ? kWrap : int(alignment()), palette(), isEnabled(), text(),
                          foregroundRole());
}

#include "gui/FocusFrame.h"

#include <QEvent>
#include <QPainter>

namespace {

// The ring the editors' buttons and fields wear with the focus, and a dark line within it.
const QColor kAmber(255, 200, 40);
constexpr int kAmberWidth = 3;
constexpr int kDarkWidth = 2;

} // namespace

FocusFrame* FocusFrame::install(QWidget* target)
{
    return new FocusFrame(target);
}

FocusFrame::FocusFrame(QWidget* target) : QWidget(target), m_target(target)
{
    setObjectName(target->objectName() + QStringLiteral("_focusFrame"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(target->rect());
    target->installEventFilter(this);
    setVisible(target->hasFocus());
}

bool FocusFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_target)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        setGeometry(m_target->rect());
        show();
        raise();
        break;
    case QEvent::FocusOut:
        hide();
        break;
    case QEvent::Resize:
        setGeometry(m_target->rect());
        break;
    case QEvent::ChildAdded:
        // A scroll area's viewport, or a child added later, must not cover the frame.
        if (isVisible())
            raise();
        break;
    default:
        break;
    }
    return false;
}

void FocusFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = rect();
    for (int i = 0; i < kAmberWidth + kDarkWidth; ++i) {
        painter.setPen(i < kAmberWidth ? kAmber : QColor(Qt::black));
        painter.drawRect(r.adjusted(i, i, -i - 1, -i - 1));
    }
}

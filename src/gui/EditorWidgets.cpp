/*
 * Builds the widgets and layouts of the two editors. Each widget method makes a widget whose
 * parent is `m_window`, sets its object name, takes its font from the `m_font` callback and
 * applies one of the shared style sheets; `link` builds on `label`. The static helpers take
 * widgets made earlier and return new layouts with no parent, which the caller must put into a
 * widget or another layout. That widget or layout then owns them.
 */
#include "gui/EditorWidgets.h"

#include <QFrame>
#include <QGraphicsView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

// The one rule every label gets in `label`, and so every link as well.
const QString EditorWidgets::kWhiteText = QStringLiteral("color: rgb(255, 255, 255);");

// The colours are picked for at least 4.5:1 (text) and 3:1 (outlines) against the lightest part
// of every background picture; tests/gui/tst_contrast measures them.
QString EditorWidgets::buttonStyle(const QString& textColour)
{
    // `textColour` goes into the `color` property exactly as given, so it must be a valid
    // style-sheet colour. The `:focus` rule widens the outline from 2 to 3 pixels, and the
    // `:disabled` rule replaces both the text colour and the outline.
    return QStringLiteral("QPushButton, QToolButton { color: ") + textColour +
           QStringLiteral("; border: 2px solid rgb(150, 170, 210); border-radius: 4px; padding: 3px 8px; }"
                          "QPushButton:focus, QToolButton:focus { border: 3px solid rgb(255, 200, 40); }"
                          "QPushButton:disabled, QToolButton:disabled { color: rgb(170, 178, 195);"
                          " border: 2px dashed rgb(110, 120, 140); }");
}

// Uses the same outline and amber focus ring as `buttonStyle`, so fields and buttons look alike
// with the focus.
const QString EditorWidgets::kFieldStyle =
    QStringLiteral("QLineEdit { color: rgb(255, 255, 255); border: 2px solid rgb(150, 170, 210); border-radius: 3px; }"
                   "QLineEdit:focus { border: 3px solid rgb(255, 200, 40); }");

// The font callback is called for every widget made, so it must stay callable for as long as this
// object is used.
EditorWidgets::EditorWidgets(QWidget* window, FontFor font, const QString& whiteLineStyle)
    : m_window(window), m_font(std::move(font)), m_whiteLineStyle(whiteLineStyle)
{
}

QLabel* EditorWidgets::label(const char* name, int points, bool bold, bool boxed, Qt::Alignment align) const
{
    auto* l = new QLabel(m_window);
    // `QLatin1String` reads `name` as Latin-1, so object names must stay within that range.
    l->setObjectName(QLatin1String(name));
    l->setFont(m_font(points, bold));
    l->setStyleSheet(kWhiteText);
    l->setAlignment(align);
    // Without `boxed` the label keeps `QLabel`'s default frame shape, which draws nothing.
    if (boxed)
        l->setFrameShape(QFrame::Box);
    return l;
}

QFrame* EditorWidgets::whiteLine(const char* name) const
{
    auto* f = new QFrame(m_window);
    f->setObjectName(QLatin1String(name));
    f->setFrameShape(QFrame::HLine);
    // A fixed height keeps layouts from stretching the line vertically.
    f->setFixedHeight(3);
    f->setStyleSheet(m_whiteLineStyle);
    return f;
}

QPushButton* EditorWidgets::button(const char* name, int points, bool bold) const
{
    auto* b = new QPushButton(m_window);
    b->setObjectName(QLatin1String(name));
    b->setFont(m_font(points, bold));
    // No colour is passed, so the default white text is used.
    b->setStyleSheet(buttonStyle());
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QToolButton* EditorWidgets::arrow(const char* name, Qt::ArrowType type) const
{
    auto* b = new QToolButton(m_window);
    b->setObjectName(QLatin1String(name));
    b->setArrowType(type);
    b->setFont(m_font(13, true));
    b->setStyleSheet(buttonStyle());
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumSize(60, 40);
    b->setIconSize(QSize(24, 24)); // the arrow is drawn at the icon size
    // Expanding horizontally and fixed vertically, so the two arrows of a row share its width
    // equally and stay at least 40 pixels high.
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

QGraphicsView* EditorWidgets::panel(const char* name) const
{
    auto* v = new QGraphicsView(m_window);
    v->setObjectName(QLatin1String(name));
    v->setFrameShape(QFrame::NoFrame);
    v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return v;
}

QLabel* EditorWidgets::link(const char* name) const
{
    // Links are 10 pt, not bold, boxed and centred.
    QLabel* l = label(name, 10, false, true, Qt::AlignCenter);
    l->setMaximumWidth(200);
    l->setOpenExternalLinks(true);
    return l;
}

QVBoxLayout* EditorWidgets::linkColumn(QLabel* upper, QLabel* lower)
{
    auto* links = new QVBoxLayout;
    // Only the left margin is set, so the labels start 500 pixels in and run to the right edge.
    links->setContentsMargins(500, 0, 0, 0);
    links->addWidget(upper);
    links->addWidget(lower);
    return links;
}

QVBoxLayout* EditorWidgets::pictureColumn(QWidget* picture, QWidget* prev, QWidget* next,
                                          const QList<QWidget*>& actions, QWidget* submit)
{
    auto* column = new QVBoxLayout;
    // Stretch 1 gives the picture all spare height; the arrow row, the action row and the submit
    // button keep their natural heights. An empty `actions` list leaves an empty row.
    column->addWidget(picture, 1);
    auto* arrows = new QHBoxLayout;
    arrows->addWidget(prev);
    arrows->addWidget(next);
    column->addLayout(arrows);
    auto* row = new QHBoxLayout;
    for (QWidget* action : actions)
        row->addWidget(action);
    column->addLayout(row);
    column->addWidget(submit);
    return column;
}

QGridLayout* EditorWidgets::factRows(const QList<Fact>& rows, int captionWidth)
{
    auto* grid = new QGridLayout;
    // Only the value column stretches, so the captions keep their minimum width.
    grid->setColumnStretch(1, 1);
    grid->setVerticalSpacing(4);
    // Each fact takes two grid rows: row 2i holds the caption and value, row 2i+1 the separator
    // across both columns. For example, three facts fill rows 0 to 5, with separators on rows 1, 3
    // and 5.
    for (int i = 0; i < rows.size(); ++i) {
        rows[i].caption->setMinimumWidth(captionWidth);
        grid->addWidget(rows[i].caption, i * 2, 0);
        grid->addWidget(rows[i].value, i * 2, 1);
        grid->addWidget(rows[i].separator, i * 2 + 1, 0, 1, 2);
    }
    return grid;
}

QHBoxLayout* EditorWidgets::columns(QLayout* left, QLayout* right)
{
    auto* middle = new QHBoxLayout;
    middle->setSpacing(30);
    // Spare width is split 2:3, so 500 extra pixels give 200 to the left column and 300 to the
    // right.
    middle->addLayout(left, 2);
    middle->addLayout(right, 3);
    return middle;
}

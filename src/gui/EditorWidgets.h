#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <Qt>

#include <functional>

class QFrame;
class QGraphicsView;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLayout;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

// Makes the widgets the two editors are built from, in the look they share (white text, boxed
// captions, white separator lines, pointing-hand buttons, arrow buttons, frameless picture panels,
// the two link labels of the bottom band), and the layouts both arrange them in. Every widget is a
// child of the editor's window and carries the object name it is given.
class EditorWidgets {
public:
    // The font of a widget at a point size, bold or not: each editor has its own family.
    using FontFor = std::function<QFont(int points, bool bold)>;

    static const QString kWhiteText;
    // A button of the editors: its text colour (white unless given) over the window's background,
    // an outline, an amber ring while it has the keyboard focus, dimmed text and a dashed outline
    // while disabled.
    static QString buttonStyle(const QString& textColour = QStringLiteral("rgb(255, 255, 255)"));
    // A text field of the editors: white text, an outline, the amber ring with the focus.
    static const QString kFieldStyle;

    // `whiteLineStyle` draws the White asset over a separator line (a border-image rule).
    EditorWidgets(QWidget* window, FontFor font, const QString& whiteLineStyle);

    QLabel* label(const char* name, int points, bool bold, bool boxed, Qt::Alignment align) const;
    // A horizontal line three pixels high, drawn with the White asset.
    QFrame* whiteLine(const char* name) const;
    QPushButton* button(const char* name, int points, bool bold) const;
    // A tool button showing only its arrow, 13 pt bold, as wide as its row allows.
    QToolButton* arrow(const char* name, Qt::ArrowType type) const;
    // A graphics view used as a picture: no frame, no scroll bars.
    QGraphicsView* panel(const char* name) const;
    // A boxed label, at most 200 pixels wide, that opens its link in the system's browser.
    QLabel* link(const char* name) const;
    // The two link labels one above the other, 500 pixels in from the left.
    static QVBoxLayout* linkColumn(QLabel* upper, QLabel* lower);

    // The picture over a row with the two arrow buttons, a row of action buttons and the wide
    // submit button.
    static QVBoxLayout* pictureColumn(QWidget* picture, QWidget* prev, QWidget* next, const QList<QWidget*>& actions,
                                      QWidget* submit);
    struct Fact {
        QLabel* caption;
        QLabel* value;
        QFrame* separator;
    };
    // Caption and value rows, each with its separator line beneath across both; every caption at
    // least `captionWidth` pixels wide, the values taking the rest.
    static QGridLayout* factRows(const QList<Fact>& rows, int captionWidth);
    // The picture column and the column beside it, 30 pixels apart, two parts to three.
    static QHBoxLayout* columns(QLayout* left, QLayout* right);

private:
    QWidget* m_window;
    FontFor m_font;
    QString m_whiteLineStyle;
};

#pragma once

#include <QProxyStyle>

// The application's style: the platform's own, except that the small pictures Qt's common style
// draws from its resources (the line edits' clear button, the menu bar's extension arrow) are
// decoded as the PNGs they are. Left to Qt, their first use makes it load every image-format
// plugin it has (TIFF, WebP, MNG, ...) to probe the files, a tenth of the start-up's work.
class ExplicitIconStyle : public QProxyStyle {
    Q_OBJECT

public:
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

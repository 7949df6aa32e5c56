#include "gui/ExplicitIconStyle.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QStyleOption>
#include <QWidget>

#include <initializer_list>

namespace {

// An icon from the files Qt's common style builds it from, one per size; a null icon when one is
// missing (another Qt version), so the style makes it as usual.
QIcon fromResources(const char* stem, std::initializer_list<int> sizes)
{
    QIcon icon;
    for (int size : sizes) {
        const QString path = QStringLiteral(":/qt-project.org/styles/commonstyle/images/") + QLatin1String(stem) +
                             QString::number(size) + QStringLiteral(".png");
        QImageReader reader(path, "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (image.isNull())
            return QIcon();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

QIcon ExplicitIconStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                      const QWidget* widget) const
{
    const bool rightToLeft =
        (option ? option->direction : (widget ? widget->layoutDirection() : Qt::LeftToRight)) == Qt::RightToLeft;
    // Where an icon theme is in use, the common style takes these from it: left as they are.
    const bool themed = QGuiApplication::desktopSettingsAware() && !QIcon::themeName().isEmpty();
    QIcon own;
    if (!rightToLeft && !themed) {
        if (standardIcon == SP_LineEditClearButton)
            own = fromResources("cleartext-", {16});
        else if (standardIcon == SP_ToolBarHorizontalExtensionButton)
            own = fromResources("toolbar-ext-h-", {8, 16, 32});
    }
    return own.isNull() ? QProxyStyle::standardIcon(standardIcon, option, widget) : own;
}

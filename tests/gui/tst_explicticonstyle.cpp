/*
 * Checks ExplicitIconStyle against a plain QProxyStyle for two standard pixmaps: the line edit's
 * clear button and the menu bar's extension button. The first test draws them in real widgets and
 * through standardIcon, then reads the process's mapped files to check that no Qt image-format
 * plugin was loaded. The other tests check that both styles give the same icon sizes, the same
 * image at each size, and the same mirrored arrow for a right-to-left widget. The plugin check
 * depends on nothing having loaded an image before it, so its slot is declared first.
 */
#include "gui/ExplicitIconStyle.h"

#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QProxyStyle>
#include <QtTest>

namespace {

// Which shared objects this process has mapped (Linux); empty where that can't be read.
QByteArray mappedFiles()
{
    // An absent or unreadable maps file gives an empty array. The first test reads that as "can't
    // check", not as "nothing loaded".
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

} // namespace

class TestExplicitIconStyle : public QObject {
    Q_OBJECT
private slots:
    // First, while nothing else in this process has touched an image yet.
    void noImagePluginIsLoaded()
    {
        if (mappedFiles().isEmpty())
            QSKIP("no /proc/self/maps here");
        // Set for the whole application so the widgets below draw their buttons through this
        // style. QApplication takes ownership of the style object.
        QApplication::setStyle(new ExplicitIconStyle);
        QLineEdit edit;
        edit.setClearButtonEnabled(true);
        edit.setText(QStringLiteral("1337")); // the clear button shows
        QMenuBar bar;
        bar.addMenu(QStringLiteral("Settings"));
        edit.show();
        bar.show();
        // Waiting until the windows are exposed makes them paint. Any plugin that drawing pulls in
        // is then mapped before the check.
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        // Both pixmaps are also rendered directly at 16x16, so the icons are drawn even if the
        // widgets never needed them.
        for (auto pixmap : {QStyle::SP_LineEditClearButton, QStyle::SP_ToolBarHorizontalExtensionButton})
            QVERIFY(!QApplication::style()->standardIcon(pixmap).pixmap(QSize(16, 16)).isNull());
        // A mapped path with an imageformats folder in it means a Qt image plugin was loaded. On
        // failure the whole map is printed.
        QVERIFY2(!mappedFiles().contains("/imageformats/"), mappedFiles().constData());
    }

    void sameIconsAsTheStyle_data()
    {
        QTest::addColumn<int>("pixmap");
        QTest::newRow("clear button") << int(QStyle::SP_LineEditClearButton);
        QTest::newRow("menu bar extension") << int(QStyle::SP_ToolBarHorizontalExtensionButton);
    }
    void sameIconsAsTheStyle()
    {
        QFETCH(int, pixmap);
        const auto which = static_cast<QStyle::StandardPixmap>(pixmap);
        // The default-constructed proxy wraps the default base style, which gives the reference
        // icons.
        ExplicitIconStyle own;
        QProxyStyle base;
        const QIcon mine = own.standardIcon(which);
        const QIcon theirs = base.standardIcon(which);
        QVERIFY(!mine.isNull());
        // The size lists are compared first, so an icon with an extra or missing size fails even
        // when the shared sizes match.
        QCOMPARE(mine.availableSizes(), theirs.availableSizes());
        for (const QSize& size : theirs.availableSizes())
            QCOMPARE(mine.pixmap(size).toImage(), theirs.pixmap(size).toImage());
    }

    void rightToLeftIsTheStyles()
    {
        ExplicitIconStyle own;
        QProxyStyle base;
        QWidget widget;
        widget.setLayoutDirection(Qt::RightToLeft);
        // Both styles get the same widget, so both see its right-to-left direction when they pick
        // the arrow.
        const QIcon mine = own.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, &widget);
        const QIcon theirs = base.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, &widget);
        // The mirrored images are compared at this one size only.
        QCOMPARE(mine.pixmap(QSize(16, 10)).toImage(), theirs.pixmap(QSize(16, 10)).toImage());
    }
};

QTEST_MAIN(TestExplicitIconStyle)
#include "tst_explicticonstyle.moc"

/*
 * Each test builds a MainWindow fixture: the main connection window made by Ui_IPortWindow on a
 * QMainWindow, sharing an AppState. Together the tests check its widget table, how the preferences
 * file and the icon asset feed it, how Connect refuses addresses with letters, how the status
 * colours and the status label's size react, and how Options and About open in the form's window
 * slot. Most tests create a TestDataDir before the fixture, so the data folder is ready when
 * setupUi reads it. Messages are read back through ui.window, where each newly opened window takes
 * the place of the last.
 */
#include "gui/IPortWindow.h"
#include "gui/Message.h"
#include "gui/OptionsWin.h"
#include "gui/StatusLabel.h"
#include "support/TestDataDir.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace {

// Label colour while idle; kRed is what every state label turns to after a refused Connect.
const QString kBlue = QStringLiteral("color: rgb(85, 170, 255);");
const QString kRed = QStringLiteral("color: rgb(255, 0, 0);");

// state is declared before ui because ui is built with a reference to it, and members are built in
// declaration order.
struct MainWindow {
    AppState state;
    QMainWindow window;
    Ui_IPortWindow ui{state};
    MainWindow()
    {
        ui.setupUi(&window, 1920, 1080);
        window.show();
        // Waiting until the window is active lets key and mouse events sent by the tests reach it;
        // a failure is recorded and the constructor returns early.
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    QString messageText() const
    {
        // The empty string, when no message form is open in the slot, lets tests check with
        // isEmpty that no message appeared.
        auto* m = ui.window.form<Ui_Message>();
        return m ? m->Message->toPlainText() : QString();
    }
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void widgetTable()
    {
        // The data folder must exist before the window is built, since the window icon is read
        // from its asset during setupUi.
        TestDataDir data;
        MainWindow m;
        QMainWindow& w = m.window;
        QCOMPARE(w.objectName(), QStringLiteral("IPortWindow"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Orvelle v4.65 (Dec 6th, 2021)"));
        QCOMPARE(w.minimumSize(), QSize(720, 512));
        QCOMPARE(w.styleSheet(), QStringLiteral("color: rgb(73, 170, 255); background-color: rgb(1, 10, 30);"));
        QVERIFY(!w.windowIcon().isNull());
        // The asset's own picture at its own size, and scaled for smaller ones.
        QImage asset(data.file(QStringLiteral("Data/Pref/ic1.@Marrowind")), "png");
        QVERIFY(!asset.isNull());
        // The icon holds one picture, at the asset's own size, not a set of sizes.
        QCOMPARE(w.windowIcon().availableSizes(), QList<QSize>{asset.size()});
        QCOMPARE(w.windowIcon().pixmap(asset.size()).toImage().convertToFormat(QImage::Format_ARGB32),
                 asset.convertToFormat(QImage::Format_ARGB32));
        // A 32x32 request still yields 32x32, so the single picture is scaled down for smaller
        // sizes.
        QCOMPARE(w.windowIcon().pixmap(QSize(32, 32)).size(), QSize(32, 32));

        auto* status = child<QLabel>(&w, "label");
        // The child named "label" must be the same object as ui.Status, not a copy.
        QCOMPARE(status, m.ui.Status);
        QCOMPARE(status->text(), QStringLiteral("Waiting to connect..."));
        QVERIFY(!status->isEnabled());
        QCOMPARE(status->font().pointSize(), 18);
        QCOMPARE(status->styleSheet(), kBlue);
        QCOMPARE(status->frameShape(), QFrame::Box);
        QCOMPARE(status->lineWidth(), 2);
        auto* spacer = child<QLabel>(&w, "label_2");
        QCOMPARE(spacer->text(), QString());
        QVERIFY(spacer->font().bold());
        QCOMPARE(spacer->font().pointSize(), 15);
        // The status sits in the field column of the first row; the spacer is a row of its own,
        // in the label column, above the IP row.
        auto* form = qobject_cast<QFormLayout*>(m.ui.centralwidget->layout());
        QVERIFY(form);
        int row = -1;
        QFormLayout::ItemRole role;
        form->getWidgetPosition(status, &row, &role);
        QCOMPARE(row, 0);
        QCOMPARE(role, QFormLayout::FieldRole);
        // An empty label cell in row 0 and an empty field cell in row 1 keep the status and the
        // spacer each alone on their row.
        QVERIFY(!form->itemAt(0, QFormLayout::LabelRole));
        form->getWidgetPosition(spacer, &row, &role);
        QCOMPARE(row, 1);
        QCOMPARE(role, QFormLayout::LabelRole);
        QVERIFY(!form->itemAt(1, QFormLayout::FieldRole));
        form->getWidgetPosition(m.ui.IP_Label, &row, &role);
        QCOMPARE(row, 2);

        auto* ip = child<QLineEdit>(&w, "IP_input");
        QCOMPARE(ip->text(), QString());
        QCOMPARE(ip->placeholderText(), QStringLiteral("Exp: 192.168.1.10"));
        QCOMPARE(ip->maxLength(), 24);
        // Empty, the field shows its hint as a hint: not bold, in the half-strength text colour.
        QVERIFY(!ip->font().bold() && ip->font().italic());
        // The expected hint colour is the text colour at alpha 128; with white text that is white
        // at about half strength.
        QColor hint = ip->palette().color(QPalette::Text);
        hint.setAlpha(128);
        QCOMPARE(ip->palette().color(QPalette::PlaceholderText), hint);
        QCOMPARE(ip->palette().color(QPalette::Text), QColor(255, 255, 255));
        // Typing turns the font bold and clearing turns it back; italic holds in both states.
        QTest::keyClicks(ip, QStringLiteral("10"));
        QVERIFY(ip->font().bold() && ip->font().italic());
        ip->clear();
        QVERIFY(!ip->font().bold());
        QCOMPARE(ip->font().pointSize(), 15);
        QVERIFY(ip->isClearButtonEnabled());
        QCOMPARE(ip->cursorMoveStyle(), Qt::VisualMoveStyle);

        // With no preferences file the port starts as 1337 in both text and hint.
        auto* port = child<QLineEdit>(&w, "Port_input");
        QCOMPARE(port->text(), QStringLiteral("1337"));
        QCOMPARE(port->placeholderText(), QStringLiteral("1337"));
        QCOMPARE(port->maxLength(), 10);

        const QList<QPair<const char*, const char*>> labels{
            {"IP_Label", "PS4 IP"}, {"Port_Label", "PS4 Port"}, {"Change_label", "Mode"}, {"Cache_label", "Caching"}};
        // Every one of these labels shares the blue colour and bold font; only Cache_label
        // differs, in its frame.
        for (const auto& [name, text] : labels) {
            auto* label = child<QLabel>(&w, name);
            QCOMPARE(label->text(), QLatin1String(text));
            QCOMPARE(label->styleSheet(), kBlue);
            QVERIFY(label->font().bold());
        }
        QCOMPARE(child<QLabel>(&w, "Cache_label")->frameShape(), QFrame::StyledPanel);

        auto* game = child<QRadioButton>(&w, "GameIcon");
        auto* avatar = child<QRadioButton>(&w, "ChangeAvatar");
        QCOMPARE(game->text(), QStringLiteral("Game Icon / Game Pic"));
        QCOMPARE(avatar->text(), QStringLiteral("Profile avatar"));
        QVERIFY(game->isChecked() && !avatar->isChecked());
        // A click on the avatar option unchecks the game option, so the two are exclusive.
        QTest::mouseClick(avatar, Qt::LeftButton);
        QVERIFY(avatar->isChecked() && !game->isChecked());

        auto* connect = child<QPushButton>(&w, "Connect_btn");
        QCOMPARE(connect->text(), QStringLiteral("Connect PS4"));
        QVERIFY(connect->isEnabled());
        // Not the default button; how Return reaches Connect is checked in
        // returnActsAsConnectOnlyWhileEnabled.
        QVERIFY(!connect->isDefault());
        QCOMPARE(connect->cursor().shape(), Qt::PointingHandCursor);

        auto* bar = child<QProgressBar>(&w, "CacheBar");
        QCOMPARE(bar->value(), 0);
        QCOMPARE(bar->maximum(), 100);

        for (const char* name : {"Credits", "PayPal"}) {
            auto* link = child<QLabel>(&w, name);
            // Both labels open their links themselves instead of leaving that to a handler.
            QVERIFY(link->openExternalLinks());
            QVERIFY(link->text().contains(QLatin1String("href=\"https://orvelle.example.org/\"")));
        }
        QVERIFY(child<QLabel>(&w, "PayPal")->text().contains(QLatin1String("Support me (PayPal)")));

        auto* menu = child<QMenu>(&w, "menuSettings");
        QCOMPARE(menu->title(), QStringLiteral("Settings"));
        const QList<QAction*> actions = menu->actions();
        // Three entries with the separator counted, so an extra action fails here.
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions[0]->text(), QStringLiteral("Options..."));
        QVERIFY(actions[1]->isSeparator());
        QCOMPARE(actions[2]->text(), QStringLiteral("About"));
    }

    // The application icon's file name names no format: any format Qt reads is taken by content.
    void appIconLoadsWhateverItsFormat_data()
    {
        // The save on each row is verified, so a format with no image writer available fails
        // instead of passing on an empty file.
        QTest::addColumn<QByteArray>("format");
        for (const char* f : {"png", "jpg", "bmp", "ico", "tiff", "webp"})
            QTest::newRow(f) << QByteArray(f);
    }
    void appIconLoadsWhateverItsFormat()
    {
        QFETCH(QByteArray, format);
        TestDataDir data;
        QImage picture(48, 48, QImage::Format_RGB32);
        picture.fill(QColor(200, 30, 40));
        // The file name's suffix names no format, so save must be told it, and the window has to
        // recognise the format from the file's content.
        QVERIFY(picture.save(data.file(QStringLiteral("Data/Pref/ic1.@Marrowind")), format.constData()));
        MainWindow m;
        const QIcon icon = m.window.windowIcon();
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(48, 48)});
        const QImage shown = icon.pixmap(QSize(48, 48)).toImage();
        QCOMPARE(shown.size(), QSize(48, 48));
        const QColor centre = shown.pixelColor(24, 24);
        // Lossy formats such as jpg and webp shift colours, so the centre pixel is allowed a
        // margin around the written (200, 30, 40): red within 8, green under 40, blue under 48.
        QVERIFY2(qAbs(centre.red() - 200) < 8 && centre.green() < 40 && centre.blue() < 48, qPrintable(centre.name()));
    }

    void preferencesFillTheFields()
    {
        TestDataDir data;
        // The P value must reach the port field's text and hint, IP the address field, and HB
        // userHB; the other keys are not checked here.
        data.write(QStringLiteral("Data/Pref/pref.ini"), "F:x\nP:2121\nIP:10.0.0.9\nIPath:/i\nDPath:/d\nHB:True");
        MainWindow m;
        QCOMPARE(m.ui.IP_input->text(), QStringLiteral("10.0.0.9"));
        QCOMPARE(m.ui.Port_input->text(), QStringLiteral("2121"));
        QCOMPARE(m.ui.Port_input->placeholderText(), QStringLiteral("2121"));
        QCOMPARE(m.ui.userHB, QStringLiteral("True"));
    }

    void startsWithoutItsDataFolder()
    {
        TestDataDir data;
        // With the whole Data folder gone, the window must still open with the port default, no
        // icon, and a working About.
        QVERIFY(QDir(data.file(QStringLiteral("Data"))).removeRecursively());
        MainWindow m;
        QVERIFY(m.window.isVisible());
        QCOMPARE(m.ui.Port_input->text(), QStringLiteral("1337"));
        QVERIFY(m.window.windowIcon().isNull()); // a missing asset leaves the window without it
        m.ui.About->trigger();
        QCOMPARE(m.ui.window.window()->windowTitle(), QStringLiteral("About"));
    }

    void letterInAddressIsRefused_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        // Each row puts a letter in the address or the port; the Cyrillic row checks that
        // non-Latin letters are refused too.
        QTest::newRow("host name") << "ps4.local"
                                   << "1337";
        QTest::newRow("letter in port") << "192.168.1.10"
                                        << "13a7";
        QTest::newRow("Cyrillic") << "192.168.1.Ж"
                                  << "1337";
    }
    void letterInAddressIsRefused()
    {
        QFETCH(QString, ip);
        QFETCH(QString, port);
        TestDataDir data;
        // This file must come through byte for byte, so a refused Connect writes nothing to the
        // data folder.
        data.write(QStringLiteral("Data/prxUserMeta/Tarnhold/metadata/CUSA00001.png"), "kept");
        MainWindow m;
        m.ui.IP_input->setText(ip);
        m.ui.Port_input->setText(port);

        QTest::mouseClick(m.ui.Connect_btn, Qt::LeftButton);

        QCOMPARE(m.ui.Status->text(), QStringLiteral("Not Connected"));
        for (QLabel* label : {m.ui.Status, m.ui.IP_Label, m.ui.Port_Label, m.ui.Change_label, m.ui.Cache_label})
            QCOMPARE(label->styleSheet(), kRed);
        QCOMPARE(m.ui.window.window()->windowTitle(), QStringLiteral("Error"));
        QVERIFY(m.messageText().startsWith(QLatin1String("Invalid IP or Port (Alphabets not allowed).")));
        // All controls stay enabled after a refusal so the user can correct the address and try
        // again.
        QVERIFY(m.ui.Connect_btn->isEnabled() && m.ui.GameIcon->isEnabled() && m.ui.ChangeAvatar->isEnabled());
        QCOMPARE(data.read(QStringLiteral("Data/prxUserMeta/Tarnhold/metadata/CUSA00001.png")), QByteArray("kept"));
        // The shared state keeps the typed values even though Connect refused them.
        QCOMPARE(m.state.IP, ip);
        QCOMPARE(m.state.Port, port);
    }

    void returnActsAsConnectOnlyWhileEnabled()
    {
        TestDataDir data;
        MainWindow m;
        m.ui.IP_input->setText(QStringLiteral("host"));
        m.ui.IP_input->setFocus();

        // The keypad's Enter is no Connect.
        QTest::keyClick(m.ui.IP_input, Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(m.messageText().isEmpty());

        // Return starts Connect at once, without the button's press animation first.
        QTest::keyClick(m.ui.IP_input, Qt::Key_Return);
        QVERIFY(m.messageText().startsWith(QLatin1String("Invalid IP")));
        // isDown stays false: Connect ran without the button being pressed.
        QVERIFY(!m.ui.Connect_btn->isDown());

        // Clearing the slot first means an empty messageText afterwards can only come from Return
        // doing nothing.
        m.ui.window.clear();
        m.ui.Connect_btn->setEnabled(false);
        QTest::keyClick(m.ui.IP_input, Qt::Key_Return);
        QVERIFY(m.messageText().isEmpty());
    }

    void changeColorsConnected()
    {
        TestDataDir data;
        MainWindow m;
        // ChangeColors(true) sets the status text to Connected and gives all five labels the same
        // green.
        m.ui.ChangeColors(true);
        QCOMPARE(m.ui.Status->text(), QStringLiteral("Connected"));
        for (QLabel* label : {m.ui.Status, m.ui.IP_Label, m.ui.Port_Label, m.ui.Change_label, m.ui.Cache_label}) {
            QCOMPARE(label->styleSheet(), QStringLiteral("color: rgb(92, 213, 21);"));
        }
        QCOMPARE(m.ui.IP_Label->frameShape(), QFrame::Box);
    }

    // A status longer than its box is drawn whole, wrapped and smaller, never cut at both ends,
    // and never widens the window; a short one keeps the box's own size.
    void longStatusIsDrawnWhole()
    {
        TestDataDir data;
        MainWindow m;
        auto* status = qobject_cast<StatusLabel*>(m.ui.Status);
        QVERIFY(status);
        // The width is recorded so the long text can be shown not to widen the window.
        const int width = m.window.width();
        const qreal own = status->font().pointSizeF();
        status->setText(QStringLiteral("Connected"));
        // Short text fits at the label's own size, so the fitted size equals the font size.
        QCOMPARE(status->fittedPointSize(), own);

        const QString longText = QStringLiteral("The rename of 0x10000001: Sending stopped at online.json: Cancelled. "
                                                "The files already sent were put back.");
        status->setText(longText);
        // Processing events lets the layout react to the new text before the width is compared.
        QApplication::processEvents();
        QCOMPARE(m.window.width(), width);
        const qreal fitted = status->fittedPointSize();
        QVERIFY2(fitted < own, qPrintable(QString::number(fitted)));
        QFont f = status->font();
        f.setPointSizeF(fitted);
        const QRect room = status->contentsRect();
        // The long text is measured again at the fitted size, wrapped and centred in the label's
        // contents, and must fit in both height and width.
        const QRectF need = QFontMetricsF(f).boundingRect(QRectF(room), Qt::TextWordWrap | Qt::AlignCenter, longText);
        QVERIFY(need.height() <= room.height() && need.width() <= room.width());
    }

    // Saved options reach the window at once: a field still holding the old default takes the new
    // one, a typed one stays; the editors get the new folders and homebrew switch.
    void savedOptionsReachTheWindow()
    {
        TestDataDir data;
        // HB starts False and the port default is 2121, so the Save below has values to change.
        data.write(QStringLiteral("Data/Pref/pref.ini"), "F:x\nP:2121\nIP:10.0.0.9\nIPath:/i\nDPath:/d\nHB:False");
        MainWindow m;
        m.ui.IP_input->setText(QStringLiteral("10.0.0.20")); // typed
        m.ui.Options->trigger();
        auto* options = m.ui.window.form<Ui_OptionsWin>();
        QVERIFY(options);
        options->Port->setText(QStringLiteral("2122"));
        options->IP->setText(QStringLiteral("10.0.0.30"));
        options->Yes->setChecked(true);
        QTest::mouseClick(options->Window_btn->button(QDialogButtonBox::Save), Qt::LeftButton);
        // The port field still held the old default 2121, so it takes 2122 in both text and hint.
        QCOMPARE(m.ui.Port_input->text(), QStringLiteral("2122"));
        QCOMPARE(m.ui.Port_input->placeholderText(), QStringLiteral("2122"));
        // The typed address stays in the field while userIp takes the saved one.
        QCOMPARE(m.ui.IP_input->text(), QStringLiteral("10.0.0.20"));
        QCOMPARE(m.ui.userIp, QStringLiteral("10.0.0.30"));
        QCOMPARE(m.ui.userHB, QStringLiteral("True"));
    }

    // A message opens over the window it belongs to.
    void messagesOpenOverTheirWindow()
    {
        TestDataDir data;
        MainWindow m;
        m.ui.About->trigger();
        // The message window is its own top-level window, with the main window as its parent.
        QCOMPARE(m.ui.window.window()->parentWidget(), &m.window);
        QVERIFY(m.ui.window.window()->isWindow());
    }

    void menuOpensAboutAndOptions()
    {
        TestDataDir data;
        MainWindow m;
        m.ui.About->trigger();
        QCOMPARE(m.ui.window.window()->windowTitle(), QStringLiteral("About"));
        QVERIFY(m.messageText().contains(QLatin1String("App version v4.65 released in Dec 6th, 2021")));
        QVERIFY(m.ui.window.window()->isVisible());

        // The QPointer goes null once the About window is deleted; QTRY_VERIFY keeps processing
        // events until then, which allows for a deferred delete.
        QPointer<QWidget> about = m.ui.window.window();
        m.ui.Options->trigger();
        QVERIFY(m.ui.window.form<Ui_OptionsWin>());
        QCOMPARE(m.ui.window.window()->windowTitle(), QStringLiteral("Options"));
        QTRY_VERIFY(about.isNull());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

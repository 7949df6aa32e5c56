/*
 * These tests check openMessage, which opens a Message dialog in a WindowSlot for a type string
 * and returns its form. They cover a table of types against the title and text shown, closing one
 * message and replacing it with the next, and how long text wraps. Known types map to fixed texts
 * followed by a shared footer, while any other string, including a differently cased or empty one,
 * gets the generic "Error Type" text. About is the one type shown without the footer.
 */
#include "gui/Message.h"
#include "gui/WindowSlot.h"
#include "support/TestDataDir.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

namespace {
// Appended to every expected text except About's.
const QString kFooter = QStringLiteral("\n\nhttps://orvelle.example.org/\nThanks for using Orvelle");
}

class TestMessage : public QObject {
    Q_OBJECT
private slots:
    void typeTable_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("Invalid") << "Invalid"
                                 << "Error"
                                 << "Invalid IP or Port (Alphabets not allowed)." + kFooter;
        // IconIssue maps to exactly the same title and text as Invalid.
        QTest::newRow("IconIssue same as Invalid") << "IconIssue"
                                                   << "Error"
                                                   << "Invalid IP or Port (Alphabets not allowed)." + kFooter;
        QTest::newRow("Invalid icon size")
            << "Invalid icon size"
            << "Too small icon ERROR"
            << "Invalid icon size 'too small'. Minimum size required (440x440)." + kFooter;
        QTest::newRow("disconnected") << "disconnected"
                                      << "Error"
                                      << "Disconnected from PS4. Re-enable FTP payload." + kFooter;
        // The expected text depends on the platform the test is built for.
        QTest::newRow("Magick image not found")
            << "Magick image not found"
            << "Error"
#ifdef Q_OS_WIN
            << "ImageMagick not installed in \nrequired path.\nInstall it from 'Install This' Folder" + kFooter;
#else
            << "ImageMagick's DDS writer was not found, so no DDS file was made.\nInstall ImageMagick with your "
               "package manager (Debian: libmagick++-6.q16-8), then try again." +
                   kFooter;
#endif
        // An unknown type is quoted in the text: "Connection refused" becomes "Error Type:
        // Connection refused. " plus the footer.
        QTest::newRow("failure text") << "Connection refused"
                                      << "Error"
                                      << "Error Type: Connection refused. " + kFooter;
        // Lookup is case-sensitive, so "invalid" falls to the generic text.
        QTest::newRow("case matters") << "invalid"
                                      << "Error"
                                      << "Error Type: invalid. " + kFooter;
        // An empty type still gets the generic text, with nothing between the colon and the full
        // stop.
        QTest::newRow("empty type") << ""
                                    << "Error"
                                    << "Error Type: . " + kFooter;
        QTest::newRow("About has no footer")
            << "About"
            << "About"
#if defined(Q_OS_WIN)
            << "Orvelle is a Windows application for jailbroken"
#elif defined(Q_OS_LINUX)
            << "Orvelle is a Linux application for jailbroken"
#endif
               " PS4 console to change game icons and profile avatars "
               "with the help of FTP payload. Do you like what you see? Please consider donating \n\n"
               "   App version v4.65 released in Dec 6th, 2021\n                 Thanks for using Orvelle";
    }
    void typeTable()
    {
        QFETCH(QString, type);
        QFETCH(QString, title);
        QFETCH(QString, text);
        TestDataDir data;
        WindowSlot slot;

        Ui_Message* form = openMessage(slot, type);

        auto* dialog = qobject_cast<QDialog*>(slot.window());
        QVERIFY(dialog);
        QCOMPARE(dialog->objectName(), QStringLiteral("Message"));
        QCOMPARE(dialog->windowTitle(), title);
        QCOMPARE(form->Message->toPlainText(), text);
        QVERIFY(dialog->isVisible());
        // The dialog is not modal, so the window under it stays usable.
        QVERIFY(!dialog->isModal());
        // The same minimum and maximum fix the dialog at 357x208.
        QCOMPARE(dialog->minimumSize(), QSize(357, 208));
        QCOMPARE(dialog->maximumSize(), QSize(357, 208));
        QVERIFY(form->Message->isReadOnly());
    }

    void closeButtonClosesAndNextMessageReplaces()
    {
        TestDataDir data;
        WindowSlot slot;
        Ui_Message* first = openMessage(slot, QStringLiteral("Invalid"));
        // The QPointer shows when the first dialog is actually deleted.
        QPointer<QWidget> firstWindow = slot.window();
        QPushButton* close = first->buttonBox->button(QDialogButtonBox::Close);
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        // Close only hides the dialog; it is expected to be deleted once the next message replaces
        // it.
        QVERIFY(!firstWindow->isVisible());

        openMessage(slot, QStringLiteral("About"));
        QTRY_VERIFY(firstWindow.isNull());
        QCOMPARE(slot.window()->windowTitle(), QStringLiteral("About"));
    }

    void longTextWrapsAndStaysReadable()
    {
        TestDataDir data;
        WindowSlot slot;
        Ui_Message* form = openMessage(slot, QStringLiteral("Invalid"));
        // Waiting for the window to be shown lets the text edit lay out before its scroll bar is
        // checked.
        QVERIFY(QTest::qWaitForWindowExposed(slot.window()));
        QVERIFY(!form->Message->verticalScrollBar()->isVisible()); // a short text shows no scroll bar

        // The 480 x's, with no spaces, are passed as the type, so they show inside the generic
        // text and have to be broken mid-word to fit the width.
        form = openMessage(slot, QString(40, QLatin1Char('x')).repeated(12));
        QVERIFY(QTest::qWaitForWindowExposed(slot.window()));
        QCOMPARE(form->Message->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(form->Message->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        // Vertical scrolling is the only way to reach the rest, since the horizontal bar is always
        // off; QTRY waits for the layout to show it.
        QTRY_VERIFY(form->Message->verticalScrollBar()->isVisible()); // the rest can still be reached
    }
};

QTEST_MAIN(TestMessage)
#include "tst_message.moc"

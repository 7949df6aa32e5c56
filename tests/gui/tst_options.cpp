/*
 * Drives the options dialog through its generated form and checks how it loads, saves, resets and
 * refuses the preference file. Each test writes or leaves out that file, builds the Options
 * fixture, then acts through real clicks, key presses or setText. It then compares the file's
 * bytes, the dialog's visibility and the form's widgets. The file holds six key:value lines in the
 * fixed order F, P, IP, IPath, DPath, HB. Loaded values show only as placeholders, and Save writes
 * a placeholder back for every field left empty.
 */
#include "gui/FilePicker.h"
#include "gui/Message.h"
#include "gui/OptionsWin.h"
#include "support/TestDataDir.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

namespace {

// The path is relative to each test's TestDataDir. Tests write the file before building the
// dialog, because the form reads it during setupUi, and read it back after a click.
const QString kPref = QStringLiteral("Data/Pref/pref.ini");

// Holds one shown options dialog with its form for a single test. dialog must stay declared before
// ui: members are built in declaration order, so the dialog already exists when ui is constructed
// with it as parent.
struct Options {
    QDialog dialog;
    Ui_OptionsWin* ui = new Ui_OptionsWin(&dialog);
    Options()
    {
        // The dialog is shown after setupUi so that later checks that Save or Cancel hid it mean
        // something; a dialog that was never shown is invisible either way.
        ui->setupUi(&dialog);
        dialog.show();
    }
    void click(QDialogButtonBox* box, QDialogButtonBox::StandardButton which)
    {
        // Clicks the box's button for the given standard role, so the form reacts through the
        // box's own signals, as it would for a user.
        QTest::mouseClick(box->button(which), Qt::LeftButton);
    }
};

} // namespace

class TestOptions : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function, so canned picker answers and recorded requests from one
    // test don't carry into the next.
    void init() { FilePicker::resetForTesting(); }

    void opensWithTheFileValues()
    {
        TestDataDir data;
        // HB:True is the exact spelling that checks Yes; typedValuesReplaceAndEmptyFieldsKeep
        // shows that lowercase true does not.
        data.write(kPref, "F:DejaVu Sans\nP:2121\nIP:10.0.0.7\nIPath:/icons\nDPath:/downloads\nHB:True");
        Options o;
        QCOMPARE(o.dialog.objectName(), QStringLiteral("OptionsWin"));
        QCOMPARE(o.dialog.windowTitle(), QStringLiteral("Options"));
        QCOMPARE(o.dialog.minimumSize(), QSize(473, 246));
        QCOMPARE(o.dialog.maximumSize(), QSize(473, 246));
        QCOMPARE(o.ui->Font->currentText(), QStringLiteral("DejaVu Sans"));
        QVERIFY(!o.ui->Font->isEditable());
        QCOMPARE(o.dialog.font().pointSize(), 10);
        // Each loaded value appears only as placeholder text and the field's text stays empty, so
        // anything typed replaces the value and an empty field keeps it. Port is capped at 8
        // characters and IP at 28; 32767 on the two path fields is QLineEdit's default, so the
        // form puts no cap on paths.
        const QList<QLineEdit*> fields{o.ui->Port, o.ui->IP, o.ui->IconPath, o.ui->DownloadPath};
        const QStringList placeholders{"2121", "10.0.0.7", "/icons", "/downloads"};
        const QList<int> limits{8, 28, 32767, 32767};
        for (int i = 0; i < fields.size(); ++i) {
            QVERIFY(fields[i]->text().isEmpty());
            QCOMPARE(fields[i]->placeholderText(), placeholders[i]);
            QCOMPARE(fields[i]->maxLength(), limits[i]);
            QCOMPARE(fields[i]->alignment(), Qt::AlignCenter);
        }
        // The two paths can only be changed through the folder pickers.
        QVERIFY(o.ui->IconPath->isReadOnly() && o.ui->DownloadPath->isReadOnly());
        QVERIFY(o.ui->Yes->isChecked() && !o.ui->No->isChecked());
        QCOMPARE(o.ui->plainTextEdit->toPlainText(),
                 QStringLiteral(
                     "Yes will allow you to change Homebrew / Applications icons\n(This will take longer to cache)"));
        QCOMPARE(o.ui->Default_btn->button(QDialogButtonBox::Yes)->text(), QStringLiteral("Default settings"));
        // The label's object name is IP_Label with a capital L, unlike the member name; the test
        // pins that name as it stands.
        QCOMPARE(o.ui->IP_label->objectName(), QStringLiteral("IP_Label"));
    }

    void saveUntouchedWritesTheValuesBack()
    {
        TestDataDir data;
        const QByteArray content("F:DejaVu Sans\nP:2121\nIP:10.0.0.7\nIPath:/icons\nDPath:/downloads\nHB:True");
        data.write(kPref, content);
        Options o;
        // Saving without typing anything writes every placeholder back, giving byte for byte the
        // file that was loaded, and closes the dialog.
        o.click(o.ui->Window_btn, QDialogButtonBox::Save);
        QCOMPARE(data.read(kPref), content);
        QVERIFY(!o.dialog.isVisible());
    }

    void missingFileBecomesTheDefaults()
    {
        TestDataDir data;
        // With no file, the No radio is checked and Save writes the defaults: port 1337, an empty
        // IP, the data folder for both paths, and HB:False.
        Options o;
        QVERIFY(o.ui->No->isChecked());
        o.click(o.ui->Window_btn, QDialogButtonBox::Save);
        // Arial is not installed here: the box shows the family Qt matched, and that is saved.
        const QString family = o.ui->Font->currentText();
        QCOMPARE(
            data.read(kPref),
            ("F:" + family + "\nP:1337\nIP:\nIPath:" + data.path() + "\nDPath:" + data.path() + "\nHB:False").toUtf8());
    }

    void typedValuesReplaceAndEmptyFieldsKeep()
    {
        TestDataDir data;
        // This file differs only in lowercase true, which leaves No checked.
        data.write(kPref, "F:DejaVu Sans\nP:2121\nIP:10.0.0.7\nIPath:/icons\nDPath:/downloads\nHB:true");
        Options o;
        QVERIFY(o.ui->No->isChecked());
        // Ten digits typed into an 8-character field keep only the first eight: 1234567890 becomes
        // 12345678.
        QTest::keyClicks(o.ui->Port, QStringLiteral("1234567890"));
        QCOMPARE(o.ui->Port->text(), QStringLiteral("12345678"));
        o.ui->Port->setText(QStringLiteral("65535"));
        o.ui->Yes->setChecked(true);
        o.click(o.ui->Window_btn, QDialogButtonBox::Save);
        // Only the typed port replaces its value and the untouched fields keep the file's values.
        // Checking Yes writes True with a capital, even though the file had lowercase.
        QCOMPARE(data.read(kPref),
                 QByteArray("F:DejaVu Sans\nP:65535\nIP:10.0.0.7\nIPath:/icons\nDPath:/downloads\nHB:True"));
    }

    void folderPickersKeepTheWholePath()
    {
        TestDataDir data;
        Options o;
        // A 61-character folder, a slash and sixty a's, shows that neither the field nor the saved
        // line is cut short.
        const QString longFolder = QStringLiteral("/") + QString(60, QLatin1Char('a'));
        FilePicker::setNextAnswer(longFolder);
        QTest::mouseClick(o.ui->BrowseIconPath_btn, Qt::LeftButton);
        QCOMPARE(o.ui->IconPath->text(), longFolder);
        // The picker was asked for a directory, with the icon title, starting in the data folder,
        // with directories only plus kNoSheet.
        QCOMPARE(FilePicker::lastRequest().kind, FilePicker::Request::Directory);
        QCOMPARE(FilePicker::lastRequest().title, QStringLiteral("Default Icon Directory..."));
        QCOMPARE(FilePicker::lastRequest().dir, data.path());
        QCOMPARE(FilePicker::lastRequest().options, kNoSheet | QFileDialog::ShowDirsOnly);

        FilePicker::setNextAnswer(QStringLiteral("/dl"));
        QTest::mouseClick(o.ui->BrowseDownloadPath_btn, Qt::LeftButton);
        QCOMPARE(FilePicker::lastRequest().title, QStringLiteral("Default Download Directory..."));
        FilePicker::setNextAnswer(QString()); // cancelled: the field stays
        QTest::mouseClick(o.ui->BrowseDownloadPath_btn, Qt::LeftButton);
        // The cancelled pick, an empty answer, leaves the earlier /dl in place.
        QCOMPARE(o.ui->DownloadPath->text(), QStringLiteral("/dl"));

        o.click(o.ui->Window_btn, QDialogButtonBox::Save);
        // Index 3 is IPath and index 4 is DPath, following the file's fixed order. value() gives
        // an empty array for a missing line, so a short file fails the compare instead of indexing
        // out of range.
        const QList<QByteArray> lines = data.read(kPref).split('\n');
        QCOMPARE(lines.value(3), ("IPath:" + longFolder).toUtf8());
        QCOMPARE(lines.value(4), QByteArray("DPath:/dl"));
    }

    // "Default settings" asks first; No changes nothing.
    void resetAsksFirst()
    {
        TestDataDir data;
        const QByteArray content("F:DejaVu Sans\nP:2121\nIP:10.0.0.7\nIPath:/icons\nDPath:/downloads\nHB:True");
        data.write(kPref, content);
        Options o;
        int saved = 0;
        // Counts emissions of the form's saved signal; a No answer must leave the count at zero.
        QObject::connect(o.ui, &Ui_OptionsWin::saved, [&saved] { ++saved; });
        o.click(o.ui->Default_btn, QDialogButtonBox::Yes);
        // The confirmation box is reached through the form's question holder. It must be shown,
        // parented to the dialog and default to No, so pressing Enter does not reset.
        auto* question = o.ui->question.form<QMessageBox>();
        QVERIFY(question);
        QVERIFY(question->isVisible());
        QCOMPARE(question->parentWidget(), &o.dialog);
        QCOMPARE(question->defaultButton(), question->button(QMessageBox::No));
        QTest::mouseClick(question->button(QMessageBox::No), Qt::LeftButton);
        // No leaves the file, the loaded placeholders and the Yes radio as they were.
        QCOMPARE(data.read(kPref), content);
        QCOMPARE(o.ui->Port->placeholderText(), QStringLiteral("2121"));
        QVERIFY(o.ui->Yes->isChecked());
        QCOMPARE(saved, 0);
    }

    // Yes writes the marker and shows the defaults; Cancel then keeps the marker.
    void resetThenCancelKeepsTheMarker()
    {
        TestDataDir data;
        data.write(kPref, "F:DejaVu Sans\nP:2121\nIP:10.0.0.7\nIPath:/icons\nDPath:/downloads\nHB:True");
        Options o;
        int saved = 0;
        QObject::connect(o.ui, &Ui_OptionsWin::saved, [&saved] { ++saved; });
        // The port is typed first to show that a confirmed reset clears typed text as well as
        // placeholders.
        o.ui->Port->setText(QStringLiteral("4000"));
        o.click(o.ui->Default_btn, QDialogButtonBox::Yes);
        QTest::mouseClick(o.ui->question.form<QMessageBox>()->button(QMessageBox::Yes), Qt::LeftButton);
        // Yes replaces the whole file with the text Set to default, shows the defaults, emits
        // saved once and leaves the dialog open.
        QVERIFY(o.dialog.isVisible());
        QCOMPARE(data.read(kPref), QByteArray("Set to default"));
        QCOMPARE(o.ui->Port->text(), QString());
        QCOMPARE(o.ui->Port->placeholderText(), QStringLiteral("1337"));
        QCOMPARE(o.ui->IP->placeholderText(), QString());
        // The icon path placeholder is the data folder in native separator form.
        QCOMPARE(o.ui->IconPath->placeholderText(), QDir::toNativeSeparators(data.path()));
        QVERIFY(o.ui->No->isChecked());
        QCOMPARE(saved, 1);
        // Cancel closes the dialog without restoring the old file, so the marker text stays.
        o.click(o.ui->Window_btn, QDialogButtonBox::Cancel);
        QVERIFY(!o.dialog.isVisible());
        QCOMPARE(data.read(kPref), QByteArray("Set to default"));
    }

    // After a reset, Save keeps the defaults it shows.
    void resetThenSaveWritesTheDefaults()
    {
        TestDataDir data;
        data.write(kPref, "F:DejaVu Sans\nP:2121\nIP:10.0.0.7\nIPath:/icons\nDPath:/downloads\nHB:True");
        Options o;
        o.click(o.ui->Default_btn, QDialogButtonBox::Yes);
        QTest::mouseClick(o.ui->question.form<QMessageBox>()->button(QMessageBox::Yes), Qt::LeftButton);
        // Save after a reset writes the same defaults that a missing file gives, including the
        // family Qt matched for the default font.
        o.click(o.ui->Window_btn, QDialogButtonBox::Save);
        const QString family = o.ui->Font->currentText();
        QCOMPARE(
            data.read(kPref),
            ("F:" + family + "\nP:1337\nIP:\nIPath:" + data.path() + "\nDPath:" + data.path() + "\nHB:False").toUtf8());
    }

    // A bad port or IP turns its field red with the reason; nothing is written and the dialog stays.
    void badPortOrIpIsRefused_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<bool>("portRefused");
        QTest::addColumn<bool>("ipRefused");
        // Refused ports fall outside 1 to 65535 or hold a letter, a sign or a leading blank.
        QTest::newRow("port 0") << "0"
                                << "" << true << false;
        QTest::newRow("port 65536") << "65536"
                                    << "" << true << false;
        QTest::newRow("port with a letter") << "13a7"
                                            << "" << true << false;
        QTest::newRow("negative port") << "-1"
                                       << "" << true << false;
        QTest::newRow("port with a blank") << " 80"
                                           << "" << true << false;
        // Refused IPs have a number over 255, three or five numbers, an empty label, an
        // underscore, a label starting with a hyphen, or a trailing blank.
        QTest::newRow("a number past 255") << ""
                                           << "192.168.1.256" << false << true;
        QTest::newRow("three numbers") << ""
                                       << "192.168.1" << false << true;
        QTest::newRow("five numbers") << ""
                                      << "1.2.3.4.5" << false << true;
        QTest::newRow("empty label") << ""
                                     << "ps4..local" << false << true;
        QTest::newRow("underscore") << ""
                                    << "my_ps4" << false << true;
        QTest::newRow("label starts with a hyphen") << ""
                                                    << "-ps4.local" << false << true;
        QTest::newRow("a blank") << ""
                                 << "192.168.1.10 " << false << true;
        // When both fields are bad at once, each gets its own mark and its own reason.
        QTest::newRow("both") << "99999"
                              << "1.2.3.999" << true << true;
    }
    void badPortOrIpIsRefused()
    {
        QFETCH(QString, port);
        QFETCH(QString, ip);
        QFETCH(bool, portRefused);
        QFETCH(bool, ipRefused);
        TestDataDir data;
        const QByteArray content("F:DejaVu Sans\nP:2121\nIP:10.0.0.7\nIPath:/icons\nDPath:/downloads\nHB:True");
        data.write(kPref, content);
        Options o;
        int saved = 0;
        QObject::connect(o.ui, &Ui_OptionsWin::saved, [&saved] { ++saved; });
        o.ui->Port->setText(port);
        o.ui->IP->setText(ip);
        o.click(o.ui->Window_btn, QDialogButtonBox::Save);
        // A refused Save leaves the file unchanged, keeps the dialog open and emits no saved.
        QCOMPARE(data.read(kPref), content);
        QVERIFY(o.dialog.isVisible());
        QCOMPARE(saved, 0);
        // rgb(200, 0, 0) in a field's style sheet marks it red. Check_label names only the reasons
        // that apply: 1 to 65535 for the port and IPv4 address for the IP.
        QCOMPARE(o.ui->Port->styleSheet().contains(QLatin1String("rgb(200, 0, 0)")), portRefused);
        QCOMPARE(o.ui->IP->styleSheet().contains(QLatin1String("rgb(200, 0, 0)")), ipRefused);
        QCOMPARE(o.ui->Check_label->text().contains(QLatin1String("1 to 65535")), portRefused);
        QCOMPARE(o.ui->Check_label->text().contains(QLatin1String("IPv4 address")), ipRefused);
        QVERIFY(o.ui->Check_label->isVisible());

        // Put right, the same dialog saves, and the fields look plain again.
        o.ui->Port->setText(QStringLiteral("2122"));
        // A hostname with a hyphen inside a label is accepted.
        o.ui->IP->setText(QStringLiteral("ps4-living.local"));
        o.click(o.ui->Window_btn, QDialogButtonBox::Save);
        QCOMPARE(saved, 1);
        // A corrected field's style sheet is cleared entirely, not just recoloured.
        QCOMPARE(o.ui->Port->styleSheet(), QString());
        // Only the start is compared; the rest of the file keeps the loaded paths and HB.
        QVERIFY(data.read(kPref).startsWith("F:DejaVu Sans\nP:2122\nIP:ps4-living.local\n"));
    }

    void unwritableFileIsReportedAndTheDialogStays()
    {
        TestDataDir data;
        Options o;
        // Data/Pref is removed after the dialog has loaded from it, so the later write fails.
        QVERIFY(QDir(data.file(QStringLiteral("Data/Pref"))).removeRecursively());
        o.click(o.ui->Window_btn, QDialogButtonBox::Save);
        QVERIFY(o.dialog.isVisible());
        // The failure shows in a Message form parented to the dialog, its text starting with the
        // error type. The options dialog stays open for another try.
        auto* message = o.ui->message.form<Ui_Message>();
        QVERIFY(message);
        QVERIFY(message->Message->toPlainText().startsWith(QLatin1String("Error Type: Couldn't save the preferences")));
        QVERIFY(o.ui->message.window()->isVisible());
        QCOMPARE(o.ui->message.window()->parentWidget(), &o.dialog);
    }
};

// QTEST_MAIN creates the application and runs every private slot as a test, each _data slot
// feeding the slot of the same name.
QTEST_MAIN(TestOptions)
#include "tst_options.moc"

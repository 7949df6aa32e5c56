#include "core/FramePreview.h"
#include "core/WholeFile.h"
#include "gui/ConfirmWindow.h"
#include "gui/Message.h"
#include "gui/Progress.h"
#include "platform/ImageLib.h"
#include "platform/png2dds.h"
#include "support/ConsolePeer.h"
#include "support/HostilePictures.h"
#include "support/ImageHeader.h"
#include "support/PictureKinds.h"
#include "support/TestDataDir.h"

#include <QDialog>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

namespace {

// The console folder that holds one subfolder per account; the tests append the account and a
// slash to reach that account's files.
const QString kProfiles = QStringLiteral("system_data/priv/cache/profile/");
// The five files in the order the run both retrieves and sends them. The number in each DDS name
// is the side its header must declare.
const QStringList kSent{"avatar.png", "avatar64.dds", "avatar128.dds", "avatar260.dds", "avatar440.dds"};
// kGreen and kRed are compared as whole strings against the statement's style sheet after a run
// that succeeded or stopped.
const QString kDone = QStringLiteral("Done. Give it some time & the avatar will change.");
const QString kGreen = QStringLiteral("font: 10pt; color: rgb(5, 255, 20);");
const QString kRed = QStringLiteral("font: 10pt; color: rgb(255, 120, 120);");

// Four upright stripes, left to right, so a picture that was cropped or fitted instead of
// stretched shows other colours at the stripes' centres.
const QList<QRgb> kStripes{qRgb(230, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 230), qRgb(240, 240, 40)};

// The colour index is x * 4 / width, so at width 1000 columns 0–249 are red, 250–499 green,
// 500–749 blue and 750–999 yellow. A failing QVERIFY here returns only from this helper.
void writeStripes(const QString& path, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int x = 0; x < size.width(); ++x)
        for (int y = 0; y < size.height(); ++y)
            image.setPixel(x, y, kStripes.at(x * 4 / size.width()));
    QVERIFY(image.save(path, "PNG"));
}

// A match needs every channel to differ by 8 or less, enough for rounding from resizing and
// compression while a neighbouring stripe still fails.
bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= 8 && qAbs(qGreen(a) - qGreen(b)) <= 8 && qAbs(qBlue(a) - qBlue(b)) <= 8;
}

// Both ends are included: range(20, 100) gives the 81 strings "20" through "100", as a bar shows
// them one by one.
QStringList range(int from, int to)
{
    QStringList r;
    for (int v = from; v <= to; ++v)
        r << QString::number(v);
    return r;
}

// The whole FTP dialogue of a run that first asks for the console's copies of `kept` and then
// sends `files` into the account's folder.
QStringList dialogue(const QString& account, const QStringList& kept, const QStringList& files)
{
    // Login and the change into the account's folder come first. Each file then costs TYPE I, PASV
    // and its RETR or STOR, so five kept and five sent give 3 + 15 + 15 = 33 lines.
    QStringList lines{"USER anonymous", "PASS anonymous@", "CWD " + kProfiles + "/" + account};
    for (const QString& f : kept)
        lines << "TYPE I"
              << "PASV"
              << "RETR " + f;
    // Every RETR comes before any STOR: all originals are asked for before anything on the console
    // is replaced.
    for (const QString& f : files)
        lines << "TYPE I"
              << "PASV"
              << "STOR " + f;
    return lines;
}

// The confirm dialog in avatar mode, as the avatar editor opens it, with every bar's values
// recorded as they are shown.
struct AvatarRun {
    // The scratch data tree the dialog works in; every path the helpers below build lies inside
    // it.
    TestDataDir data;
    QWidget widget;
    Ui_ConfirmWindow ui;
    // Each bar's values in order, as text, so they compare directly with range().
    QStringList validation, convertion, sending;
    // The statement's text at each sending-bar change, one entry per entry in sending.
    QStringList statementWhileSending;

    AvatarRun(const ConsolePeer& peer, const QString& image, const QString& account)
    {
        // The picture's folder must exist because the tests save the picture there only after
        // construction.
        QDir().mkpath(QFileInfo(data.file(image)).path());
        // The dialog gets the picture's full path in the data tree and the peer's port, in avatar
        // mode for this account.
        ui.setupUi(&widget, data.file(image), QStringLiteral("127.0.0.1"), peer.portText(), QString(),
                   Ui_ConfirmWindow::AvatarMode, {}, account, QString());
        // Connected after setupUi, so only values shown by the run are recorded.
        QObject::connect(ui.CheckingBar, &QProgressBar::valueChanged,
                         [this](int v) { validation << QString::number(v); });
        QObject::connect(ui.ResizingBar, &QProgressBar::valueChanged,
                         [this](int v) { convertion << QString::number(v); });
        // Taking the statement at every sending step lets a test prove it never claimed success
        // before the last file.
        QObject::connect(ui.UploadingBar, &QProgressBar::valueChanged, [this](int v) {
            sending << QString::number(v);
            statementWhileSending << ui.Statement->text();
        });
        widget.show();
    }
    // Yes, and the run to its end: it works on its own thread while the dialog shows it.
    void yes()
    {
        // busy() turning false marks the end of the run on its own thread; qWaitFor keeps the
        // event loop going, so queued bar signals still arrive during the wait of up to 60
        // seconds.
        QTest::mouseClick(ui.Yes, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([this] { return !ui.busy(); }, 60000));
    }
    // The run leaves the files it made in Data/prxUserMeta/, and scratch(QString()) names that
    // folder itself.
    QString scratch(const QString& name) const { return data.file(QStringLiteral("Data/prxUserMeta/") + name); }
    // The folder Originals::keep fills for the account.
    QString originals(const QString& account) const
    {
        return data.file(QStringLiteral("Data/prxUserMeta/Tarnhold/originals/") + account);
    }
    QMap<QString, QByteArray> kept(const QString& account) const
    {
        QMap<QString, QByteArray> bytes;
        // The copies, without the record beside them.
        for (const QString& name : QDir(originals(account)).entryList(QDir::Files | QDir::Hidden)) {
            if (name != QLatin1String("kept.json"))
                bytes.insert(name,
                             data.read(QStringLiteral("Data/prxUserMeta/Tarnhold/originals/") + account + "/" + name));
        }
        return bytes;
    }
    QStringList scratchAvatars() const
    {
        // Files and folders alike whose names begin with avatar, sorted by name, so
        // "avatar128.dds" sorts before "avatar64.dds".
        return QDir(scratch(QString())).entryList({QStringLiteral("avatar*")}, QDir::AllEntries, QDir::Name);
    }
    // Compared with an empty array to prove a run logged nothing.
    QByteArray log() const { return data.read(QStringLiteral("Logs.txt")); }
    // The Ok button shows only once raised above the backdrop, and Yes and No are gone.
    bool onlyOkShown() const
    {
        // A widget's children are listed lowest first in stacking order, so Ok's index above
        // graphicsView's means it was raised over the backdrop.
        const QObjectList stack = widget.children();
        return ui.Ok->isVisible() && ui.Ok->isEnabled() && !ui.Yes->isVisible() && !ui.No->isVisible() &&
               stack.indexOf(ui.Ok) > stack.indexOf(static_cast<QObject*>(ui.graphicsView));
    }
};

// Only the STOR lines, so a test can prove nothing was sent while ignoring the RETRs for kept
// copies.
QStringList stores(const ConsolePeer& peer)
{
    return peer.commands().filter(QRegularExpression(QStringLiteral("^STOR ")));
}

} // namespace

class TestAvatarRun : public QObject {
    Q_OBJECT
private slots:
    // The animations' pauses are not what these tests look at.
    void initTestCase() { Progress::setPauseForTesting(0); }
    // Runs after every row, so a row that hides ImageMagick or limits the disk can't reach the
    // next. Each override goes back to the value the tests use for an unhindered run.
    void cleanup()
    {
        setMagickPresentForTesting(std::nullopt);
        WholeFile::setSpaceForTesting(-1);
    }

    // Three inputs: a square picture, a 4:1 one that must be stretched, and the account's own
    // 440-pixel original from metaprodata.
    void fiveFilesReachTheAccount_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("account");
        QTest::newRow("picked") << "pictures/picked.png" << QSize(1000, 1000) << "0x10000002";
        QTest::newRow("picked, not square: stretched") << "pictures/wide.png" << QSize(1200, 300) << "0x10000003";
        QTest::newRow("reverted to the original")
            << "Data/prxUserMeta/Tarnhold/metaprodata/0x10000001Original.png" << QSize(440, 440) << "0x10000001";
    }
    void fiveFilesReachTheAccount()
    {
        QFETCH(QString, image);
        QFETCH(QSize, size);
        QFETCH(QString, account);
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QString folder = kProfiles + account + "/";
        // Taken before the run, so every sent file can be shown to differ from what the account
        // held, and the kept copies can be checked against it.
        const QMap<QString, QByteArray> before = peer.folderBytes(folder);
        AvatarRun run(peer, image, account);
        // Written after AvatarRun is built because the picture's folder is made in its
        // constructor.
        writeStripes(run.data.file(image), size);
        run.yes();

        // Every file is asked for even when the console lacks it. A 550 reply leaves that file out
        // of the kept copies, so fewer than five may be kept.
        QCOMPARE(peer.commands(), dialogue(account, kSent, kSent));
        for (const QString& name : kSent) {
            const QByteArray sent = peer.read(folder + name);
            // The bytes the peer got must equal the scratch file the run made, and must differ
            // from the account's earlier bytes, so a run that resent old data fails.
            QCOMPARE(sent, run.data.read("Data/prxUserMeta/" + name));
            QVERIFY2(sent != before.value(name), qPrintable(name));
            const ImageHeader h = imageHeader(sent);
            if (name == QLatin1String("avatar.png")) {
                QCOMPARE(h.magic, QByteArray("PNG"));
                QCOMPARE(QSize(h.width, h.height), QSize(440, 440));
                QCOMPARE(h.depth, 8);
            } else {
                // The side comes from the name: "avatar128.dds".mid(6) is "128.dds", and
                // chopped(4) leaves "128".
                const int side = name.mid(6).chopped(4).toInt();
                QCOMPARE(h.magic, QByteArray("DDS"));
                QCOMPARE(QSize(h.width, h.height), QSize(side, side));
                QCOMPARE(h.fourCC, QByteArray("DXT1"));
            }
        }
        // Columns 55, 165, 275 and 385 are the centres of four 110-pixel stripes in a 440 image.
        // At rows 20 and 420 they keep their colours only if the source was stretched; cropping or
        // fitting, above all of the 1200×300 row, puts other colours there.
        const QImage avatar = QImage::fromData(peer.read(folder + "avatar.png"));
        for (int y : {20, 420})
            for (int i = 0; i < 4; ++i)
                QVERIFY2(near(avatar.pixel(55 + 110 * i, y), kStripes.at(i)), qPrintable(QString::number(i)));
        // Exactly the five made files stay in the scratch folder, listed in name order.
        QCOMPARE(run.scratchAvatars(),
                 (QStringList{"avatar.png", "avatar128.dds", "avatar260.dds", "avatar440.dds", "avatar64.dds"}));

        // Validation moves in five jumps after 10, conversion shows every value from 1 to 100, and
        // sending shows every value from 20 to 100.
        QCOMPARE(run.validation, (QStringList{"10", "20", "40", "60", "80", "100"}));
        QCOMPARE(run.convertion, range(1, 100));
        QCOMPARE(run.sending, range(20, 100));
        // Nothing is called done until the last file is sent.
        QCOMPARE(run.statementWhileSending.size(), run.sending.size());
        QCOMPARE(run.statementWhileSending.filter(QStringLiteral("Sending\u2026")).size(), run.sending.size());
        // The console's own avatar files, as they were, and only those it held.
        QMap<QString, QByteArray> held = before;
        // online.json sits in the account's folder but is never asked for, so it is left out of
        // what the kept copies must equal.
        held.remove(QStringLiteral("online.json"));
        QCOMPARE(run.kept(account), held);
        // The sentence about kept originals is added only when something was kept; an account
        // holding none of the five gets kDone alone.
        QCOMPARE(run.ui.Statement->text(),
                 held.isEmpty() ? kDone
                                : kDone + " The console's originals are kept in " + run.originals(account) + ".");
        QCOMPARE(run.ui.Statement->styleSheet(), kGreen);
        QVERIFY(run.onlyOkShown());
        QCOMPARE(run.ui.state(), Ui_ConfirmWindow::State::Finished);
        // A null window means no message form was opened during the run.
        QVERIFY(!run.ui.window.window()); // no message
        QCOMPARE(run.log(), QByteArray());
    }

    // Fit keeps the whole wide picture in every size, with bars of the chosen colour above and below.
    void fitAvatarKeepsTheWholePicture()
    {
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QString account = QStringLiteral("0x10000002");
        const QString folder = kProfiles + account + "/";
        AvatarRun run(peer, QStringLiteral("pictures/wide.png"), account);
        writeStripes(run.data.file("pictures/wide.png"), QSize(1200, 300));
        const QRgb bars = qRgb(200, 0, 200);
        // Set on the framing the run reads, before Yes is pressed.
        run.ui.iconFraming.mode = Framing::Fit;
        run.ui.iconFraming.pad = bars;
        run.yes();
        QCOMPARE(run.ui.state(), Ui_ConfirmWindow::State::Finished);

        for (const QString& name : kSent) {
            const QByteArray sent = peer.read(folder + name);
            const bool png = name.endsWith(QLatin1String(".png"));
            // Each sent file is written back to disk and opened through ImageLib, which accepts
            // DDS as well as pictures, so every size can be sampled as a QImage.
            const QString copy = run.data.file(QStringLiteral("sent-") + name);
            QFile file(copy);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(sent) == sent.size());
            file.close();
            const QImage image = ImageLib::Image::open(copy, ImageLib::Accept::PicturesOrDds).toQImage();
            const int side = png ? 440 : name.mid(6).chopped(4).toInt();
            QCOMPARE(image.size(), QSize(side, side));
            // The picture is a quarter of the height, in the middle; DXT1 rounds colours a little more.
            const int tolerance = png ? 8 : 14;
            auto close = [tolerance](QRgb a, QRgb b) {
                return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
                       qAbs(qBlue(a) - qBlue(b)) <= tolerance;
            };
            // A tenth from the top and from the bottom lies inside the bars. For 440 these are
            // rows 44 and 396, while the fitted picture spans rows 165 to 275.
            for (int y : {side / 10, side - side / 10})
                QVERIFY2(close(image.pixel(side / 2, y), bars), qPrintable(name + " bar at " + QString::number(y)));
            // Stripe centres along the middle row sit at side × (2i + 1) / 8; for 64 these are x
            // 8, 24, 40 and 56.
            for (int i = 0; i < 4; ++i)
                QVERIFY2(close(image.pixel(side * (2 * i + 1) / 8, side / 2), kStripes.at(i)),
                         qPrintable(name + " stripe " + QString::number(i)));
        }
    }

    // A print shop's CMYK JPEG with its own profile: converted through that profile (which turns
    // red into green), every size the same colour, and the preview what the account got, scaled.
    void cmykAvatarThroughItsProfile()
    {
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QString account = QStringLiteral("0x10000002");
        const QString folder = kProfiles + account + "/";
        AvatarRun run(peer, QStringLiteral("pictures/print.jpg"), account);
        const QString path = run.data.file("pictures/print.jpg");
        // A 900×600 CMYK JPEG carrying a profile that swaps colours; every sent size must come out
        // green within 16.
        PictureKinds::writeCmykJpeg(path, QSize(900, 600), 0, 1, 1, 0, PictureKinds::swappedCmykProfile());
        // The preview renders the same picture and framing at 220×220 before the run, and its
        // ready signal carries the image it shows.
        FramePreview preview(QSize(440, 440));
        QSignalSpy ready(&preview, &FramePreview::ready);
        preview.setPicture(path, ImageLib::Accept::PicturesOrDds);
        preview.request(run.ui.iconFraming, QSize(220, 220));
        QVERIFY(ready.wait(20000));
        run.yes();
        QCOMPARE(run.ui.state(), Ui_ConfirmWindow::State::Finished);

        for (const QString& name : kSent) {
            const QByteArray sent = peer.read(folder + name);
            const QString copy = run.data.file(QStringLiteral("sent-") + name);
            QFile file(copy);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(sent) == sent.size());
            file.close();
            const QImage image = ImageLib::Image::open(copy, ImageLib::Accept::PicturesOrDds).toQImage();
            // Checks a corner and the centre of every size, so the whole picture, not only part of
            // it, went through the profile.
            for (const QPoint p : {QPoint(2, 2), QPoint(image.width() / 2, image.height() / 2)})
                QVERIFY2(qAbs(qRed(image.pixel(p)) - 0) <= 16 && qAbs(qGreen(image.pixel(p)) - 255) <= 16 &&
                             qAbs(qBlue(image.pixel(p)) - 0) <= 16,
                         qPrintable(name));
        }
        const QImage avatar = QImage::fromData(peer.read(folder + "avatar.png"));
        const QImage shown = ready.first().first().value<QImage>();
        QCOMPARE(shown.size(), QSize(220, 220));
        // The account's avatar.png, scaled to the preview's size, must match the preview. The mean
        // absolute difference, taken over 3 × 220 × 220 = 145200 channel values, must stay under
        // 3.
        const QImage scaled = avatar.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        double sum = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, y);
                const QRgb b = scaled.pixel(x, y);
                sum += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
            }
        QVERIFY(sum / (3.0 * shown.width() * shown.height()) < 3.0);
    }

    void consoleRefusal_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<int>("sendingBar");
        QTest::addColumn<QStringList>("retrieved");
        // The reply's markup is shown as text.
        QTest::newRow("refused STOR") << "0x10000001"
                                      << QStringList{"--reply", "STOR avatar128.dds=553 <b>No</b> <img src=x>."}
                                      << "553 <b>No</b> <img src=x>." << QStringList(kSent.mid(0, 3)) << 40 << kSent;
        // An unknown account fails at CWD, so nothing is retrieved or stored and the bar stays at
        // 0.
        QTest::newRow("no such account folder")
            << "0x10000009" << QStringList() << "550 Invalid directory." << QStringList() << 0 << QStringList();
    }
    // A refused STOR stops the run: what it already replaced is put back from the kept copies,
    // so the account's folder ends as it was, and the statement quotes the console's reply.
    void consoleRefusal()
    {
        QFETCH(QString, account);
        QFETCH(QStringList, faults);
        QFETCH(QString, reply);
        QFETCH(QStringList, stored);
        QFETCH(int, sendingBar);
        QFETCH(QStringList, retrieved);
        ConsolePeer peer(QStringLiteral("standard"), faults);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QString folder = kProfiles + account + "/";
        const QMap<QString, QByteArray> before = peer.folderBytes(folder);
        AvatarRun run(peer, QStringLiteral("pictures/picked.png"), account);
        writeStripes(run.data.file("pictures/picked.png"), QSize(500, 500));
        run.yes();

        // The refused STOR changed nothing; the files sent before it are put back.
        QStringList putBack;
        // Put-back STORs follow the refused one in the order they were first sent; for the refused
        // row that is avatar.png and then avatar64.dds.
        for (const QString& name : stored.mid(0, stored.size() - 1))
            putBack << "TYPE I"
                    << "PASV"
                    << "STOR " + name;
        QCOMPARE(peer.commands(), dialogue(account, retrieved, stored) + putBack);
        // The folder ending byte for byte as before proves the kept copies restored every replaced
        // file.
        QCOMPARE(peer.folderBytes(folder), before);
        // With nothing stored, the statement is the whole reply and a line break. Otherwise it
        // names the refused file, gives the reply without its last full stop, and adds the
        // put-back sentence.
        QCOMPARE(run.ui.Statement->text(),
                 stored.isEmpty() ? QString("Sending stopped: " + reply + "\nThe files after it were not sent.")
                                  : QString("Sending stopped at " + stored.last() + ": " + QString(reply).chopped(1) +
                                            ". The files already sent were put back."));
        QCOMPARE(run.ui.Statement->textFormat(), Qt::PlainText);
        QCOMPARE(run.ui.Statement->styleSheet(), kRed);
        QVERIFY(run.onlyOkShown());
        QCOMPARE(run.ui.UploadingBar->value(), sendingBar);
        // The log names the account after "Avatar run" and carries the console's reply as it came.
        QVERIFY(run.log().contains(" | _DEV ERROR: Avatar run " + account.toUtf8() + ", "));
        QVERIFY(run.log().contains(": " + reply.toUtf8()));
    }

    // Whatever stops the run before its files are made, no file reaches the console, not even
    // one left in the scratch folder by an earlier run.
    // A chosen picture that is not one of the raster formats (the hostile ones name a local file
    // that decoding them would read) is refused before anything decodes it.
    void nothingMadeNothingSent_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<QByteArray>("picture"); // aimed at a watched file when it names one
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("statement"); // how it begins; @IMAGE@ stands for the picture's path
        QTest::addColumn<QStringList>("validation");
        // @IMAGE@ is replaced in the test by the picture's full path, once the data tree exists.
        const QString refused = QStringLiteral(
            "Stopped before avatar.png: @IMAGE@ is not a PNG, JPEG, BMP, GIF, WebP, TIFF, ICO or DDS picture");
        QTest::newRow("not a picture") << "pictures/picked.png" << QByteArray("not a picture") << QString() << refused
                                       << QStringList{"10"};
        // Just the eight signature bytes, so the file is recognised as PNG but can't be opened.
        QTest::newRow("a PNG cut short") << "pictures/picked.png" << QByteArray("\x89PNG\r\n\x1a\n") << QString()
                                         << "Stopped before avatar.png: Couldn't open @IMAGE@: " << QStringList{"10"};
        // Every entry from hostilePictures gets its own row, each expected to be refused with the
        // same statement.
        for (const HostilePicture& p : hostilePictures())
            QTest::newRow(qPrintable(p.tag))
                << "pictures/" + p.name << p.bytes << QString() << refused << QStringList{"10"};
        // A folder stands where a stale avatar260.dds would be, so clearing the scratch files
        // fails before anything is sent.
        QTest::newRow("an earlier file that can't be removed")
            << "pictures/picked.png" << QByteArray() << "avatar260.dds"
            << "Stopped before sending anything: Couldn't remove " << QStringList{"10"};
    }
    void nothingMadeNothingSent()
    {
        QFETCH(QString, image);
        QFETCH(QByteArray, picture);
        QFETCH(QString, obstacle);
        QFETCH(QString, statement);
        QFETCH(QStringList, validation);
        // The picture's bytes are aimed at this watched file, and the row ends by checking the
        // file was never opened.
        WatchedSecret secret;
        QVERIFY(secret.isWatching());
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QString folder = kProfiles + "0x10000001/";
        const QMap<QString, QByteArray> before = peer.folderBytes(folder);
        AvatarRun run(peer, image, QStringLiteral("0x10000001"));
        statement.replace(QLatin1String("@IMAGE@"), run.data.file(image));
        if (picture.isEmpty())
            writeStripes(run.data.file(image), QSize(500, 500));
        else
            run.data.write(image, secret.aim(picture));
        // A stale file for every name a run might leave: avatar.png, plus a .png and a .dds for
        // each of 64, 128, 260 and 440, nine in all.
        QStringList stale{"avatar.png"};
        for (const char* size : {"64", "128", "260", "440"})
            stale << QStringLiteral("avatar%1.png").arg(QLatin1String(size))
                  << QStringLiteral("avatar%1.dds").arg(QLatin1String(size));
        for (const QString& name : stale) {
            // The obstacle becomes a folder with content, so removing it fails.
            if (name == obstacle)
                QVERIFY(QDir().mkpath(run.scratch(name + "/inside")));
            else
                run.data.write("Data/prxUserMeta/" + name, "made for another account by an earlier run");
        }
        run.yes();

        // No STOR at all, and the account's folder unchanged.
        QCOMPARE(stores(peer), QStringList());
        QCOMPARE(peer.folderBytes(folder), before);
        // Only without the obstacle can every stale file be cleared.
        if (obstacle.isEmpty())
            QCOMPARE(run.scratchAvatars(), QStringList()); // the earlier files are gone
        QVERIFY2(run.ui.Statement->text().startsWith(statement), qPrintable(run.ui.Statement->text()));
        QCOMPARE(run.ui.Statement->styleSheet(), kRed);
        QVERIFY(run.onlyOkShown());
        // Validation shows only its first value, 10, in every row.
        QCOMPARE(run.validation, validation);
        QCOMPARE(run.sending, QStringList());
        QVERIFY(run.log().contains(" | _DEV ERROR: "));
        QVERIFY(!secret.wasOpened());
    }

    void withoutImageMagickOnlyThePngIsSent()
    {
        // Makes ImageMagick look absent; cleanup restores the normal check.
        setMagickPresentForTesting(false);
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QString folder = kProfiles + "0x10000001/";
        const QMap<QString, QByteArray> before = peer.folderBytes(folder);
        AvatarRun run(peer, QStringLiteral("pictures/picked.png"), QStringLiteral("0x10000001"));
        writeStripes(run.data.file("pictures/picked.png"), QSize(600, 600));
        run.yes();

        // The message form opened is the "Magick image not found" one, and its window is still
        // shown.
        auto* message = run.ui.window.form<Ui_Message>();
        QVERIFY(message);
        QCOMPARE(message->messageType, QStringLiteral("Magick image not found"));
        QVERIFY(run.ui.window.window()->isVisible());
        // Only avatar.png is retrieved and sent: the run stops before the first DDS, so only the
        // file it replaces is kept.
        QCOMPARE(peer.commands(), dialogue("0x10000001", {"avatar.png"}, {"avatar.png"}));
        QCOMPARE(run.kept("0x10000001").keys(), QStringList{"avatar.png"}); // only what is replaced
        QCOMPARE(imageHeader(peer.read(folder + "avatar.png")).width, 440);
        // The console's four DDS files stay as they were.
        for (const QString& name : kSent.mid(1))
            QCOMPARE(peer.read(folder + name), before.value(name));
        QCOMPARE(run.scratchAvatars().filter(QStringLiteral(".dds")), QStringList());
        QCOMPARE(run.ui.Statement->text(),
                 QStringLiteral("Stopped before avatar64.dds: ImageMagick was not found, so no DDS file was made"));
        QVERIFY(run.onlyOkShown());
        // Conversion shows nothing, and sending shows only its first value, 20.
        QCOMPARE(run.convertion, QStringList());
        QCOMPARE(run.sending, QStringList{"20"});
        // Nothing is logged; the message and the statement are the only reports.
        QCOMPARE(run.log(), QByteArray());
    }

    // A disk that fills at any step (the files made, the originals kept, the record noted): the
    // console ends with whole files, the kept originals are the console's byte for byte, nothing
    // cut is ever sent, and the run ends on a red statement with Ok.
    void fullDiskAtEachStep_data()
    {
        QTest::addColumn<double>("share"); // of what a whole run writes, the share that fits
        QTest::newRow("nothing fits") << 0.0;
        QTest::newRow("while the first original is kept") << 0.33;
        QTest::newRow("while the last original is kept") << 0.66;
        QTest::newRow("only the note of what was sent") << 0.99;
    }
    void fullDiskAtEachStep()
    {
        QFETCH(double, share);
        const QString account = QStringLiteral("0x10000001");
        const QString folder = kProfiles + account + "/";
        // Static, so that one unlimited run on the first row measures, for all four rows, the
        // total a run writes and the bytes a good run leaves on the console.
        static qint64 whole = -1;
        static QMap<QString, QByteArray> sentByAWholeRun;
        if (whole < 0) {
            ConsolePeer peer;
            QVERIFY2(peer.isReady(), qPrintable(peer.error()));
            AvatarRun run(peer, QStringLiteral("pictures/picked.png"), account);
            writeStripes(run.data.file(QStringLiteral("pictures/picked.png")), QSize(500, 500));
            WholeFile::setSpaceForTesting(-1);
            run.yes();
            // The total the unlimited run wrote, which the share of each row scales.
            whole = WholeFile::writtenForTesting();
            QCOMPARE(run.ui.Statement->styleSheet(), kGreen);
            sentByAWholeRun = peer.folderBytes(folder);
        }
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QMap<QString, QByteArray> before = peer.folderBytes(folder);
        AvatarRun run(peer, QStringLiteral("pictures/picked.png"), account);
        writeStripes(run.data.file(QStringLiteral("pictures/picked.png")), QSize(500, 500));
        // The space allowed is that total times the share: with a total of 90000, 0.33 allows
        // 29700 bytes.
        WholeFile::setSpaceForTesting(qint64(double(whole) * share));
        run.yes();
        // Reset straight after the run, so the checks and later runs have no limit.
        WholeFile::setSpaceForTesting(-1);

        QCOMPARE(run.ui.Statement->styleSheet(), kRed);
        QVERIFY(run.onlyOkShown());
        const QString statement = run.ui.Statement->text();
        QVERIFY2(statement.contains(QLatin1String("No space left on device")), qPrintable(statement));
        const QMap<QString, QByteArray> console = peer.folderBytes(folder);
        // Two endings are accepted. If the statement says the files were sent, the disk filled
        // only after sending, so each avatar file must equal what the unlimited run sent;
        // otherwise the console must be exactly as before.
        if (statement.startsWith(QLatin1String("The files were sent"))) {
            // Every avatar file whole, as a run that went well sends it; the record (which names the
            // peer's port) as it was.
            QMap<QString, QByteArray> expected = before;
            for (const QString& name : kSent)
                expected.insert(name, sentByAWholeRun.value(name));
            QCOMPARE(console, expected);
        } else
            QCOMPARE(console, before);
        // Each kept copy that exists must equal the console's bytes from before the run, so no
        // cut-short original remains.
        const QMap<QString, QByteArray> kept = run.kept(account);
        for (auto it = kept.begin(); it != kept.end(); ++it)
            QVERIFY2(it.value() == before.value(it.key()), qPrintable(it.key()));
        QVERIFY(run.log().contains("No space left on device"));
    }
};

// Creates the application object the widgets need and runs every private slot, each data row in
// turn.
QTEST_MAIN(TestAvatarRun)
#include "tst_avatarrun.moc"

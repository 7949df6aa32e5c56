/*
 * Tests how Framing maps a source picture onto a target size in its Fill, Fit and Stretch modes,
 * and how FramePreview renders that framing on another thread. Data functions supply each case as
 * rows. The geometry and crop tests check the rectangles from sourceRect and placedRect. The pixel
 * tests write PNGs into temporary directories and run them through ImageLib, Framing::source and
 * Framing::sized. The preview tests send a request and then wait on the ready or failed signal
 * through a QSignalSpy, so they need the event loop that the test main provides.
 */
#include "core/FramePreview.h"
#include "core/Framing.h"
#include "platform/ImageLib.h"
#include "support/PictureDiff.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

// Lets Framing::Mode be stored in the QVariant cells that addColumn and QFETCH use.
Q_DECLARE_METATYPE(Framing::Mode)

namespace {

const QRgb kRed = qRgb(220, 20, 20);
const QRgb kBlue = qRgb(20, 40, 220);
// Used as the padding colour. It is far from both halves, so a bar pixel cannot pass for picture.
const QRgb kGreen = qRgb(0, 200, 0);

// A picture whose left half is red and right half blue.
QString halves(const QTemporaryDir& dir, int w, int h)
{
    // Fills the picture blue first, then paints the left w/2 columns red. With an odd width the
    // middle column stays blue.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(kBlue);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            image.setPixel(x, y, kRed);
    // The size goes into the file name, so several pictures in one directory do not overwrite each
    // other.
    const QString path = dir.filePath(QStringLiteral("halves-%1x%2.png").arg(w).arg(h));
    image.save(path, "PNG");
    return path;
}

// A picture with something everywhere: a framing that misplaces it shows in every comparison.
QString plasma(const QTemporaryDir& dir, int w, int h)
{
    // Red rises with x, green rises with y, and blue follows a sine and cosine pattern between 7
    // and 247. Nearly every pixel differs from its neighbours, so any shift or scaling error
    // changes the result.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y,
                           qRgb(x * 255 / w, y * 255 / h, int(127 + 120 * std::sin(x * 0.02) * std::cos(y * 0.03))));
    const QString path = dir.filePath(QStringLiteral("plasma-%1x%2.png").arg(w).arg(h));
    image.save(path, "PNG");
    return path;
}

// Each channel may differ by up to tolerance, because resampling softens colours and exact matches
// are not expected from resized output.
bool near(QRgb a, QRgb b, int tolerance = 6)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Formats a colour as "r,g,b" for failure messages.
QByteArray describe(QRgb c)
{
    return QByteArray::number(qRed(c)) + ',' + QByteArray::number(qGreen(c)) + ',' + QByteArray::number(qBlue(c));
}

} // namespace

class TestFraming : public QObject {
    Q_OBJECT
private slots:
    void geometry_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<Framing::Mode>("mode");
        QTest::addColumn<QRect>("used");   // the part of the source every size is made from
        QTest::addColumn<QRect>("placed"); // where it lands in the target; the rest is bars

        const QSize icon(512, 512), picture(1920, 1080), avatar(440, 440);
        const QSize square(1000, 1000), landscape(1920, 1080), portrait(600, 800), extreme(4000, 100);
        // Each row gives the source size, the target size, the mode, the expected source rectangle
        // and the expected placement.
        auto row = [](const char* name, QSize s, QSize t, Framing::Mode m, QRect used, QRect placed) {
            QTest::newRow(name) << s << t << m << used << placed;
        };
        const auto Fill = Framing::Fill;
        const auto Fit = Framing::Fit;
        const auto Stretch = Framing::Stretch;
        // Same shape: whole picture, whole target, in every mode.
        row("square icon fill", square, icon, Fill, QRect(0, 0, 1000, 1000), QRect(0, 0, 512, 512));
        row("square avatar fit", square, avatar, Fit, QRect(0, 0, 1000, 1000), QRect(0, 0, 440, 440));
        row("16:9 picture fill", landscape, picture, Fill, QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080));
        row("16:9 picture fit", landscape, picture, Fit, QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080));
        // Fill: the largest rectangle of the target's shape, centred.
        row("square to picture fill", square, picture, Fill, QRect(0, 219, 1000, 563), QRect(0, 0, 1920, 1080));
        // A 1080 square taken from a width of 1920 leaves 840 spare columns, so the crop starts at
        // 420.
        row("landscape icon fill", landscape, icon, Fill, QRect(420, 0, 1080, 1080), QRect(0, 0, 512, 512));
        row("landscape avatar fill", landscape, avatar, Fill, QRect(420, 0, 1080, 1080), QRect(0, 0, 440, 440));
        row("portrait icon fill", portrait, icon, Fill, QRect(0, 100, 600, 600), QRect(0, 0, 512, 512));
        // 600*1080/1920 = 337.5 gives 338 rows, starting at (800-338)/2 = 231.
        row("portrait picture fill", portrait, picture, Fill, QRect(0, 231, 600, 338), QRect(0, 0, 1920, 1080));
        row("portrait avatar fill", portrait, avatar, Fill, QRect(0, 100, 600, 600), QRect(0, 0, 440, 440));
        row("extreme icon fill", extreme, icon, Fill, QRect(1950, 0, 100, 100), QRect(0, 0, 512, 512));
        // 100*1920/1080 = 177.8 gives 178 columns, starting at (4000-178)/2 = 1911.
        row("extreme picture fill", extreme, picture, Fill, QRect(1911, 0, 178, 100), QRect(0, 0, 1920, 1080));
        row("extreme avatar fill", extreme, avatar, Fill, QRect(1950, 0, 100, 100), QRect(0, 0, 440, 440));
        // Fit: the whole picture, centred, bars on the other axis.
        row("square to picture fit", square, picture, Fit, QRect(0, 0, 1000, 1000), QRect(420, 0, 1080, 1080));
        // The picture is 512*1080/1920 = 288 rows tall, which leaves 224 rows of bars, 112 of them
        // above.
        row("landscape icon fit", landscape, icon, Fit, QRect(0, 0, 1920, 1080), QRect(0, 112, 512, 288));
        row("landscape avatar fit", landscape, avatar, Fit, QRect(0, 0, 1920, 1080), QRect(0, 96, 440, 248));
        row("portrait icon fit", portrait, icon, Fit, QRect(0, 0, 600, 800), QRect(64, 0, 384, 512));
        // The picture is 1080*600/800 = 810 columns wide, with (1920-810)/2 = 555 columns of bars
        // on the left.
        row("portrait picture fit", portrait, picture, Fit, QRect(0, 0, 600, 800), QRect(555, 0, 810, 1080));
        row("portrait avatar fit", portrait, avatar, Fit, QRect(0, 0, 600, 800), QRect(55, 0, 330, 440));
        // 512*100/4000 = 12.8 gives 13 rows. The offset (512-13)/2 = 249.5 is expected as 249,
        // while the 218.5 in the Fill rows is expected as 219.
        row("extreme icon fit", extreme, icon, Fit, QRect(0, 0, 4000, 100), QRect(0, 249, 512, 13));
        row("extreme picture fit", extreme, picture, Fit, QRect(0, 0, 4000, 100), QRect(0, 516, 1920, 48));
        row("extreme avatar fit", extreme, avatar, Fit, QRect(0, 0, 4000, 100), QRect(0, 214, 440, 11));
        // Stretch: as before this choice existed.
        row("landscape icon stretch", landscape, icon, Stretch, QRect(0, 0, 1920, 1080), QRect(0, 0, 512, 512));
        row("portrait picture stretch", portrait, picture, Stretch, QRect(0, 0, 600, 800), QRect(0, 0, 1920, 1080));
        row("extreme avatar stretch", extreme, avatar, Stretch, QRect(0, 0, 4000, 100), QRect(0, 0, 440, 440));
        // Within the tolerance a shape counts as the target's: nothing is cut or padded.
        row("near 16:9 fill", QSize(1930, 1080), picture, Fill, QRect(0, 0, 1930, 1080), QRect(0, 0, 1920, 1080));
        // 517/512 is just under 1% taller than square.
        row("near square fit", QSize(512, 517), icon, Fit, QRect(0, 0, 512, 517), QRect(0, 0, 512, 512));
        // 520/512 is about 1.6% off, so Fill crops 8 rows, 4 of them from the top.
        row("past the tolerance", QSize(512, 520), icon, Fill, QRect(0, 4, 512, 512), QRect(0, 0, 512, 512));
    }

    void geometry()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, target);
        QFETCH(Framing::Mode, mode);
        QFETCH(QRect, used);
        QFETCH(QRect, placed);
        Framing framing;
        framing.mode = mode;
        // placedRect is given the expected used size rather than the result of sourceRect, so a
        // wrong crop and a wrong placement fail as separate checks.
        QCOMPARE(framing.sourceRect(source, target), used);
        QCOMPARE(framing.placedRect(used.size(), target), placed);
    }

    void aspectDiffers_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<bool>("differs");
        QTest::newRow("same") << QSize(1920, 1080) << QSize(1920, 1080) << false;
        QTest::newRow("same shape, other size") << QSize(3840, 2160) << QSize(1920, 1080) << false;
        QTest::newRow("within 1%") << QSize(1930, 1080) << QSize(1920, 1080) << false;
        QTest::newRow("past 1%") << QSize(1950, 1080) << QSize(1920, 1080) << true;
        QTest::newRow("accepted background, square-ish") << QSize(1920, 2048) << QSize(1920, 1080) << true;
        QTest::newRow("portrait icon") << QSize(600, 800) << QSize(512, 512) << true;
        // An empty source counts as the same shape, so no crop is offered for it.
        QTest::newRow("empty") << QSize(0, 0) << QSize(512, 512) << false;
    }

    void aspectDiffers()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, target);
        QFETCH(bool, differs);
        QCOMPARE(Framing::aspectDiffers(source, target), differs);
        // With a default Framing, the crop can move exactly when the shapes differ.
        QCOMPARE(Framing().cropMoves(source, target), differs);
    }

    void cropOffset_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<double>("offset");
        QTest::addColumn<QRect>("used");
        QTest::newRow("left edge") << QSize(1920, 1080) << 0.0 << QRect(0, 0, 1080, 1080);
        // 1920-1080 leaves 840 spare columns, so offset 1 puts the crop at 840 and offset 0.25
        // puts it at 210.
        QTest::newRow("right edge") << QSize(1920, 1080) << 1.0 << QRect(840, 0, 1080, 1080);
        QTest::newRow("a quarter") << QSize(1920, 1080) << 0.25 << QRect(210, 0, 1080, 1080);
        // Offsets outside 0..1 are held at the nearest edge.
        QTest::newRow("beyond an edge") << QSize(1920, 1080) << -3.0 << QRect(0, 0, 1080, 1080);
        // For a portrait source the crop moves along y, over 800-600 = 200 spare rows.
        QTest::newRow("bottom edge") << QSize(600, 800) << 1.0 << QRect(0, 200, 600, 600);
    }

    void cropOffset()
    {
        QFETCH(QSize, source);
        QFETCH(double, offset);
        QFETCH(QRect, used);
        Framing framing;
        framing.offset = offset;
        QCOMPARE(framing.sourceRect(source, QSize(512, 512)), used);
        QVERIFY(framing.cropMoves(source, QSize(512, 512)));
        // cropAxis is the axis that has spare length, which is horizontal for a wider source.
        QCOMPARE(framing.cropAxis(source, QSize(512, 512)),
                 source.width() > source.height() ? Qt::Horizontal : Qt::Vertical);
    }

    // A 1024x512 picture, red on the left and blue on the right, made into a 512x512 icon.
    void pixels_data()
    {
        QTest::addColumn<Framing::Mode>("mode");
        QTest::addColumn<double>("offset");
        QTest::addColumn<QList<QPoint>>("points");
        QTest::addColumn<QList<QRgb>>("colours");
        // The points are kept clear of x = 256, where smoothing blends the two colours.
        const QList<QPoint> across{{40, 256}, {200, 256}, {312, 256}, {470, 256}};
        // Fill takes the centred 512x512 block starting at x = 256. Its left half is source
        // columns 256..511, which are red, and its right half is blue.
        QTest::newRow("fill centred") << Framing::Fill << 0.5 << across << QList<QRgb>{kRed, kRed, kBlue, kBlue};
        // Offset 0 takes columns 0..511, which are all red. Offset 1 takes columns 512..1023,
        // which are all blue.
        QTest::newRow("fill at the left edge") << Framing::Fill << 0.0 << across << QList<QRgb>{kRed, kRed, kRed, kRed};
        QTest::newRow("fill at the right edge")
            << Framing::Fill << 1.0 << across << QList<QRgb>{kBlue, kBlue, kBlue, kBlue};
        // The whole picture is 512x256 in the middle; bars above and below.
        QTest::newRow("fit with its bars")
            << Framing::Fit << 0.5
            << QList<QPoint>{{256, 20}, {256, 125}, {60, 135}, {450, 380}, {256, 400}, {256, 500}}
            << QList<QRgb>{kGreen, kGreen, kRed, kBlue, kGreen, kGreen};
        // Stretch squeezes the whole 1024-pixel width into 512, so the red/blue boundary stays at
        // x = 256.
        QTest::newRow("stretch as before")
            << Framing::Stretch << 0.5 << across << QList<QRgb>{kRed, kRed, kBlue, kBlue};
    }

    void pixels()
    {
        QFETCH(Framing::Mode, mode);
        QFETCH(double, offset);
        QFETCH(QList<QPoint>, points);
        QFETCH(QList<QRgb>, colours);
        QTemporaryDir dir;
        Framing framing;
        framing.mode = mode;
        framing.offset = offset;
        // The pad colour fills the bars that Fit leaves.
        framing.pad = kGreen;
        const QSize target(512, 512);
        // source() picks the part of the picture to use, and sized() brings it to the target size
        // with any bars.
        const QImage made =
            framing.sized(framing.source(ImageLib::Image::open(halves(dir, 1024, 512)), target), target).toQImage();
        QCOMPARE(made.size(), target);
        for (int i = 0; i < points.size(); ++i) {
            const QRgb seen = made.pixel(points.at(i));
            // The failure message names the point, the colour seen and the colour wanted.
            QVERIFY2(near(seen, colours.at(i)), QByteArray("at " + QByteArray::number(points.at(i).x()) + ',' +
                                                           QByteArray::number(points.at(i).y()) + ": " +
                                                           describe(seen) + " for " + describe(colours.at(i)))
                                                    .constData());
        }
    }

    // Stretch and a picture of the target's shape give what a plain resize gave before.
    void sameAsAPlainResize_data()
    {
        QTest::addColumn<Framing::Mode>("mode");
        QTest::addColumn<QSize>("source");
        QTest::newRow("stretch") << Framing::Stretch << QSize(900, 600);
        QTest::newRow("fill of a square") << Framing::Fill << QSize(700, 700);
        QTest::newRow("fit of a square") << Framing::Fit << QSize(700, 700);
    }

    void sameAsAPlainResize()
    {
        QFETCH(Framing::Mode, mode);
        QFETCH(QSize, source);
        QTemporaryDir dir;
        const ImageLib::Image picture = ImageLib::Image::open(plasma(dir, source.width(), source.height()));
        Framing framing;
        framing.mode = mode;
        const QSize target(512, 512);
        // The images are compared for exact equality, so these paths must give the same pixels as
        // ImageLib's own resize, not merely similar ones.
        QCOMPARE(framing.sized(framing.source(picture, target), target).toQImage(), picture.resized(target).toQImage());
    }

    // What the panel shows is the run's picture made smaller: the same calls on a reduced copy.
    void previewMatchesTheRun_data()
    {
        QTest::addColumn<Framing::Mode>("mode");
        QTest::addColumn<double>("offset");
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("target");
        QTest::newRow("fill moved") << Framing::Fill << 0.2 << QSize(2400, 1200) << QSize(512, 512);
        QTest::newRow("fit") << Framing::Fit << 0.5 << QSize(900, 1600) << QSize(1920, 1080);
        QTest::newRow("stretch") << Framing::Stretch << 0.5 << QSize(1600, 900) << QSize(440, 440);
    }

    void previewMatchesTheRun()
    {
        QFETCH(Framing::Mode, mode);
        QFETCH(double, offset);
        QFETCH(QSize, source);
        QFETCH(QSize, target);
        QTemporaryDir dir;
        const QString path = plasma(dir, source.width(), source.height());
        Framing framing;
        framing.mode = mode;
        framing.offset = offset;
        framing.pad = qRgb(30, 60, 90);
        // This full-size result is what the preview is checked against.
        const QImage run = framing.sized(framing.source(ImageLib::Image::open(path), target), target).toQImage();

        FramePreview preview(target);
        QSignalSpy ready(&preview, &FramePreview::ready);
        const QSize size = FramePreview::fitted(target, QSize(340, 370));
        // A reduction below 1 means the source is scaled down before framing, so this row tests
        // the reduced-copy path.
        QVERIFY(FramePreview::reduction(source, target, size) < 1.0); // the preview works on a smaller copy
        preview.setPicture(path);
        preview.request(framing, size);
        // Waits up to 20 s for the render. The first argument of the signal is the picture.
        QVERIFY(ready.wait(20000));
        const QImage shown = ready.last().at(0).value<QImage>();
        QCOMPARE(shown.size(), size);
        // The run is scaled smoothly to the preview size. A mean difference under 3 allows for the
        // two taking different resampling routes.
        const double difference =
            meanDifference(shown, run.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        QVERIFY2(difference < 3.0, QByteArray::number(difference).constData());
        // A wrong crop or placement is far from it.
        Framing other = framing;
        // Uses another mode to get a visibly different framing: Fill in place of Stretch, and
        // Stretch otherwise.
        other.mode = mode == Framing::Stretch ? Framing::Fill : Framing::Stretch;
        // render is called directly with the same picture, target and size, so only the mode
        // differs.
        const double wrong = meanDifference(FramePreview::render(ImageLib::Image::open(path), other, target, size),
                                            run.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // The wrong framing must score well above the right one, which shows that the 3.0 limit
        // separates right from wrong on this picture.
        QVERIFY2(wrong > 3 * difference + 5, QByteArray::number(wrong).constData());
    }

    // A newer request replaces the older: only its preview is delivered.
    void newestRequestWins()
    {
        QTemporaryDir dir;
        FramePreview preview(QSize(512, 512));
        QSignalSpy ready(&preview, &FramePreview::ready);
        preview.setPicture(halves(dir, 1024, 512));
        Framing left;
        left.offset = 0.0;
        Framing right;
        right.offset = 1.0;
        preview.request(left, QSize(64, 64));
        preview.request(right, QSize(64, 64));
        QVERIFY(ready.wait(20000));
        QTest::qWait(200); // an older preview, had it been delivered, would be here by now
        QCOMPARE(ready.size(), 1);
        // Column 5 of the left crop would be red. Blue shows that the picture delivered came from
        // the offset-1 request.
        QVERIFY(near(ready.last().at(0).value<QImage>().pixel(5, 32), kBlue));
    }

    // Closing a window destroys its previews while one may still be decoding: the window goes at
    // once, and the preview under way finishes on its own and is dropped. The picture comes
    // through a pipe that holds the decode until the preview is gone (or, were the preview to
    // wait for it, a generous while after).
    void destroyingNeverWaitsForAPreview()
    {
#ifdef Q_OS_UNIX
        QTemporaryDir dir;
        const QString pipe = dir.filePath(QStringLiteral("slow.png"));
        // Creates a named pipe. Opening one end blocks until the other end is open, and a read
        // blocks until data or end of file arrives.
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        std::mutex lock;
        std::condition_variable changed;
        // opened and gone are guarded by lock and signalled through changed. goneFirst records
        // whether the preview was deleted before the writer's 20 s wait ran out.
        bool opened = false;
        bool gone = false;
        bool goneFirst = false;
        std::thread writer([&] {
            QFile out(pipe);
            const bool open = out.open(QIODevice::WriteOnly); // once the preview's thread opens it to read
            {
                std::unique_lock<std::mutex> hold(lock);
                opened = true;
                changed.notify_all();
                // If the pipe could not be opened, goneFirst stays false and the test fails at its
                // last check.
                if (!open)
                    return;
                // Keeps the decode blocked until the main thread reports the preview deleted, or
                // until 20 s pass.
                goneFirst = changed.wait_for(hold, std::chrono::seconds(20), [&] { return gone; });
            }
            out.write("no picture after all"); // ends the decode quickly either way
        });
        auto* preview = new FramePreview(QSize(512, 512));
        preview->setPicture(pipe);
        // A default Framing is enough here, because only the decode matters.
        preview->request(Framing(), QSize(100, 100));
        {
            // The decode has begun: the preview's thread is reading the pipe.
            std::unique_lock<std::mutex> hold(lock);
            // The writer's open returns only once the preview's thread has the pipe open for
            // reading.
            QVERIFY(changed.wait_for(hold, std::chrono::seconds(20), [&] { return opened; }));
        }
        // If destruction waited for the decode, this call would block until the writer timed out,
        // and goneFirst would be false.
        delete preview;
        {
            const std::lock_guard<std::mutex> hold(lock);
            // Set under the lock so the writer's predicate cannot miss the change between its
            // checks.
            gone = true;
        }
        changed.notify_all();
        // The writer ends after its write, which also ends the decode. It is joined before
        // goneFirst is read.
        writer.join();
        QVERIFY2(goneFirst, "the preview was destroyed only once its decode could end");
        QCoreApplication::processEvents(); // nothing is delivered to the preview that is gone
#else
        // Skips the test on systems without mkfifo.
        QSKIP("a named pipe holds the decode here");
#endif
    }

    void unreadablePictureFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("not.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Writes bytes that no picture reader accepts.
        file.write("not a picture at all");
        file.close();
        FramePreview preview(QSize(512, 512));
        QSignalSpy failed(&preview, &FramePreview::failed);
        preview.setPicture(path);
        preview.request(Framing(), QSize(100, 100));
        QVERIFY(failed.wait(20000));
        // The first argument of the failed signal is the message text.
        QVERIFY(failed.last().at(0).toString().contains(QLatin1String("is not a PNG")));
    }
};

// Runs the tests under a QCoreApplication, which supplies the event loop that the signal waits
// need.
QTEST_GUILESS_MAIN(TestFraming)
#include "tst_framing.moc"

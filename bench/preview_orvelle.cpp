// How soon a new preview follows a move of Fill's crop, for a 4K picture: the editors' previews
// (FramePreview) for the icon panel and for the background drawn behind the window.
// Usage: bench_preview [MOVES]. Prints the first preview (decode and reduce) and the median and
// slowest of MOVES previews after a crop move, each timed from the request to its delivery.

#include "core/FramePreview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

QString plasma(const QTemporaryDir& dir, int w, int h, const char* name)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y,
                           qRgb(x * 255 / w, y * 255 / h, int(127 + 120 * std::sin(x * 0.02) * std::cos(y * 0.03))));
    const QString path = dir.filePath(QString::fromLatin1(name));
    image.save(path, "PNG");
    return path;
}

// Milliseconds from the request to the preview's delivery on this (the GUI) thread.
double timed(FramePreview& preview, const Framing& framing, QSize size)
{
    QEventLoop loop;
    const auto done = QObject::connect(&preview, &FramePreview::ready, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    preview.request(framing, size);
    loop.exec();
    QObject::disconnect(done);
    return clock.nsecsElapsed() / 1e6;
}

void measure(const char* what, const QString& path, QSize source, QSize target, QSize area, int moves)
{
    FramePreview preview(target);
    preview.setPicture(path);
    const QSize size = FramePreview::fitted(target, area);
    Framing framing;
    const double first = timed(preview, framing, size);
    std::vector<double> times;
    for (int i = 0; i < moves; ++i) {
        framing.offset = (i % 21) / 20.0;
        times.push_back(timed(preview, framing, size));
    }
    std::sort(times.begin(), times.end());
    std::printf("| %s | %dx%d -> %dx%d, preview %dx%d | %.1f ms | %.1f ms | %.1f ms |\n", what, source.width(),
                source.height(), target.width(), target.height(), size.width(), size.height(), first,
                times[times.size() / 2], times.back());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int moves = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 41;
    QTemporaryDir dir;
    const QSize source(3840, 2160);
    const QString path = plasma(dir, source.width(), source.height(), "plasma4k.png");
    std::printf("| preview | picture | first (decode, reduce) | after a crop move: median | slowest |\n");
    std::printf("| --- | --- | --- | --- | --- |\n");
    measure("icon panel", path, source, QSize(512, 512), QSize(340, 370), moves);
    measure("avatar panel", path, source, QSize(440, 440), QSize(300, 340), moves);
    // A 4K background is refused by the size rules; the largest one accepted, and of another shape
    // than the console's (so its crop moves), is 2048x2048.
    const QSize square(2048, 2048);
    measure("background, 1300x720 window", plasma(dir, square.width(), square.height(), "plasma2k.png"), square,
            QSize(1920, 1080), QSize(1300, 720), moves);
    return 0;
}

// Times the picture work of an icon change: open, Lanczos resize, 8-bit PNG, DXT1 DDS, at the
// sizes the application uses, once per ImageMagick thread limit given (default "1 2").
//   bench_imagelib [repeats] [thread limits...]

#include "Confirm/png2dds.h"
#include "platform/ImageLib.h"
#include "platform/OrvelleError.h"

#include <Magick++.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Photo-like content: smooth ramps plus deterministic noise, so PNG and DXT1 have real work.
void makeSource(int width, int height, const QString& path)
{
    std::vector<std::uint8_t> px;
    px.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 28) - 8;
            px.push_back(static_cast<std::uint8_t>(std::clamp(x * 255 / width + noise, 0, 255)));
            px.push_back(static_cast<std::uint8_t>(std::clamp(y * 255 / height + noise, 0, 255)));
            px.push_back(static_cast<std::uint8_t>(std::clamp((x ^ y) & 255, 0, 255)));
        }
    Magick::Image image;
    image.read(static_cast<size_t>(width), static_cast<size_t>(height), "RGB", Magick::CharPixel, px.data());
    image.write(QString("png:" + path).toStdString());
}

double medianMs(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

struct Case {
    const char* name;
    QSize from;
    QSize to;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const int repeats = args.isEmpty() ? 5 : std::max(1, args.first().toInt());
    std::vector<int> threads;
    for (const QString& a : args.mid(1))
        threads.push_back(a.toInt());
    if (threads.empty())
        threads = {1, 2};

    try {
        ImageLib::loadBinding();
        QTemporaryDir dir;
        const Case cases[] = {{"icon 1024->512", {1024, 1024}, {512, 512}},
                              {"background 2048->1920x1080", {2048, 2048}, {1920, 1080}}};
        std::printf("%-28s %7s %9s %9s %9s %9s %9s   (median ms of %d)\n", "case", "threads", "open", "resize", "png",
                    "png2dds", "total", repeats);
        for (const Case& c : cases) {
            const QString source = dir.filePath(QStringLiteral("source.png"));
            makeSource(c.from.width(), c.from.height(), source);
            for (int t : threads) {
                Magick::ResourceLimits::thread(static_cast<MagickCore::MagickSizeType>(t));
                // What ImageMagick actually took: it caps the limit at the number of cores.
                const int inEffect = static_cast<int>(Magick::ResourceLimits::thread());
                std::vector<double> open, resize, png, dds, total;
                for (int i = 0; i < repeats; ++i) {
                    QElapsedTimer clock;
                    clock.start();
                    const ImageLib::Image image = ImageLib::Image::open(source);
                    const qint64 t1 = clock.nsecsElapsed();
                    const ImageLib::Image out = image.resized(c.to);
                    const qint64 t2 = clock.nsecsElapsed();
                    out.writePng(dir.filePath(QStringLiteral("out.png")));
                    const qint64 t3 = clock.nsecsElapsed();
                    png2dds(dir.filePath(QStringLiteral("out.png")), dir.filePath(QStringLiteral("out.dds")));
                    const qint64 t4 = clock.nsecsElapsed();
                    open.push_back(t1 / 1e6);
                    resize.push_back((t2 - t1) / 1e6);
                    png.push_back((t3 - t2) / 1e6);
                    dds.push_back((t4 - t3) / 1e6);
                    total.push_back(t4 / 1e6);
                }
                std::printf("%-28s %7d %9.1f %9.1f %9.1f %9.1f %9.1f\n", c.name, inEffect, medianMs(open),
                            medianMs(resize), medianMs(png), medianMs(dds), medianMs(total));
            }
        }
    } catch (const OrvelleError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}

// Times the picture work of an icon change: open, Lanczos resize, 8-bit PNG and DXT1 DDS in
// memory, at the sizes the application uses, once per ImageMagick thread limit given (default "1 2").
//   bench_imagelib [repeats] [thread limits...]
// Or weighs PNG compression settings for the pictures given: encode time against the time the
// bytes take to upload at 100 Mbit/s, an icon sent 42 times (icon0 and 41 variants), a picture twice.
//   bench_imagelib png PICTURE...

#include "platform/ImageLib.h"
#include "platform/MagickSupport.h"
#include "platform/OrvelleError.h"
#include "platform/png2dds.h"

#include <Magick++.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Photo-like content: smooth ramps plus deterministic noise, so PNG and DXT1 have real work.
void makeSource(int width, int height, const QString& path)
{
    // The pixels go in row by row, three bytes (R, G, B) per pixel, the order that read() below
    // expects for the "RGB" map with CharPixel.
    std::vector<std::uint8_t> px;
    px.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A linear congruential step; the unsigned 32-bit arithmetic wraps, so the same seed
            // always gives the same picture.
            seed = seed * 1664525u + 1013904223u;
            // The top four bits give 0..15, so noise is -8..7; at x = 512 of a 1024-wide picture
            // the red ramp is 127 and ends up between 119 and 134.
            const int noise = static_cast<int>(seed >> 28) - 8;
            px.push_back(static_cast<std::uint8_t>(std::clamp(x * 255 / width + noise, 0, 255)));
            px.push_back(static_cast<std::uint8_t>(std::clamp(y * 255 / height + noise, 0, 255)));
            px.push_back(static_cast<std::uint8_t>(std::clamp((x ^ y) & 255, 0, 255)));
        }
    Magick::Image image;
    image.read(static_cast<size_t>(width), static_cast<size_t>(height), "RGB", Magick::CharPixel, px.data());
    // The "png:" prefix makes ImageMagick write PNG whatever the path's extension is.
    image.write(QString("png:" + path).toStdString());
}

// Takes the times by value so the caller's order is untouched; callers pass at least one value,
// and with an even count the upper of the two middle values is returned.
double medianMs(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// One timed scenario: a made-up source of size `from`, resized to `to`, then encoded with
// `effort`.
struct Case {
    const char* name;
    QSize from;
    QSize to;
    ImageLib::PngEffort effort;
};

// zlib levels and strategies and libpng row filters, each encoding as the application makes its PNGs.
int comparePng(const QStringList& pictures)
{
    // `copies` is how many times the encoded bytes are counted as uploaded when the cost is worked
    // out.
    struct Target {
        const char* name;
        QSize size;
        int copies;
    };
    struct Filter {
        const char* name;
        int flags;
    };
    const Target targets[] = {{"icon 512x512", {512, 512}, 42}, {"picture 1920x1080", {1920, 1080}, 2}};
    const Filter filters[] = {{"none", PNG_FILTER_NONE},
                              {"sub", PNG_FILTER_SUB},
                              {"up", PNG_FILTER_UP},
                              {"paeth", PNG_FILTER_PAETH},
                              {"all", PNG_ALL_FILTERS}};
    struct Strategy {
        const char* name;
        int value;
        std::initializer_list<int> levels; // the levels at which it differs
    };
    const Strategy strategies[] = {{"libpng", MagickSupport::kLibpngStrategy, {1, 2, 3, 4, 6, 9}},
                                   {"rle", Z_RLE, {1}},
                                   {"huffman", Z_HUFFMAN_ONLY, {1}}};
    // 100 Mbit/s is 12,500 bytes per ms, so a 100 KiB icon sent 42 times adds 102,400 × 42 /
    // 12,500 ≈ 344 ms to its encode time.
    const double bytesPerMs = 100e6 / 8 / 1000;
    std::printf("%-24s %-18s %-8s %5s %6s %9s %9s %12s   cost at 100 Mbit/s: encode + copies x bytes; ratio\n"
                "%89s   to the cheapest of the picture's rows\n",
                "picture", "target", "strategy", "level", "filter", "encode ms", "KiB", "encode+send", "");
    for (const QString& path : pictures) {
        const Magick::Image source = MagickSupport::read(path, ImageLib::magickCoder(ImageLib::identify(path)));
        for (const Target& t : targets) {
            // The resize ImageLib makes.
            Magick::Image resized(source);
            Magick::Geometry geometry(static_cast<size_t>(t.size.width()), static_cast<size_t>(t.size.height()));
            // aspect(true) forces the exact target size, so a 2048x2048 picture becomes 1920x1080
            // and is not fitted inside it.
            geometry.aspect(true);
            resized.filterType(Magick::LanczosFilter);
            resized.resize(geometry);
            struct Row {
                const char* strategy;
                int level;
                const char* filter;
                double ms;
                size_t bytes;
                double cost;
            };
            std::vector<Row> rows;
            for (const Strategy& z : strategies) {
                for (int level : z.levels) {
                    for (const Filter& f : filters) {
                        std::vector<double> ms;
                        size_t bytes = 0;
                        // Three encodes per combination; the size comes from the last one, the
                        // time is their median.
                        for (int i = 0; i < 3; ++i) {
                            QElapsedTimer clock;
                            clock.start();
                            bytes =
                                static_cast<size_t>(MagickSupport::encodePng(resized, level, f.flags, z.value).size());
                            ms.push_back(clock.nsecsElapsed() / 1e6);
                        }
                        rows.push_back(
                            {z.name, level, f.name, medianMs(ms), bytes, medianMs(ms) + t.copies * bytes / bytesPerMs});
                    }
                }
            }
            // The rows are never empty: every strategy has levels and there are five filters. The
            // cheapest row prints a ratio of 1.00.
            double best = rows.front().cost;
            for (const Row& r : rows)
                best = std::min(best, r.cost);
            // The ratio is relative only to this picture and target, because `rows` is rebuilt for
            // each target.
            for (const Row& r : rows)
                std::printf("%-24s %-18s %-8s %5d %6s %9.1f %9.0f %12.0f %5.2f\n",
                            qPrintable(QFileInfo(path).fileName().left(24)), t.name, r.strategy, r.level, r.filter,
                            r.ms, r.bytes / 1024.0, r.cost, r.cost / best);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // A first argument of "png" selects the comparison mode; only OrvelleError is caught and
    // turned into exit status 1.
    if (args.value(0) == QLatin1String("png")) {
        try {
            return comparePng(args.mid(1));
        } catch (const OrvelleError& e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.text()));
            return 1;
        }
    }
    // With no arguments there are 5 repeats; a non-numeric or zero first argument gives 0 from
    // toInt(), which max() raises to 1. The arguments after it are thread limits.
    const int repeats = args.isEmpty() ? 5 : std::max(1, args.first().toInt());
    std::vector<int> threads;
    for (const QString& a : args.mid(1))
        threads.push_back(a.toInt());
    if (threads.empty())
        threads = {1, 2};

    try {
        // Called once, before any ImageLib::Image is opened.
        ImageLib::loadBinding();
        // The source pictures live in this folder, which is removed when it goes out of scope.
        QTemporaryDir dir;
        // As an icon run makes them: the icon for a title with its numbered variants, the picture.
        const Case cases[] = {{"icon 1024->512", {1024, 1024}, {512, 512}, ImageLib::PngEffort::Small},
                              {"background 2048->1920x1080", {2048, 2048}, {1920, 1080}, ImageLib::PngEffort::Fast}};
        std::printf("%-28s %7s %9s %9s %9s %9s %9s   (median ms of %d)\n", "case", "threads", "open", "resize", "png",
                    "dds", "total", repeats);
        for (const Case& c : cases) {
            // Each case overwrites the same source.png with its own size.
            const QString source = dir.filePath(QStringLiteral("source.png"));
            makeSource(c.from.width(), c.from.height(), source);
            for (int t : threads) {
                // The limit applies process-wide to every ImageMagick call in the repeats below.
                Magick::ResourceLimits::thread(static_cast<MagickCore::MagickSizeType>(t));
                // What ImageMagick actually took: it caps the limit at the number of cores.
                const int inEffect = static_cast<int>(Magick::ResourceLimits::thread());
                std::vector<double> open, resize, png, dds, total;
                for (int i = 0; i < repeats; ++i) {
                    // One clock for the whole chain: each stage's time is the difference of
                    // consecutive readings, and t4 is the total.
                    QElapsedTimer clock;
                    clock.start();
                    const ImageLib::Image image = ImageLib::Image::open(source);
                    const qint64 t1 = clock.nsecsElapsed();
                    const ImageLib::Image out = image.resized(c.to);
                    const qint64 t2 = clock.nsecsElapsed();
                    const QByteArray pngBytes = out.pngBytes(c.effort);
                    const qint64 t3 = clock.nsecsElapsed();
                    const QByteArray ddsBytes = png2dds(out);
                    const qint64 t4 = clock.nsecsElapsed();
                    // The encoded bytes are kept only so the encodes run; their content is not
                    // checked.
                    Q_UNUSED(pngBytes);
                    Q_UNUSED(ddsBytes);
                    open.push_back(t1 / 1e6);
                    resize.push_back((t2 - t1) / 1e6);
                    png.push_back((t3 - t2) / 1e6);
                    dds.push_back((t4 - t3) / 1e6);
                    total.push_back(t4 / 1e6);
                }
                // Each column's median is taken on its own, so the total's median need not equal
                // the sum of the other columns' medians.
                std::printf("%-28s %7d %9.1f %9.1f %9.1f %9.1f %9.1f\n", c.name, inEffect, medianMs(open),
                            medianMs(resize), medianMs(png), medianMs(dds), medianMs(total));
            }
        }
    } catch (const OrvelleError& e) {
        // Any OrvelleError from loading, making, resizing or encoding ends the whole run with
        // status 1.
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}

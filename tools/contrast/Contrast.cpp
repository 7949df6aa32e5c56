#include "Contrast.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Contrast {

namespace {

double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

double luminance(const QColor& c)
{
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double ratio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Measure measure(const QImage& picture, const QRect& wanted)
{
    Measure m;
    const QRect region = wanted.intersected(picture.rect());
    if (region.isEmpty())
        return m;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);

    // The background: the most common colour, in bins of 8 per channel, averaged within its bin.
    QHash<QRgb, int> bins;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x)
            ++bins[image.pixel(x, y) & 0xfff8f8f8];
    }
    QRgb bin = 0;
    int most = -1;
    for (auto it = bins.cbegin(); it != bins.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            bin = it.key();
        }
    }
    long r = 0, g = 0, b = 0, n = 0;
    std::vector<std::pair<double, QRgb>> contrasts;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if ((p & 0xfff8f8f8) == bin) {
                r += qRed(p);
                g += qGreen(p);
                b += qBlue(p);
                ++n;
            }
        }
    }
    m.background = QColor(int(r / n), int(g / n), int(b / n));

    // The foreground: among the pixels that stand out from the background (1.5:1, more than the
    // shading of a picture behind), the one that the most contrasting tenth of them reach, but
    // no fewer than one in 200 of the region's pixels; the rest are the soft edges of strokes.
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            const double r = ratio(QColor(p), m.background);
            if (r > 1.5)
                contrasts.emplace_back(r, p);
        }
    }
    if (contrasts.size() < 3) {
        m.foreground = m.background;
        return m;
    }
    const long total = long(region.width()) * region.height();
    const size_t k = std::max<size_t>(3, std::min<size_t>(contrasts.size() / 10, size_t(total / 200)));
    std::nth_element(contrasts.begin(), contrasts.begin() + (k - 1), contrasts.end(),
                     [](const auto& a, const auto& c) { return a.first > c.first; });
    m.foreground = QColor(contrasts[k - 1].second);
    m.ratio = contrasts[k - 1].first;
    return m;
}

} // namespace Contrast

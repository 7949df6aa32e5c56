#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

// WCAG 2 contrast of what a screenshot shows in a region: the region's background is its most
// common colour (channels taken in steps of 8, so a gently shaded picture still has one), and
// its foreground the colour that contrasts most with it among enough pixels to be the core of a
// stroke of text or of an outline, not its soft edge or one stray pixel. Regions are chosen to hold one text (or one
// outline) and what lies behind it.
namespace Contrast {

// Relative luminance of an sRGB colour, 0 (black) to 1 (white).
double luminance(const QColor& c);
// (lighter + 0.05) / (darker + 0.05): 1 to 21.
double ratio(const QColor& a, const QColor& b);

struct Measure {
    QColor foreground;
    QColor background;
    double ratio = 1;
};

// The foreground is the colour that the most contrasting tenth of the pixels that stand out from
// the background reach (at least 3, at most one in 200 of the region's pixels); a region with
// fewer than 3 such pixels has none (1:1).
Measure measure(const QImage& image, const QRect& region);

} // namespace Contrast

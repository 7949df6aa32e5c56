/*
 * Works out where a picture is cut and where it is placed for a target shape, then applies both.
 * Fill crops the source to the target's shape, and Fit shrinks it inside the target with bars.
 * Shapes within kAspectTolerance count as equal, so neither crops nor pads. The source overloads
 * cut a picture, and sized resizes the cut part, pads it and flattens it on the pad colour.
 */
#include "core/Framing.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace {

// Whether the source is wider than the target, shape for shape.
bool wider(QSize source, QSize target)
{
    // The cross-multiplication in 64 bits avoids division and int overflow. For 1920x1080 against
    // 512x512, 1920·512 > 1080·512, so the source is wider.
    return static_cast<qint64>(source.width()) * target.height() >
           static_cast<qint64>(source.height()) * target.width();
}

int rounded(double value)
{
    return static_cast<int>(std::lround(value));
}

} // namespace

bool Framing::aspectDiffers(QSize source, QSize target)
{
    // Empty sizes never count as differing, so both rectangles stay whole.
    if (source.isEmpty() || target.isEmpty())
        return false;
    const double ratio = (static_cast<double>(source.width()) * target.height()) /
                         (static_cast<double>(source.height()) * target.width());
    return std::abs(ratio - 1.0) > kAspectTolerance;
}

QRect Framing::sourceRect(QSize source, QSize target) const
{
    const QRect whole(QPoint(0, 0), source);
    if (mode != Fill || !aspectDiffers(source, target))
        return whole;
    // An offset of 0 keeps the left or top edge and 1 keeps the right or bottom edge. Values
    // outside that range are clamped.
    const double at = qBound(0.0, offset, 1.0);
    if (wider(source, target)) {
        // For 1920x1080 into 512x512, w = 1080. An offset of 0.5 gives x = round(0.5·840) = 420,
        // so the rect is (420, 0, 1080, 1080).
        const int w = qBound(1, rounded(double(source.height()) * target.width() / target.height()), source.width());
        return QRect(rounded(at * (source.width() - w)), 0, w, source.height());
    }
    const int h = qBound(1, rounded(double(source.width()) * target.height() / target.width()), source.height());
    return QRect(0, rounded(at * (source.height() - h)), source.width(), h);
}

QRect Framing::placedRect(QSize source, QSize target) const
{
    const QRect whole(QPoint(0, 0), target);
    if (mode != Fit || !aspectDiffers(source, target))
        return whole;
    if (wider(source, target)) {
        // For Fit of 1920x1080 into 512x512, h = round(512·1080/1920) = 288, centred at y =
        // (512−288)/2 = 112.
        const int h = qBound(1, rounded(double(target.width()) * source.height() / source.width()), target.height());
        return QRect(0, (target.height() - h) / 2, target.width(), h);
    }
    const int w = qBound(1, rounded(double(target.height()) * source.width() / source.height()), target.width());
    return QRect((target.width() - w) / 2, 0, w, target.height());
}

Qt::Orientation Framing::cropAxis(QSize source, QSize target) const
{
    return wider(source, target) ? Qt::Horizontal : Qt::Vertical;
}

bool Framing::cropMoves(QSize source, QSize target) const
{
    return mode == Fill && aspectDiffers(source, target);
}

ImageLib::Image Framing::source(const ImageLib::Image& picture, QSize target) const
{
    return picture.cropped(sourceRect(picture.size(), target));
}

ImageLib::Image Framing::source(ImageLib::Image&& picture, QSize target) const
{
    const QRect rect = sourceRect(picture.size(), target);
    // When nothing is cut, the picture is moved out as it is, with no cropped copy.
    if (rect == QRect(QPoint(0, 0), picture.size()))
        return std::move(picture);
    return picture.cropped(rect);
}

ImageLib::Image Framing::sized(const ImageLib::Image& part, QSize target) const
{
    const QRect placed = placedRect(part.size(), target);
    // Flattened last: resizing weighs colours by their alpha, so no colour of a transparent pixel
    // bleeds into its neighbours, and the bars and the transparency get the one colour.
    if (placed.size() == target)
        return part.resized(target).flattened(pad);
    // The Fit path resizes to the placed rect, then pads out to the target at that rect's corner.
    return part.resized(placed.size()).padded(target, placed.topLeft(), pad).flattened(pad);
}

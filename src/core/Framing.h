#pragma once

#include "platform/ImageLib.h"

#include <QColor>
#include <QMetaType>
#include <QRect>
#include <QSize>

// How a chosen picture fills a target of another shape (a square icon or avatar, a 16:9 picture):
// Fill crops it to the target's shape (the crop placed by `offset`), Fit shows all of it inside the
// target with bars of the `pad` colour, Stretch resizes it to the target whatever its shape. A
// picture whose shape is the target's (within kAspectTolerance) is resized as it is in every mode.
// The console's pictures are opaque: whatever has transparency is laid on the `pad` colour too.
// The run and the editors' previews make their pictures through the same two calls, source() then
// sized(), so a preview shows what the console gets.
struct Framing {
    enum Mode { Fill, Fit, Stretch };

    Mode mode = Fill;
    // Where the crop sits along the axis Fill cuts: 0 the left or top edge, 1 the other, 0.5 centred.
    double offset = 0.5;
    QRgb pad = qRgb(0, 0, 0);

    // Shapes closer than this (relative) count as the same: no choice is offered and nothing is cut.
    static constexpr double kAspectTolerance = 0.01;
    static bool aspectDiffers(QSize source, QSize target);

    // The part of a source of this size that every size is made from: Fill's crop (the largest
    // rectangle of the target's shape, placed by offset); the whole source otherwise.
    QRect sourceRect(QSize source, QSize target) const;
    // Where that part lands in the target: the whole target, but for Fit the part resized to fit
    // inside and centred, the rest being bars.
    QRect placedRect(QSize source, QSize target) const;
    // Whether Fill's crop can move, and along which axis.
    Qt::Orientation cropAxis(QSize source, QSize target) const;
    bool cropMoves(QSize source, QSize target) const;

    // The part every size is made from (sourceRect of the picture).
    ImageLib::Image source(const ImageLib::Image& picture, QSize target) const;
    // The same, taking the picture: returned as it is when nothing is cut.
    ImageLib::Image source(ImageLib::Image&& picture, QSize target) const;
    // One size made from that part: resized to the target, or for Fit resized into placedRect and
    // put on the pad colour; opaque, its transparency flattened onto the pad colour. `part` is what
    // source() gave for a target of this shape.
    ImageLib::Image sized(const ImageLib::Image& part, QSize target) const;

    bool operator==(const Framing& other) const
    {
        return mode == other.mode && offset == other.offset && pad == other.pad;
    }
    bool operator!=(const Framing& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(Framing)

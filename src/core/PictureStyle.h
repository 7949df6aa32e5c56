#pragma once

#include <QString>

// Style-sheet rules that show pictures. A path goes into url() quoted, so a name from the console
// (a title or account ID in a cache file name) can't end the value and add rules of its own.
namespace PictureStyle {

// url("...") for a path (in forward-slash form: see convert2Url), with '"' and '\' escaped as in
// any CSS string.
QString url(const QString& path);

// "border-image: url(...);": the picture stretched over the widget.
QString borderImage(const QString& path);

// "background-image: url(...);": the picture drawn at its own size.
QString backgroundImage(const QString& path);

// The border image of a picture from the console or its caches, checked by ImageLib::identify and
// its header before Qt decodes anything: an empty rule, so the panel shows nothing, when the file
// is no picture of the accepted formats or a size over ImageLib::kMaxSide (a warning line naming
// the file says which), or when the header gives no size (Qt couldn't show it either).
// A picture the user picks goes into borderImage or backgroundImage only after ImageLib::size has
// passed it through the same gate.
QString consolePicture(const QString& path);

} // namespace PictureStyle

#pragma once

#include <QString>

// Style-sheet rules that show the window's own assets (pictures of the console or the user are
// drawn by PanelPicture, made off the GUI thread). A path goes into url() quoted, so a name from the console
// (a title or account ID in a cache file name) can't end the value and add rules of its own.
namespace PictureStyle {

// url("...") for a path (in forward-slash form: see convert2Url), with '"' and '\' escaped as in
// any CSS string.
QString url(const QString& path);

// "border-image: url(...);": the picture stretched over the widget.
QString borderImage(const QString& path);

// "background-image: url(...);": the picture drawn at its own size.
QString backgroundImage(const QString& path);

} // namespace PictureStyle

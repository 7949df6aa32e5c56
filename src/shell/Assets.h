#pragma once

#include <QIcon>
#include <QString>

// The image assets of Data/Pref. Their ".@Marrowind" extension names no format, so Qt would probe
// every image plugin for each; sniffing the few formats we ship is far cheaper at start-up.
namespace Assets {

// The application icon (ic1), decoded when first drawn; a null icon when the asset is missing.
QIcon appIcon();

// The image format of a file by its first bytes ("png", "jpg", ...), or empty when unknown.
QByteArray sniffFormat(const QString& path);

} // namespace Assets

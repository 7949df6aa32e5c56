#pragma once

#include <QIcon>
#include <QImageReader>
#include <QString>

#include <memory>

// The image assets of Data/Pref. Their ".@Marrowind" extension names no format: Qt recognises each
// by its content, whatever image format it was saved in.
namespace Assets {

// The application icon (ic1), decoded when first drawn; a null icon when the asset is missing.
QIcon appIcon();

// A reader for an asset that takes its format from the content, never from the extension.
std::unique_ptr<QImageReader> reader(const QString& path);

} // namespace Assets

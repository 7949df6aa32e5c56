#pragma once

#include <QString>

#include <optional>

class FtpClient;

// Caches one title of the console: its icon into the icon cache and its display name.
namespace TitleCache {

// With the title's parent folder current: changes into the title folder, lists it, downloads
// pronunciation.xml and icon0.png as present, and returns the display title, or nothing when the
// folder lists neither file. The connection is left inside the title folder.
std::optional<QString> cacheTitle(FtpClient& ftp, const QString& id);

// The title's cached icon: <icon cache>/<id>.png.
QString iconFile(const QString& id);

} // namespace TitleCache

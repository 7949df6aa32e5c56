#pragma once

#include <QString>

// Groups the application's windows under one taskbar entry on Windows; does nothing elsewhere.
namespace AppId {
void setExplicitAppUserModelId(const QString& id);
}

#include "platform/AppId.h"

#ifdef Q_OS_WIN
#include <shobjidl.h>
#include <windows.h>
#endif

namespace AppId {

void setExplicitAppUserModelId(const QString& id)
{
#ifdef Q_OS_WIN
    // A failure only costs the taskbar grouping; nothing to report.
    SetCurrentProcessExplicitAppUserModelID(reinterpret_cast<PCWSTR>(id.utf16()));
#else
    Q_UNUSED(id);
#endif
}

} // namespace AppId

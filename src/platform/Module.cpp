/*
 * Loads a named shared library from a short list of folders and resolves one exported function
 * from it. Each folder is tried in turn, and each failure's text is collected for the caller.
 */
#include "platform/Module.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QStringList>

namespace Module {

QFunctionPointer entry(const char* name, const char* symbol, QString& failure)
{
    QStringList candidates;
    // Only with a QCoreApplication does applicationDirPath have a folder to give; without one,
    // only the build-time folder, if defined, is tried.
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
#ifdef ORVELLE_MODULE_DIR
    candidates << QStringLiteral(ORVELLE_MODULE_DIR "/") + QLatin1String(name);
#endif
    QStringList errors;
    for (const QString& path : candidates) {
        QLibrary library(path); // stays loaded: nothing unloads it
        if (!library.load()) {
            errors << library.errorString();
            continue;
        }
        if (const QFunctionPointer function = library.resolve(symbol))
            return function;
        errors << library.errorString();
    }
    // The texts of every path tried are joined with "; ", so the caller sees why each place
    // failed.
    failure =
        QStringLiteral("Couldn't load the module %1: %2").arg(QLatin1String(name), errors.join(QStringLiteral("; ")));
    return nullptr;
}

} // namespace Module

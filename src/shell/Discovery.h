#pragma once

#include <QString>
#include <QStringList>

// The rules that turn what the user typed and what the console lists into IDs.
namespace Discovery {

// An address is refused when the IP text or the port text holds a letter of any script.
bool addressIsValid(const QString& ip, const QString& port);

} // namespace Discovery

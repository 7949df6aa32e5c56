/*
 * Gives the program's version number and release date and joins them into the main window's title,
 * for example "Orvelle v" followed by the number and the date in parentheses.
 */
#include "settings/Update.h"

namespace Update {

double get_update_version()
{
    return 4.65;
}

QString versionText()
{
    return QString::number(get_update_version());
}

QString get_update_release_date()
{
    return QStringLiteral("Dec 6th, 2021");
}

QString windowTitle()
{
    return QStringLiteral("Orvelle v") + versionText() + QStringLiteral(" (") + get_update_release_date() +
           QStringLiteral(")");
}

} // namespace Update

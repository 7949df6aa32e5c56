/*
 * Supplies the version number and its text, the release-date string, the window title built from
 * them, and the centred project-page link markup the windows show.
 */
#include "core/Update.h"

namespace Update {

double get_update_version()
{
    return 4.65;
}

QString versionText()
{
    // QString::number's default format gives 4.65 as "4.65", with no trailing zeros.
    return QString::number(get_update_version());
}

QString get_update_release_date()
{
    return QStringLiteral("Dec 6th, 2021");
}

QString windowTitle()
{
    // versionText() is used here rather than the double, so the title shows the same text as
    // elsewhere.
    return QStringLiteral("Orvelle v") + versionText() + QStringLiteral(" (") + get_update_release_date() +
           QStringLiteral(")");
}

QString projectLinkHtml(const QString& text, const QString& colour)
{
    return QStringLiteral("<html><head/><body><p align=\"center\"><a href=\"") + QLatin1String(kProjectPage) +
           QStringLiteral(
               "\"><span style=\" font-family:'Verdana'; font-size:14pt; text-decoration: underline; color:") +
           colour + QStringLiteral("; vertical-align:super;\">") + text +
           QStringLiteral("</span></a></p></body></html>");
}

} // namespace Update

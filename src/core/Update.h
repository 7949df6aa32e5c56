#pragma once

#include <QString>

// The application's version information and its own page.
namespace Update {

double get_update_version();
// The version as shown to the user ("4.65").
QString versionText();
QString get_update_release_date();
// "Orvelle v4.65 (Dec 6th, 2021)": the title of the main window and the icon editor.
QString windowTitle();

// The project's home page: the credits, the support link and the message footer all point here.
inline const char* const kProjectPage = "https://orvelle.example.org/";

// A centred link to the project page as the windows show it: Verdana 14 pt, underlined,
// raised, in the given colour.
QString projectLinkHtml(const QString& text, const QString& colour);

} // namespace Update

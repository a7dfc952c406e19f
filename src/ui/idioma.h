#pragma once
// Spanish everywhere, whatever the machine's locale: Qt's own dialogs speak
// Spanish through Qt's translations, and dates are shown and written the
// Spanish way. Numbers keep the user's regional settings (QLocale()).
#include <QLocale>
#include <QStringList>

namespace cribanel {

// The locale of the dates the program shows in words (calendars) or writes
// (the printed date of a report).
QLocale localeFechas();

// Where Qt's Spanish translations are looked for, in this order: the
// program's directory, its "translations" subdirectory (where windeployqt
// puts them) and Qt's own translations directory.
QStringList carpetasTraducciones();

// Loads Qt's Spanish translations from the first of those folders that holds
// them and installs them in the application. False when none was found: Qt's
// dialogs then keep their English texts.
bool instalarTraduccionesQt();

}  // namespace cribanel

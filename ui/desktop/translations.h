// The program's texts and Qt's own in the user's language.
#pragma once

class QCoreApplication;
class QLocale;

// Installs Qt's translations and the program's for the locale's languages; English needs none.
// Returns whether the program's own translation was found.
bool installTranslations(QCoreApplication *app, const QLocale &locale);

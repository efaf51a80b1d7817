// The log category of presence/: warnings and information shown, debug lines off by default.
#include "core/presence/presencelog.h"

#include "core/net/safename.h"

#include <QString>

Q_LOGGING_CATEGORY(lcPresence, "tavrin.presence", QtInfoMsg)

QString loggedText(const QString &text)
{
    constexpr int LoggedLength = 200;
    return QLatin1Char('"') + plainLine(text, LoggedLength) + QLatin1Char('"');
}

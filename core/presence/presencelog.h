// The log category of presence/: debug lines are off unless QT_LOGGING_RULES turns on
// "tavrin.presence.debug".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPresence)

class QString;

// A datagram's text or a name as a log line shows it: one safe line in quotes, cut when long.
QString loggedText(const QString &text);

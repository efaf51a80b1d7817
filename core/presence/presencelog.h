// The log category of presence/: debug lines are off unless QT_LOGGING_RULES turns on
// "tavrin.presence.debug".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPresence)

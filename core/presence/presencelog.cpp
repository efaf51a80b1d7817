// The log category of presence/: warnings and information shown, debug lines off by default.
#include "core/presence/presencelog.h"

Q_LOGGING_CATEGORY(lcPresence, "tavrin.presence", QtInfoMsg)

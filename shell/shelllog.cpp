// The log category of shell/: warnings and information shown, debug lines off by default.
#include "shell/shelllog.h"

Q_LOGGING_CATEGORY(lcShell, "tavrin.shell", QtInfoMsg)

// The log category of shell/: warnings and information shown, debug lines off by default.
#include "ui/common/shelllog.h"

Q_LOGGING_CATEGORY(lcShell, "tavrin.shell", QtInfoMsg)

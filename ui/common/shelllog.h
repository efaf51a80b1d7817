// The log category of shell/: debug lines are off unless QT_LOGGING_RULES turns on "tavrin.shell.debug".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcShell)

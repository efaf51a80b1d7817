// The log category of contacts/: debug lines are off unless QT_LOGGING_RULES turns on
// "tavrin.contacts.debug".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcContacts)

// The log category of contacts/: warnings and information shown, debug lines off by default.
#include "core/contacts/contactslog.h"

Q_LOGGING_CATEGORY(lcContacts, "tavrin.contacts", QtInfoMsg)

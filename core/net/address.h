// The one rule for contact addresses: which texts name a host, and what an old notation most likely meant.
#pragma once

#include <QHostAddress>
#include <QString>

namespace ContactAddress {

// Whether the text, spaces around it aside, is an IPv4 address (four decimal numbers 0 to 255, no leading
// zeros) or an IPv6 address in one of its standard text forms. Host names are never looked up.
bool isAddress(const QString &text);
// The address such a text names; a null address when it is not one.
QHostAddress addressOf(const QString &text);
// For a text that is not an address but reads as one in an older notation (leading zeros, octal, hex, one or
// a few numbers), the IPv4 address its writer most likely meant; empty otherwise.
QString likelyMeantAddress(const QString &text);
// Whether two addresses name the same host; an IPv4-mapped IPv6 address is the IPv4 address it carries.
bool sameHost(const QHostAddress &a, const QHostAddress &b);

} // namespace ContactAddress

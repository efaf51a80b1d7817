// The one rule for contact addresses: which texts name a host, and what an old notation most likely meant.
#include "core/net/address.h"

#include <QList>
#include <QStringList>
#include <QStringView>

#include <algorithm>

namespace {

bool isDecimalDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isHexDigit(QChar c)
{
    return isDecimalDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// A decimal number 0 to 255 written without leading zeros.
bool isOctetText(QStringView part)
{
    if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.front() == QLatin1Char('0')))
        return false;
    return std::all_of(part.begin(), part.end(), isDecimalDigit) && part.toInt() <= 255;
}

bool isIpv4Text(QStringView text)
{
    int parts = 0;
    for (const QStringView part : text.split(QLatin1Char('.'))) {
        if (++parts > 4 || !isOctetText(part))
            return false;
    }
    return parts == 4;
}

// Counts the 16-bit groups of a run of colon-separated groups; a dotted IPv4 tail counts as two.
bool countIpv6Groups(QStringView run, bool ipv4TailAllowed, int *groups)
{
    *groups = 0;
    if (run.isEmpty())
        return true;
    const QList<QStringView> parts = run.split(QLatin1Char(':'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QStringView part = parts.at(i);
        if (ipv4TailAllowed && i == parts.size() - 1 && part.contains(QLatin1Char('.'))) {
            if (!isIpv4Text(part))
                return false;
            *groups += 2;
            continue;
        }
        if (part.isEmpty() || part.size() > 4 || !std::all_of(part.begin(), part.end(), isHexDigit))
            return false;
        *groups += 1;
    }
    return true;
}

// The forms of RFC 4291 section 2.2 (full, "::"-compressed, dotted IPv4 tail), with an optional zone index.
bool isIpv6Text(QStringView text)
{
    const qsizetype zone = text.indexOf(QLatin1Char('%'));
    if (zone >= 0) {
        if (zone == text.size() - 1)
            return false;
        text = text.left(zone);
    }
    const qsizetype gap = text.indexOf(QLatin1String("::"));
    int head = 0, tail = 0;
    if (gap < 0)
        return countIpv6Groups(text, true, &head) && head == 8;
    if (text.indexOf(QLatin1String("::"), gap + 1) >= 0)
        return false;
    return countIpv6Groups(text.left(gap), false, &head) && countIpv6Groups(text.mid(gap + 2), true, &tail) &&
           head + tail <= 7;
}

bool parseAddress(const QString &text, QHostAddress *address)
{
    const QString trimmed = text.trimmed();
    const bool wellFormed = trimmed.contains(QLatin1Char(':')) ? isIpv6Text(trimmed) : isIpv4Text(trimmed);
    // Host names are refused too: a lookup would block the user interface.
    return wellFormed && address->setAddress(trimmed);
}

// A number in the old C notation: 0x for hex, a leading 0 for octal, decimal otherwise.
bool parseCNumber(QStringView part, quint64 *value)
{
    int base = 10;
    if (part.size() > 1 && part.front() == QLatin1Char('0')) {
        base = 8;
        part = part.mid(1);
        if (part.front() == QLatin1Char('x') || part.front() == QLatin1Char('X')) {
            base = 16;
            part = part.mid(1);
        }
    }
    if (part.isEmpty() || part.size() > 12 || !std::all_of(part.begin(), part.end(), isHexDigit))
        return false;
    bool ok = false;
    *value = part.toULongLong(&ok, base);
    return ok;
}

} // namespace

namespace ContactAddress {

bool isAddress(const QString &text)
{
    QHostAddress address;
    return parseAddress(text, &address);
}

QHostAddress addressOf(const QString &text)
{
    QHostAddress address;
    return parseAddress(text, &address) ? address : QHostAddress();
}

QString likelyMeantAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || isAddress(trimmed))
        return QString();
    const QList<QStringView> parts = QStringView(trimmed).split(QLatin1Char('.'));
    if (parts.size() > 4)
        return QString();

    // Four decimal numbers with zeros in front: the zeros were meant as padding, not as octal.
    const bool decimal = parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](QStringView part) {
                             return !part.isEmpty() && part.size() <= 12 &&
                                    std::all_of(part.begin(), part.end(), isDecimalDigit) &&
                                    part.toULongLong() <= 255;
                         });
    if (decimal) {
        QStringList numbers;
        for (const QStringView part : parts)
            numbers << QString::number(part.toUInt());
        return numbers.join(QLatin1Char('.'));
    }

    // Otherwise as the old C reading takes it: the last number fills the bytes that are left.
    quint32 address = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        quint64 value = 0;
        if (!parseCNumber(parts.at(i), &value))
            return QString();
        const bool last = i == parts.size() - 1;
        const int bytesLeft = 4 - int(i);
        if (!last && value > 255)
            return QString();
        if (last && bytesLeft < 4 && value >= (quint64(1) << (8 * bytesLeft)))
            return QString();
        if (last && value > 0xffffffffu)
            return QString();
        address |= last ? quint32(value) : quint32(value) << (8 * (3 - i));
    }
    return QHostAddress(address).toString();
}

bool sameHost(const QHostAddress &a, const QHostAddress &b)
{
    return !a.isNull() && !b.isNull() && a.isEqual(b, QHostAddress::TolerantConversion);
}

} // namespace ContactAddress

// libFuzzer target: any sequence of datagrams through the real decoding and incoming handling, the roster
// checked after each one against a small model of the roster rules, and each name's drawn text checked to be
// one line; each datagram also through the companion parser, checked against the layout's rules.
//
// Input: records of a 16-bit little-endian header and a payload. The header's low 15 bits are the payload's
// length (cut to what is left of the input); its top bit switches "Alert Me " over before that datagram.
#include "core/net/companion.h"
#include "core/net/presencemessage.h"
#include "core/net/udpendpoint.h"
#include "core/presence/incominghandler.h"
#include "core/presence/rostermodule.h"
#include "ui/windows/rosterview.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void fault(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "fuzz_incominghandler: %s %s\n", what, qPrintable(detail.left(200)));
    std::abort();
}

// The roster rules in their plainest form: 20 slots, the lowest free one filled, a key never twice.
struct Model
{
    std::array<QString, RosterModule::SlotCount> keys;

    AddResult add(const QString &key)
    {
        int free = -1;
        for (int i = 0; i < RosterModule::SlotCount; ++i) {
            if (!keys[std::size_t(i)].isEmpty() && keys[std::size_t(i)] == key)
                return AddResult::Listed;
            if (free < 0 && keys[std::size_t(i)].isEmpty())
                free = i;
        }
        if (free < 0)
            return AddResult::Full;
        if (key.isEmpty())
            return AddResult::Listed;
        keys[std::size_t(free)] = key;
        return AddResult::Added;
    }

    void remove(const QString &key)
    {
        for (QString &slot : keys) {
            if (!slot.isEmpty() && slot == key) {
                slot.clear();
                return;
            }
        }
    }

    bool listed(const QString &key) const
    {
        return !key.isEmpty() && std::find(keys.begin(), keys.end(), key) != keys.end();
    }

    QString text() const
    {
        QStringList names;
        for (const QString &slot : keys)
            if (!slot.isEmpty())
                names << slot;
        QString text = names.join(QStringLiteral("\r\n"));
        if (!names.isEmpty() && names.size() < RosterModule::SlotCount)
            text += QStringLiteral("\r\n");
        return text;
    }
};

void checkDecoded(const QByteArray &payload, const QString &text)
{
    // Valid UTF-8 comes back byte for byte; anything else is read as Latin-1, one character per byte.
    if (text.toUtf8() != payload && (text.size() != payload.size() || text != QString::fromLatin1(payload)))
        fault("decoding lost or changed bytes", text);
}

// The parser takes exactly the datagrams of the right size, magic, version and kind, and reads each field
// from its place.
void checkCompanion(const QByteArray &payload)
{
    Companion::Fields fields;
    const Companion::Parse parsed = Companion::parse(payload, &fields);
    const auto byte = [&](int at) { return quint8(payload.at(at)); };
    Companion::Parse expected = Companion::Parse::Ok;
    if (payload.size() < 4 || payload.left(4) != QByteArray(Companion::Magic, 4))
        expected = Companion::Parse::NotCompanion;
    else if (payload.size() != Companion::Size)
        expected = Companion::Parse::WrongSize;
    else if (byte(4) != Companion::Version)
        expected = Companion::Parse::UnknownVersion;
    else if (byte(5) != 1 && byte(5) != 2)
        expected = Companion::Parse::UnknownKind;
    if (parsed != expected)
        fault("the companion parser disagrees with the layout");
    if (parsed != Companion::Parse::Ok) {
        if (Companion::signatureValid(payload) && payload.size() != Companion::Size)
            fault("a signature counted on a datagram of the wrong size");
        return;
    }
    quint64 counter = 0;
    for (int i = 70; i < 78; ++i)
        counter = counter << 8 | byte(i);
    if (quint8(fields.kind) != byte(5) || fields.counter != counter ||
        std::memcmp(fields.publicKey.data(), payload.constData() + 6, 32) != 0 ||
        std::memcmp(fields.nameDigest.data(), payload.constData() + 38, 32) != 0)
        fault("a companion field was read from the wrong place");
    Companion::signatureValid(payload);
}

void checkDrawn(const QString &key)
{
    const QString drawn = RosterView::displayText(key);
    if (drawn.size() > RosterView::DrawnLength + 3 || drawn.front() != QChar(0x2068) ||
        drawn.back() != QChar(0x2069))
        fault("drawn text not isolated or not cut", drawn);
    for (qsizetype i = 1; i + 1 < drawn.size(); ++i) {
        const QChar c = drawn.at(i);
        const bool breaks = c.unicode() < 0x20 || c == QChar(0x7f) || c == QChar::LineSeparator ||
                            c == QChar::ParagraphSeparator || (c.unicode() >= 0x80 && c.unicode() < 0xa0);
        const bool reorders = c.unicode() == 0x061c || c.unicode() == 0x200e || c.unicode() == 0x200f ||
                              (c.unicode() >= 0x202a && c.unicode() <= 0x202e) ||
                              (c.unicode() >= 0x2066 && c.unicode() <= 0x2069);
        if (breaks || reorders)
            fault("drawn text holds a raw control or direction character", drawn);
        if (c.isHighSurrogate() && !(i + 2 < drawn.size() && drawn.at(i + 1).isLowSurrogate()))
            fault("drawn text splits a surrogate pair", drawn);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The handler follows an endpoint; no datagram reaches this one, the input stands in for them.
    static UdpEndpoint endpoint(0, 0, QHostAddress::LocalHost);
    RosterModule roster;
    IncomingHandler handler(&endpoint, &roster);
    Model model;
    bool alertOn = false;
    int alerts = 0;
    bool listedAtAlert = false;
    QString currentKey;
    QObject::connect(&handler, &IncomingHandler::alertRequested, &handler, [&] {
        ++alerts;
        listedAtAlert = false;
        for (int i = 1; i <= RosterModule::SlotCount; ++i)
            listedAtAlert = listedAtAlert || (!currentKey.isEmpty() && roster.slot(i) == currentKey);
    });

    size_t at = 0;
    while (at + 2 <= size) {
        const unsigned header = unsigned(data[at]) | unsigned(data[at + 1]) << 8;
        at += 2;
        const size_t length = std::min<size_t>(header & 0x7fffu, size - at);
        const QByteArray payload(reinterpret_cast<const char *>(data + at), qsizetype(length));
        at += length;
        if (header & 0x8000u) {
            alertOn = !alertOn;
            handler.setAlertEnabled(alertOn);
        }

        checkCompanion(payload);
        const QString text = PresenceMessage::decode(payload);
        checkDecoded(payload, text);
        const PresenceMessage::Parts parts = PresenceMessage::split(text);
        currentKey = parts.key.toString();
        const bool wasListed = model.listed(currentKey);
        int expectedAlerts = 0;
        switch (PresenceMessage::recognise(parts.marker)) {
        case PresenceMessage::Kind::Farewell:
            expectedAlerts = alertOn ? 1 : 0;
            model.remove(currentKey);
            break;
        case PresenceMessage::Kind::Hello:
            expectedAlerts = model.add(currentKey) != AddResult::Listed && alertOn ? 1 : 0;
            break;
        case PresenceMessage::Kind::Other:
            break;
        }

        alerts = 0;
        handler.handleText(text);

        if (roster.incomingText() != text)
            fault("the last text is not the datagram's text", text);
        if (alerts != expectedAlerts)
            fault("wrong number of alerts for", text);
        // A farewell brings the window back while its name is still listed.
        if (alerts && PresenceMessage::recognise(parts.marker) == PresenceMessage::Kind::Farewell &&
            listedAtAlert != wasListed)
            fault("the farewell's alert did not come before the removal", text);
        if (roster.occupiedCount() > RosterModule::SlotCount)
            fault("more names than keys");
        for (int i = 1; i <= RosterModule::SlotCount; ++i) {
            if (roster.slot(i) != model.keys[std::size_t(i - 1)])
                fault("slot differs from the model", QString::number(i) + QLatin1Char(' ') + roster.slot(i));
            for (int j = i + 1; j <= RosterModule::SlotCount; ++j)
                if (!roster.slot(i).isEmpty() && roster.slot(i) == roster.slot(j))
                    fault("a key stands in two keys", roster.slot(i));
        }
        if (roster.rosterText() != model.text())
            fault("roster text is not the keys", roster.rosterText());
        checkDrawn(currentKey);
    }
    return 0;
}

// Pairs each plain hello and farewell from a contact's address with its signed companion: the first valid
// companion pins its key to the address, and from then on a plain datagram from there counts only together
// with a fresh companion signed by that key.
#include "core/presence/verifier.h"

#include "core/clock/clock.h"
#include "core/contacts/pins.h"
#include "core/presence/presencelog.h"

#include <algorithm>

namespace {

PresenceMessage::Kind markerOf(const QByteArray &payload)
{
    if (payload.size() < 3)
        return PresenceMessage::Kind::Other;
    if (payload[0] == '*' && payload[1] == '*' && payload[2] == '*')
        return PresenceMessage::Kind::Farewell;
    if (payload[0] == '#' && payload[1] == '#' && payload[2] == '#')
        return PresenceMessage::Kind::Hello;
    return PresenceMessage::Kind::Other;
}

Companion::Kind companionKind(PresenceMessage::Kind kind)
{
    return kind == PresenceMessage::Kind::Farewell ? Companion::Kind::Farewell : Companion::Kind::Hello;
}

QByteArray keyBytes(const Companion::PublicKey &key)
{
    return QByteArray(reinterpret_cast<const char *>(key.data()), qsizetype(key.size()));
}

QString what(PresenceMessage::Kind kind)
{
    return kind == PresenceMessage::Kind::Farewell ? QStringLiteral("farewell") : QStringLiteral("hello");
}

} // namespace

Verifier::Verifier(Pins *pins, std::function<bool(const QHostAddress &)> isContact, Clock *clock,
                   QObject *parent)
    : QObject(parent), m_pins(pins), m_isContact(std::move(isContact)), m_clock(clock),
      m_timer(clock->createTimer(this, Clock::Precision::Precise))
{
    connect(m_timer, &ClockTimer::timeout, this, &Verifier::expire);
}

Verifier::~Verifier() = default;

bool Verifier::worthLooking(const QByteArray &payload)
{
    return markerOf(payload) != PresenceMessage::Kind::Other || Companion::looksLikeCompanion(payload);
}

Verifier::Verdict Verifier::arrived(const QByteArray &payload, const QHostAddress &sender)
{
    if (Companion::looksLikeCompanion(payload)) {
        companionArrived(payload, sender);
        return Verdict::Taken;
    }
    const PresenceMessage::Kind kind = markerOf(payload);
    if (kind == PresenceMessage::Kind::Other || sender.isNull() || !m_isContact(sender))
        return Verdict::Pass;
    Peer &peer = peerOf(sender);
    const QString &addressKey = peer.key;
    const bool pinned = pinOf(peer) != nullptr;
    Plain plain{kind, payload, m_clock->nowMs(), std::nullopt};
    qint64 intervalMs = -1;
    const bool paired = pairPlain(peer, addressKey, pinned, plain, &intervalMs);
    if (!pinned) {
        // Not pinned: it counts as it always did, and waits a moment for a companion that pins the key.
        if (!paired) {
            if (peer.plains.size() >= MaxWaiting)
                peer.plains.pop_front();
            peer.plains.push_back(std::move(plain));
            waitFor();
        }
        return Verdict::Pass;
    }
    if (paired) {
        if (intervalMs >= 0)
            emit released(PresenceMessage::decode(payload), sender, intervalMs);
    } else {
        if (peer.plains.size() >= MaxWaiting) {
            ++m_counts.unpaired;
            qCDebug(lcPresence).noquote() << "a" << what(peer.plains.front().kind) << "from" << addressKey
                                          << "gave way to later ones before its signed companion came: it "
                                             "changes nothing;"
                                          << m_counts.unpaired << "so far";
            peer.plains.pop_front();
        }
        peer.plains.push_back(std::move(plain));
        waitFor();
    }
    return Verdict::Taken;
}

void Verifier::companionArrived(const QByteArray &payload, const QHostAddress &sender)
{
    const Companion::Parse parsed = Companion::parse(payload, nullptr);
    if (parsed != Companion::Parse::Ok) {
        ++m_counts.malformed;
        qCDebug(lcPresence).noquote() << "ignored a signed companion from" << sender.toString() << "("
                                      << (parsed == Companion::Parse::WrongSize        ? "wrong size"
                                          : parsed == Companion::Parse::UnknownVersion ? "unknown version"
                                                                                       : "unknown kind")
                                      << ");" << m_counts.malformed << "so far";
        return;
    }
    if (sender.isNull() || !m_isContact(sender)) {
        ++m_counts.stranger;
        qCDebug(lcPresence).noquote() << "ignored a signed companion from" << sender.toString()
                                      << "(no contact has that address);" << m_counts.stranger << "so far";
        return;
    }
    // Whether its counter is fresh is asked only once it pairs: most forged ones never do.
    Peer &peer = peerOf(sender);
    const QString &addressKey = peer.key;
    Signed companion{payload, {}, m_clock->nowMs()};
    for (auto plain = peer.plains.begin(); plain != peer.plains.end(); ++plain) {
        if (!pairs(peer, *plain, payload))
            continue;
        Companion::parse(payload, &companion.fields);
        const Plain taken = *plain;
        qint64 intervalMs = -1;
        const bool pinned = pinOf(peer) != nullptr;
        if (settle(peer, addressKey, taken, companion, !pinned, &intervalMs)) {
            peer.plains.erase(plain);
            if (intervalMs >= 0)
                emit released(PresenceMessage::decode(taken.payload), sender, intervalMs);
        }
        return;
    }
    if (peer.companions.size() >= MaxWaiting)
        peer.companions.pop_front();
    peer.companions.push_back(std::move(companion));
    waitFor();
}

Verifier::PeerId Verifier::peerId(const QHostAddress &address)
{
    bool v4 = false;
    const quint32 ipv4 = address.toIPv4Address(&v4);
    if (v4)
        return {0, 0xffff00000000ULL | ipv4};
    const Q_IPV6ADDR ipv6 = address.toIPv6Address();
    PeerId id;
    for (int i = 0; i < 8; ++i) {
        id.high = id.high << 8 | ipv6[i];
        id.low = id.low << 8 | ipv6[8 + i];
    }
    return id;
}

Verifier::Peer &Verifier::peerOf(const QHostAddress &sender)
{
    Peer &peer = m_peers[peerId(sender)];
    if (peer.key.isEmpty()) {
        peer.address = sender;
        peer.key = Pins::addressKey(sender);
    }
    return peer;
}

const Pins::Pin *Verifier::pinOf(Peer &peer)
{
    const quint64 revision = m_pins->revision();
    if (peer.pinRevision != revision) {
        peer.pin = m_pins->find(peer.key);
        peer.pinRevision = revision;
    }
    return peer.pin;
}

// What just arrived ends its window after everything already waiting, so a running timer is early enough.
void Verifier::waitFor()
{
    if (!m_timer->isActive())
        m_timer->start(WindowMs);
}

bool Verifier::pairPlain(Peer &peer, const QString &addressKey, bool pinned, Plain &plain, qint64 *intervalMs)
{
    for (auto companion = peer.companions.begin(); companion != peer.companions.end(); ++companion) {
        if (!pairs(peer, plain, companion->payload))
            continue;
        Signed taken = *companion;
        Companion::parse(taken.payload, &taken.fields);
        peer.companions.erase(companion);
        if (settle(peer, addressKey, plain, taken, !pinned, intervalMs))
            return true;
        // A companion that failed is gone, and pinned nothing; another waiting one may still pair.
        return pairPlain(peer, addressKey, pinned, plain, intervalMs);
    }
    return false;
}

bool Verifier::pairs(Peer &peer, Plain &plain, const QByteArray &companion)
{
    if (companionKind(plain.kind) != Companion::kindOf(companion))
        return false;
    if (!plain.digest) {
        const QByteArrayView name = QByteArrayView(plain.payload).sliced(3);
        if (QByteArrayView(peer.digestedName) != name || peer.digestedName.isNull()) {
            peer.digestedName = name.toByteArray();
            peer.digest = Companion::nameDigest(name);
        }
        plain.digest = peer.digest;
    }
    return Companion::carriesDigest(companion, *plain.digest);
}

bool Verifier::settle(Peer &peer, const QString &addressKey, const Plain &plain, const Signed &companion,
                      bool passedAlready, qint64 *intervalMs)
{
    // Looked at in place; stored only as a copy of its own (keyBytes()).
    const QByteArray key = QByteArray::fromRawData(reinterpret_cast<const char *>(companion.fields.publicKey.data()),
                                                   qsizetype(Companion::PublicKeySize));
    const Pins::Pin *pin = pinOf(peer);
    if (companion.fields.counter <= lastCounter(key, pin)) {
        ++m_counts.stale;
        qCDebug(lcPresence).noquote()
            << "ignored a signed companion from" << addressKey
            << "whose counter is not fresher than the last one from its key;" << m_counts.stale << "so far";
        return false;
    }
    if (pin && pin->publicKey != key) {
        if (check(peer, companion.payload) != Check::Valid)
            return false;
        ++m_counts.otherKey;
        const QString fingerprint = Companion::fingerprint(companion.fields.publicKey);
        qCInfo(lcPresence).noquote() << "refused a" << what(plain.kind) << "from" << addressKey
                                     << "signed by a key other than the one pinned to it (fingerprint"
                                     << fingerprint + QLatin1Char(')') << ";" << m_counts.otherKey
                                     << "so far";
        if (peer.offered.isEmpty()) {
            peer.offered = keyBytes(companion.fields.publicKey);
            peer.offeredCounter = companion.fields.counter;
            emit keyRefused(addressKey, fingerprint);
        }
        return false;
    }
    if (pin && plain.kind == PresenceMessage::Kind::Hello && changesNothing(peer, plain, companion)) {
        // Fresh and paired, but not checked: its counter is not taken, and it is kept so that it can never
        // count later.
        if (!leftUnchecked(peer, companion))
            peer.unchecked.push_back(companion);
        ++m_counts.leftUnchecked;
        if (!peer.counterWritten || m_clock->nowMs() - peer.counterWrittenAt >= CounterWriteEveryMs)
            writeCounter(peer);
        return true;
    }
    if (pin && leftUnchecked(peer, companion)) {
        ++m_counts.replayed;
        qCInfo(lcPresence).noquote() << "refused a" << what(plain.kind) << "from" << addressKey
                                     << "whose signed companion came before, when it changed nothing;"
                                     << m_counts.replayed << "so far";
        return false;
    }
    if (check(peer, companion.payload) != Check::Valid)
        return false;
    if (!pin) {
        if (!m_pins->pin(peer.address, keyBytes(companion.fields.publicKey), companion.fields.counter))
            return false;
        ++m_counts.pinned;
        peer.counterWritten = true;
        peer.counterWrittenAt = m_clock->nowMs();
        m_lastCounter.insert(keyBytes(companion.fields.publicKey), companion.fields.counter);
        qCInfo(lcPresence).noquote() << "pinned the key with fingerprint"
                                     << Companion::fingerprint(companion.fields.publicKey) << "to"
                                     << addressKey;
        emit pinsChanged();
        if (passedAlready)
            return true;
    }
    accept(peer, addressKey, companion);
    if (!passedAlready)
        *intervalMs = qint64(companion.fields.intervalSeconds) * 1000;
    return true;
}

void Verifier::accept(Peer &peer, const QString &addressKey, const Signed &companion)
{
    ++m_counts.accepted;
    const QByteArray key = keyBytes(companion.fields.publicKey);
    m_lastCounter.insert(key, companion.fields.counter);
    // Every hello left unchecked came before this one, so its counter now refuses them all.
    peer.unchecked.clear();
    const qint64 now = m_clock->nowMs();
    if (companion.fields.kind == Companion::Kind::Hello)
        peer.helloAcceptedAt = now;
    if (!peer.counterWritten || now - peer.counterWrittenAt >= CounterWriteEveryMs)
        writeCounter(peer);
    qCDebug(lcPresence).noquote() << "a signed companion from" << addressKey << "vouches for its"
                                  << (companion.fields.kind == Companion::Kind::Farewell ? "farewell"
                                                                                         : "hello");
}

bool Verifier::changesNothing(const Peer &peer, const Plain &plain, const Signed &companion)
{
    if (!m_helloEffect || peer.unchecked.size() >= MaxUnchecked)
        return false;
    const QString text = PresenceMessage::decode(plain.payload);
    const qint64 expiresAfter = m_helloEffect(PresenceMessage::split(text).key, peer.address,
                                              qint64(companion.fields.intervalSeconds) * 1000);
    if (expiresAfter < 0)
        return false;
    // Only a checked hello pushes the expiry, and one is checked before half the interval has gone.
    return expiresAfter == 0 ||
           (peer.helloAcceptedAt >= 0 && m_clock->nowMs() - peer.helloAcceptedAt < expiresAfter / 2);
}

bool Verifier::leftUnchecked(const Peer &peer, const Signed &companion) const
{
    const auto signature = [](const QByteArray &payload) {
        return QByteArrayView(payload).sliced(Companion::SignedSize);
    };
    return std::any_of(peer.unchecked.begin(), peer.unchecked.end(), [&](const Signed &kept) {
        return signature(kept.payload) == signature(companion.payload);
    });
}

void Verifier::writeCounter(Peer &peer)
{
    const Pins::Pin *pin = m_pins->find(peer.key);
    if (!pin)
        return;
    const QByteArray key = pin->publicKey;
    const quint64 written = pin->counter;
    quint64 last = std::max(m_lastCounter.value(key, 0), written);
    // A restart must not let a hello left unchecked count: the highest valid one's counter is taken first.
    std::sort(peer.unchecked.begin(), peer.unchecked.end(),
              [](const Signed &a, const Signed &b) { return a.fields.counter > b.fields.counter; });
    for (const Signed &kept : peer.unchecked) {
        if (kept.fields.counter <= last || keyBytes(kept.fields.publicKey) != key)
            continue;
        ++m_counts.signatureChecks;
        if (Companion::signatureValid(kept.payload)) {
            last = kept.fields.counter;
            m_lastCounter.insert(key, last);
            break;
        }
    }
    peer.unchecked.clear();
    if (last > written && !m_pins->setCounter(peer.address, last))
        return;
    peer.counterWritten = true;
    peer.counterWrittenAt = m_clock->nowMs();
}

void Verifier::keepCounters()
{
    for (Peer &peer : m_peers)
        writeCounter(peer);
}

void Verifier::setHelloEffect(HelloEffect effect)
{
    m_helloEffect = std::move(effect);
}

Verifier::Check Verifier::check(Peer &peer, const QByteArray &payload)
{
    const qint64 now = m_clock->nowMs();
    peer.tokens = std::min(ChecksBurst, peer.tokens + double(now - peer.tokensAt) * ChecksPerSecond / 1000.0);
    peer.tokensAt = now;
    if (peer.tokens < 1) {
        ++m_counts.unchecked;
        qCDebug(lcPresence).noquote()
            << "left a signed companion from" << peer.address.toString()
            << "unchecked: too many from that address;" << m_counts.unchecked << "so far";
        return Check::Unchecked;
    }
    peer.tokens -= 1;
    ++m_counts.signatureChecks;
    if (Companion::signatureValid(payload))
        return Check::Valid;
    ++m_counts.badSignature;
    qCDebug(lcPresence).noquote() << "ignored a signed companion from" << peer.address.toString()
                                  << "whose signature is not valid;" << m_counts.badSignature << "so far";
    return Check::Invalid;
}

quint64 Verifier::lastCounter(const QByteArray &key, const Pins::Pin *pin) const
{
    quint64 last = m_lastCounter.value(key, 0);
    if (pin && pin->publicKey == key)
        last = std::max(last, pin->counter);
    return last;
}

// What is known of each address stays: the hellos left unchecked must still be refused when verification is
// turned on again.
void Verifier::clear()
{
    for (Peer &peer : m_peers) {
        peer.plains.clear();
        peer.companions.clear();
    }
    m_timer->stop();
}

QString Verifier::offeredFingerprint(const QString &addressKey) const
{
    const auto found = m_peers.constFind(peerId(QHostAddress(addressKey)));
    if (found == m_peers.constEnd() || found->offered.size() != qsizetype(Companion::PublicKeySize))
        return QString();
    Companion::PublicKey key{};
    std::copy(found->offered.begin(), found->offered.end(), key.begin());
    return Companion::fingerprint(key);
}

bool Verifier::acceptOffered(const QString &addressKey)
{
    const auto found = m_peers.find(peerId(QHostAddress(addressKey)));
    if (found == m_peers.end() || found->offered.isEmpty())
        return false;
    if (!m_pins->pin(found->address, found->offered, found->offeredCounter))
        return false;
    m_lastCounter.insert(found->offered, found->offeredCounter);
    found->unchecked.clear();
    found->helloAcceptedAt = -1;
    qCInfo(lcPresence).noquote() << "pinned the new key offered by" << addressKey << "at the user's word";
    found->offered.clear();
    emit pinsChanged();
    return true;
}

bool Verifier::forget(const QString &addressKey)
{
    const Pins::Pin *pin = m_pins->find(addressKey);
    const QByteArray key = pin ? pin->publicKey : QByteArray();
    if (!m_pins->forget(addressKey))
        return false;
    m_lastCounter.remove(key);
    m_peers.remove(peerId(QHostAddress(addressKey)));
    qCInfo(lcPresence).noquote() << "forgot the key pinned to" << addressKey;
    emit pinsChanged();
    return true;
}

void Verifier::expire()
{
    const qint64 now = m_clock->nowMs();
    for (auto peer = m_peers.begin(); peer != m_peers.end(); ++peer) {
        const bool pinned = m_pins->find(peer->key) != nullptr;
        while (!peer->plains.empty() && peer->plains.front().at + WindowMs <= now) {
            if (pinned) {
                ++m_counts.unpaired;
                qCDebug(lcPresence).noquote()
                    << "a" << what(peer->plains.front().kind) << "from" << peer->key
                    << "came without a valid signed companion: it changes nothing;" << m_counts.unpaired
                    << "so far";
            }
            peer->plains.pop_front();
        }
        while (!peer->companions.empty() && peer->companions.front().at + WindowMs <= now)
            peer->companions.pop_front();
    }
    schedule();
}

// One timer for the earliest end of a window; the queues are in arrival order, so their fronts are earliest.
void Verifier::schedule()
{
    qint64 next = -1;
    for (const Peer &peer : std::as_const(m_peers)) {
        if (!peer.plains.empty() && (next < 0 || peer.plains.front().at < next))
            next = peer.plains.front().at;
        if (!peer.companions.empty() && (next < 0 || peer.companions.front().at < next))
            next = peer.companions.front().at;
    }
    if (next < 0) {
        m_timer->stop();
        return;
    }
    m_timer->start(std::max<qint64>(0, next + WindowMs - m_clock->nowMs()));
}

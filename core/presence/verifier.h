// Pairs each plain hello and farewell from a contact's address with its signed companion: the first valid
// companion pins its key to the address, and from then on a plain datagram from there counts only together
// with a fresh companion signed by that key.
#pragma once

#include "core/contacts/pins.h"
#include "core/net/companion.h"
#include "core/net/presencemessage.h"

#include <QByteArray>
#include <QHash>
#include <QHashFunctions>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class Clock;
class ClockTimer;

class Verifier : public QObject
{
    Q_OBJECT
public:
    // A plain datagram and its companion count together only when they arrive this close to each other.
    static constexpr qint64 WindowMs = 2000;
    // Plain datagrams and companions waiting per address; the oldest gives way.
    static constexpr std::size_t MaxWaiting = 4;
    // Signatures checked for one address: a burst of this many, then this many a second.
    static constexpr double ChecksBurst = 8;
    static constexpr double ChecksPerSecond = 8;
    // The last counter accepted from a key is written to the contact file with the first acceptance of a
    // run, otherwise at most this often, and by keepCounters().
    static constexpr qint64 CounterWriteEveryMs = 10 * 60 * 1000;
    // Hellos let through unchecked (they changed nothing) kept per address, so that none of them can be
    // replayed once it would change something; while this many are kept, every hello is checked.
    static constexpr std::size_t MaxUnchecked = 16;

    enum class Verdict
    {
        // Not this verifier's business: incoming handling takes it now, as always.
        Pass,
        // Kept here: a companion, or a plain datagram that counts only once its companion came (released()).
        Taken
    };

    // What happened to the datagrams looked at, for the log and the tests.
    struct Counts
    {
        quint64 malformed = 0; // starts like a companion, but its size, version or kind is wrong
        quint64 stranger = 0;  // a companion from an address no contact has
        quint64 stale = 0;     // a counter not fresher than the last one accepted from the key
        quint64 badSignature = 0;
        quint64 otherKey = 0;  // validly signed by a key that is not the one pinned to the address
        quint64 unchecked = 0; // not checked: that address asked for too many checks
        quint64 unpaired = 0;  // a plain datagram from a pinned address without its companion in time
        quint64 accepted = 0;
        quint64 pinned = 0;
        quint64 leftUnchecked = 0; // a fresh pair for a hello that changes nothing, kept without a check
        quint64 replayed = 0;      // a hello once left unchecked, sent again when it would change something
        quint64 signatureChecks = 0;
    };

    // Pins and the contact test must outlive the verifier; isContact tells whether some contact has the
    // address.
    Verifier(Pins *pins, std::function<bool(const QHostAddress &)> isContact, Clock *clock,
             QObject *parent = nullptr);
    ~Verifier() override;

    // Whether a payload is anything this verifier looks at: a hello, a farewell or a companion. Cheap.
    static bool worthLooking(const QByteArray &payload);

    // One arriving datagram and where it came from.
    Verdict arrived(const QByteArray &payload, const QHostAddress &sender);
    // What a hello for the roster key from the sender would do, given the interval its companion states:
    // -1 when it would change something beyond when the name expires, 0 when it would change nothing at all,
    // or the interval after whose three the name expires and which the hello would push.
    using HelloEffect = std::function<qint64(QStringView key, const QHostAddress &sender, qint64 intervalMs)>;
    // Without one, every hello is checked.
    void setHelloEffect(HelloEffect effect);

    // Drops every datagram waiting, e.g. when verification is turned off.
    void clear();
    // Writes the last counter of every pinned key to the contact file, first taking the highest valid one
    // among the hellos left unchecked; when the program ends or the computer sleeps.
    void keepCounters();

    // The fingerprint of a key refused for the address (pins' address key); empty when none is.
    QString offeredFingerprint(const QString &addressKey) const;
    // Pins the key refused for the address in place of the one pinned.
    bool acceptOffered(const QString &addressKey);
    bool forget(const QString &addressKey);
    Pins *pins() const { return m_pins; }

    const Counts &counts() const { return m_counts; }
    // Addresses something is known of; only contacts' addresses, so a flood from others leaves nothing.
    int trackedAddresses() const { return int(m_peers.size()); }

signals:
    // A plain datagram that counts, with the interval its sender repeats hellos at (0: it does not).
    void released(const QString &text, const QHostAddress &sender, qint64 intervalMs);
    // A validly signed companion from a pinned address came with another key: told once per address.
    void keyRefused(const QString &addressKey, const QString &fingerprint);
    void pinsChanged();

private:
    struct Plain
    {
        PresenceMessage::Kind kind;
        QByteArray payload;
        qint64 at;
        std::optional<Companion::Digest> digest;
    };
    struct Signed
    {
        QByteArray payload;
        // Read once it pairs.
        Companion::Fields fields;
        qint64 at;
    };
    // An address as a number: looked up for every datagram, where the address's text would cost more than
    // the rest of a forged companion's handling.
    struct PeerId
    {
        quint64 high = 0;
        quint64 low = 0;
        friend bool operator==(const PeerId &a, const PeerId &b) { return a.high == b.high && a.low == b.low; }
        friend size_t qHash(const PeerId &id, size_t seed = 0) { return qHashMulti(seed, id.high, id.low); }
    };
    static PeerId peerId(const QHostAddress &address);

    struct Peer
    {
        QHostAddress address;
        // Pins' address key, made once.
        QString key;
        // The address's pin as last found, while pins keep the revision it was found at.
        const Pins::Pin *pin = nullptr;
        quint64 pinRevision = ~quint64(0);
        // The name last digested for a plain datagram from here, and its digest: a flood repeats one name.
        QByteArray digestedName;
        Companion::Digest digest{};
        // Pinned: plain datagrams waiting for their companion. Not pinned: plain ones just passed on.
        std::deque<Plain> plains;
        std::deque<Signed> companions;
        double tokens = ChecksBurst;
        qint64 tokensAt = 0;
        bool counterWritten = false;
        qint64 counterWrittenAt = 0;
        // The last hello accepted from the pinned key in this run, or -1.
        qint64 helloAcceptedAt = -1;
        // Hellos from the pinned key left unchecked since the last acceptance; at most MaxUnchecked.
        std::vector<Signed> unchecked;
        QByteArray offered;
        quint64 offeredCounter = 0;
    };
    enum class Check
    {
        Valid,
        Invalid,
        Unchecked
    };

    void companionArrived(const QByteArray &payload, const QHostAddress &sender);
    Peer &peerOf(const QHostAddress &sender);
    const Pins::Pin *pinOf(Peer &peer);
    // Looks for a companion that makes the plain datagram count; true when one did (and it was handled).
    bool pairPlain(Peer &peer, const QString &addressKey, bool pinned, Plain &plain, qint64 *intervalMs);
    static bool pairs(Peer &peer, Plain &plain, const QByteArray &companion);
    // The plain datagram and its companion, from the address: pins the key or accepts the pair when the
    // signature is valid. *intervalMs is set when the plain datagram, not passed on before, now counts.
    bool settle(Peer &peer, const QString &addressKey, const Plain &plain, const Signed &companion,
                bool passedAlready, qint64 *intervalMs);
    Check check(Peer &peer, const QByteArray &payload);
    quint64 lastCounter(const QByteArray &key, const Pins::Pin *pin) const;
    void accept(Peer &peer, const QString &addressKey, const Signed &companion);
    // Whether the hello with its companion changes nothing, so that it need not be checked.
    bool changesNothing(const Peer &peer, const Plain &plain, const Signed &companion);
    bool leftUnchecked(const Peer &peer, const Signed &companion) const;
    // Takes the counter of the highest valid hello left unchecked, then writes the last counter.
    void writeCounter(Peer &peer);
    void expire();
    void waitFor();
    void schedule();

    Pins *m_pins;
    std::function<bool(const QHostAddress &)> m_isContact;
    HelloEffect m_helloEffect;
    Clock *m_clock;
    ClockTimer *m_timer;
    QHash<PeerId, Peer> m_peers;
    // The last counter accepted from each pinned key in this run.
    QHash<QByteArray, quint64> m_lastCounter;
    Counts m_counts;
};

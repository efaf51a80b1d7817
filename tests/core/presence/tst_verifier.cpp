// Tests of verified contacts over real UDP sockets on loopback: the first valid companion pins its key, and
// from then on only a plain datagram paired with a fresh, validly signed companion of the same kind and name
// changes anything; forged, replayed, late and mismatched ones change nothing.
#include "contactfile.h"
#include "core/contacts/contactaddresses.h"
#include "core/contacts/contactstore.h"
#include "core/contacts/pins.h"
#include "core/net/companion.h"
#include "core/net/udpendpoint.h"
#include "core/presence/announcer.h"
#include "core/presence/identity.h"
#include "core/presence/incominghandler.h"
#include "core/presence/rostermodule.h"
#include "core/presence/verification.h"
#include "core/presence/verifier.h"
#include "core/settings/settings.h"
#include "manualclock.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

// A copy on loopback with one contact, Ann at 127.0.0.1, wired as a running copy wires it, on a clock the
// test moves.
struct Receiver
{
    // Holds this receiver's contact file and is removed with the Receiver, so each test starts
    // from an empty folder.
    QTemporaryDir dir;
    // The tests move this clock only through advance, so windows, deadlines and expiry change
    // exactly when a test says.
    ManualClock clock;
    std::unique_ptr<ContactStore> store;
    std::unique_ptr<ContactAddresses> addresses;
    // deliver reads the bound port back through localPort, so no test needs a fixed port.
    UdpEndpoint endpoint{0, 0, QHostAddress::LocalHost};
    RosterModule roster;
    // Members are built in the order they are declared, so endpoint, roster and clock exist before
    // the handler is given pointers to them.
    IncomingHandler handler{&endpoint, &roster, &clock};
    Settings settings;
    // Held by pointer because they need the store made in the constructor body, and restart makes
    // them anew.
    std::unique_ptr<Announcer> announcer;
    std::unique_ptr<Verification> verification;
    // Counts the endpoint's dataArrived signals; deliver waits on this count for each datagram it
    // sends.
    QSignalSpy arrived{&endpoint, &UdpEndpoint::dataArrived};

    Receiver()
    {
        // A store in the temporary folder with one contact, Ann at 127.0.0.1.
        store = ContactFile::filledStore(
            dir.filePath(QStringLiteral("tavrin.db")),
            {{QStringLiteral("Ann"), QStringLiteral("127.0.0.1"), QStringLiteral("Me")}});
        addresses = std::make_unique<ContactAddresses>(store->database());
        announcer =
            std::make_unique<Announcer>(store.get(), &endpoint, QStringLiteral("ME"), addresses.get());
        // Made last, since it is given the handler, announcer, endpoint, database, addresses,
        // settings and clock.
        verification = std::make_unique<Verification>(&handler, announcer.get(), &endpoint, store->database(),
                                                      addresses.get(), &settings, &clock);
    }
    Verifier *verifier() const { return verification->verifier(); }
    Pins *pins() const { return verification->pins(); }
    // The same contact file opened again, as the next run opens it; the roster starts empty.
    void restart()
    {
        // The path is read before the store is reset, because it is needed to open the file again.
        const QString path = store->database()->path();
        // Each listed name is removed, so no roster entry from this run carries over.
        for (const QString &name : roster.names())
            roster.removeName(name);
        // Expiry is switched off and then set back to what it was, so the setting itself is the
        // same after the restart.
        const bool expiring = handler.expiryEnabled();
        handler.setExpiryEnabled(false);
        handler.setExpiryEnabled(expiring);
        // Reset in the reverse of the order they were made, so each object goes before the objects
        // it was given.
        verification.reset();
        addresses.reset();
        announcer.reset();
        store.reset();
        // Opened by path as a plain store, not filled again, so only what was written to the file,
        // such as pins and their counters, survives.
        store = std::make_unique<ContactStore>(path);
        QVERIFY(store->database()->open());
        addresses = std::make_unique<ContactAddresses>(store->database());
        announcer = std::make_unique<Announcer>(store.get(), &endpoint, QStringLiteral("ME"), addresses.get());
        verification = std::make_unique<Verification>(&handler, announcer.get(), &endpoint, store->database(),
                                                      addresses.get(), &settings, &clock);
    }
};

// A sender on a loopback address of its own choosing, with a key of its own.
struct Sender
{
    // A fresh folder gives each Sender its own identity, so two Senders in one test sign with
    // different keys.
    QTemporaryDir dir;
    std::unique_ptr<Identity> identity;
    QUdpSocket socket;
    QByteArray lastCompanion;

    explicit Sender(const QString &address = QStringLiteral("127.0.0.1"))
    {
        QString error;
        identity = Identity::open(dir.path(), &error);
        // Without a key or a bound socket the sender cannot act, so qFatal stops the whole test
        // run.
        if (!identity)
            qFatal("%s", qPrintable(error));
        if (!socket.bind(QHostAddress(address), 0))
            qFatal("cannot bind %s: %s", qPrintable(address), qPrintable(socket.errorString()));
    }
    // Signs a companion of the given kind for the key, " Ann" unless told otherwise, with interval
    // 0 by default. lastCompanion keeps it for the replay tests.
    QByteArray companion(Companion::Kind kind, const QByteArray &key = QByteArrayLiteral(" Ann"),
                         quint32 interval = 0)
    {
        lastCompanion = identity->companion(kind, key, interval);
        return lastCompanion;
    }
};

// Sends the payload to the receiver's port on loopback and checks that all of it was written. It
// then spins the event loop until the endpoint reports one more datagram (QTRY_COMPARE waits five
// seconds by default), so each datagram has arrived before the next is sent.
void deliver(Receiver &to, QUdpSocket &from, const QByteArray &payload)
{
    const qsizetype before = to.arrived.count();
    QCOMPARE(from.writeDatagram(payload, QHostAddress::LocalHost, to.endpoint.localPort()), payload.size());
    QTRY_COMPARE(to.arrived.count(), before + 1);
}

// The plain hello and farewell; after a counted hello the roster holds " Ann".
const QByteArray Hello = QByteArrayLiteral("### Ann");
const QByteArray Farewell = QByteArrayLiteral("*** Ann");
// The interval Ann's hellos say they repeat at, in seconds.
constexpr quint32 Every = 60;

// Returns 0 for anything that does not parse as a companion.
quint64 counterOf(const QByteArray &companion)
{
    Companion::Fields fields;
    return Companion::parse(companion, &fields) == Companion::Parse::Ok ? fields.counter : 0;
}

// A companion as Ann's, with a counter of its own choosing and so a signature that is not valid.
QByteArray forged(QByteArray companion, quint64 counter)
{
    // Writes the counter most significant byte first into the eight bytes from offset 70 and the
    // eight from Companion::SignedSize. For example, counter 0x0102030405060708 gives 01 02 03 04
    // 05 06 07 08 at both places. The signature is left as it was, so it no longer fits.
    for (int b = 0; b < 8; ++b) {
        companion[70 + b] = char(counter >> (56 - 8 * b));
        companion[Companion::SignedSize + b] = char(counter >> (56 - 8 * b));
    }
    return companion;
}

// Ann says hello with its companion, saying she repeats every `Every` seconds.
void pair(Receiver &receiver, Sender &ann, const QByteArray &companion = QByteArray())
{
    // The plain hello goes first, then its companion. By default the companion is a new one saying
    // Every seconds.
    deliver(receiver, ann.socket, Hello);
    deliver(receiver, ann.socket,
            companion.isEmpty() ? ann.companion(Companion::Kind::Hello, QByteArrayLiteral(" Ann"), Every)
                                : companion);
}

// Ann's key pinned and her checked hello listed, while names expire after three silent intervals.
void pinnedAndListed(Receiver &receiver, Sender &ann)
{
    // Expiry is turned on before pairing, because the expiry cases below rely on it.
    receiver.handler.setExpiryEnabled(true);
    // The first pair lists Ann at once and pins her key. The second is the first checked hello,
    // which is why accepted is 1 and not 2.
    pair(receiver, ann);
    pair(receiver, ann);
    QCOMPARE(receiver.verifier()->counts().accepted, quint64(1));
    QCOMPARE(receiver.roster.rosterText(), QStringLiteral(" Ann\r\n"));
}

} // namespace

class TestVerifier : public QObject
{
    Q_OBJECT
private slots:
    void firstValidCompanionPins()
    {
        Receiver receiver;
        Sender ann;
        // A companion alone pins nothing and costs no check.
        deliver(receiver, ann.socket, ann.companion(Companion::Kind::Hello));
        // Moving past the window keeps this companion from pairing with the hello below;
        // companionFirstAlsoPins shows it would pair within the window.
        receiver.clock.advance(Verifier::WindowMs);
        QVERIFY(!receiver.pins()->find(QStringLiteral("127.0.0.1")));
        QCOMPARE(receiver.verifier()->counts().signatureChecks, quint64(0));

        // Before any pin the plain hello counts at once, as it always did.
        deliver(receiver, ann.socket, Hello);
        QCOMPARE(receiver.roster.rosterText(), QStringLiteral(" Ann\r\n"));
        QSignalSpy pinsChanged(receiver.verifier(), &Verifier::pinsChanged);
        deliver(receiver, ann.socket, ann.companion(Companion::Kind::Hello));
        const Pins::Pin *pin = receiver.pins()->find(QStringLiteral("127.0.0.1"));
        QVERIFY(pin);
        // The pin holds the sender's 32-byte public key.
        QCOMPARE(pin->publicKey,
                 QByteArray(reinterpret_cast<const char *>(ann.identity->publicKey().data()), 32));
        QCOMPARE(pinsChanged.count(), 1);
        // The pin is written to the contact file's pins table, read here with plain SQL, so it
        // outlives the run.
        QCOMPARE(ContactFile::runSql(receiver.store->database()->path(),
                                     QStringLiteral("SELECT Address FROM pins")),
                 QStringList{QStringLiteral("127.0.0.1")});
    }

    void companionFirstAlsoPins()
    {
        Receiver receiver;
        Sender ann;
        // A companion may come first: a hello that arrives after it within the window pins just
        // the same.
        deliver(receiver, ann.socket, ann.companion(Companion::Kind::Hello));
        deliver(receiver, ann.socket, Hello);
        QVERIFY(receiver.pins()->find(QStringLiteral("127.0.0.1")));
        QCOMPARE(receiver.roster.rosterText(), QStringLiteral(" Ann\r\n"));
    }

    void strangersAreNeverPinned()
    {
        Receiver receiver;
        Sender stranger(QStringLiteral("127.0.0.2"));
        deliver(receiver, stranger.socket, Hello);
        deliver(receiver, stranger.socket, stranger.companion(Companion::Kind::Hello));
        QVERIFY(receiver.pins()->all().isEmpty());
        QCOMPARE(receiver.verifier()->counts().stranger, quint64(1));
        QCOMPARE(receiver.verifier()->counts().signatureChecks, quint64(0));
        QCOMPARE(receiver.verifier()->trackedAddresses(), 0);
    }

    // The very companion last accepted, sent again with a plain datagram of its kind, vouches for nothing.
    void replayOfTheLastCompanion()
    {
        Receiver receiver;
        Sender ann;
        // The first pair pins the key; the farewell pair after it is the one accepted.
        deliver(receiver, ann.socket, Hello);
        deliver(receiver, ann.socket, ann.companion(Companion::Kind::Hello));
        deliver(receiver, ann.socket, Farewell);
        deliver(receiver, ann.socket, ann.companion(Companion::Kind::Farewell));
        QCOMPARE(receiver.verifier()->counts().accepted, quint64(1));
        deliver(receiver, ann.socket, Farewell);
        // The farewell companion that was already accepted is refused and counted stale.
        deliver(receiver, ann.socket, ann.lastCompanion);
        QCOMPARE(receiver.verifier()->counts().accepted, quint64(1));
        QCOMPARE(receiver.verifier()->counts().stale, quint64(1));
    }

    // Ann's key is pinned; each row sends a sequence from Ann's address and looks at the roster.
    void pinnedContactCountsOnlyWithFreshCompanion_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("roster");
        const QString ann = QStringLiteral(" Ann\r\n");
        const auto steps = [](const char *text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); };

        // A plain hello with no companion, left past the window, adds nobody.
        QTest::newRow("forged hello") << false << steps("hello wait") << "";
        // In the same way, a lone farewell removes nobody.
        QTest::newRow("forged farewell") << true << steps("farewell wait") << ann;
        QTest::newRow("hello, then its companion") << false << steps("hello c-hello") << ann;
        QTest::newRow("companion, then its hello") << false << steps("c-hello hello") << ann;
        // A farewell pair removes Ann in either order.
        QTest::newRow("farewell, then its companion") << true << steps("farewell c-farewell") << "";
        QTest::newRow("companion, then its farewell") << true << steps("c-farewell farewell") << "";
        // wait advances by exactly the window, so the second half of the pair arrives too late.
        QTest::newRow("companion too late") << false << steps("hello wait c-hello") << "";
        QTest::newRow("hello too late") << false << steps("c-hello wait hello") << "";
        // replayHello is the companion from the pinning, sent again with a new hello.
        QTest::newRow("replayed hello companion") << false << steps("hello replay-hello wait") << "";
        // replayFarewell is the companion that already removed Ann once in the setup.
        QTest::newRow("replayed farewell companion") << true << steps("farewell replay-farewell wait") << ann;
        QTest::newRow("companion of the other kind") << false << steps("hello c-farewell wait") << "";
        QTest::newRow("companion for another name") << false << steps("hello c-hello-bob wait") << "";
        QTest::newRow("bad signature") << false << steps("hello bad-signature wait") << "";
        QTest::newRow("another key's companion") << false << steps("hello other-key wait") << "";
        // A broken companion does not use up the waiting hello; the good companion after it still
        // pairs with it.
        QTest::newRow("a bad one does not spoil the good one")
            << false << steps("hello bad-signature c-hello") << ann;
        QTest::newRow("forged hellos before the real pair")
            << false << steps("hello hello hello c-hello") << ann;
        // Once it has paired with the farewell, the companion does not also vouch for the hello
        // that follows.
        QTest::newRow("a companion vouches for one datagram")
            << true << steps("farewell c-farewell hello wait") << "";
        QTest::newRow("garbage that looks like a companion") << false << steps("hello truncated wait") << "";
    }
    void pinnedContactCountsOnlyWithFreshCompanion()
    {
        QFETCH(bool, listed);
        QFETCH(QStringList, steps);
        QFETCH(QString, roster);

        Receiver receiver;
        Sender ann;
        Sender mallory;
        // This pair pins Ann's key, and replayHello keeps its companion.
        deliver(receiver, ann.socket, Hello);
        deliver(receiver, ann.socket, ann.companion(Companion::Kind::Hello));
        const QByteArray replayHello = ann.lastCompanion;
        QVERIFY(receiver.pins()->find(QStringLiteral("127.0.0.1")));
        // Companion first, then farewell: Ann is removed, and replayFarewell keeps that companion.
        deliver(receiver, ann.socket, ann.companion(Companion::Kind::Farewell));
        deliver(receiver, ann.socket, Farewell);
        const QByteArray replayFarewell = ann.lastCompanion;
        QCOMPARE(receiver.roster.rosterText(), QString());
        // For rows that start with Ann listed, a fresh pair brings her back.
        if (listed) {
            deliver(receiver, ann.socket, Hello);
            deliver(receiver, ann.socket, ann.companion(Companion::Kind::Hello));
            QCOMPARE(receiver.roster.rosterText(), QStringLiteral(" Ann\r\n"));
        }

        for (const QString &step : steps) {
            if (step == QLatin1String("hello")) {
                deliver(receiver, ann.socket, Hello);
            } else if (step == QLatin1String("farewell")) {
                deliver(receiver, ann.socket, Farewell);
            } else if (step == QLatin1String("c-hello")) {
                deliver(receiver, ann.socket, ann.companion(Companion::Kind::Hello));
            } else if (step == QLatin1String("c-farewell")) {
                deliver(receiver, ann.socket, ann.companion(Companion::Kind::Farewell));
            } else if (step == QLatin1String("c-hello-bob")) {
                deliver(receiver, ann.socket,
                        ann.companion(Companion::Kind::Hello, QByteArrayLiteral(" Bob")));
            } else if (step == QLatin1String("replay-hello")) {
                deliver(receiver, ann.socket, replayHello);
            } else if (step == QLatin1String("replay-farewell")) {
                deliver(receiver, ann.socket, replayFarewell);
            } else if (step == QLatin1String("bad-signature")) {
                QByteArray bad = ann.companion(Companion::Kind::Hello);
                // One bit is flipped in a byte past Companion::SignedSize; the length stays the
                // same.
                bad[Companion::SignedSize + 5] = char(bad[Companion::SignedSize + 5] ^ 0x20);
                deliver(receiver, ann.socket, bad);
            } else if (step == QLatin1String("other-key")) {
                // Mallory forges Ann's address, which loopback lets any socket on 127.0.0.1 have.
                deliver(receiver, ann.socket, mallory.companion(Companion::Kind::Hello));
            } else if (step == QLatin1String("truncated")) {
                // One byte short of a whole companion.
                deliver(receiver, ann.socket, ann.companion(Companion::Kind::Hello).chopped(1));
            } else if (step == QLatin1String("wait")) {
                receiver.clock.advance(Verifier::WindowMs);
            } else {
                // An unknown step fails the row, so a misspelled step cannot pass as doing
                // nothing.
                QFAIL(qPrintable(step));
            }
        }
        QCOMPARE(receiver.roster.rosterText(), roster);
        // Nothing stays waiting beyond the window.
        receiver.clock.advance(Verifier::WindowMs);
        QCOMPARE(receiver.roster.rosterText(), roster);
    }

    void otherKeyToldOnceAndAcceptedAtTheUsersWord()
    {
        Receiver receiver;
        Sender ann;
        Sender annNewComputer;
        deliver(receiver, ann.socket, Hello);
        deliver(receiver, ann.socket, ann.companion(Companion::Kind::Hello));
        QSignalSpy refused(receiver.verifier(), &Verifier::keyRefused);
        // Three pairs from the same address, signed with another key, leave Ann listed and raise
        // keyRefused only once.
        for (int i = 0; i < 3; ++i) {
            deliver(receiver, annNewComputer.socket, Farewell);
            deliver(receiver, annNewComputer.socket, annNewComputer.companion(Companion::Kind::Farewell));
        }
        receiver.clock.advance(Verifier::WindowMs);
        QCOMPARE(receiver.roster.rosterText(), QStringLiteral(" Ann\r\n"));
        QCOMPARE(refused.count(), 1);
        // The signal carries the address and the new key's fingerprint, which offeredFingerprint
        // also gives.
        QCOMPARE(refused.at(0).at(0).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(refused.at(0).at(1).toString(), annNewComputer.identity->fingerprint());
        QCOMPARE(receiver.verifier()->offeredFingerprint(QStringLiteral("127.0.0.1")),
                 annNewComputer.identity->fingerprint());

        // Accepting at the user's word replaces the pin with the offered key.
        QVERIFY(receiver.verifier()->acceptOffered(QStringLiteral("127.0.0.1")));
        QCOMPARE(receiver.pins()->find(QStringLiteral("127.0.0.1"))->publicKey,
                 QByteArray(reinterpret_cast<const char *>(annNewComputer.identity->publicKey().data()), 32));
        deliver(receiver, annNewComputer.socket, Farewell);
        deliver(receiver, annNewComputer.socket, annNewComputer.companion(Companion::Kind::Farewell));
        // The new key's farewell pair now removes Ann.
        QCOMPARE(receiver.roster.rosterText(), QString());
        // The old key is the stranger now.
        deliver(receiver, ann.socket, Hello);
        deliver(receiver, ann.socket, ann.companion(Companion::Kind::Hello));
        // Past the window, the old key's hello pair has still added nobody.
        receiver.clock.advance(Verifier::WindowMs);
        QCOMPARE(receiver.roster.rosterText(), QString());
    }

    void forgottenPinIsMadeAgain()
    {
        Receiver receiver;
        Sender ann;
        Sender other;
        deliver(receiver, ann.socket, Hello);
        deliver(receiver, ann.socket, ann.companion(Companion::Kind::Hello));
        // forget removes the pin both in memory and in the file.
        QVERIFY(receiver.verifier()->forget(QStringLiteral("127.0.0.1")));
        QVERIFY(!receiver.pins()->find(QStringLiteral("127.0.0.1")));
        QCOMPARE(ContactFile::runSql(receiver.store->database()->path(),
                                     QStringLiteral("SELECT count(*) FROM pins")),
                 QStringList{QStringLiteral("0")});
        // With no pin, the next valid pair from the address pins its key, here the key of a
        // different sender.
        deliver(receiver, other.socket, Farewell);
        deliver(receiver, other.socket, other.companion(Companion::Kind::Farewell));
        QCOMPARE(receiver.pins()->find(QStringLiteral("127.0.0.1"))->publicKey,
                 QByteArray(reinterpret_cast<const char *>(other.identity->publicKey().data()), 32));
    }

    // A farewell's counter is written as a hello's: with the first acceptance of a run, then now and then,
    // and when the program ends. Even when it was not written, a replayed farewell removes nobody after a
    // restart: every name there was added by a checked hello fresher than it.
    void lastCounterOutlivesTheRun_data()
    {
        QTest::addColumn<bool>("endsCleanly");
        QTest::newRow("the program ends") << true;
        QTest::newRow("the program dies") << false;
    }
    void lastCounterOutlivesTheRun()
    {
        QFETCH(bool, endsCleanly);
        Receiver receiver;
        Sender ann;
        deliver(receiver, ann.socket, Hello);
        deliver(receiver, ann.socket, ann.companion(Companion::Kind::Hello));
        // The counter of the companion that pinned Ann.
        const quint64 pinnedAt = counterOf(ann.lastCompanion);
        deliver(receiver, ann.socket, Farewell);
        deliver(receiver, ann.socket, ann.companion(Companion::Kind::Farewell));
        // The accepted farewell companion, kept to replay after the restart.
        const QByteArray replay = ann.lastCompanion;
        QCOMPARE(receiver.roster.rosterText(), QString());
        // keepCounters writes the latest accepted counter. Without it the file keeps the counter
        // from the pinning, as the check after the restart shows.
        if (endsCleanly)
            receiver.verifier()->keepCounters();
        receiver.restart();
        QCOMPARE(receiver.pins()->find(QStringLiteral("127.0.0.1"))->counter,
                 endsCleanly ? counterOf(replay) : pinnedAt);

        deliver(receiver, ann.socket, Farewell);
        deliver(receiver, ann.socket, replay);
        // Only when the farewell's counter was kept is the replay counted stale. Otherwise it is
        // not, and with the roster empty it has no one to remove.
        QCOMPARE(receiver.verifier()->counts().stale, quint64(endsCleanly ? 1 : 0));
        deliver(receiver, ann.socket, Hello);
        // A fresh checked hello lists Ann, with a counter above the replay's.
        deliver(receiver, ann.socket, ann.companion(Companion::Kind::Hello));
        QCOMPARE(receiver.roster.rosterText(), QStringLiteral(" Ann\r\n"));
        deliver(receiver, ann.socket, Farewell);
        deliver(receiver, ann.socket, replay);
        // Past the window, the replayed farewell still has not removed her.
        receiver.clock.advance(Verifier::WindowMs);
        QCOMPARE(receiver.roster.rosterText(), QStringLiteral(" Ann\r\n"));
    }

    // A hello that changes nothing is let through unchecked; each row ends with one more hello from Ann,
    // which must be checked or not.
    void helloCheckedOnlyWhenItChangesSomething_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("checked");
        const auto steps = [](const char *text) {
            // Steps are split on spaces. A step of the form name:number carries a number, such as
            // a wait in milliseconds.
            return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        };
        QTest::newRow("listed, nothing expires") << steps("no-expiry") << false;
        QTest::newRow("listed from another address") << steps("no-expiry leave bob-says-ann") << true;
        QTest::newRow("not listed") << steps("no-expiry leave") << true;
        // Half of Every's 60 s is 30000 ms. At 29999 ms after the last checked hello, the final
        // one passes unchecked; at 30000 ms it is checked.
        QTest::newRow("just under half the interval") << steps("wait:29999") << false;
        QTest::newRow("half the interval") << steps("wait:30000") << true;
        // The pair at 20000 ms goes unchecked, so the final hello comes 30000 ms after the last
        // checked one and is checked. The half interval is counted from the last checked hello,
        // not the last hello.
        QTest::newRow("half the interval since the last checked one")
            << steps("wait:20000 pair wait:10000") << true;
        QTest::newRow("another interval") << steps("other-interval") << true;
        QTest::newRow("a deadline after sleep") << steps("sleep") << true;
        QTest::newRow("an answer to the own hello") << steps("own-hello") << true;
        // Sixteen forged pairs fill the hellos kept unchecked, so the next hello is checked;
        // fifteen leave room for one more.
        QTest::newRow("the kept ones full") << steps("forged-pairs:16") << true;
        QTest::newRow("one short of full") << steps("forged-pairs:15") << false;
        QTest::newRow("emptied by a checked hello") << steps("forged-pairs:16 pair") << false;
        QTest::newRow("emptied by accepting a new key") << steps("no-expiry forged-pairs:16 new-key") << false;
        QTest::newRow("emptied by forgetting the pin") << steps("no-expiry forged-pairs:16 forget") << false;
    }
    void helloCheckedOnlyWhenItChangesSomething()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, checked);
        Receiver receiver;
        Sender ann;
        Sender newComputer;
        QUdpSocket bob;
        QVERIFY(bob.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        // Every row starts with Ann pinned and listed and with expiry on.
        pinnedAndListed(receiver, ann);
        for (const QString &step : steps) {
            // "wait:29999" gives the name "wait" and the number 29999; a step without a colon
            // gives 0.
            const QString name = step.section(QLatin1Char(':'), 0, 0);
            const int number = step.section(QLatin1Char(':'), 1).toInt();
            if (name == QLatin1String("no-expiry")) {
                receiver.handler.setExpiryEnabled(false);
            } else if (name == QLatin1String("leave")) {
                deliver(receiver, ann.socket, Farewell);
                deliver(receiver, ann.socket, ann.companion(Companion::Kind::Farewell));
                QCOMPARE(receiver.roster.rosterText(), QString());
            } else if (name == QLatin1String("bob-says-ann")) {
                deliver(receiver, bob, Hello);
                QCOMPARE(receiver.roster.rosterText(), QStringLiteral(" Ann\r\n"));
            } else if (name == QLatin1String("wait")) {
                receiver.clock.advance(number);
            } else if (name == QLatin1String("pair")) {
                pair(receiver, ann);
            } else if (name == QLatin1String("other-interval")) {
                // A companion saying twice the interval, 120 s.
                pair(receiver, ann, ann.companion(Companion::Kind::Hello, QByteArrayLiteral(" Ann"), 2 * Every));
            } else if (name == QLatin1String("new-key")) {
                deliver(receiver, newComputer.socket, Farewell);
                deliver(receiver, newComputer.socket, newComputer.companion(Companion::Kind::Farewell));
                // The new key is offered by the farewell pair and accepted here.
                QVERIFY(receiver.verifier()->acceptOffered(QStringLiteral("127.0.0.1")));
                // From here ann signs with the accepted key, so her final pair is valid.
                ann.identity.swap(newComputer.identity);
            } else if (name == QLatin1String("forget")) {
                QVERIFY(receiver.verifier()->forget(QStringLiteral("127.0.0.1")));
                // With the pin forgotten, this pair pins her key again.
                pair(receiver, ann);
                QVERIFY(receiver.pins()->find(QStringLiteral("127.0.0.1")));
            } else if (name == QLatin1String("sleep")) {
                receiver.handler.recheckAfterSleep(false);
            } else if (name == QLatin1String("own-hello")) {
                receiver.handler.ownHelloSent();
            } else if (name == QLatin1String("forged-pairs")) {
                const QByteArray genuine = ann.companion(Companion::Kind::Hello, QByteArrayLiteral(" Ann"), Every);
                // Each forged companion carries a counter 1000 or more above the genuine one's,
                // and a signature that does not fit it.
                for (int i = 0; i < number; ++i)
                    pair(receiver, ann, forged(genuine, counterOf(genuine) + 1000 + quint64(i)));
                // Every forged pair was let through unchecked. pinnedAndListed's hellos were
                // checked, so the count started at 0.
                QCOMPARE(receiver.verifier()->counts().leftUnchecked, quint64(number));
            } else {
                QFAIL(qPrintable(step));
            }
        }
        // The final pair is judged by the counts it moves. A checked hello costs one signature
        // check and one acceptance; an unchecked one adds one to leftUnchecked.
        const Verifier::Counts before = receiver.verifier()->counts();
        pair(receiver, ann);
        const Verifier::Counts after = receiver.verifier()->counts();
        QCOMPARE(after.signatureChecks - before.signatureChecks, quint64(checked ? 1 : 0));
        QCOMPARE(after.accepted - before.accepted, quint64(checked ? 1 : 0));
        QCOMPARE(after.leftUnchecked - before.leftUnchecked, quint64(checked ? 0 : 1));
        QCOMPARE(receiver.roster.rosterText(), QStringLiteral(" Ann\r\n"));
    }

    // A hello let through unchecked, captured and sent again once Ann is gone by something other than her
    // checked farewell, adds nobody.
    void uncheckedHelloCannotBeReplayed_data()
    {
        QTest::addColumn<QString>("gone");
        QTest::newRow("silent for three intervals") << "expiry";
        QTest::newRow("not heard in time after sleep") << "sleep";
        QTest::newRow("a restart") << "restart";
        QTest::newRow("forged pairs beyond the kept ones, then silence") << "flood";
    }
    void uncheckedHelloCannotBeReplayed()
    {
        QFETCH(QString, gone);
        Receiver receiver;
        Sender ann;
        pinnedAndListed(receiver, ann);
        // This pair comes 1000 ms after the checked hello, far under half the interval, so it goes
        // unchecked and is captured.
        receiver.clock.advance(1000);
        pair(receiver, ann);
        const QByteArray captured = ann.lastCompanion;
        QCOMPARE(receiver.verifier()->counts().leftUnchecked, quint64(1));
        if (gone == QLatin1String("flood")) {
            // Twice as many forged pairs as are kept. leftUnchecked stops at MaxUnchecked, because
            // once the kept ones are full later hellos are no longer let through unchecked; Ann
            // stays listed.
            for (quint64 i = 0; i < 2 * Verifier::MaxUnchecked; ++i)
                pair(receiver, ann, forged(captured, counterOf(captured) + 1000 + i));
            QCOMPARE(receiver.verifier()->counts().leftUnchecked, quint64(Verifier::MaxUnchecked));
            QCOMPARE(receiver.roster.rosterText(), QStringLiteral(" Ann\r\n"));
        }
        if (gone == QLatin1String("sleep")) {
            receiver.handler.recheckAfterSleep(false);
            // After sleep the handler waits for a hello. 90000 ms, one and a half intervals, pass
            // without one, and Ann is removed.
            receiver.clock.advance(Every * 1000 * 3 / 2);
        } else if (gone == QLatin1String("restart")) {
            // The captured counter is the highest valid unchecked one, so it is written to the
            // file.
            receiver.verifier()->keepCounters();
            receiver.restart();
        } else {
            // Each interval is Every * 1000 ms, and SilentIntervals of them pass with no hello
            // from Ann.
            receiver.clock.advance(Every * 1000 * Freshness::SilentIntervals);
        }
        QCOMPARE(receiver.roster.rosterText(), QString());

        const Verifier::Counts before = receiver.verifier()->counts();
        // The captured pair, sent again.
        pair(receiver, ann, captured);
        receiver.clock.advance(Verifier::WindowMs);
        QCOMPARE(receiver.roster.rosterText(), QString());
        QCOMPARE(receiver.verifier()->counts().accepted, before.accepted);
        // Across a restart its counter refuses it; otherwise it is known as one let through unchecked.
        if (gone == QLatin1String("restart"))
            QCOMPARE(receiver.verifier()->counts().stale, before.stale + 1);
        else
            QCOMPARE(receiver.verifier()->counts().replayed, before.replayed + 1);
        // Ann herself still comes back.
        receiver.clock.advance(1000);
        // A fresh pair from Ann, checked because she is not listed, adds her again.
        pair(receiver, ann);
        QCOMPARE(receiver.roster.rosterText(), QStringLiteral(" Ann\r\n"));
    }

    // When the counter is kept, the highest valid hello let through unchecked gives it, not a forged one
    // above it nor a valid one below.
    void keptCounterIsTheHighestValidUnchecked()
    {
        Receiver receiver;
        Sender ann;
        pinnedAndListed(receiver, ann);
        // Two more pairs go unchecked; highest is the counter of the second.
        pair(receiver, ann);
        pair(receiver, ann);
        const quint64 highest = counterOf(ann.lastCompanion);
        // A forged companion above highest is also let through unchecked, which makes three.
        pair(receiver, ann, forged(ann.lastCompanion, highest + 1000));
        QCOMPARE(receiver.verifier()->counts().leftUnchecked, quint64(3));
        receiver.verifier()->keepCounters();
        receiver.restart();
        // The file keeps highest: neither the forged counter above it nor the earlier valid one
        // below it.
        QCOMPARE(receiver.pins()->find(QStringLiteral("127.0.0.1"))->counter, highest);
        // A fresh pair, with a counter above highest, lists Ann after the restart.
        pair(receiver, ann);
        QCOMPARE(receiver.roster.rosterText(), QStringLiteral(" Ann\r\n"));
    }

    // Forged companions that pair with a waiting plain datagram: the checks they cost stay bounded.
    void floodCostsBoundedChecks()
    {
        Receiver receiver;
        Sender ann;
        deliver(receiver, ann.socket, Hello);
        deliver(receiver, ann.socket, ann.companion(Companion::Kind::Hello));
        const quint64 before = receiver.verifier()->counts().signatureChecks;
        // A farewell waits for its companion.
        deliver(receiver, ann.socket, Farewell);
        QByteArray forged = ann.companion(Companion::Kind::Farewell);
        // One bit flipped at Companion::SignedSize leaves every copy below with a signature that
        // fails.
        forged[Companion::SignedSize] = char(forged[Companion::SignedSize] ^ 1);
        for (int i = 0; i < 200; ++i) {
            // Each with a fresh counter, so none is turned away before its signature is looked at.
            forged.replace(70, 8,
                           QByteArray::fromHex(QByteArray::number(0x7000000000000000ULL + quint64(i), 16)));
            deliver(receiver, ann.socket, forged);
        }
        const quint64 checks = receiver.verifier()->counts().signatureChecks - before;
        // At most ChecksBurst signatures are checked. The rest are counted unchecked, and Ann
        // stays listed.
        QVERIFY2(checks <= quint64(Verifier::ChecksBurst), qPrintable(QString::number(checks)));
        QVERIFY(receiver.verifier()->counts().unchecked >= 200 - quint64(Verifier::ChecksBurst));
        QCOMPARE(receiver.roster.rosterText(), QStringLiteral(" Ann\r\n"));
        // After a second the real companion is checked again.
        receiver.clock.advance(1000);
        deliver(receiver, ann.socket, Farewell);
        // 1000 ms later the real companion is checked, pairs with the farewell and removes Ann.
        deliver(receiver, ann.socket, ann.companion(Companion::Kind::Farewell));
        QCOMPARE(receiver.roster.rosterText(), QString());
    }

    void offMeansEveryPlainDatagramCounts()
    {
        Receiver receiver;
        Sender ann;
        deliver(receiver, ann.socket, Hello);
        deliver(receiver, ann.socket, ann.companion(Companion::Kind::Hello));
        // With verifying off, a plain farewell counts at once despite the pin.
        receiver.settings.setVerifyContacts(false);
        deliver(receiver, ann.socket, Farewell);
        QCOMPARE(receiver.roster.rosterText(), QString());
        receiver.settings.setVerifyContacts(true);
        // With verifying back on, a plain hello with no companion adds nobody, even past the
        // window.
        deliver(receiver, ann.socket, Hello);
        receiver.clock.advance(Verifier::WindowMs);
        QCOMPARE(receiver.roster.rosterText(), QString());
    }

    // The announcer sends each hello and farewell with its companion, to the same address and port.
    void announcerSendsTheCompanionAfterThePlainDatagram()
    {
        Receiver receiver;
        QUdpSocket peer;
        QVERIFY(peer.bind(QHostAddress::LocalHost, 0));
        QTemporaryDir folder;
        QString error;
        auto identity = Identity::open(folder.path(), &error);
        QVERIFY(identity);
        const Companion::PublicKey key = identity->publicKey();
        auto store = ContactFile::filledStore(
            folder.filePath(QStringLiteral("a.db")),
            {{QStringLiteral("Peer"), QStringLiteral("127.0.0.1"), QStringLiteral("Ann")}});
        // Datagrams go to the peer socket's port.
        UdpEndpoint endpoint(0, peer.localPort(), QHostAddress::LocalHost);
        Announcer announcer(store.get(), &endpoint, QStringLiteral("ANN"));
        Settings settings;
        // keepFresh with 7 minutes appears as the hello companion's interval: 7 * 60 = 420 s.
        settings.setKeepFresh(true);
        settings.setFreshMinutes(7);
        IncomingHandler handler(&endpoint, &receiver.roster);
        Verification verification(&handler, &announcer, &endpoint, store->database(),
                                  receiver.addresses.get(), &settings, &receiver.clock);
        // With an identity set, each plain datagram the announcer sends is followed by a
        // companion.
        verification.setIdentity(std::move(identity));
        QCOMPARE(announcer.sayHello(), 1);
        QCOMPARE(announcer.sayGoodbye(), 1);
        QList<QByteArray> got;
        QDeadlineTimer deadline(5000);
        // Collects until four datagrams have come or 5 s have passed, waiting up to 100 ms at a
        // time.
        while (got.size() < 4 && !deadline.hasExpired()) {
            if (peer.hasPendingDatagrams() || peer.waitForReadyRead(100)) {
                while (peer.hasPendingDatagrams())
                    got << peer.receiveDatagram().data();
            }
        }
        QCOMPARE(got.size(), 4);
        // The order is plain hello, its companion, plain farewell, its companion.
        QCOMPARE(got.at(0), QByteArrayLiteral("### Ann"));
        QCOMPARE(got.at(2), QByteArrayLiteral("*** Ann"));
        Companion::Fields hello;
        Companion::Fields farewell;
        QCOMPARE(Companion::parse(got.at(1), &hello), Companion::Parse::Ok);
        QCOMPARE(Companion::parse(got.at(3), &farewell), Companion::Parse::Ok);
        // Both companions parse and carry valid signatures.
        QVERIFY(Companion::signatureValid(got.at(1)) && Companion::signatureValid(got.at(3)));
        QCOMPARE(hello.kind, Companion::Kind::Hello);
        QCOMPARE(hello.publicKey, key);
        // The hello companion names the key " Ann" through its digest.
        QCOMPARE(hello.nameDigest, Companion::nameDigest(QByteArrayLiteral(" Ann")));
        QCOMPARE(hello.intervalSeconds, 7u * 60);
        QCOMPARE(farewell.kind, Companion::Kind::Farewell);
        QCOMPARE(farewell.intervalSeconds, 0u);
        // The farewell's counter is above the hello's.
        QVERIFY(farewell.counter > hello.counter);
    }
};

// Runs the tests without a GUI application; the moc include supplies the meta-object code for the
// class in this file.
QTEST_GUILESS_MAIN(TestVerifier)
#include "tst_verifier.moc"

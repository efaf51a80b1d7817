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
    QTemporaryDir dir;
    ManualClock clock;
    std::unique_ptr<ContactStore> store;
    std::unique_ptr<ContactAddresses> addresses;
    UdpEndpoint endpoint{0, 0, QHostAddress::LocalHost};
    RosterModule roster;
    IncomingHandler handler{&endpoint, &roster};
    Settings settings;
    std::unique_ptr<Announcer> announcer;
    std::unique_ptr<Verification> verification;
    QSignalSpy arrived{&endpoint, &UdpEndpoint::dataArrived};

    Receiver()
    {
        store = ContactFile::filledStore(
            dir.filePath(QStringLiteral("tavrin.db")),
            {{QStringLiteral("Ann"), QStringLiteral("127.0.0.1"), QStringLiteral("Me")}});
        addresses = std::make_unique<ContactAddresses>(store->database());
        announcer =
            std::make_unique<Announcer>(store.get(), &endpoint, QStringLiteral("ME"), addresses.get());
        verification = std::make_unique<Verification>(&handler, announcer.get(), &endpoint, store->database(),
                                                      addresses.get(), &settings, &clock);
    }
    Verifier *verifier() const { return verification->verifier(); }
    Pins *pins() const { return verification->pins(); }
};

// A sender on a loopback address of its own choosing, with a key of its own.
struct Sender
{
    QTemporaryDir dir;
    std::unique_ptr<Identity> identity;
    QUdpSocket socket;
    QByteArray lastCompanion;

    explicit Sender(const QString &address = QStringLiteral("127.0.0.1"))
    {
        QString error;
        identity = Identity::open(dir.path(), &error);
        if (!identity)
            qFatal("%s", qPrintable(error));
        if (!socket.bind(QHostAddress(address), 0))
            qFatal("cannot bind %s: %s", qPrintable(address), qPrintable(socket.errorString()));
    }
    QByteArray companion(Companion::Kind kind, const QByteArray &key = QByteArrayLiteral(" Ann"),
                         quint32 interval = 0)
    {
        lastCompanion = identity->companion(kind, key, interval);
        return lastCompanion;
    }
};

void deliver(Receiver &to, QUdpSocket &from, const QByteArray &payload)
{
    const qsizetype before = to.arrived.count();
    QCOMPARE(from.writeDatagram(payload, QHostAddress::LocalHost, to.endpoint.localPort()), payload.size());
    QTRY_COMPARE(to.arrived.count(), before + 1);
}

const QByteArray Hello = QByteArrayLiteral("### Ann");
const QByteArray Farewell = QByteArrayLiteral("*** Ann");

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
        QCOMPARE(pin->publicKey,
                 QByteArray(reinterpret_cast<const char *>(ann.identity->publicKey().data()), 32));
        QCOMPARE(pinsChanged.count(), 1);
        QCOMPARE(ContactFile::runSql(receiver.store->database()->path(),
                                     QStringLiteral("SELECT Address FROM pins")),
                 QStringList{QStringLiteral("127.0.0.1")});
    }

    void companionFirstAlsoPins()
    {
        Receiver receiver;
        Sender ann;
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
        deliver(receiver, ann.socket, Hello);
        deliver(receiver, ann.socket, ann.companion(Companion::Kind::Hello));
        deliver(receiver, ann.socket, Hello);
        deliver(receiver, ann.socket, ann.companion(Companion::Kind::Hello));
        QCOMPARE(receiver.verifier()->counts().accepted, quint64(1));
        deliver(receiver, ann.socket, Hello);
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

        QTest::newRow("forged hello") << false << steps("hello wait") << "";
        QTest::newRow("forged farewell") << true << steps("farewell wait") << ann;
        QTest::newRow("hello, then its companion") << false << steps("hello c-hello") << ann;
        QTest::newRow("companion, then its hello") << false << steps("c-hello hello") << ann;
        QTest::newRow("farewell, then its companion") << true << steps("farewell c-farewell") << "";
        QTest::newRow("companion, then its farewell") << true << steps("c-farewell farewell") << "";
        QTest::newRow("companion too late") << false << steps("hello wait c-hello") << "";
        QTest::newRow("hello too late") << false << steps("c-hello wait hello") << "";
        QTest::newRow("replayed hello companion") << false << steps("hello replay-hello wait") << "";
        QTest::newRow("replayed farewell companion") << true << steps("farewell replay-farewell wait") << ann;
        QTest::newRow("companion of the other kind") << false << steps("hello c-farewell wait") << "";
        QTest::newRow("companion for another name") << false << steps("hello c-hello-bob wait") << "";
        QTest::newRow("bad signature") << false << steps("hello bad-signature wait") << "";
        QTest::newRow("another key's companion") << false << steps("hello other-key wait") << "";
        QTest::newRow("a bad one does not spoil the good one")
            << false << steps("hello bad-signature c-hello") << ann;
        QTest::newRow("forged hellos before the real pair")
            << false << steps("hello hello hello c-hello") << ann;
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
        deliver(receiver, ann.socket, Hello);
        deliver(receiver, ann.socket, ann.companion(Companion::Kind::Hello));
        const QByteArray replayHello = ann.lastCompanion;
        QVERIFY(receiver.pins()->find(QStringLiteral("127.0.0.1")));
        deliver(receiver, ann.socket, ann.companion(Companion::Kind::Farewell));
        deliver(receiver, ann.socket, Farewell);
        const QByteArray replayFarewell = ann.lastCompanion;
        QCOMPARE(receiver.roster.rosterText(), QString());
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
                bad[Companion::SignedSize + 5] = char(bad[Companion::SignedSize + 5] ^ 0x20);
                deliver(receiver, ann.socket, bad);
            } else if (step == QLatin1String("other-key")) {
                // Mallory forges Ann's address, which loopback lets any socket on 127.0.0.1 have.
                deliver(receiver, ann.socket, mallory.companion(Companion::Kind::Hello));
            } else if (step == QLatin1String("truncated")) {
                deliver(receiver, ann.socket, ann.companion(Companion::Kind::Hello).chopped(1));
            } else if (step == QLatin1String("wait")) {
                receiver.clock.advance(Verifier::WindowMs);
            } else {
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
        for (int i = 0; i < 3; ++i) {
            deliver(receiver, annNewComputer.socket, Farewell);
            deliver(receiver, annNewComputer.socket, annNewComputer.companion(Companion::Kind::Farewell));
        }
        receiver.clock.advance(Verifier::WindowMs);
        QCOMPARE(receiver.roster.rosterText(), QStringLiteral(" Ann\r\n"));
        QCOMPARE(refused.count(), 1);
        QCOMPARE(refused.at(0).at(0).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(refused.at(0).at(1).toString(), annNewComputer.identity->fingerprint());
        QCOMPARE(receiver.verifier()->offeredFingerprint(QStringLiteral("127.0.0.1")),
                 annNewComputer.identity->fingerprint());

        QVERIFY(receiver.verifier()->acceptOffered(QStringLiteral("127.0.0.1")));
        QCOMPARE(receiver.pins()->find(QStringLiteral("127.0.0.1"))->publicKey,
                 QByteArray(reinterpret_cast<const char *>(annNewComputer.identity->publicKey().data()), 32));
        deliver(receiver, annNewComputer.socket, Farewell);
        deliver(receiver, annNewComputer.socket, annNewComputer.companion(Companion::Kind::Farewell));
        QCOMPARE(receiver.roster.rosterText(), QString());
        // The old key is the stranger now.
        deliver(receiver, ann.socket, Hello);
        deliver(receiver, ann.socket, ann.companion(Companion::Kind::Hello));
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
        QVERIFY(receiver.verifier()->forget(QStringLiteral("127.0.0.1")));
        QVERIFY(!receiver.pins()->find(QStringLiteral("127.0.0.1")));
        QCOMPARE(ContactFile::runSql(receiver.store->database()->path(),
                                     QStringLiteral("SELECT count(*) FROM pins")),
                 QStringList{QStringLiteral("0")});
        deliver(receiver, other.socket, Farewell);
        deliver(receiver, other.socket, other.companion(Companion::Kind::Farewell));
        QCOMPARE(receiver.pins()->find(QStringLiteral("127.0.0.1"))->publicKey,
                 QByteArray(reinterpret_cast<const char *>(other.identity->publicKey().data()), 32));
    }

    void lastCounterOutlivesTheRun()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kept.db"));
        Sender ann;
        QByteArray replay;
        {
            Receiver receiver;
            QVERIFY(QFile::copy(receiver.store->database()->path(), path));
        }
        // The same file, two runs: the second must refuse a companion the first accepted.
        for (int run = 0; run < 2; ++run) {
            Receiver receiver;
            receiver.verification.reset();
            receiver.addresses.reset();
            receiver.store = std::make_unique<ContactStore>(path);
            QVERIFY(receiver.store->database()->open());
            receiver.addresses = std::make_unique<ContactAddresses>(receiver.store->database());
            receiver.verification = std::make_unique<Verification>(
                &receiver.handler, receiver.announcer.get(), &receiver.endpoint, receiver.store->database(),
                receiver.addresses.get(), &receiver.settings, &receiver.clock);
            if (run == 0) {
                deliver(receiver, ann.socket, Hello);
                deliver(receiver, ann.socket, ann.companion(Companion::Kind::Hello));
                deliver(receiver, ann.socket, Farewell);
                deliver(receiver, ann.socket, ann.companion(Companion::Kind::Farewell));
                replay = ann.lastCompanion;
                QCOMPARE(receiver.roster.rosterText(), QString());
            } else {
                deliver(receiver, ann.socket, Farewell);
                deliver(receiver, ann.socket, replay);
                QCOMPARE(receiver.verifier()->counts().stale, quint64(1));
                QCOMPARE(receiver.verifier()->counts().accepted, quint64(0));
            }
        }
    }

    // Forged companions that pair with a waiting plain datagram: the checks they cost stay bounded.
    void floodCostsBoundedChecks()
    {
        Receiver receiver;
        Sender ann;
        deliver(receiver, ann.socket, Hello);
        deliver(receiver, ann.socket, ann.companion(Companion::Kind::Hello));
        const quint64 before = receiver.verifier()->counts().signatureChecks;
        deliver(receiver, ann.socket, Farewell);
        QByteArray forged = ann.companion(Companion::Kind::Farewell);
        forged[Companion::SignedSize] = char(forged[Companion::SignedSize] ^ 1);
        for (int i = 0; i < 200; ++i) {
            // Each with a fresh counter, so none is turned away before its signature is looked at.
            forged.replace(70, 8,
                           QByteArray::fromHex(QByteArray::number(0x7000000000000000ULL + quint64(i), 16)));
            deliver(receiver, ann.socket, forged);
        }
        const quint64 checks = receiver.verifier()->counts().signatureChecks - before;
        QVERIFY2(checks <= quint64(Verifier::ChecksBurst), qPrintable(QString::number(checks)));
        QVERIFY(receiver.verifier()->counts().unchecked >= 200 - quint64(Verifier::ChecksBurst));
        QCOMPARE(receiver.roster.rosterText(), QStringLiteral(" Ann\r\n"));
        // After a second the real companion is checked again.
        receiver.clock.advance(1000);
        deliver(receiver, ann.socket, Farewell);
        deliver(receiver, ann.socket, ann.companion(Companion::Kind::Farewell));
        QCOMPARE(receiver.roster.rosterText(), QString());
    }

    void offMeansEveryPlainDatagramCounts()
    {
        Receiver receiver;
        Sender ann;
        deliver(receiver, ann.socket, Hello);
        deliver(receiver, ann.socket, ann.companion(Companion::Kind::Hello));
        receiver.settings.setVerifyContacts(false);
        deliver(receiver, ann.socket, Farewell);
        QCOMPARE(receiver.roster.rosterText(), QString());
        receiver.settings.setVerifyContacts(true);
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
        UdpEndpoint endpoint(0, peer.localPort(), QHostAddress::LocalHost);
        Announcer announcer(store.get(), &endpoint, QStringLiteral("ANN"));
        Settings settings;
        settings.setKeepFresh(true);
        settings.setFreshMinutes(7);
        IncomingHandler handler(&endpoint, &receiver.roster);
        Verification verification(&handler, &announcer, &endpoint, store->database(),
                                  receiver.addresses.get(), &settings, &receiver.clock);
        verification.setIdentity(std::move(identity));
        QCOMPARE(announcer.sayHello(), 1);
        QCOMPARE(announcer.sayGoodbye(), 1);
        QList<QByteArray> got;
        QDeadlineTimer deadline(5000);
        while (got.size() < 4 && !deadline.hasExpired()) {
            if (peer.hasPendingDatagrams() || peer.waitForReadyRead(100)) {
                while (peer.hasPendingDatagrams())
                    got << peer.receiveDatagram().data();
            }
        }
        QCOMPARE(got.size(), 4);
        QCOMPARE(got.at(0), QByteArrayLiteral("### Ann"));
        QCOMPARE(got.at(2), QByteArrayLiteral("*** Ann"));
        Companion::Fields hello;
        Companion::Fields farewell;
        QCOMPARE(Companion::parse(got.at(1), &hello), Companion::Parse::Ok);
        QCOMPARE(Companion::parse(got.at(3), &farewell), Companion::Parse::Ok);
        QVERIFY(Companion::signatureValid(got.at(1)) && Companion::signatureValid(got.at(3)));
        QCOMPARE(hello.kind, Companion::Kind::Hello);
        QCOMPARE(hello.publicKey, key);
        QCOMPARE(hello.nameDigest, Companion::nameDigest(QByteArrayLiteral(" Ann")));
        QCOMPARE(hello.intervalSeconds, 7u * 60);
        QCOMPARE(farewell.kind, Companion::Kind::Farewell);
        QCOMPARE(farewell.intervalSeconds, 0u);
        QVERIFY(farewell.counter > hello.counter);
    }
};

QTEST_GUILESS_MAIN(TestVerifier)
#include "tst_verifier.moc"

// Tests of the presence core alone, with no widget anywhere: a copy's whole presence over real UDP on
// loopback and a real contact file, the answer rule, and the own name.
#include "contactfile.h"
#include "core/contacts/contactaddresses.h"
#include "core/contacts/contactstore.h"
#include "core/contacts/peopledatabase.h"
#include "core/contacts/pins.h"
#include "core/net/address.h"
#include "core/net/companion.h"
#include "core/net/udpendpoint.h"
#include "core/presence/identity.h"
#include "core/presence/presencecore.h"
#include "core/presence/verification.h"
#include "core/presence/rostermodule.h"
#include "core/settings/settings.h"
#include "manualclock.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include <functional>

#include <memory>

namespace {

// A copy on its own loopback address, all copies on one port, each listing the others; time on one clock.
struct Copy
{
    std::unique_ptr<PresenceCore> core;
    UdpEndpoint *endpoint = nullptr;
    Settings settings;
};

// A port free on every one of the addresses, found by holding it on each for a moment.
quint16 portFreeOn(const QStringList &addresses)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::vector<std::unique_ptr<QUdpSocket>> probes;
        quint16 port = 0;
        bool free = true;
        for (const QString &address : addresses) {
            probes.push_back(std::make_unique<QUdpSocket>());
            free = free && probes.back()->bind(QHostAddress(address), port);
            port = probes.back()->localPort();
        }
        if (free)
            return port;
    }
    qFatal("no port free on every test address");
}

void startCopy(Copy &copy, const QString &folder, quint16 port, const QString &own, const QString &address,
               const QStringList &others, ManualClock *clock)
{
    const QString path = folder + QLatin1Char('/') + own + QStringLiteral(".db");
    QList<ContactFile::Row> rows;
    for (const QString &other : others)
        rows.append({QStringLiteral("Other"), other, rows.isEmpty() ? QVariant(own) : QVariant()});
    ContactFile::seed(path, rows);
    auto *store = new ContactStore(path);
    if (!store->open())
        qFatal("cannot open %s", qPrintable(path));
    copy.endpoint = new UdpEndpoint(port, port, QHostAddress(address));
    if (!copy.endpoint->isListening())
        qFatal("%s", qPrintable(copy.endpoint->errorString()));
    copy.core = std::make_unique<PresenceCore>(store, copy.endpoint, own, &copy.settings, clock);
}

// Moves the clocks on a second at a time, letting every datagram sent meanwhile arrive before the next
// second; stops early when the check says so.
void runFor(const QList<ManualClock *> &clocks, qint64 ms, const std::function<bool()> &stop = {})
{
    for (qint64 done = 0; done < ms; done += 1000) {
        for (ManualClock *clock : clocks)
            clock->advance(1000);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (stop && stop())
            return;
    }
}

// What a peer socket has received so far, as text.
QStringList receivedBy(QUdpSocket &peer)
{
    QStringList received;
    while (peer.hasPendingDatagrams())
        received << QString::fromUtf8(peer.receiveDatagram().data());
    return received;
}

} // namespace

class TestPresenceCore : public QObject
{
    Q_OBJECT
private slots:
    // Hello in, roster, alert, own name stored, hello and farewell out, farewell in: one copy, no window.
    void wholePresenceThroughTheCoreAlone()
    {
        QUdpSocket peer;
        QVERIFY(peer.bind(QHostAddress::LocalHost, 0));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavrin.db"));
        ContactFile::filledStore(path,
                                 {{QStringLiteral("Bob"), QStringLiteral("127.0.0.1"), QVariant()},
                                  {QStringLiteral("Nobody"), QStringLiteral("not an address"), QVariant()}});
        auto *store = new ContactStore(path);
        QVERIFY(store->open());
        auto *endpoint = new UdpEndpoint(0, peer.localPort(), QHostAddress::LocalHost);
        QVERIFY2(endpoint->isListening(), qPrintable(endpoint->errorString()));
        Settings settings;
        settings.setAlertMe(true);
        PresenceCore core(store, endpoint, QStringLiteral("DESK1"), &settings);
        QSignalSpy arrived(&core, &PresenceCore::nameArrived);
        QSignalSpy left(&core, &PresenceCore::nameLeft);
        QSignalSpy alerts(&core, &PresenceCore::alertRequested);
        QSignalSpy changed(core.roster(), &RosterModule::changed);

        // Without a stored name the computer's name is announced.
        QCOMPARE(core.storedOwnName(), QString());
        QCOMPARE(core.senderName(), QStringLiteral("DESK1"));
        QCOMPARE(core.sayHello(), 1);
        QTRY_VERIFY(peer.hasPendingDatagrams());
        QCOMPARE(receivedBy(peer), QStringList{QStringLiteral("### DESK1")});

        peer.writeDatagram(QByteArray("### Bob"), QHostAddress::LocalHost, endpoint->localPort());
        QTRY_COMPARE(arrived.count(), 1);
        QCOMPARE(arrived.at(0).at(0).toString(), QStringLiteral(" Bob"));
        QCOMPARE(core.roster()->rosterText(), QStringLiteral(" Bob\r\n"));
        QCOMPARE(alerts.count(), 1);
        QVERIFY(changed.count() >= 1);

        QCOMPARE(core.setOwnName(QStringLiteral("Ann")), PresenceCore::OwnNameResult::Stored);
        QCOMPARE(ContactFile::storedOwnName(path), QStringLiteral("Ann"));
        QCOMPARE(core.storedOwnName(), QStringLiteral("Ann"));
        QCOMPARE(core.sayHello(), 1);
        QTRY_VERIFY(peer.hasPendingDatagrams());
        QCOMPARE(receivedBy(peer), QStringList{QStringLiteral("### Ann")});

        peer.writeDatagram(QByteArray("*** Bob"), QHostAddress::LocalHost, endpoint->localPort());
        QTRY_COMPARE(left.count(), 1);
        QCOMPARE(core.roster()->rosterText(), QString());
        QCOMPARE(alerts.count(), 2);

        QCOMPARE(core.sayGoodbye(), 1);
        QTRY_VERIFY(peer.hasPendingDatagrams());
        QCOMPARE(receivedBy(peer), QStringList{QStringLiteral("*** Ann")});
        // Alert Me follows the setting.
        settings.setAlertMe(false);
        core.handleText(QStringLiteral("### Cy"));
        QCOMPARE(alerts.count(), 2);
        QCOMPARE(arrived.count(), 2);
    }

    // The last counter accepted from a contact's key, not yet written, is written when the copy ends or the
    // computer goes to sleep.
    void lastCounterIsWrittenAtTheEndAndAtSleep_data()
    {
        QTest::addColumn<bool>("sleeps");
        QTest::newRow("the copy ends") << false;
        QTest::newRow("the computer sleeps") << true;
    }
    void lastCounterIsWrittenAtTheEndAndAtSleep()
    {
        QFETCH(bool, sleeps);
        QTemporaryDir dir;
        QString error;
        const std::unique_ptr<Identity> bob = Identity::open(dir.path(), &error);
        QVERIFY2(bob, qPrintable(error));
        QUdpSocket peer;
        QVERIFY(peer.bind(QHostAddress::LocalHost, 0));
        const QString path = dir.filePath(QStringLiteral("tavrin.db"));
        ContactFile::filledStore(path, {{QStringLiteral("Bob"), QStringLiteral("127.0.0.1"), QVariant()}});
        auto *store = new ContactStore(path);
        QVERIFY(store->open());
        auto *endpoint = new UdpEndpoint(0, peer.localPort(), QHostAddress::LocalHost);
        QVERIFY2(endpoint->isListening(), qPrintable(endpoint->errorString()));
        Settings settings;
        auto core = std::make_unique<PresenceCore>(store, endpoint, QStringLiteral("DESK1"), &settings);
        QSignalSpy arrived(endpoint, &UdpEndpoint::dataArrived);
        quint64 last = 0;
        for (const Companion::Kind kind : {Companion::Kind::Hello, Companion::Kind::Farewell}) {
            const bool hello = kind == Companion::Kind::Hello;
            const QByteArray companion = bob->companion(kind, QByteArrayLiteral(" Bob"), 0);
            Companion::Fields fields;
            QCOMPARE(Companion::parse(companion, &fields), Companion::Parse::Ok);
            last = fields.counter;
            peer.writeDatagram(hello ? QByteArray("### Bob") : QByteArray("*** Bob"), QHostAddress::LocalHost,
                               endpoint->localPort());
            peer.writeDatagram(companion, QHostAddress::LocalHost, endpoint->localPort());
            QTRY_COMPARE(arrived.count(), hello ? 2 : 4);
        }
        QCOMPARE(core->roster()->rosterText(), QString());
        Pins *pins = core->verification()->pins();
        QVERIFY(pins->find(QStringLiteral("127.0.0.1"))->counter < last);
        if (sleeps) {
            core->leave(PresenceCore::Absence::Asleep);
            QCOMPARE(pins->find(QStringLiteral("127.0.0.1"))->counter, last);
        } else {
            core.reset();
            QCOMPARE(ContactFile::runSql(path, QStringLiteral("SELECT Counter FROM pins")),
                     QStringList{QString::number(last)});
        }
    }

    // The own name's failures: nowhere to keep it, too long for one hello; an empty text stores the computer
    // name.
    void ownNameIsStoredOrRefusedWithTheReason()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavrin.db"));
        ContactFile::filledStore(path, {});
        auto *store = new ContactStore(path);
        QVERIFY(store->open());
        PresenceCore core(store, new UdpEndpoint(0, 0, QHostAddress::LocalHost), QStringLiteral("DESK1"));
        QCOMPARE(core.setOwnName(QStringLiteral("Ann")), PresenceCore::OwnNameResult::NoContact);

        ContactFile::seed(path,
                          {{QStringLiteral("Bob"), QStringLiteral("127.0.0.3"), QStringLiteral("Old")}});
        qsizetype room = 0;
        qsizetype size = 0;
        const QString tooLong(UdpEndpoint::MaxDatagramSize, QLatin1Char('x'));
        QCOMPARE(core.setOwnName(tooLong, nullptr, &room, &size), PresenceCore::OwnNameResult::TooLong);
        QCOMPARE(room, UdpEndpoint::MaxDatagramSize - 4);
        QCOMPARE(size, UdpEndpoint::MaxDatagramSize);
        QCOMPARE(ContactFile::storedOwnName(path), QStringLiteral("Old"));

        QCOMPARE(core.setOwnName(QString()), PresenceCore::OwnNameResult::Stored);
        QCOMPARE(ContactFile::storedOwnName(path), QStringLiteral("DESK1"));

        ContactFile::refuseChanges(path, true);
        QString reason;
        QCOMPARE(core.setOwnName(QStringLiteral("Ann"), &reason), PresenceCore::OwnNameResult::Failed);
        QVERIFY2(reason.contains(QStringLiteral("the medium refuses writes")), qPrintable(reason));
        QCOMPARE(ContactFile::storedOwnName(path), QStringLiteral("DESK1"));
    }

    void answerGoesOnlyToAContactWhoseNameIsNew_data()
    {
        QTest::addColumn<bool>("answering");
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("hellos");
        QTest::addColumn<int>("answers");
        QTest::newRow("a contact's new name") << true << "127.0.0.3" << 1 << 1;
        QTest::newRow("a repeated hello is not answered again") << true << "127.0.0.3" << 2 << 1;
        QTest::newRow("an address not in the table") << true << "127.0.0.4" << 1 << 0;
        QTest::newRow("Answer hellos off (the default)") << false << "127.0.0.3" << 1 << 0;
    }
    void answerGoesOnlyToAContactWhoseNameIsNew()
    {
        QFETCH(bool, answering);
        QFETCH(QString, from);
        QFETCH(int, hellos);
        QFETCH(int, answers);
        // Every copy listens on one port; here on its own loopback address.
        QUdpSocket peer;
        QVERIFY(peer.bind(QHostAddress(from), 0));
        const quint16 port = peer.localPort();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavrin.db"));
        ContactFile::filledStore(path,
                                 {{QStringLiteral("Bob"), QStringLiteral("127.0.0.3"), QStringLiteral("Ann")},
                                  {QStringLiteral("Cy"), QStringLiteral("127.0.0.5")}});
        auto *store = new ContactStore(path);
        QVERIFY(store->open());
        auto *endpoint = new UdpEndpoint(port, port, QHostAddress(QStringLiteral("127.0.0.2")));
        QVERIFY2(endpoint->isListening(), qPrintable(endpoint->errorString()));
        Settings settings;
        settings.setAnswerHellos(answering);
        PresenceCore core(store, endpoint, QStringLiteral("DESK1"), &settings);
        QSignalSpy arrived(endpoint, &UdpEndpoint::dataArrived);

        for (int i = 0; i < hellos; ++i)
            peer.writeDatagram(QByteArray("### Bob"), QHostAddress(QStringLiteral("127.0.0.2")), port);
        QTRY_COMPARE(arrived.count(), hellos);
        QStringList received;
        while (peer.hasPendingDatagrams())
            received << QString::fromUtf8(peer.receiveDatagram().data());
        QCOMPARE(received, QStringList(answers, QStringLiteral("### Ann")));
        QCOMPARE(core.roster()->rosterText(), QStringLiteral(" Bob\r\n"));
    }

    void twoCopiesStartedOneAfterTheOtherListEachOtherOnce()
    {
        // Copy A on 127.0.0.2 and copy B on 127.0.0.3, one port, each the other's only contact.
        QTemporaryDir dir;
        struct Copy
        {
            std::unique_ptr<PresenceCore> core;
            UdpEndpoint *endpoint = nullptr;
            Settings settings;
        };
        // A port free on both addresses, found by holding it on both for a moment.
        quint16 port = 0;
        {
            QUdpSocket probeA, probeB;
            QVERIFY(probeA.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
            QVERIFY(probeB.bind(QHostAddress(QStringLiteral("127.0.0.3")), probeA.localPort()));
            port = probeA.localPort();
        }
        const auto start = [&](Copy &copy, const QString &own, const QString &address, const QString &other) {
            const QString path = dir.filePath(own + QStringLiteral(".db"));
            ContactFile::filledStore(path, {{QStringLiteral("Other"), other, own}});
            auto *store = new ContactStore(path);
            if (!store->open())
                qFatal("cannot open %s", qPrintable(path));
            copy.endpoint = new UdpEndpoint(port, port, QHostAddress(address));
            if (!copy.endpoint->isListening())
                qFatal("%s", qPrintable(copy.endpoint->errorString()));
            copy.settings.setAnswerHellos(true);
            copy.settings.setSayHelloAtStart(true);
            copy.core = std::make_unique<PresenceCore>(store, copy.endpoint, own, &copy.settings);
            copy.core->sayHelloIfChosenAtStart();
        };
        Copy a;
        start(a, QStringLiteral("Ann"), QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3"));
        QSignalSpy atA(a.endpoint, &UdpEndpoint::dataArrived);
        // A's hello found nobody. B starts later and says hello: A answers, B answers that once, and it ends.
        Copy b;
        start(b, QStringLiteral("Bob"), QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.2"));
        QSignalSpy atB(b.endpoint, &UdpEndpoint::dataArrived);
        QTRY_COMPARE(b.core->roster()->rosterText(), QStringLiteral(" Ann\r\n"));
        QTRY_COMPARE(atA.count(), 2);
        QTest::qWait(300);
        QCOMPARE(atA.count(), 2); // B's hello and B's one answer
        QCOMPARE(atB.count(), 1); // A's one answer
        QCOMPARE(a.core->roster()->rosterText(), QStringLiteral(" Bob\r\n"));
        QCOMPARE(b.core->roster()->rosterText(), QStringLiteral(" Ann\r\n"));
    }

    // With "only my list" a stranger's hellos and farewells change nothing, a contact's work, whichever way
    // the IPv4 address is written on either side; off, every sender counts as before.
    void onlyMyListTakesContactsAlone_data()
    {
        QTest::addColumn<bool>("only");
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("taken");
        QTest::newRow("a contact, seen as IPv4-mapped by the dual socket") << true << "127.0.0.3" << true;
        QTest::newRow("a contact stored IPv4-mapped") << true << "127.0.0.5" << true;
        QTest::newRow("a contact past the first 20 rows") << true << "127.0.0.7" << true;
        QTest::newRow("a stranger") << true << "127.0.0.9" << false;
        QTest::newRow("a stranger with the option off") << false << "127.0.0.9" << true;
    }
    void onlyMyListTakesContactsAlone()
    {
        QFETCH(bool, only);
        QFETCH(QString, from);
        QFETCH(bool, taken);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavrin.db"));
        QList<ContactFile::Row> rows{
            {QStringLiteral("Bob"), QStringLiteral("127.0.0.3"), QStringLiteral("Ann")},
            {QStringLiteral("Cy"), QStringLiteral("::ffff:127.0.0.5"), QVariant()}};
        for (int i = 0; i < 30; ++i)
            rows.append({QStringLiteral("Filler"), QStringLiteral("192.0.2.%1").arg(i + 1), QVariant()});
        rows.append({QStringLiteral("Late"), QStringLiteral("127.0.0.7"), QVariant()});
        ContactFile::seed(path, rows);
        auto *store = new ContactStore(path);
        QVERIFY(store->open());
        // Bound to every address, as the program is: an IPv4 sender arrives in its IPv4-mapped form.
        auto *endpoint = new UdpEndpoint(0, 0);
        QVERIFY2(endpoint->isListening(), qPrintable(endpoint->errorString()));
        Settings settings;
        settings.setOnlyMyList(only);
        PresenceCore core(store, endpoint, QStringLiteral("DESK1"), &settings);
        QSignalSpy datagrams(endpoint, &UdpEndpoint::dataArrived);
        QSignalSpy left(&core, &PresenceCore::nameLeft);
        core.handleText(QStringLiteral("### Boss"));

        QUdpSocket peer;
        QVERIFY(peer.bind(QHostAddress(from), 0));
        const auto send = [&](const char *text) {
            peer.writeDatagram(QByteArray(text), QHostAddress::LocalHost, endpoint->localPort());
        };
        send("### Mallory");
        send("*** Boss");
        QTRY_COMPARE(datagrams.count(), 2);
        QCOMPARE(core.roster()->names(),
                 taken ? QStringList{QStringLiteral(" Mallory")} : QStringList{QStringLiteral(" Boss")});
        QCOMPARE(left.count(), taken ? 1 : 0);
        if (taken)
            QVERIFY(ContactAddress::sameHost(core.roster()->sender(QStringLiteral(" Mallory")),
                                             QHostAddress(from)));
        // Turned off while running, every sender counts again.
        settings.setOnlyMyList(false);
        send("### Eve");
        QTRY_VERIFY(core.roster()->isListed(QStringLiteral(" Eve")));
    }

    // Sleep and lock: one farewell when the first absence begins, one hello when the last ends, however often
    // each is told; nothing for a copy that never said hello, or for an absence whose option is off.
    void absencesSayGoodbyeAndHelloOncePerChange()
    {
        QUdpSocket peer;
        QVERIFY(peer.bind(QHostAddress::LocalHost, 0));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavrin.db"));
        ContactFile::seed(path,
                          {{QStringLiteral("Bob"), QStringLiteral("127.0.0.1"), QStringLiteral("Ann")}});
        auto *store = new ContactStore(path);
        QVERIFY(store->open());
        auto *endpoint = new UdpEndpoint(0, peer.localPort(), QHostAddress::LocalHost);
        Settings settings;
        PresenceCore core(store, endpoint, QStringLiteral("DESK1"), &settings);
        using A = PresenceCore::Absence;
        const auto heard = [&] {
            QTest::qWait(100);
            return receivedBy(peer);
        };

        // No hello said yet: sleeping and waking tell nobody, nor does the network coming back.
        QCOMPARE(core.leave(A::Asleep), 0);
        QCOMPARE(core.comeBack(A::Asleep), 0);
        QCOMPARE(core.helloAgain(), 0);
        QCOMPARE(heard(), QStringList());

        QCOMPARE(core.sayHello(), 1);
        QCOMPARE(heard(), QStringList{QStringLiteral("### Ann")});
        // The screen lock is off by default.
        QCOMPARE(core.leave(A::Locked), 0);
        QCOMPARE(core.comeBack(A::Locked), 0);
        settings.setLeaveWhileLocked(true);
        for (int i = 0; i < 3; ++i)
            core.leave(A::Asleep);
        core.leave(A::Locked);
        QVERIFY(core.isAway());
        QCOMPARE(core.helloAgain(), 0);
        QCOMPARE(heard(), QStringList{QStringLiteral("*** Ann")});
        // Awake but still locked: nothing yet; unlocked, however often: one hello.
        core.comeBack(A::Asleep);
        QCOMPARE(heard(), QStringList());
        for (int i = 0; i < 3; ++i)
            core.comeBack(A::Locked);
        QCOMPARE(heard(), QStringList{QStringLiteral("### Ann")});
        QCOMPARE(core.helloAgain(), 1);
        QCOMPARE(heard(), QStringList{QStringLiteral("### Ann")});

        // Say Hello by hand while away: here again, so unlocking later says nothing more.
        core.leave(A::Locked);
        QCOMPARE(core.sayHello(), 1);
        QCOMPARE(core.comeBack(A::Locked), 0);
        QCOMPARE(heard(), (QStringList{QStringLiteral("*** Ann"), QStringLiteral("### Ann")}));

        // Sleep turned off: the computer's sleep and the network tell nobody.
        settings.setLeaveWhileAsleep(false);
        QCOMPARE(core.leave(A::Asleep), 0);
        QCOMPARE(core.helloAgain(), 0);
        QCOMPARE(heard(), QStringList());
    }

    // Keeping presence fresh: no timer at all while it is off; while on, one, at the interval less a little
    // jitter, and only while hello has been said and this copy is not away.
    void keepFreshRunsOneTimerAndNoneWhenOff()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavrin.db"));
        ContactFile::seed(path,
                          {{QStringLiteral("Bob"), QStringLiteral("127.0.0.1"), QStringLiteral("Ann")}});
        auto *store = new ContactStore(path);
        QVERIFY(store->open());
        Settings settings;
        settings.setLeaveWhileLocked(true);
        ManualClock clock;
        PresenceCore core(store, new UdpEndpoint(0, 0, QHostAddress::LocalHost), QStringLiteral("DESK1"),
                          &settings, &clock);
        core.sayHello();
        core.handleText(QStringLiteral("### Bob"));
        QCOMPARE(clock.activeTimers(), 0);

        settings.setKeepFresh(true);
        settings.setFreshMinutes(2);
        QCOMPARE(clock.activeTimers(), 1);
        const qint64 due = clock.nextDue() - clock.nowMs();
        QVERIFY2(due <= 120000 && due >= 108000, qPrintable(QString::number(due)));
        core.leave(PresenceCore::Absence::Locked);
        QCOMPARE(clock.activeTimers(), 0);
        core.comeBack(PresenceCore::Absence::Locked);
        QCOMPARE(clock.activeTimers(), 1);
        settings.setKeepFresh(false);
        QCOMPARE(clock.activeTimers(), 0);
    }

    // The login manager's lock and the screen saver's are two sources: the copy is locked while either says
    // so, and says hello again only when both have ended, in whichever order.
    void theCopyStaysLockedWhileAnySourceSaysLocked_data()
    {
        QTest::addColumn<QString>("events"); // L/l: the login manager locks/unlocks; S/s: the screen saver
        QTest::addColumn<QString>("heard");  // after each event: - nothing, G goodbye, H hello
        QTest::newRow("the saver ends first") << "LSsl"
                                              << "G--H";
        QTest::newRow("the login manager ends first") << "LSls"
                                                      << "G--H";
        QTest::newRow("the saver alone") << "Ss"
                                         << "GH";
        QTest::newRow("an end told twice") << "LSssl"
                                           << "G---H";
        QTest::newRow("the saver ends what it never began") << "Lsl"
                                                            << "G-H";
    }
    void theCopyStaysLockedWhileAnySourceSaysLocked()
    {
        QFETCH(QString, events);
        QFETCH(QString, heard);
        QUdpSocket peer;
        QVERIFY(peer.bind(QHostAddress::LocalHost, 0));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavrin.db"));
        ContactFile::seed(path,
                          {{QStringLiteral("Bob"), QStringLiteral("127.0.0.1"), QStringLiteral("Ann")}});
        auto *store = new ContactStore(path);
        QVERIFY(store->open());
        Settings settings;
        settings.setLeaveWhileLocked(true);
        PresenceCore core(store, new UdpEndpoint(0, peer.localPort(), QHostAddress::LocalHost),
                          QStringLiteral("DESK1"), &settings);
        QCOMPARE(core.sayHello(), 1);
        QTRY_VERIFY(peer.hasPendingDatagrams());
        QCOMPARE(receivedBy(peer), QStringList{QStringLiteral("### Ann")});
        using A = PresenceCore::Absence;
        for (int i = 0; i < events.size(); ++i) {
            const QChar event = events.at(i);
            const A source = event.toLower() == QLatin1Char('l') ? A::Locked : A::ScreenLocked;
            event.isUpper() ? core.leave(source) : core.comeBack(source);
            const QChar expected = heard.at(i);
            const QStringList want = expected == QLatin1Char('G')   ? QStringList{QStringLiteral("*** Ann")}
                                     : expected == QLatin1Char('H') ? QStringList{QStringLiteral("### Ann")}
                                                                    : QStringList();
            if (!want.isEmpty())
                QTRY_VERIFY(peer.hasPendingDatagrams());
            QCOMPARE(receivedBy(peer), want);
        }
    }

    // "Keep presence fresh" end to end on a short interval: a press between two repeats never makes the
    // hearer take this copy as gone; once the copy is silent it goes within three intervals.
    void aPressBetweenRepeatsNeverMakesAHearerDropTheCopy()
    {
        QTemporaryDir dir;
        ManualClock clock;
        const QString a = QStringLiteral("127.0.0.2");
        const QString b = QStringLiteral("127.0.0.3");
        const quint16 port = portFreeOn({a, b});
        Copy ann;
        Copy bob;
        for (Copy *copy : {&ann, &bob}) {
            copy->settings.setKeepFresh(true);
            copy->settings.setFreshMinutes(5);
        }
        startCopy(ann, dir.path(), port, QStringLiteral("Ann"), a, {b}, &clock);
        startCopy(bob, dir.path(), port, QStringLiteral("Bob"), b, {a}, &clock);
        QSignalSpy left(bob.core.get(), &PresenceCore::nameLeft);
        ann.core->sayHello();
        QTRY_VERIFY(bob.core->roster()->isListed(QStringLiteral(" Ann")));
        // A press a minute later: Bob takes a minute as Ann's interval.
        runFor({&clock}, 60 * 1000);
        ann.core->sayHello();
        runFor({&clock}, 40 * 60 * 1000, [&] { return !left.isEmpty(); });
        QCOMPARE(left.count(), 0);
        QVERIFY(bob.core->roster()->isListed(QStringLiteral(" Ann")));

        // Ann's copy goes without a word: Bob lets her go within three of her intervals.
        const qint64 silentFrom = clock.nowMs();
        ann.core.reset();
        runFor({&clock}, 20 * 60 * 1000, [&] { return !left.isEmpty(); });
        QCOMPARE(left.count(), 1);
        QVERIFY(clock.nowMs() - silentFrom <= 3 * 5 * 60 * 1000 + 1000);
    }

    // After this copy slept (it heard nobody meanwhile): a name that repeats and is not heard within half as
    // much again as its interval goes; a name whose copy answered before and does not answer the hello said
    // on waking goes within seconds; a name about which nothing is known stays. Names that are still there
    // stay.
    void afterSleepOnlyNamesThatWouldHaveBeenHeardGo_data()
    {
        QTest::addColumn<bool>("stillThere");
        QTest::newRow("everyone left while this copy slept") << false;
        QTest::newRow("everyone is still there") << true;
    }
    void afterSleepOnlyNamesThatWouldHaveBeenHeardGo()
    {
        QFETCH(bool, stillThere);
        QTemporaryDir dir;
        // Ann's computer sleeps, and no time passes for her meanwhile; the others' goes on.
        ManualClock annTime;
        ManualClock world;
        const QString me = QStringLiteral("127.0.0.2");
        const QString repeater = QStringLiteral("127.0.0.3");
        const QString answerer = QStringLiteral("127.0.0.4");
        const QString quiet = QStringLiteral("127.0.0.5");
        const quint16 port = portFreeOn({me, repeater, answerer, quiet});
        Copy ann, rex, abe, quinn;
        ann.settings.setKeepFresh(true);
        ann.settings.setLeaveWhileAsleep(true);
        rex.settings.setKeepFresh(true);
        rex.settings.setFreshMinutes(2);
        abe.settings.setAnswerHellos(true);
        startCopy(ann, dir.path(), port, QStringLiteral("Ann"), me, {repeater, answerer, quiet}, &annTime);
        startCopy(rex, dir.path(), port, QStringLiteral("Rex"), repeater, {me}, &world);
        startCopy(abe, dir.path(), port, QStringLiteral("Abe"), answerer, {me}, &world);
        startCopy(quinn, dir.path(), port, QStringLiteral("Quinn"), quiet, {me}, &world);
        const QList<ManualClock *> both{&annTime, &world};
        rex.core->sayHello();
        quinn.core->sayHello();
        runFor(both, 10 * 1000);
        ann.core->sayHello();
        const auto listed = [&] {
            QStringList names = ann.core->roster()->names();
            names.sort();
            return names;
        };
        const QStringList all{QStringLiteral(" Abe"), QStringLiteral(" Quinn"), QStringLiteral(" Rex")};
        runFor(both, 5 * 60 * 1000);
        QCOMPARE(listed(), all);

        QVERIFY(ann.core->leave(PresenceCore::Absence::Asleep) > 0);
        QTRY_VERIFY(!abe.core->roster()->isListed(QStringLiteral(" Ann")));
        ann.endpoint->blockSignals(true);
        runFor({&world}, 10 * 1000);
        if (!stillThere) {
            rex.core.reset();
            abe.core.reset();
            quinn.core.reset();
        }
        runFor({&world}, 30 * 60 * 1000);
        // What arrived while asleep is not heard.
        QCoreApplication::processEvents();
        ann.endpoint->blockSignals(false);
        ann.core->wokeUp();
        QCOMPARE(listed(), all);
        runFor(both, 4 * 60 * 1000);
        QCOMPARE(listed(), stillThere ? all : QStringList{QStringLiteral(" Quinn")});
    }

    // With another program holding the contact file locked, hellos from contacts never wait on the file:
    // the answer and the "only my list" look-up use what was read before. A wait on the lock takes
    // PeopleDatabase::BusyTimeoutMs or more; a hello handled without one is three orders of magnitude
    // quicker, so one slow hello is put down to load, two or more to waiting. The file is locked as soon as
    // the event loop has run once, before any hello came: the addresses were read at start all the same.
    void aLockedContactFileNeverHoldsUpIncomingHellos_data()
    {
        QTest::addColumn<bool>("onlyMyList");
        QTest::newRow("only my list") << true;
        QTest::newRow("anyone") << false;
    }
    void aLockedContactFileNeverHoldsUpIncomingHellos()
    {
        QFETCH(bool, onlyMyList);
        constexpr int Contacts = 10;
        std::vector<std::unique_ptr<QUdpSocket>> peers;
        QList<ContactFile::Row> rows;
        quint16 port = 0;
        for (int i = 0; i < Contacts; ++i) {
            const QString address = QStringLiteral("127.0.0.%1").arg(i + 3);
            peers.push_back(std::make_unique<QUdpSocket>());
            QVERIFY(peers.back()->bind(QHostAddress(address), port));
            port = peers.back()->localPort();
            rows.append(
                {QStringLiteral("Bob"), address, i == 0 ? QVariant(QStringLiteral("Ann")) : QVariant()});
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavrin.db"));
        ContactFile::seed(path, rows);
        auto *store = new ContactStore(path);
        QVERIFY(store->open());
        auto *endpoint = new UdpEndpoint(0, port, QHostAddress::LocalHost);
        Settings settings;
        settings.setAnswerHellos(true);
        settings.setOnlyMyList(onlyMyList);
        PresenceCore core(store, endpoint, QStringLiteral("DESK1"), &settings);
        QCoreApplication::processEvents();
        ContactFile::Connection other(path);
        other.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        other.exec(QStringLiteral("UPDATE people SET Person = 'Held'"));

        QStringList slow;
        qint64 longest = 0;
        for (int i = 0; i < 6 * Contacts; ++i) {
            // A new name each time from each contact in turn: every contact is answered once.
            QUdpSocket &peer = *peers[std::size_t(i % Contacts)];
            QElapsedTimer handling;
            handling.start();
            peer.writeDatagram(QStringLiteral("### Bob %1").arg(i).toUtf8(), QHostAddress::LocalHost,
                               endpoint->localPort());
            peer.writeDatagram(QStringLiteral("*** Bob %1").arg(i).toUtf8(), QHostAddress::LocalHost,
                               endpoint->localPort());
            QTRY_COMPARE(core.roster()->incomingText(), QStringLiteral("*** Bob %1").arg(i));
            longest = std::max(longest, handling.elapsed());
            if (handling.elapsed() >= PeopleDatabase::BusyTimeoutMs)
                slow << QString::number(handling.elapsed());
            // Past the look-up's quiet second now and then, so that it looks at the file again.
            if (i % 10 == 9)
                QTest::qWait(int(ContactAddresses::CheckEveryMs) + 50);
        }
        qInfo("with the file locked: the longest hello and farewell took %lld ms", longest);
        QVERIFY2(slow.size() <= 1, qPrintable(QStringLiteral("hellos that waited (ms): ") + slow.join(u' ')));
        QCOMPARE(core.senderName(), QStringLiteral("Ann"));
        // Each contact was answered, as the name read before; again only after the answer gap.
        for (int i = 0; i < Contacts; ++i) {
            QTRY_VERIFY(peers[std::size_t(i)]->hasPendingDatagrams());
            const QStringList answers = receivedBy(*peers[std::size_t(i)]);
            QVERIFY(!answers.isEmpty() && answers.size() <= 2);
            QCOMPARE(answers.count(QStringLiteral("### Ann")), answers.size());
        }
        other.exec(QStringLiteral("ROLLBACK"));
    }
};

QTEST_GUILESS_MAIN(TestPresenceCore)
#include "tst_presencecore.moc"

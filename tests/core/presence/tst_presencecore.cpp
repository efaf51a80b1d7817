// Tests of the presence core alone, with no widget anywhere: a copy's whole presence over real UDP on
// loopback and a real contact file, the answer rule, and the own name.
#include "contactfile.h"
#include "core/contacts/contactstore.h"
#include "core/net/address.h"
#include "core/net/udpendpoint.h"
#include "core/presence/presencecore.h"
#include "core/presence/rostermodule.h"
#include "core/settings/settings.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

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
        PresenceCore core(store, new UdpEndpoint(0, 0, QHostAddress::LocalHost), QStringLiteral("DESK1"),
                          &settings);
        const auto running = [&core] {
            QList<int> intervals;
            for (const QTimer *timer : core.findChildren<QTimer *>()) {
                if (timer->isActive())
                    intervals << timer->interval();
            }
            return intervals;
        };
        core.sayHello();
        core.handleText(QStringLiteral("### Bob"));
        QCOMPARE(running(), QList<int>());

        settings.setKeepFresh(true);
        settings.setFreshMinutes(2);
        QCOMPARE(running().size(), 1);
        QVERIFY2(running().at(0) <= 120000 && running().at(0) >= 108000,
                 qPrintable(QString::number(running().at(0))));
        core.leave(PresenceCore::Absence::Locked);
        QCOMPARE(running(), QList<int>());
        core.comeBack(PresenceCore::Absence::Locked);
        QCOMPARE(running().size(), 1);
        settings.setKeepFresh(false);
        QCOMPARE(running(), QList<int>());
    }
};

QTEST_GUILESS_MAIN(TestPresenceCore)
#include "tst_presencecore.moc"

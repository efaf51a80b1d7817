// Tests of the handling of arriving datagrams: roster changes and alerts, and the road from a real socket.
#include "core/net/udpendpoint.h"
#include "core/presence/incominghandler.h"
#include "core/presence/rostermodule.h"
#include "manualclock.h"

#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

class TestIncomingHandler : public QObject
{
    Q_OBJECT
private slots:
    // A copy answered this one's hello when its hello came within AnswerWithinMs of it, the edge included;
    // after a sleep it must answer again or go. One that came later is not known to answer, and stays.
    void answeredBeforeIsLearntOnlyWithinTheAnswerTime()
    {
        UdpEndpoint endpoint(0, 0, QHostAddress::LocalHost);
        RosterModule roster;
        ManualClock clock(0);
        IncomingHandler handler(&endpoint, &roster, &clock);
        handler.setExpiryEnabled(true);
        handler.ownHelloSent();
        clock.advance(IncomingHandler::AnswerWithinMs);
        handler.handleText(QStringLiteral("### Abe"));
        clock.advance(1);
        handler.handleText(QStringLiteral("### Cy"));
        clock.advance(60 * 1000);
        handler.recheckAfterSleep(true);
        clock.advance(IncomingHandler::AnswerWithinMs + 1);
        QCOMPARE(roster.names(), QStringList{QStringLiteral(" Cy")});
    }

    void decides_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("alertOn");
        QTest::addColumn<QString>("rosterText");
        QTest::addColumn<int>("alerts");
        QTest::addColumn<QString>("comings"); // what nameArrived (+) and nameLeft (-) told

        const QStringList bob{QStringLiteral(" Bob")};
        const QStringList none;
        QStringList twenty;
        for (int i = 1; i <= 20; ++i)
            twenty << QStringLiteral(" p%1").arg(i);
        const QString twentyText = twenty.join(QLatin1String("\r\n"));

        QTest::newRow("farewell listed, alert off") << bob << "*** Bob" << false << "" << 0 << "- Bob";
        QTest::newRow("farewell listed, alert on") << bob << "*** Bob" << true << "" << 1 << "- Bob";
        QTest::newRow("farewell not listed, alert on") << none << "*** Bob" << true << "" << 1 << "";
        QTest::newRow("farewell not listed, alert off") << bob << "*** Ann" << false << " Bob\r\n" << 0 << "";
        QTest::newRow("new hello, alert on") << none << "### Bob" << true << " Bob\r\n" << 1 << "+ Bob";
        QTest::newRow("new hello, alert off") << none << "### Bob" << false << " Bob\r\n" << 0 << "+ Bob";
        QTest::newRow("repeated hello, alert on") << bob << "### Bob" << true << " Bob\r\n" << 0 << "";
        QTest::newRow("hello to a full roster, alert on")
            << twenty << "### Zed" << true << twentyText << 1 << "";
        QTest::newRow("hello to a full roster, alert off")
            << twenty << "### Zed" << false << twentyText << 0 << "";
        QTest::newRow("bare marker, alert on") << none << "###" << true << "" << 0 << "";
        QTest::newRow("foreign marker, alert on") << bob << "!!! Bob" << true << " Bob\r\n" << 0 << "";
        QTest::newRow("lower-level lookalike") << bob << "** Bob" << true << " Bob\r\n" << 0 << "";
    }
    void decides()
    {
        QFETCH(QStringList, listed);
        QFETCH(QString, text);
        QFETCH(bool, alertOn);
        QFETCH(QString, rosterText);
        QFETCH(int, alerts);
        QFETCH(QString, comings);

        UdpEndpoint endpoint(0, 0, QHostAddress::LocalHost);
        RosterModule roster;
        for (const QString &key : listed)
            roster.addName(key);
        IncomingHandler handler(&endpoint, &roster);
        handler.setAlertEnabled(alertOn);
        // The alert must come before a farewell's removal.
        QStringList rosterAtAlert;
        connect(&handler, &IncomingHandler::alertRequested, this,
                [&] { rosterAtAlert << roster.rosterText(); });

        QStringList told;
        connect(&handler, &IncomingHandler::nameArrived, this,
                [&](const QString &key) { told << QLatin1Char('+') + key; });
        connect(&handler, &IncomingHandler::nameLeft, this,
                [&](const QString &key) { told << QLatin1Char('-') + key; });

        handler.handleText(text);

        QCOMPARE(told.join(QLatin1Char(',')), comings);
        QCOMPARE(roster.incomingText(), text);
        QCOMPARE(roster.rosterText(), rosterText);
        QCOMPARE(rosterAtAlert.size(), alerts);
        if (alerts && text.startsWith(QLatin1String("***")) && !listed.isEmpty() &&
            listed.first() == QLatin1String(" Bob"))
            QVERIFY(rosterAtAlert.first().contains(QLatin1String(" Bob")));
    }

    void datagramFromRealSocketReachesRoster()
    {
        UdpEndpoint endpoint(0, 0, QHostAddress::LocalHost);
        QVERIFY2(endpoint.isListening(), qPrintable(endpoint.errorString()));
        RosterModule roster;
        IncomingHandler handler(&endpoint, &roster);
        QSignalSpy arrivals(&endpoint, &UdpEndpoint::dataArrived);

        QUdpSocket sender;
        const QByteArray hello("### Ann");
        QCOMPARE(sender.writeDatagram(hello, QHostAddress::LocalHost, endpoint.localPort()),
                 qint64(hello.size()));
        QTRY_COMPARE(roster.rosterText(), QStringLiteral(" Ann\r\n"));
        QCOMPARE(arrivals.count(), 1);

        QCOMPARE(sender.writeDatagram(QByteArray("*** Ann"), QHostAddress::LocalHost, endpoint.localPort()),
                 qint64(7));
        QTRY_COMPARE(arrivals.count(), 2);
        QCOMPARE(roster.rosterText(), QString());
    }

    // A name keeps the address of the datagram that added it: a later hello of the same name from elsewhere
    // does not move it, and a name that came and went comes back with its new sender.
    void addedNameKeepsTheSenderThatBroughtIt()
    {
        UdpEndpoint endpoint(0, 0, QHostAddress::LocalHost);
        RosterModule roster;
        IncomingHandler handler(&endpoint, &roster);
        int handled = 0;
        connect(&endpoint, &UdpEndpoint::dataArrived, this, [&] { ++handled; });
        const auto sendFrom = [&](const char *host, const char *text) {
            QUdpSocket socket;
            QVERIFY(socket.bind(QHostAddress(QString::fromLatin1(host)), 0));
            const int before = handled;
            socket.writeDatagram(QByteArray(text), QHostAddress::LocalHost, endpoint.localPort());
            QTRY_COMPARE(handled, before + 1);
        };
        const QHostAddress second(QStringLiteral("127.0.0.2")), third(QStringLiteral("127.0.0.3"));
        sendFrom("127.0.0.2", "### Ann");
        QCOMPARE(roster.sender(u" Ann"), second);
        sendFrom("127.0.0.3", "### Ann");
        QCOMPARE(roster.sender(u" Ann"), second);
        sendFrom("127.0.0.3", "*** Ann");
        QCOMPARE(roster.sender(u" Ann"), QHostAddress());
        sendFrom("127.0.0.3", "### Ann");
        QCOMPARE(roster.sender(u" Ann"), third);
    }

    // The handler's one timer follows the earliest expiry of all names, whichever came last: each name
    // goes exactly when three of its intervals have passed without a hello, not sooner and not later.
    void theOneExpiryTimerFollowsTheEarliestName()
    {
        constexpr qint64 Minute = 60 * 1000;
        UdpEndpoint endpoint(0, 0, QHostAddress::LocalHost);
        RosterModule roster;
        ManualClock clock(0);
        IncomingHandler handler(&endpoint, &roster, &clock);
        handler.setExpiryEnabled(true);
        QSignalSpy left(&handler, &IncomingHandler::nameLeft);
        const auto at = [&](qint64 minutes, const char *text) {
            clock.advance(minutes * Minute - clock.nowMs());
            handler.handleText(QString::fromLatin1(text));
        };
        // Ann repeats every 5 minutes (gone at 20), Bob every minute (gone at 9), Cy every 2 (gone at 14).
        at(0, "### Ann");
        at(5, "### Ann");
        QCOMPARE(clock.nextDue(), 20 * Minute);
        at(5, "### Bob");
        at(6, "### Bob");
        QCOMPARE(clock.nextDue(), 9 * Minute);
        at(6, "### Cy");
        at(8, "### Cy");
        // A later expiry never moves the timer away from an earlier one.
        QCOMPARE(clock.nextDue(), 9 * Minute);
        QCOMPARE(clock.activeTimers(), 1);

        clock.advance(9 * Minute - 1 - clock.nowMs());
        QCOMPARE(left.count(), 0);
        clock.advance(1);
        QCOMPARE(left.count(), 1);
        QCOMPARE(left.takeFirst().at(0).toString(), QStringLiteral(" Bob"));
        QCOMPARE(clock.nextDue(), 14 * Minute);
        clock.advance(14 * Minute - 1 - clock.nowMs());
        QCOMPARE(left.count(), 0);
        clock.advance(1);
        QCOMPARE(left.count(), 1);
        QCOMPARE(left.takeFirst().at(0).toString(), QStringLiteral(" Cy"));
        clock.advance(20 * Minute - 1 - clock.nowMs());
        QCOMPARE(left.count(), 0);
        clock.advance(1);
        QCOMPARE(left.count(), 1);
        QCOMPARE(roster.names(), QStringList());
        QCOMPARE(clock.activeTimers(), 0);
    }
};

QTEST_GUILESS_MAIN(TestIncomingHandler)
#include "tst_incominghandler.moc"

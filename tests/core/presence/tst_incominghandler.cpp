// Tests of the handling of arriving datagrams: roster changes and alerts, and the road from a real socket.
#include "core/net/udpendpoint.h"
#include "core/presence/incominghandler.h"
#include "core/presence/rostermodule.h"

#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

class TestIncomingHandler : public QObject
{
    Q_OBJECT
private slots:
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
};

QTEST_GUILESS_MAIN(TestIncomingHandler)
#include "tst_incominghandler.moc"

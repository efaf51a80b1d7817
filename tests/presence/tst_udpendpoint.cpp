// Tests of the UDP endpoint on loopback: one signal per datagram, whole datagrams, sending, port in use.
#include "presence/udpendpoint.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

class TestUdpEndpoint : public QObject
{
    Q_OBJECT
private slots:
    // Each row's text is what readText must give back for the payload, so the rows cover the
    // ordinary, undecodable, zero-length and maximum-size cases.
    void eachDatagramArrivesWholeAsOneSignal_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("text");
        QTest::newRow("hello") << QByteArray("### Ann") << QStringLiteral("### Ann");
        // The expected text maps each byte to the code point of the same value, so undecodable
        // bytes must come back one character each, not be dropped or replaced.
        QTest::newRow("invalid utf-8") << QByteArray("### \xff\xfe\xc3") << QStringLiteral("### \u00ff\u00fe\u00c3");
        QTest::newRow("empty") << QByteArray() << QString();
        // A payload of exactly MaxDatagramSize bytes must still arrive in one piece; fromLatin1
        // keeps one character per byte, so the expected length equals the byte count.
        const QByteArray largest(UdpEndpoint::MaxDatagramSize, 'x');
        QTest::newRow("largest") << largest << QString::fromLatin1(largest);
    }
    void eachDatagramArrivesWholeAsOneSignal()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, text);
        // Port 0 lets the system pick a free local port, read back through localPort(), so runs
        // never collide on a fixed port.
        UdpEndpoint endpoint(0, 0, QHostAddress::LocalHost);
        QVERIFY2(endpoint.isListening(), qPrintable(endpoint.errorString()));
        QStringList seen;
        // The slot reads inside the signal, so each signal must have exactly one datagram ready;
        // capturing by reference is fine because endpoint and seen outlive the event loop spun
        // below.
        connect(&endpoint, &UdpEndpoint::dataArrived, this, [&] { seen << endpoint.readText(); });

        QUdpSocket sender;
        // writeDatagram returns the byte count sent, so an empty payload must report 0 and the
        // largest must go out unsplit.
        QCOMPARE(sender.writeDatagram(payload, QHostAddress::LocalHost, endpoint.localPort()), qint64(payload.size()));
        // QTRY_COMPARE spins the event loop until the datagram is handled or the default timeout
        // passes.
        QTRY_COMPARE(seen.size(), 1);
        // Comparing lengths first makes a truncated or padded datagram fail with two counts rather
        // than two long strings.
        QCOMPARE(seen.first().size(), text.size());
        QCOMPARE(seen.first(), text);
    }

    // The three datagrams are sent before the event loop runs, so they wait in the socket
    // together; each must still give its own signal, in sending order.
    void datagramsWaitingTogetherGiveOneSignalEach()
    {
        UdpEndpoint endpoint(0, 0, QHostAddress::LocalHost);
        QStringList seen;
        connect(&endpoint, &UdpEndpoint::dataArrived, this, [&] { seen << endpoint.readText(); });
        QUdpSocket sender;
        for (const char *text : {"### A", "### B", "*** A"})
            sender.writeDatagram(QByteArray(text), QHostAddress::LocalHost, endpoint.localPort());
        QTRY_COMPARE(seen.size(), 3);
        QCOMPARE(seen, (QStringList{QStringLiteral("### A"), QStringLiteral("### B"), QStringLiteral("*** A")}));
    }

    void sendsToRemoteHostAndPort()
    {
        QUdpSocket receiver;
        QVERIFY(receiver.bind(QHostAddress::LocalHost, 0));
        UdpEndpoint endpoint(0, receiver.localPort(), QHostAddress::LocalHost);

        // No remote host is set yet, so sending must fail even though a remote port was given.
        QVERIFY(!endpoint.sendText(QStringLiteral("### nobody")));
        QVERIFY(endpoint.setRemoteHost(QStringLiteral("127.0.0.1")));
        QVERIFY(endpoint.sendText(QStringLiteral("### J\u00f6rg")));
        QTRY_VERIFY(receiver.hasPendingDatagrams());
        const QNetworkDatagram datagram = receiver.receiveDatagram();
        QCOMPARE(datagram.data(), QByteArray("### J\xc3\xb6rg"));
        // The reply comes from the endpoint's own bound port, so one socket both listens and
        // sends.
        QCOMPARE(datagram.senderPort(), int(endpoint.localPort()));
    }

    void refusesTextsThatAreNotAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("dotted decimal") << "192.0.2.7" << true;
        // Surrounding spaces are accepted, so the text is trimmed before parsing.
        QTest::newRow("surrounding spaces") << " 192.0.2.7 " << true;
        QTest::newRow("ipv6") << "2001:db8::1" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("spaces") << "   " << false;
        // Host names are refused: only literal IPv4 or IPv6 addresses count, with no name lookup.
        QTest::newRow("host name") << "example.org" << false;
        QTest::newRow("out of range") << "192.0.2.300" << false;
        QTest::newRow("trailing junk") << "192.0.2.7; rm" << false;
    }
    void refusesTextsThatAreNotAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        UdpEndpoint endpoint(0, 0, QHostAddress::LocalHost);
        // A known host is set first so the refused cases can check below that a bad text leaves it
        // unchanged.
        QVERIFY(endpoint.setRemoteHost(QStringLiteral("127.0.0.9")));
        QCOMPARE(endpoint.setRemoteHost(address), accepted);
        if (!accepted)
            QCOMPARE(endpoint.remoteHost(), QStringLiteral("127.0.0.9"));
    }

    void portInUseIsReportedClearly_data()
    {
        QTest::addColumn<int>("blockerMode");
        // The blocker holds the port either alone or in a mode that allows sharing; the endpoint
        // must fail to listen in both cases.
        QTest::newRow("exclusive holder") << int(QAbstractSocket::DontShareAddress);
        QTest::newRow("holder that allows reuse") << int(QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    }
    void portInUseIsReportedClearly()
    {
        QFETCH(int, blockerMode);
        QUdpSocket blocker;
        QVERIFY(blocker.bind(QHostAddress::Any, 0, QAbstractSocket::BindMode(blockerMode)));
        const quint16 port = blocker.localPort();

        // The same port serves as local and remote port; binding it must fail because the blocker
        // holds it.
        UdpEndpoint endpoint(port, port);
        QVERIFY(!endpoint.isListening());
        // The error text must name the port, so the user can tell which port is taken.
        QVERIFY2(endpoint.errorString().contains(QString::number(port)), qPrintable(endpoint.errorString()));
        // Setting the remote host still works without a bound socket, yet sending must fail.
        QVERIFY(endpoint.setRemoteHost(QStringLiteral("127.0.0.1")));
        QVERIFY(!endpoint.sendText(QStringLiteral("### Ann")));
    }
};

// No GUI is needed, so the test runs under a QCoreApplication.
QTEST_GUILESS_MAIN(TestUdpEndpoint)
#include "tst_udpendpoint.moc"

// Tests of the UDP endpoint on loopback: one signal per datagram, whole datagrams, turns that end, senders,
// sending, port in use.
#include "core/net/udpendpoint.h"

#include "core/net/presencemessage.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// While set, the next UDP socket on this port to be closed is replaced at once by one of another program that
// shares the port: the moment between the endpoint's bind alone and its bind for sharing.
quint16 intrudeOnPort = 0;
// The other program takes only 127.0.0.1 of the port, not the address the endpoint binds.
bool intrudeOnLoopback = false;
int intruder = -1;

} // namespace

extern "C" int close(int fd)
{
    using Close = int (*)(int);
    static const auto realClose = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "close"));
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    const bool watch = intrudeOnPort != 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &size) == 0 &&
                       (bound.ss_family == AF_INET || bound.ss_family == AF_INET6) &&
                       ntohs(reinterpret_cast<sockaddr_in *>(&bound)->sin_port) == intrudeOnPort;
    const int result = realClose(fd);
    if (watch) {
        intrudeOnPort = 0;
        if (intrudeOnLoopback) {
            sockaddr_in loopback{};
            loopback.sin_family = AF_INET;
            loopback.sin_port = reinterpret_cast<sockaddr_in *>(&bound)->sin_port;
            loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bound = {};
            std::memcpy(&bound, &loopback, sizeof loopback);
            size = sizeof loopback;
        }
        intruder = ::socket(bound.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        const int off = 0;
        ::setsockopt(intruder, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
        if (bound.ss_family == AF_INET6)
            ::setsockopt(intruder, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        if (::bind(intruder, reinterpret_cast<sockaddr *>(&bound), size) != 0) {
            realClose(intruder);
            intruder = -1;
        }
    }
    return result;
}

class TestUdpEndpoint : public QObject
{
    Q_OBJECT
private slots:
    void eachDatagramArrivesWholeAsOneSignal_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("text");
        QTest::newRow("hello") << QByteArray("### Ann") << QStringLiteral("### Ann");
        QTest::newRow("invalid utf-8")
            << QByteArray("### \xff\xfe\xc3") << QStringLiteral("### \u00ff\u00fe\u00c3");
        QTest::newRow("empty") << QByteArray() << QString();
        const QByteArray largest(UdpEndpoint::MaxDatagramSize, 'x');
        QTest::newRow("largest") << largest << QString::fromLatin1(largest);
    }
    void eachDatagramArrivesWholeAsOneSignal()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, text);
        UdpEndpoint endpoint(0, 0, QHostAddress::LocalHost);
        QVERIFY2(endpoint.isListening(), qPrintable(endpoint.errorString()));
        QStringList seen;
        connect(&endpoint, &UdpEndpoint::dataArrived, this, [&] { seen << endpoint.readText(); });

        QUdpSocket sender;
        QCOMPARE(sender.writeDatagram(payload, QHostAddress::LocalHost, endpoint.localPort()),
                 qint64(payload.size()));
        QTRY_COMPARE(seen.size(), 1);
        QCOMPARE(seen.first().size(), text.size());
        QCOMPARE(seen.first(), text);
    }

    void datagramsWaitingTogetherGiveOneSignalEach()
    {
        UdpEndpoint endpoint(0, 0, QHostAddress::LocalHost);
        QStringList seen;
        connect(&endpoint, &UdpEndpoint::dataArrived, this, [&] { seen << endpoint.readText(); });
        QUdpSocket sender;
        for (const char *text : {"### A", "### B", "*** A"})
            sender.writeDatagram(QByteArray(text), QHostAddress::LocalHost, endpoint.localPort());
        QTRY_COMPARE(seen.size(), 3);
        QCOMPARE(seen,
                 (QStringList{QStringLiteral("### A"), QStringLiteral("### B"), QStringLiteral("*** A")}));
    }

    // The endpoint takes each datagram into memory it used before when nobody kept the last one: a text or
    // payload a listener keeps stays as it arrived whatever comes after, long or short, UTF-8 or not.
    void keptTextsAndPayloadsStayAsTheyArrived_data()
    {
        QTest::addColumn<int>("keepEvery");
        QTest::newRow("every one kept") << 1;
        QTest::newRow("every other kept") << 2;
        QTest::newRow("every third kept") << 3;
    }
    void keptTextsAndPayloadsStayAsTheyArrived()
    {
        QFETCH(int, keepEvery);
        const QList<QByteArray> payloads{
            "### " + QByteArray(60000, 'a'), "### Ann", "### \xe9\xff", "### " + QByteArray(30000, 'b'),
            "*** Ann",   "### " + QByteArray(60000, 'c'), "### \xc3\xa9" + QByteArray(20000, 'd'), "x",
            "### Bob"};
        UdpEndpoint endpoint(0, 0, QHostAddress::LocalHost);
        QVERIFY2(endpoint.isListening(), qPrintable(endpoint.errorString()));
        QList<QByteArray> keptPayloads, arrivedPayloads;
        QStringList keptTexts, arrivedTexts;
        int arrived = 0;
        connect(&endpoint, &UdpEndpoint::dataArrived, this, [&] {
            const QString text = endpoint.readText();
            // Deep copies of what arrived, to compare with later.
            arrivedTexts << QString(text.constData(), text.size());
            arrivedPayloads << QByteArray(endpoint.readPayload().constData(), endpoint.readPayload().size());
            if (arrived++ % keepEvery == 0) {
                keptTexts << text;
                keptPayloads << endpoint.readPayload();
            }
        });
        QUdpSocket sender;
        for (const QByteArray &payload : payloads) {
            const int before = arrived;
            sender.writeDatagram(payload, QHostAddress::LocalHost, endpoint.localPort());
            QTRY_COMPARE(arrived, before + 1);
        }
        QCOMPARE(arrivedPayloads, payloads);
        for (int i = 0; i < payloads.size(); ++i)
            QCOMPARE(arrivedTexts[i], PresenceMessage::decode(payloads[i]));
        for (int i = 0; i < keptTexts.size(); ++i) {
            QCOMPARE(keptPayloads[i], payloads[i * keepEvery]);
            QCOMPARE(keptTexts[i], arrivedTexts[i * keepEvery]);
        }
    }

    void largestIpv6DatagramArrivesWhole()
    {
        QUdpSocket sender;
        if (!sender.bind(QHostAddress::LocalHostIPv6, 0))
            QSKIP("this machine has no IPv6 loopback");
        UdpEndpoint endpoint(0, 0, QHostAddress::Any);
        QVERIFY2(endpoint.isListening(), qPrintable(endpoint.errorString()));
        // A UTF-8 sequence across the old cut at 65,507 bytes shows whether anything was cut.
        QByteArray payload = QByteArray("### ") + QByteArray(65501, 'x');
        while (payload.size() < UdpEndpoint::MaxIpv6DatagramSize)
            payload += "\xc3\xa9";
        QCOMPARE(payload.size(), 65527);
        QStringList seen;
        connect(&endpoint, &UdpEndpoint::dataArrived, this, [&] { seen << endpoint.readText(); });

        QCOMPARE(sender.writeDatagram(payload, QHostAddress::LocalHostIPv6, endpoint.localPort()),
                 qint64(payload.size()));
        QTRY_COMPARE(seen.size(), 1);
        QCOMPARE(seen.first(), QString::fromUtf8(payload));
        QCOMPARE(endpoint.senderAddress(), QHostAddress(QHostAddress::LocalHostIPv6));
    }

    void senderIsTheAddressOfTheLastAnnouncedDatagram()
    {
        UdpEndpoint endpoint(0, 0, QHostAddress::Any);
        QVERIFY(endpoint.senderAddress().isNull());
        QList<QHostAddress> senders;
        connect(&endpoint, &UdpEndpoint::dataArrived, this, [&] { senders << endpoint.senderAddress(); });
        QUdpSocket sender;
        QVERIFY(sender.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        sender.writeDatagram(QByteArray("### Ann"), QHostAddress::LocalHost, endpoint.localPort());
        QTRY_COMPARE(senders.size(), 1);
        // An IPv4 sender reads as IPv4, not in its mapped IPv6 form, so it can be answered as it is.
        QCOMPARE(senders.first(), QHostAddress(QStringLiteral("127.0.0.2")));
        QCOMPARE(senders.first().protocol(), QAbstractSocket::IPv4Protocol);
    }

    // Thousands of datagrams waiting at once are read in turns with other events between them, all of them
    // in the order they were sent.
    void readingLetsOtherEventsRunDuringAStream()
    {
        UdpEndpoint endpoint(0, 0, QHostAddress::LocalHost);
        QVERIFY(endpoint.receiveBufferSize() > 0);
        QList<int> numbers;
        // The first datagram asks for an event; it can only run once the reading has given way.
        int handledWhenTimerRan = -1;
        connect(&endpoint, &UdpEndpoint::dataArrived, this, [&] {
            numbers << endpoint.readText().mid(4).toInt();
            if (numbers.size() == 1)
                QTimer::singleShot(0, this, [&] { handledWhenTimerRan = int(numbers.size()); });
        });
        QUdpSocket sender;
        const int sent = 3000;
        for (int i = 0; i < sent; ++i)
            sender.writeDatagram(QByteArray("### ") + QByteArray::number(i), QHostAddress::LocalHost,
                                 endpoint.localPort());

        QTRY_VERIFY(handledWhenTimerRan > 0);
        QTest::qWait(200);
        // However small the system's buffer, more than one turn's worth waited.
        QVERIFY2(numbers.size() > UdpEndpoint::MaxDatagramsPerTurn,
                 qPrintable(QString::number(numbers.size())));
        QVERIFY2(handledWhenTimerRan < numbers.size(),
                 qPrintable(QStringLiteral("the timer ran after all %1 datagrams").arg(numbers.size())));
        QVERIFY(std::is_sorted(numbers.begin(), numbers.end()));
        QVERIFY(std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end());
    }

    // A listener that runs a nested event loop while more datagrams wait: none is announced underneath it,
    // the nested loop sleeps instead of being woken for the waiting socket again and again, and afterwards
    // every datagram arrives in order, later ones too.
    void nestedEventLoopInAListenerReadsNothingUnderneath()
    {
        UdpEndpoint endpoint(0, 0, QHostAddress::LocalHost);
        QStringList seen;
        bool inside = false;
        bool reentered = false;
        int wakeUpsInside = 0;
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, this, [&] {
            if (inside)
                ++wakeUpsInside;
        });
        connect(&endpoint, &UdpEndpoint::dataArrived, this, [&] {
            reentered |= inside;
            seen << endpoint.readText();
            if (seen.size() != 1)
                return;
            inside = true;
            QEventLoop nested;
            QTimer::singleShot(100, &nested, &QEventLoop::quit);
            nested.exec();
            inside = false;
        });
        // More than the system hands over in one read, so that some still wait during the nested loop.
        QStringList sent;
        for (int i = 0; i < 60; ++i)
            sent << QStringLiteral("### %1").arg(i);
        QUdpSocket sender;
        for (const QString &text : sent)
            sender.writeDatagram(text.toLatin1(), QHostAddress::LocalHost, endpoint.localPort());
        QTRY_COMPARE(seen.size(), sent.size());
        sent << QStringLiteral("*** 0");
        sender.writeDatagram(sent.last().toLatin1(), QHostAddress::LocalHost, endpoint.localPort());
        QTRY_COMPARE(seen.size(), sent.size());
        QVERIFY(!reentered);
        QCOMPARE(seen, sent);
        QVERIFY2(wakeUpsInside < 20, qPrintable(QString::number(wakeUpsInside)));
    }

    void sendsToRemoteHostAndPort()
    {
        QUdpSocket receiver;
        QVERIFY(receiver.bind(QHostAddress::LocalHost, 0));
        UdpEndpoint endpoint(0, receiver.localPort(), QHostAddress::LocalHost);

        QVERIFY(!endpoint.sendText(QStringLiteral("### nobody")));
        QVERIFY(endpoint.setRemoteHost(QStringLiteral("127.0.0.1")));
        QVERIFY(endpoint.sendText(QStringLiteral("### J\u00f6rg")));
        QTRY_VERIFY(receiver.hasPendingDatagrams());
        const QNetworkDatagram datagram = receiver.receiveDatagram();
        QCOMPARE(datagram.data(), QByteArray("### J\xc3\xb6rg"));
        QCOMPARE(datagram.senderPort(), int(endpoint.localPort()));
    }

    void portInUseIsReportedClearly_data()
    {
        QTest::addColumn<int>("blockerMode");
        QTest::newRow("exclusive holder") << int(QAbstractSocket::DontShareAddress);
        QTest::newRow("holder that allows reuse")
            << int(QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    }
    void portInUseIsReportedClearly()
    {
        QFETCH(int, blockerMode);
        QUdpSocket blocker;
        QVERIFY(blocker.bind(QHostAddress::Any, 0, QAbstractSocket::BindMode(blockerMode)));
        const quint16 port = blocker.localPort();

        UdpEndpoint endpoint(port, port);
        QVERIFY(!endpoint.isListening());
        QVERIFY2(endpoint.errorString().contains(QString::number(port)), qPrintable(endpoint.errorString()));
        QVERIFY(endpoint.setRemoteHost(QStringLiteral("127.0.0.1")));
        QVERIFY(!endpoint.sendText(QStringLiteral("### Ann")));
    }

    // Another program of the same user that binds the port for sharing while the endpoint opens would come
    // first in the port's group and be handed every datagram; one that binds later is handed nothing.
    void aProgramThatTakesThePortWhileItOpensIsRefused_data()
    {
        QTest::addColumn<QHostAddress>("address");
        QTest::addColumn<bool>("onLoopback");
        QTest::newRow("one address") << QHostAddress(QHostAddress::LocalHost) << false;
        QTest::newRow("every address") << QHostAddress(QHostAddress::Any) << false;
        QTest::newRow("every address, the other on one of them") << QHostAddress(QHostAddress::Any) << true;
    }
    void aProgramThatTakesThePortWhileItOpensIsRefused()
    {
        QFETCH(QHostAddress, address);
        QFETCH(bool, onLoopback);
        QUdpSocket free;
        QVERIFY(free.bind(QHostAddress::LocalHost, 0));
        const quint16 port = free.localPort();
        free.close();

        intrudeOnPort = port;
        intrudeOnLoopback = onLoopback;
        UdpEndpoint endpoint(port, port, address);
        intrudeOnPort = 0;
        intrudeOnLoopback = false;
        QVERIFY2(intruder >= 0, "the other program could not bind the port at that moment");
        const auto cleanup = qScopeGuard([] {
            ::close(intruder);
            intruder = -1;
        });
        QVERIFY(!endpoint.isListening());
        QVERIFY2(endpoint.errorString().contains(QString::number(port)) &&
                     endpoint.errorString().contains(QStringLiteral("another program")),
                 qPrintable(endpoint.errorString()));
    }
    // Copies on other addresses of one port (hosts in tests, or one per network) each open and hear their
    // own.
    void otherAddressesOfThePortAreNoHindrance()
    {
        QUdpSocket free;
        QVERIFY(free.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        const quint16 port = free.localPort();
        UdpEndpoint endpoint(port, port, QHostAddress(QStringLiteral("127.0.0.3")));
        QVERIFY2(endpoint.isListening(), qPrintable(endpoint.errorString()));
        QSignalSpy arrived(&endpoint, &UdpEndpoint::dataArrived);
        QUdpSocket sender;
        sender.writeDatagram("### Ann", QHostAddress(QStringLiteral("127.0.0.3")), port);
        QTRY_COMPARE(arrived.count(), 1);
    }
    void aProgramThatSharesThePortLaterIsHandedNothing()
    {
        UdpEndpoint endpoint(0, 0, QHostAddress::LocalHost);
        QVERIFY2(endpoint.isListening(), qPrintable(endpoint.errorString()));
        const int later = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const auto cleanup = qScopeGuard([later] { ::close(later); });
        const int on = 1;
        QCOMPARE(::setsockopt(later, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on), 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(endpoint.localPort());
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QVERIFY2(::bind(later, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0, std::strerror(errno));
        QSignalSpy arrived(&endpoint, &UdpEndpoint::dataArrived);
        QUdpSocket sender;
        for (int i = 0; i < 20; ++i)
            sender.writeDatagram("### Ann", QHostAddress::LocalHost, endpoint.localPort());
        QTRY_COMPARE(arrived.count(), 20);
        char byte;
        QCOMPARE(::recv(later, &byte, 1, MSG_DONTWAIT), ssize_t(-1));
    }
};

QTEST_GUILESS_MAIN(TestUdpEndpoint)
#include "tst_udpendpoint.moc"

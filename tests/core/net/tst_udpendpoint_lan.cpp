// Tests of the UDP endpoint's sending on a LAN of its own where most hosts are missing (run through
// tests/support/with-lan-peer): the system's send buffer fills, as with long names to contacts that are off.
#include "core/net/presencemessage.h"
#include "core/net/udpendpoint.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <array>

#include <sys/resource.h>

namespace {

// A hello with a very long own name, as large as one datagram takes.
QString longHello()
{
    return QStringLiteral("### ") + QString(60000, QLatin1Char('n'));
}

// A host of the LAN that is not there; the system holds datagrams for it until it gives up asking.
QString missingHost(int i)
{
    return QStringLiteral("10.77.0.%1").arg(3 + i % 200);
}

// A hello with an own name of this many bytes.
QByteArray helloOf(int bytes)
{
    return QByteArray("### ") + QByteArray(bytes, 'n');
}

// Times this thread gave up the processor to wait (for room in a buffer, a lock, a reply), less the waits for
// a page of the program to be read in. Being preempted by other work is not counted: load does not add to it.
long waitsSoFar()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw - usage.ru_majflt;
}

// Milliseconds since start that this thread ran or slept, leaving out the time it was ready to run but waited
// for a processor, which a busy machine adds.
class OwnClock
{
public:
    OwnClock()
    {
        m_clock.start();
        m_queued = queuedNs();
    }
    qint64 elapsed() const { return m_clock.elapsed() - (queuedNs() - m_queued) / 1000000; }

private:
    static qint64 queuedNs()
    {
        QFile file(QStringLiteral("/proc/thread-self/schedstat"));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return file.readAll().split(' ').value(1).toLongLong();
    }
    QElapsedTimer m_clock;
    qint64 m_queued = 0;
};

// Counts the waits of the main thread while the event loop hands an event to its receiver: whatever the loop
// runs must never wait, its own wait for something to happen aside.
class WatchedApplication : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth++ > 0 || QThread::currentThread() != thread()) {
            const bool handled = QCoreApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        const long before = waitsSoFar();
        const bool handled = QCoreApplication::notify(receiver, event);
        waitsInEvents += waitsSoFar() - before;
        --m_depth;
        return handled;
    }
    static inline long waitsInEvents = 0;

private:
    static inline thread_local int m_depth = 0;
};

} // namespace

class TestUdpEndpointLan : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TAVRIN_SKIP_UNLESS(!qEnvironmentVariableIsEmpty("LAN_PEER_ADDRESS"),
                           "needs a LAN of its own: run through tests/support/with-lan-peer");
        m_peer = qEnvironmentVariable("LAN_PEER_ADDRESS");
        m_port = quint16(qEnvironmentVariableIntValue("LAN_PEER_PORT"));
        QVERIFY(m_port != 0);
    }

    void sendsToMissingHostsNeverHoldTheLoop_data()
    {
        QTest::addColumn<bool>("together");
        QTest::newRow("one at a time") << false;
        QTest::newRow("all at once") << true;
    }
    // Twenty long hellos to contacts that are off, then a farewell to the one that is there: neither the
    // calls nor the event loop that sends what was queued ever wait for room.
    void sendsToMissingHostsNeverHoldTheLoop()
    {
        QFETCH(bool, together);
        UdpEndpoint endpoint(0, m_port, QHostAddress::AnyIPv4);
        QVERIFY2(endpoint.isListening(), qPrintable(endpoint.errorString()));
        const QString text = longHello();
        const QByteArray hello = PresenceMessage::encode(text);
        std::array<UdpEndpoint::Destination, 20> destinations;
        std::array<const UdpEndpoint::Destination *, 20> each;
        for (int i = 0; i < 20; ++i) {
            destinations[std::size_t(i)] = endpoint.destinationOf(QHostAddress(missingHost(i)));
            each[std::size_t(i)] = &destinations[std::size_t(i)];
        }
        std::array<bool, 20> handed{};
        const long waitsBefore = waitsSoFar();
        int accepted = 0;
        if (together) {
            accepted = endpoint.sendEncodedToEach(each.data(), 20, hello, handed.data());
        } else {
            for (int i = 0; i < 20; ++i) {
                endpoint.setRemoteHost(missingHost(i));
                handed[std::size_t(i)] = endpoint.sendText(text);
                accepted += handed[std::size_t(i)] ? 1 : 0;
            }
        }
        const long waitsSending = waitsSoFar() - waitsBefore;
        QCOMPARE(waitsSending, 0);
        QCOMPARE(accepted, 20);
        QVERIFY(std::all_of(handed.begin(), handed.end(), [](bool h) { return h; }));
        // The shared socket's buffer filled with datagrams for hosts that are not there; the rest went on
        // sockets of their own instead of waiting in the call.
        QVERIFY(endpoint.laneCount() > 0);
        const int queued = endpoint.queuedCount();
        QVERIFY(endpoint.setRemoteHost(m_peer));
        QVERIFY(endpoint.sendText(QStringLiteral("*** Me")));
        // The peer's farewell waits behind nobody else's.
        QCOMPARE(endpoint.queuedCount(), queued);

        const long waitsInEventsBefore = WatchedApplication::waitsInEvents;
        QTRY_VERIFY(peerReceived().contains(QStringLiteral("*** Me")));
        QTRY_COMPARE_WITH_TIMEOUT(endpoint.queuedCount(), 0, 20000);
        QCOMPARE(WatchedApplication::waitsInEvents - waitsInEventsBefore, 0);
        QCOMPARE(endpoint.unsentCount(), 0);
        QTRY_VERIFY(peerReceived().contains(QStringLiteral("*** Me")));
    }

    // Far more contacts that are off than sockets of their own: every datagram is still handed to the
    // system, nothing is given up, and a contact that is there is told at once.
    void manyHostsThatAreOffNeverCostADatagram()
    {
        UdpEndpoint endpoint(0, m_port, QHostAddress::AnyIPv4);
        QVERIFY2(endpoint.isListening(), qPrintable(endpoint.errorString()));
        for (int i = 0; i < 200; ++i) {
            QVERIFY(endpoint.setRemoteHost(missingHost(i)));
            QVERIFY(endpoint.sendText(longHello()));
        }
        QVERIFY(endpoint.laneCount() <= UdpEndpoint::MaxLanes);
        const int waiting = endpoint.queuedCount();
        QVERIFY(endpoint.setRemoteHost(m_peer));
        QVERIFY(endpoint.sendText(QStringLiteral("*** After two hundred")));
        QCOMPARE(endpoint.queuedCount(), waiting);
        QTRY_VERIFY(peerReceived().contains(QStringLiteral("*** After two hundred")));
        const OwnClock clock;
        QCOMPARE(endpoint.flush(5000), 0);
        QVERIFY2(clock.elapsed() < 400,
                 qPrintable(QStringLiteral("the end waited %1 ms").arg(clock.elapsed())));
        QCOMPARE(endpoint.unsentCount(), 0);
    }

    // Exit: what waits goes out before the end when there is time, each destination's in order.
    void theEndWaitsForWhatIsQueued()
    {
        UdpEndpoint endpoint(0, m_port, QHostAddress::AnyIPv4);
        for (int i = 0; i < 20; ++i) {
            QVERIFY(endpoint.setRemoteHost(i % 2 ? m_peer : missingHost(0)));
            QVERIFY(endpoint.sendText(i % 2 ? QStringLiteral("### %1").arg(i) : longHello()));
        }
        QVERIFY(endpoint.setRemoteHost(m_peer));
        QVERIFY(endpoint.sendText(QStringLiteral("*** At the end")));
        QCOMPARE(endpoint.flush(10000), 0);
        QCOMPARE(endpoint.unsentCount(), 0);
        QTRY_VERIFY(peerReceived().contains(QStringLiteral("*** At the end")));
        QStringList expected;
        for (int i = 1; i < 20; i += 2)
            expected << QStringLiteral("### %1").arg(i);
        expected << QStringLiteral("*** At the end");
        QCOMPARE(peerReceived().mid(peerReceived().indexOf(expected.first())), expected);
    }

    // Nineteen contacts that are off, listed before one that is there, with a long own name: the one that
    // is there hears the hello and the farewell at once, one by one or all at once, and at the end.
    void oneHostThatCannotTakeADatagramNeverHoldsUpAnother_data()
    {
        QTest::addColumn<int>("nameBytes");
        QTest::addColumn<bool>("together");
        QTest::newRow("8,000-byte name, one at a time") << 8000 << false;
        QTest::newRow("8,000-byte name, all at once") << 8000 << true;
        QTest::newRow("65,000-byte name, one at a time") << 65000 << false;
        QTest::newRow("65,000-byte name, all at once") << 65000 << true;
    }
    void oneHostThatCannotTakeADatagramNeverHoldsUpAnother()
    {
        QFETCH(int, nameBytes);
        QFETCH(bool, together);
        UdpEndpoint endpoint(0, m_port, QHostAddress::AnyIPv4);
        QVERIFY2(endpoint.isListening(), qPrintable(endpoint.errorString()));
        std::array<UdpEndpoint::Destination, 20> destinations;
        std::array<const UdpEndpoint::Destination *, 20> each;
        for (int i = 0; i < 20; ++i) {
            destinations[std::size_t(i)] =
                endpoint.destinationOf(QHostAddress(i < 19 ? missingHost(i) : m_peer));
            each[std::size_t(i)] = &destinations[std::size_t(i)];
        }
        const auto tellAll = [&](const QByteArray &payload) {
            std::array<bool, 20> handed{};
            if (together) {
                QCOMPARE(endpoint.sendEncodedToEach(each.data(), 20, payload, handed.data()), 20);
            } else {
                for (std::size_t i = 0; i < 20; ++i)
                    handed[i] = endpoint.sendEncodedTo(destinations[i], payload);
                QVERIFY(std::all_of(handed.begin(), handed.end(), [](bool h) { return h; }));
            }
        };
        const QByteArray hello = helloOf(nameBytes);
        QByteArray farewell = hello;
        farewell.replace(0, 3, "***");
        const int heardBefore = int(peerReceivedSizes().count(hello.size()));
        tellAll(hello);
        const int waiting = endpoint.queuedCount();
        tellAll(farewell);
        // Whatever waits, waits for the hosts that are off: nothing for the peer joined the queue.
        QVERIFY2(endpoint.queuedCount() <= waiting + 19,
                 qPrintable(QStringLiteral("%1 then %2 waiting").arg(waiting).arg(endpoint.queuedCount())));
        QTRY_COMPARE_WITH_TIMEOUT(int(peerReceivedSizes().count(hello.size())), heardBefore + 2, 2000);
        QCOMPARE(endpoint.flush(5000), 0);
    }

private:
    // The sizes of the datagrams the peer received that were too long to print, as it notes them.
    QList<int> peerReceivedSizes() const
    {
        QList<int> sizes;
        for (const QString &line : peerReceived()) {
            if (line.startsWith(QLatin1String("### nnnn")) || line.startsWith(QLatin1String("*** nnnn")))
                sizes << int(line.toUtf8().size());
        }
        return sizes;
    }

    QStringList peerReceived() const
    {
        QFile file(qEnvironmentVariable("LAN_PEER_OUTPUT"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString m_peer;
    quint16 m_port = 0;
};

int main(int argc, char **argv)
{
    WatchedApplication app(argc, argv);
    TestUdpEndpointLan test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_udpendpoint_lan.moc"

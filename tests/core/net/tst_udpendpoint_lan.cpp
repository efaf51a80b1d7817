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

// Times this thread gave up the processor to wait (for room in a buffer, a lock, a reply), less the waits for a
// page of the program to be read in. Being preempted by other work is not counted: load does not add to it.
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
    OwnClock() { m_clock.start(); m_queued = queuedNs(); }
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
    // Twenty long hellos to contacts that are off, then a farewell to the one that is there: neither the calls
    // nor the event loop that sends what was queued ever wait for room.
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
        // The buffer filled: the rest waits in the queue instead of in the call.
        QVERIFY(endpoint.queuedCount() > 0);
        QVERIFY(endpoint.setRemoteHost(m_peer));
        QVERIFY(endpoint.sendText(QStringLiteral("*** Me")));

        const long waitsInEventsBefore = WatchedApplication::waitsInEvents;
        QTRY_COMPARE_WITH_TIMEOUT(endpoint.queuedCount(), 0, 20000);
        QCOMPARE(WatchedApplication::waitsInEvents - waitsInEventsBefore, 0);
        QCOMPARE(endpoint.unsentCount(), 0);
        QTRY_VERIFY(peerReceived().contains(QStringLiteral("*** Me")));
    }

    // Beyond the queue's bound a datagram is refused and counted; at the end, what is left after the wait
    // is counted too.
    void queueIsBoundedAndWhatIsNotSentIsCounted()
    {
        UdpEndpoint endpoint(0, m_port, QHostAddress::AnyIPv4);
        QVERIFY2(endpoint.isListening(), qPrintable(endpoint.errorString()));
        int accepted = 0;
        int refused = 0;
        for (int i = 0; i < 200; ++i) {
            QVERIFY(endpoint.setRemoteHost(missingHost(i)));
            endpoint.sendText(longHello()) ? ++accepted : ++refused;
        }
        QCOMPARE(endpoint.queuedCount(), UdpEndpoint::MaxQueuedDatagrams);
        QVERIFY(refused > 0);
        QCOMPARE(accepted + refused, 200);
        QCOMPARE(endpoint.unsentCount(), refused);

        const OwnClock clock;
        const int left = endpoint.flush(150);
        QVERIFY2(clock.elapsed() < 400,
                 qPrintable(QStringLiteral("the end waited %1 ms").arg(clock.elapsed())));
        QVERIFY(left > 0);
        QCOMPARE(endpoint.queuedCount(), 0);
        QCOMPARE(endpoint.unsentCount(), refused + left);
    }

    // Exit: what waits behind the hellos, the farewell included, goes out before the end when there is time.
    void theEndWaitsForWhatIsQueued()
    {
        UdpEndpoint endpoint(0, m_port, QHostAddress::AnyIPv4);
        for (int i = 0; i < 20; ++i) {
            QVERIFY(endpoint.setRemoteHost(missingHost(i)));
            QVERIFY(endpoint.sendText(longHello()));
        }
        QVERIFY(endpoint.setRemoteHost(m_peer));
        QVERIFY(endpoint.sendText(QStringLiteral("*** At the end")));
        QVERIFY(endpoint.queuedCount() > 0);
        QCOMPARE(endpoint.flush(10000), 0);
        QCOMPARE(endpoint.unsentCount(), 0);
        QTRY_VERIFY(peerReceived().contains(QStringLiteral("*** At the end")));
    }

private:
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

// Benchmark of the whole way of an arriving datagram, from the socket through the handler and the roster to
// the roster box on screen, beside a plain recvfrom loop receiving the same datagrams on the same loopback,
// and beside the least a Qt program does for a datagram: a socket notifier and one recv per wake-up.
#include "benchsupport.h"
#include "yardstick_udp.h"

#include "core/contacts/contactstore.h"
#include "core/net/udpendpoint.h"
#include "core/presence/incominghandler.h"
#include "core/presence/presencecore.h"
#include "core/presence/rostermodule.h"
#include "ui/windows/mainwindow.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A name of `length` bytes that starts with its tag, so names of one length differ.
QByteArray nameOf(const QByteArray &tag, int length)
{
    return tag + QByteArray(std::max(0, length - int(tag.size())), 'n');
}

// Sends datagrams to an endpoint and waits, in the event loop, until its owner has taken each one.
class Feeder
{
public:
    Feeder(UdpEndpoint *endpoint, RosterModule *roster) : m_endpoint(endpoint), m_roster(roster)
    {
        // Connected after the handler, so a count means the handler is done with the datagram.
        QObject::connect(endpoint, &UdpEndpoint::dataArrived, endpoint, [this] { ++m_arrived; });
        // Wakes the wait below now and then, so that a lost datagram ends the benchmark instead of hanging
        // it.
        m_wakeUp.start(100);
    }

    void feed(const QByteArray &datagram)
    {
        const qint64 target = m_arrived + 1;
        m_sender.sendTo(1, m_endpoint->localPort(), datagram);
        const double deadline = Bench::now() + 10;
        while (m_arrived < target) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            if (Bench::now() > deadline)
                Bench::fail(QStringLiteral("a datagram of %1 bytes was not taken").arg(datagram.size()));
        }
    }

    // Every datagram alternately says hello and farewell for one more name, so each one changes the roster
    // while the other names stay listed.
    double microsecondsPerDatagram(const QByteArray &hello, const QByteArray &farewell, int count)
    {
        const double start = Bench::now();
        for (int i = 0; i < count; ++i)
            feed(i % 2 ? farewell : hello);
        // The last change on screen too.
        QCoreApplication::processEvents();
        const double per = (Bench::now() - start) / count * 1e6;
        if (m_roster->occupiedCount() != RosterModule::SlotCount - 1)
            Bench::fail(QStringLiteral("the roster holds %1 names").arg(m_roster->occupiedCount()));
        return per;
    }

private:
    UdpEndpoint *m_endpoint;
    RosterModule *m_roster;
    PlainUdpSocket m_sender;
    QTimer m_wakeUp;
    qint64 m_arrived = 0;
};

double plainMicrosecondsPerDatagram(PlainUdpSocket &sender, PlainUdpSocket &receiver, const QByteArray &hello,
                                    const QByteArray &farewell, int count)
{
    const double start = Bench::now();
    for (int i = 0; i < count; ++i) {
        sender.sendTo(1, receiver.port(), i % 2 ? farewell : hello);
        receiver.receive();
    }
    return (Bench::now() - start) / count * 1e6;
}

// The same datagrams taken in the event loop by a socket notifier that does nothing but receive them.
double notifiedMicrosecondsPerDatagram(PlainUdpSocket &sender, NotifiedUdpSocket &receiver,
                                       const QByteArray &hello, const QByteArray &farewell, int count)
{
    const double start = Bench::now();
    for (int i = 0; i < count; ++i) {
        const long target = receiver.received() + 1;
        sender.sendTo(1, receiver.port(), i % 2 ? farewell : hello);
        receiver.waitForReceived(target);
    }
    return (Bench::now() - start) / count * 1e6;
}

struct Case
{
    QString name;
    int length;       // of the name that comes and goes
    int othersLength; // of the 19 names listed meanwhile
};

} // namespace

int main(int argc, char **argv)
{
    const Bench::Options options = Bench::parseOptions(argc, argv);
    QApplication app(argc, argv);
    QTemporaryDir work;
    if (!work.isValid())
        Bench::fail(QStringLiteral("no temporary folder"));
    const QString path = work.path() + QStringLiteral("/people.db");
    Bench::writeContactFile(path, 20);

    QList<Case> cases{{QStringLiteral("short names"), 9, 9},
                      {QStringLiteral("1,000-byte names"), 1000, 1000}};
    // The largest names are left out of the quick check, to keep it short. With short names beside the
    // long one, the figure shows what the other names' length adds to a change.
    if (!options.quick) {
        cases.append({QStringLiteral("65,000-byte names"), 65000, 65000});
        cases.append({QStringLiteral("65,000-byte, others 9"), 65000, 9});
    }
    for (const Case &c : cases) {
        const QByteArray hello = "### " + nameOf("Zed ", c.length),
                         farewell = "*** " + nameOf("Zed ", c.length);
        PlainUdpSocket sender, receiver;
        NotifiedUdpSocket notified;

        auto *store = new ContactStore(path);
        QString error;
        if (!store->open(&error))
            Bench::fail(error);
        auto *endpoint = new UdpEndpoint(0, 0, QHostAddress::LocalHost);
        if (!endpoint->isListening())
            Bench::fail(endpoint->errorString());
        PresenceCore presence(store, endpoint, QStringLiteral("bench"));
        MainWindow window(&presence);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window, 30000))
            Bench::fail(QStringLiteral("the main window was not shown"));
        Feeder whole(endpoint, presence.roster());

        UdpEndpoint coreEndpoint(0, 0, QHostAddress::LocalHost);
        RosterModule coreRoster;
        IncomingHandler coreHandler(&coreEndpoint, &coreRoster);
        Feeder core(&coreEndpoint, &coreRoster);

        for (int i = 1; i < RosterModule::SlotCount; ++i) {
            const QByteArray other = "### " + nameOf("Person " + QByteArray::number(i) + ' ', c.othersLength);
            whole.feed(other);
            core.feed(other);
        }
        QCoreApplication::processEvents();

        // Datagrams per sample, so that one sample of the whole way lasts some 20 ms.
        double start = Bench::now();
        whole.microsecondsPerDatagram(hello, farewell, 4);
        const int count =
            std::clamp(int(0.02 / ((Bench::now() - start) / 4)) / 2 * 2, 4, options.quick ? 20 : 1000);

        Bench::Figure wholeFigure{QStringLiteral("Incoming datagram, whole way to the box"),
                                  c.name,
                                  QStringLiteral("µs"),
                                  QStringLiteral("plain recvfrom loop"),
                                  {},
                                  {}};
        Bench::interleave(
            options.runs, [&] { return whole.microsecondsPerDatagram(hello, farewell, count); },
            [&] { return plainMicrosecondsPerDatagram(sender, receiver, hello, farewell, count); },
            &wholeFigure);
        Bench::report(wholeFigure);

        Bench::Figure coreFigure{QStringLiteral("Incoming datagram, endpoint to roster"),
                                 c.name,
                                 QStringLiteral("µs"),
                                 QStringLiteral("plain recvfrom loop"),
                                 {},
                                 {}};
        Bench::interleave(
            options.runs, [&] { return core.microsecondsPerDatagram(hello, farewell, count); },
            [&] { return plainMicrosecondsPerDatagram(sender, receiver, hello, farewell, count); },
            &coreFigure);
        Bench::report(coreFigure);

        const QString notifier = QStringLiteral("socket notifier, one recv per wake-up");
        Bench::Figure floorFigure{
            QStringLiteral("Incoming datagram, least a Qt program does (%1)").arg(notifier),
            c.name,
            QStringLiteral("µs"),
            QStringLiteral("plain recvfrom loop"),
            {},
            {}};
        Bench::interleave(
            options.runs,
            [&] { return notifiedMicrosecondsPerDatagram(sender, notified, hello, farewell, count); },
            [&] { return plainMicrosecondsPerDatagram(sender, receiver, hello, farewell, count); },
            &floorFigure);
        Bench::report(floorFigure);

        Bench::Figure wholeOverFloor{
            QStringLiteral("Incoming datagram, whole way to the box, beside Qt's least"),
            c.name,
            QStringLiteral("µs"),
            notifier,
            {},
            {}};
        Bench::interleave(
            options.runs, [&] { return whole.microsecondsPerDatagram(hello, farewell, count); },
            [&] { return notifiedMicrosecondsPerDatagram(sender, notified, hello, farewell, count); },
            &wholeOverFloor);
        Bench::report(wholeOverFloor);
    }
    return 0;
}

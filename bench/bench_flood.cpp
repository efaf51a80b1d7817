// Flood benchmark: the real endpoint, incoming handling, roster and roster box under streams from another
// process, with the event loop probed every 10 ms, against a plain recvfrom loop measured in the same run;
// then the same path with desktop notifications on, against a working notification service, a slow one and
// none, beside notifications off; and the path with "only my list" on, for a stranger's spoofed stream and a
// contact's, against a contact table of 100,000 rows.
// Usage: bench_flood [--scale F] [--dbusdesk PATH]     (F scales every count and duration; 1 is the full run;
//        PATH is the stand-in notification service, run on the session bus, which should be a private one)
//        bench_flood --send <case> <port> <scale>     (the sending process, started by the benchmark itself)
#include "benchsupport.h"
#include "core/contacts/contactaddresses.h"
#include "core/contacts/peopledatabase.h"
#include "core/net/udpendpoint.h"
#include "core/presence/incominghandler.h"
#include "core/presence/rostermodule.h"
#include "dbusdesktop.h"
#include "ui/desktop/desktopnotifier.h"
#include "ui/windows/rosterview.h"

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int LongNameLength = 65000;

struct Plan
{
    long smallCount;    // case a
    double flipSeconds; // case b
    long repeatCount;   // case c, and the small hellos and farewells of the notification cases
};

Plan planFor(double scale)
{
    return {std::max(1000L, std::lround(200000 * scale)), std::max(0.5, 20 * scale),
            std::max(2000L, std::lround(1000000 * scale))};
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string longName(char fill, int number)
{
    std::string name = std::to_string(number) + " ";
    name.append(std::size_t(LongNameLength) - name.size(), fill);
    return name;
}

// --- The sending process.

int sendCase(char which, quint16 port, double scale)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    long sent = 0;
    const auto send = [&](const std::string &text) {
        // Full speed: a full send queue is waited out, but nothing is paced.
        while (::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to) < 0) {
            if (errno != ENOBUFS && errno != EAGAIN)
                return;
        }
        ++sent;
    };
    const Plan plan = planFor(scale);
    if (which == 'a') {
        for (long i = 0; i < plan.smallCount; ++i)
            send((i % 2 ? "*** u" : "### u") + std::to_string((i / 2) % 100));
    } else if (which == 'b') {
        for (int i = 1; i <= 19; ++i)
            send("### " + longName('L', i));
        const std::string flipper = longName('F', 20);
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        const long flips = std::lround(plan.flipSeconds * 100);
        for (long i = 0; i < flips; ++i) {
            next.tv_nsec += 10 * 1000 * 1000;
            if (next.tv_nsec >= 1000 * 1000 * 1000) {
                next.tv_nsec -= 1000 * 1000 * 1000;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            send((i % 2 ? "*** " : "### ") + flipper);
        }
    } else if (which == 'n') {
        for (long i = 0; i < plan.repeatCount; ++i)
            send((i % 2 ? "*** u" : "### u") + std::to_string((i / 2) % 100));
    } else {
        for (long i = 0; i < plan.repeatCount; ++i)
            send("### Rep");
        send("*** Rep");
    }
    std::printf("%ld\n", sent);
    return 0;
}

// --- The receiving side.

QProcess *startSender(char which, quint16 port, double scale)
{
    auto *sender = new QProcess;
    sender->start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--send"), QString(QLatin1Char(which)), QString::number(port),
                   QString::number(scale)});
    if (!sender->waitForStarted())
        qFatal("the sending process cannot start: %s", qPrintable(sender->errorString()));
    return sender;
}

long sentCount(QProcess *sender)
{
    return QString::fromLatin1(sender->readAllStandardOutput()).trimmed().toLong();
}

// The yardstick: a plain blocking recvfrom loop on a socket with the same receive buffer, fed case a.
void yardstick(double scale, double *cpuPerDatagram, long *received, long *sent)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int request = UdpEndpoint::ReceiveBufferRequest;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &request, sizeof request);
    ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local);
    socklen_t size = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &size);
    timeval quiet{0, 300 * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &quiet, sizeof quiet);

    QProcess *sender = startSender('a', ntohs(local.sin_port), scale);
    char buffer[65536];
    *received = 0;
    // The clock starts at the first datagram, so waiting for the sender to start is not counted.
    if (::recv(fd, buffer, sizeof buffer, 0) >= 0)
        ++*received;
    const double start = cpuSeconds();
    for (;;) {
        sockaddr_storage from;
        socklen_t fromSize = sizeof from;
        if (::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &fromSize) < 0)
            break;
        ++*received;
    }
    *cpuPerDatagram = (cpuSeconds() - start) / double(std::max(1L, *received - 1)) * 1e6;
    sender->waitForFinished(-1);
    *sent = sentCount(sender);
    delete sender;
    ::close(fd);
}

double rssMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// What the notifier talks to in a notification case.
enum class Service
{
    Off,
    Working,
    Slow,
    None
};

struct Result
{
    long sent = 0, handled = 0, listedAtEnd = 0, leftOver = 0;
    double worstStallMs = 0, worstStallCpuMs = 0, medianStallMs = 0, perSecond = 0, cpuPerDatagram = 0;
    int probes = 0;
    double rssBefore = 0, rssAfter = 0;
    qsizetype noticesInStream = 0, noticesAfter = 0;
};

Result runCase(char which, double scale, Service service = Service::Off, ContactAddresses *onlyFrom = nullptr)
{
    std::optional<DBusDesktop> desk;
    if (service == Service::Working || service == Service::Slow) {
        desk.emplace();
        QString error;
        const QStringList arguments =
            service == Service::Slow ? QStringList{QStringLiteral("--answer-after"), QStringLiteral("2000")}
                                     : QStringList();
        if (!desk->start(&error, arguments))
            qFatal("%s", qPrintable(error));
    }
    const QDBusConnection bus =
        service == Service::None ? QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                 QStringLiteral("nowhere"))
                                 : QDBusConnection::sessionBus();

    UdpEndpoint endpoint(0, 0, QHostAddress::LocalHost);
    if (!endpoint.isListening())
        qFatal("%s", qPrintable(endpoint.errorString()));
    RosterModule roster;
    IncomingHandler handler(&endpoint, &roster);
    if (onlyFrom)
        handler.setSenderFilter(
            [onlyFrom](const QHostAddress &sender) { return onlyFrom->contains(sender); });
    RosterView box;
    box.resize(300, 120);
    box.setRoster(&roster);
    box.show();
    // As the program wires it.
    DesktopNotifier notifier(bus);
    notifier.setEnabled(service != Service::Off);
    QObject::connect(&handler, &IncomingHandler::nameArrived, &notifier, &DesktopNotifier::personArrived);
    QObject::connect(&handler, &IncomingHandler::nameLeft, &notifier, &DesktopNotifier::personLeft);
    const auto notices = [&] { return desk ? desk->count(QStringLiteral("notify ")) : 0; };
    QTest::qWait(100);

    Result result;
    result.rssBefore = rssMegabytes();
    QElapsedTimer firstToLast;
    double cpuAtFirst = 0, cpuAtLast = 0;
    QObject::connect(&endpoint, &UdpEndpoint::dataArrived, &endpoint, [&] {
        if (result.handled++ == 0) {
            firstToLast.start();
            cpuAtFirst = cpuSeconds();
        }
    });
    // The last datagram's time and CPU are taken once the stream has gone quiet.
    long seenAtLastLook = -1;
    qint64 lastArrival = 0;

    // Each probe's lateness, and the CPU time the process used since the probe before: a long gap with little
    // CPU is the machine's scheduler, not this program.
    std::vector<std::pair<double, double>> stalls;
    double cpuAtLastProbe = cpuSeconds();
    QElapsedTimer probeClock;
    probeClock.start();
    qint64 lastProbe = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        const qint64 now = probeClock.nsecsElapsed();
        const double cpu = cpuSeconds();
        stalls.emplace_back(std::max(0.0, double(now - lastProbe) / 1e6 - 10.0),
                            (cpu - cpuAtLastProbe) * 1e3);
        cpuAtLastProbe = cpu;
        lastProbe = now;
        if (result.handled != seenAtLastLook && result.handled > 0) {
            seenAtLastLook = result.handled;
            lastArrival = firstToLast.nsecsElapsed();
            cpuAtLast = cpuSeconds();
        }
    });

    QProcess *sender = startSender(which, endpoint.localPort(), scale);
    lastProbe = probeClock.nsecsElapsed();
    probe.start();
    QEventLoop loop;
    QObject::connect(sender, &QProcess::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Let whatever is still waiting in the socket be handled, then let the box catch up.
    long before = -1;
    while (before != result.handled) {
        before = result.handled;
        QTest::qWait(200);
    }
    probe.stop();
    result.sent = sentCount(sender);
    delete sender;
    // Whatever the notifier still tells once the stream has ended.
    result.noticesInStream = notices();
    if (service != Service::Off)
        QTest::qWait(DesktopNotifier::PerNameMs + 2000);
    result.noticesAfter = notices() - result.noticesInStream;
    result.rssAfter = rssMegabytes();

    result.listedAtEnd = roster.occupiedCount();
    const long handledInStream = result.handled;
    // Every sender says goodbye once more, as a person leaving would.
    QUdpSocket closing;
    for (const QString &key : box.names())
        closing.writeDatagram(QByteArray("***") + key.toUtf8(), QHostAddress::LocalHost,
                              endpoint.localPort());
    QTest::qWait(300);
    result.leftOver = roster.occupiedCount() + box.model()->rowCount();
    result.handled = handledInStream;

    std::sort(stalls.begin(), stalls.end());
    result.probes = int(stalls.size());
    if (!stalls.empty()) {
        result.worstStallMs = stalls.back().first;
        result.worstStallCpuMs = stalls.back().second;
        result.medianStallMs = stalls[stalls.size() / 2].first;
    }
    const double seconds = double(lastArrival) / 1e9;
    result.perSecond = seconds > 0 ? double(seenAtLastLook) / seconds : 0;
    result.cpuPerDatagram = (cpuAtLast - cpuAtFirst) / double(std::max(1L, seenAtLastLook - 1)) * 1e6;
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--send") == 0)
        return sendCase(argv[2][0], quint16(std::atoi(argv[3])), std::atof(argv[4]));
    double scale = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
            scale = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--dbusdesk") == 0 && i + 1 < argc) {
            qputenv("TAVRIN_DBUSDESK", argv[++i]);
        } else {
            std::fputs("usage: bench_flood [--scale F] [--dbusdesk PATH]\n", stderr);
            return 2;
        }
    }

    QApplication app(argc, argv);
    double yardstickCpu = 0;
    long yardstickReceived = 0, yardstickSent = 0;
    yardstick(scale, &yardstickCpu, &yardstickReceived, &yardstickSent);
    const Plan plan = planFor(scale);
    std::printf("flood benchmark, scale %g\n", scale);
    std::printf(
        "yardstick, a plain recvfrom loop fed case a: %.2f us CPU per datagram, %ld of %ld received\n",
        yardstickCpu, yardstickReceived, yardstickSent);

    const struct
    {
        char which;
        QString what;
    } cases[] = {
        {'a', QStringLiteral("%1 small hello/farewell datagrams at full speed").arg(plan.smallCount)},
        {'b',
         QStringLiteral("100 a second of %1-byte names flipping in and out for %2 s, 19 long names listed")
             .arg(LongNameLength)
             .arg(plan.flipSeconds)},
        {'c', QStringLiteral("%1 repeated hellos at full speed").arg(plan.repeatCount)},
    };
    bool clean = true;
    for (const auto &c : cases) {
        const Result r = runCase(c.which, scale);
        std::printf("case %c: %s\n", c.which, qPrintable(c.what));
        std::printf(
            "  event-loop stall: worst %.1f ms (CPU used by the program meanwhile: %.1f ms), median %.2f ms "
            "(%d probes every 10 ms)\n",
            r.worstStallMs, r.worstStallCpuMs, r.medianStallMs, r.probes);
        std::printf("  handled %ld of %ld sent, dropped %ld (%.1f%%); %.0f handled per second\n", r.handled,
                    r.sent, r.sent - r.handled,
                    r.sent ? 100.0 * double(r.sent - r.handled) / double(r.sent) : 0.0, r.perSecond);
        std::printf("  CPU per handled datagram: %.2f us (%.2f x the yardstick)\n", r.cpuPerDatagram,
                    yardstickCpu > 0 ? r.cpuPerDatagram / yardstickCpu : 0.0);
        std::printf(
            "  names listed when the stream ended: %ld; left over after one more farewell each: %ld\n",
            r.listedAtEnd, r.leftOver);
        clean = clean && r.leftOver == 0 && r.handled > 0;
    }

    {
        // "Only my list" on: the sender looked up among every contact's address, kept in memory.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavrin.db"));
        QString error;
        PeopleDatabase contacts(path);
        if (!PeopleDatabase::ensure(path, &error) || !contacts.open(&error))
            qFatal("%s", qPrintable(error));
        QSqlQuery(contacts.connection())
            .exec(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                "INSERT INTO people (Person, Ip) SELECT 'p' || i, '10.' || (i / 65536) || '.' || "
                "(i / 256 % 256) || '.' || (i % 256) FROM n"));
        ContactAddresses addresses(&contacts);
        std::printf("only my list: case a's stream, 100,000 contacts\n");
        std::printf("  %-36s %9s %9s %12s %8s\n", "", "sent", "dropped", "CPU/dgram us", "x plain");
        double offCpu = 0;
        for (const char *what : {"option off (as before)", "on, a stranger (every one dropped)",
                                 "on, a contact (every one taken)"}) {
            const bool on = std::strcmp(what, "option off (as before)") != 0;
            if (std::strstr(what, "a contact")) {
                QSqlQuery(contacts.connection())
                    .exec(QStringLiteral("INSERT INTO people (Person, Ip) VALUES ('me', '127.0.0.1')"));
                addresses.invalidate();
            }
            // Read before the stream, as the program does when the option is turned on.
            addresses.size();
            const Result r = runCase('a', scale, Service::Off, on ? &addresses : nullptr);
            if (!on)
                offCpu = r.cpuPerDatagram;
            std::printf("  %-36s %9ld %9ld %12.2f %8.2f\n", what, r.sent, r.sent - r.handled,
                        r.cpuPerDatagram, yardstickCpu > 0 ? r.cpuPerDatagram / yardstickCpu : 0.0);
            std::fflush(stdout);
            if (on)
                Bench::report({QStringLiteral("Flood, only my list ") + QLatin1String(what),
                               QStringLiteral("CPU per datagram"),
                               QStringLiteral("us"),
                               QStringLiteral("option off"),
                               {r.cpuPerDatagram},
                               {offCpu}});
            clean = clean && r.handled > 0;
        }
    }

    std::printf(
        "notifications: %ld small hello/farewell datagrams at full speed, 100 names, the whole path\n",
        plan.repeatCount);
    if (!DBusDesktop::onPrivateBus())
        Bench::cannotRun(QStringLiteral("the notification cases need a private session bus with the stand-in "
                                        "service: run through with-session-bus with --dbusdesk"));
    const struct
    {
        Service service;
        const char *what;
    } services[] = {{Service::Off, "notifications off"},
                    {Service::Working, "on, working service"},
                    {Service::Slow, "on, service answering after 2 s"},
                    {Service::None, "on, no session bus"}};
    std::printf("  %-32s %9s %8s %12s %8s %10s %10s %8s %8s\n", "", "sent", "dropped", "CPU/dgram us",
                "x plain", "RSS before", "RSS after", "notices", "after");
    double offCpu = 0;
    for (const auto &c : services) {
        const Result r = runCase('n', scale, c.service);
        if (c.service == Service::Off)
            offCpu = r.cpuPerDatagram;
        std::printf("  %-32s %9ld %8ld %12.2f %8.2f %9.1fM %9.1fM %8lld %8lld\n", c.what, r.sent,
                    r.sent - r.handled, r.cpuPerDatagram,
                    yardstickCpu > 0 ? r.cpuPerDatagram / yardstickCpu : 0.0, r.rssBefore, r.rssAfter,
                    qlonglong(r.noticesInStream), qlonglong(r.noticesAfter));
        std::fflush(stdout);
        if (c.service == Service::Off)
            continue;
        const QString group = QStringLiteral("Flood, notifications ") + QLatin1String(c.what);
        Bench::report({group,
                       QStringLiteral("CPU per datagram"),
                       QStringLiteral("us"),
                       QStringLiteral("notifications off"),
                       {r.cpuPerDatagram},
                       {offCpu}});
        Bench::report({group,
                       QStringLiteral("RSS after the stream"),
                       QStringLiteral("MB"),
                       QStringLiteral("RSS before it"),
                       {r.rssAfter},
                       {r.rssBefore}});
        clean = clean && r.handled > 0 && r.noticesAfter <= 1;
    }
    return clean ? 0 : 1;
}

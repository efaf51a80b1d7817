// Flood benchmark: the real endpoint, incoming handling, roster and roster box under streams from another
// process, with the event loop probed every 10 ms, against a plain recvfrom loop measured in the same run
// (65,000-byte names at full speed come after short traffic, so the heap has a history); then the path with
// "only my list" on, for a stranger's spoofed stream and a contact's, against a contact table of 100,000
// rows; then signed hellos from contacts whose keys are pinned, beside the same hellos unsigned with
// verification off, and floods of forged signed datagrams beside plain hellos (CPU time, and instructions
// counted by callgrind when valgrind is there, which a shared machine does not disturb); then desktop notifications on,
// against a working notification service, a slow one and none, beside notifications off.
// Usage: bench_flood [--scale F] [--dbusdesk PATH] [--only PART]
//        F scales every count and duration (1 is the full run); PATH is the stand-in notification service,
//        run on the session bus, which should be a private one; PART is streams, long (only the long names
//        at full speed), list, signed or notify.
//        bench_flood --send <case> <port> <scale>     (the sending process, started by the benchmark itself)
//        bench_flood --count <case> <scale>           (a forged case alone, run under callgrind by the benchmark)
#include "benchsupport.h"
#include "core/contacts/contactaddresses.h"
#include "core/contacts/peopledatabase.h"
#include "core/contacts/contactstore.h"
#include "core/contacts/pins.h"
#include "core/net/companion.h"
#include "core/net/udpendpoint.h"
#include "core/presence/presencecore.h"
#include "core/presence/verification.h"
#include "core/presence/verifier.h"
#include "core/settings/settings.h"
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
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <sodium.h>
#include <optional>
#include <string>
#include <tuple>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int LongNameLength = 65000;

// Contacts at 127.0.0.1 to 19 sign their hellos and farewells; 127.0.0.200 is nobody's address.
constexpr int SignedContacts = 19;
constexpr int StrangerHost = 200;
// Under the verifier's rate of signature checks for one address.
constexpr int SignedRoundsPerSecond = 6;

struct Plan
{
    long smallCount;    // case a
    double flipSeconds; // case b
    long repeatCount;   // case c, and the small hellos and farewells of the notification cases
    long bigCount;      // long names at full speed
    long signedRounds;  // signed hellos, each contact once a round
    long forgedCount;   // forged companions
};

Plan planFor(double scale)
{
    return {std::max(1000L, std::lround(200000 * scale)), std::max(0.5, 20 * scale),
            std::max(2000L, std::lround(1000000 * scale)), std::max(500L, std::lround(20000 * scale)),
            std::max(6L, std::lround(60 * scale)), std::max(2000L, std::lround(200000 * scale))};
}

// The key pair of the copy at 127.0.0.<host>, the same in both processes.
std::array<quint8, Companion::SecretKeySize> secretKeyOf(int host, Companion::PublicKey *publicKey = nullptr)
{
    std::array<quint8, crypto_sign_SEEDBYTES> seed{};
    seed.fill(quint8(host));
    std::array<quint8, Companion::SecretKeySize> secret{};
    Companion::PublicKey open{};
    crypto_sign_seed_keypair(open.data(), secret.data(), seed.data());
    if (publicKey)
        *publicKey = open;
    return secret;
}

// The companion that host's copy sends with the hello or farewell for the key (the text after the marker).
QByteArray companionFor(int host, bool farewell, const QByteArray &key, quint64 counter)
{
    Companion::Fields fields;
    fields.kind = farewell ? Companion::Kind::Farewell : Companion::Kind::Hello;
    const auto secret = secretKeyOf(host, &fields.publicKey);
    fields.nameDigest = Companion::nameDigest(key);
    fields.counter = counter;
    return Companion::make(fields, secret);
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

// A socket that sends from 127.0.0.<host>.
int socketFrom(int host)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK - 1 + quint32(host));
    if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0)
        qFatal("cannot send from 127.0.0.%d: %s", host, std::strerror(errno));
    return fd;
}

void sleepUntil(timespec *next, long stepNs)
{
    next->tv_nsec += stepNs;
    while (next->tv_nsec >= 1000 * 1000 * 1000) {
        next->tv_nsec -= 1000 * 1000 * 1000;
        ++next->tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, next, nullptr);
}

int sendCase(char which, quint16 port, double scale)
{
    std::vector<int> sockets(StrangerHost + 1, -1);
    const auto from = [&](int host) {
        if (sockets[std::size_t(host)] < 0)
            sockets[std::size_t(host)] = socketFrom(host);
        return sockets[std::size_t(host)];
    };
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    long sent = 0;
    const auto sendFrom = [&](int host, const QByteArray &text) {
        // Full speed: a full send queue is waited out, but nothing is paced.
        while (::sendto(from(host), text.constData(), std::size_t(text.size()), 0,
                        reinterpret_cast<sockaddr *>(&to), sizeof to) < 0) {
            if (errno != ENOBUFS && errno != EAGAIN)
                return;
        }
        ++sent;
    };
    const auto send = [&](const std::string &text) {
        sendFrom(1, QByteArray::fromStdString(text));
    };
    const Plan plan = planFor(scale);
    if (which == 'B') {
        // The heap's history first: short traffic, as before any long name came.
        for (long i = 0; i < plan.smallCount / 2; ++i)
            send((i % 2 ? "*** u" : "### u") + std::to_string((i / 2) % 100));
        ::usleep(300 * 1000);
        // Made before the flood, so that making them does not pace it.
        std::vector<QByteArray> names;
        for (int i = 0; i < 40; ++i)
            names.push_back(QByteArray::fromStdString((i % 2 ? "*** " : "### ") + longName('B', i / 2)));
        for (long i = 0; i < plan.bigCount; ++i)
            sendFrom(1, names[std::size_t(i % 40)]);
    } else if (std::strchr("vuwx", which)) {
        // Each contact at 127.0.0.1 to 19 says hello (and, for v and u, goodbye in the next round) some times a
        // second, each plain datagram after its signed companion for v and w.
        const bool withCompanion = which == 'v' || which == 'w';
        const bool flips = which == 'v' || which == 'u';
        std::vector<QByteArray> datagrams;
        for (long round = 0; round < plan.signedRounds; ++round) {
            for (int host = 1; host <= SignedContacts; ++host) {
                const bool farewell = flips && round % 2 == 1;
                const QByteArray key = " v" + QByteArray::number(host);
                if (withCompanion)
                    datagrams.push_back(companionFor(host, farewell, key, quint64(round + 1)));
                datagrams.push_back((farewell ? "***" : "###") + key);
            }
        }
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        const std::size_t perRound = datagrams.size() / std::size_t(plan.signedRounds);
        for (std::size_t i = 0; i < datagrams.size(); ++i) {
            if (i % perRound == 0)
                sleepUntil(&next, 1000L * 1000 * 1000 / SignedRoundsPerSecond);
            sendFrom(int(i % perRound / (withCompanion ? 2 : 1)) + 1, datagrams[i]);
        }
    } else if (std::strchr("SKRTQP", which)) {
        // Forged companions, valid in form, as fast as they go. S: a bad signature from a contact whose key
        // is pinned; K: a key not pinned to it; R: a counter already used; T: from a stranger; Q: a bad
        // signature beside a plain hello each, from every contact in turn; P: plain hellos only.
        const QByteArray key = " v1";
        const QByteArray valid = companionFor(1, false, key, 1);
        // Made before the flood, so that signing does not pace it: a bad signature needs none, as any
        // counter written over a valid companion spoils its signature; signed ones are used in turn.
        constexpr long Distinct = 1024;
        std::vector<QByteArray> otherKey;
        if (which == 'K' || which == 'T') {
            for (long i = 0; i < Distinct; ++i)
                otherKey.push_back(companionFor(StrangerHost, false, key, quint64(i) + 1000));
        }
        const QByteArray hello = "###" + key;
        for (long i = 0; i < plan.forgedCount; ++i) {
            if (which == 'S' || which == 'Q') {
                QByteArray forged = valid;
                const quint64 counter = quint64(i) + 1000;
                for (int b = 0; b < 8; ++b)
                    forged[70 + b] = char(counter >> (56 - 8 * b));
                const int host = which == 'Q' ? int(i % SignedContacts) + 1 : 1;
                sendFrom(host, forged);
                if (which == 'Q')
                    sendFrom(host, hello);
            } else if (which == 'K') {
                sendFrom(1, otherKey[std::size_t(i % Distinct)]);
            } else if (which == 'R') {
                sendFrom(1, valid);
            } else if (which == 'T') {
                sendFrom(StrangerHost, otherKey[std::size_t(i % Distinct)]);
            } else {
                sendFrom(StrangerHost, hello);
            }
        }
    } else if (which == 'a') {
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
            sleepUntil(&next, 10 * 1000 * 1000);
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
    for (const int fd : sockets) {
        if (fd >= 0)
            ::close(fd);
    }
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

// The yardstick: a plain blocking recvfrom loop on a socket with the same receive buffer, fed a case (for
// case B, timed from its first long name on).
void yardstick(char which, double scale, double *cpuPerDatagram, long *received, long *sent)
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

    QProcess *sender = startSender(which, ntohs(local.sin_port), scale);
    static char buffer[65536];
    *received = 0;
    // The clock starts at the first timed datagram, so waiting for the sender to start is not counted.
    for (;;) {
        const ssize_t size = ::recv(fd, buffer, sizeof buffer, 0);
        if (size < 0 || which != 'B' || size > 1000)
            break;
    }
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
    // CPU from the first timed datagram to the last, and how many were timed.
    double cpuTotalUs = 0;
    long timed = 0;
};

// How one stream is taken: what the notifier has told so far, whether to wait for what it still tells,
// whether every name listed says goodbye at the end, and which datagrams are timed (all when empty).
struct Stream
{
    std::function<qsizetype()> notices;
    bool waitForNotices = false;
    bool sayGoodbye = true;
    std::function<bool(const QByteArray &payload)> timed;
};

Result measure(UdpEndpoint &endpoint, RosterModule &roster, RosterView &box, char which, double scale,
               const Stream &stream)
{
    const auto notices = [&] { return stream.notices ? stream.notices() : 0; };
    QTest::qWait(100);

    Result result;
    result.rssBefore = rssMegabytes();
    QElapsedTimer firstToLast;
    double cpuAtFirst = 0, cpuAtLast = 0;
    const QMetaObject::Connection counting = QObject::connect(&endpoint, &UdpEndpoint::dataArrived, &endpoint, [&] {
        if (stream.timed && !stream.timed(endpoint.readPayload()))
            return;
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
    QObject::disconnect(counting);
    result.noticesInStream = notices();
    if (stream.waitForNotices)
        QTest::qWait(DesktopNotifier::PerNameMs + 2000);
    result.noticesAfter = notices() - result.noticesInStream;
    result.rssAfter = rssMegabytes();

    result.listedAtEnd = roster.occupiedCount();
    if (stream.sayGoodbye) {
        // Every sender says goodbye once more, as a person leaving would.
        QUdpSocket closing;
        for (const QString &key : box.names())
            closing.writeDatagram(QByteArray("***") + key.toUtf8(), QHostAddress::LocalHost,
                                  endpoint.localPort());
        QTest::qWait(300);
        result.leftOver = roster.occupiedCount() + box.model()->rowCount();
    }

    std::sort(stalls.begin(), stalls.end());
    result.probes = int(stalls.size());
    if (!stalls.empty()) {
        result.worstStallMs = stalls.back().first;
        result.worstStallCpuMs = stalls.back().second;
        result.medianStallMs = stalls[stalls.size() / 2].first;
    }
    const double seconds = double(lastArrival) / 1e9;
    result.perSecond = seconds > 0 ? double(seenAtLastLook) / seconds : 0;
    result.cpuTotalUs = (cpuAtLast - cpuAtFirst) * 1e6;
    result.timed = seenAtLastLook;
    result.cpuPerDatagram = result.cpuTotalUs / double(std::max(1L, seenAtLastLook - 1));
    return result;
}

Result runCase(char which, double scale, Service service = Service::Off, ContactAddresses *onlyFrom = nullptr,
               std::function<bool(const QByteArray &)> timed = {})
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
    return measure(endpoint, roster, box, which, scale,
                   {notices, service != Service::Off, true, std::move(timed)});
}

// The whole program's core with its verifier, contacts at 127.0.0.1 to 20, each of the first 19 with its key
// pinned at the counter given, fed one of the signed or forged streams; verification on or off.
Result runSigned(char which, double scale, bool verify, quint64 pinnedCounter, Verifier::Counts *counts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavrin.db"));
    Bench::writeContactFile(path, 20);
    auto *store = new ContactStore(path);
    QString error;
    if (!store->open(&error))
        qFatal("%s", qPrintable(error));
    auto *endpoint = new UdpEndpoint(0, 0, QHostAddress::LocalHost);
    if (!endpoint->isListening())
        qFatal("%s", qPrintable(endpoint->errorString()));
    PresenceCore core(store, endpoint, QStringLiteral("bench"));
    core.settings()->setVerifyContacts(verify);
    for (int host = 1; host <= SignedContacts; ++host) {
        Companion::PublicKey key{};
        secretKeyOf(host, &key);
        if (!core.verification()->pins()->pin(QHostAddress(QStringLiteral("127.0.0.%1").arg(host)),
                                              QByteArray(reinterpret_cast<const char *>(key.data()), 32),
                                              pinnedCounter))
            qFatal("%s", qPrintable(core.verification()->pins()->lastError()));
    }
    RosterView box;
    box.resize(300, 120);
    box.setRoster(core.roster());
    box.show();
    const Result result = measure(*endpoint, *core.roster(), box, which, scale, {{}, false, false, {}});
    *counts = core.verification()->verifier()->counts();
    return result;
}

// Instructions per handled datagram of a forged case, from the socket's read to the end of its handling,
// counted by callgrind in a process of its own, with or without the signature checks in them (their number in
// *checks); 0 when valgrind is not there.
double instructionsPerDatagram(char which, double scale, const QString &folder, bool withChecks = true,
                               long *checks = nullptr)
{
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty())
        return 0;
    const QString output = folder + QStringLiteral("/callgrind.") + QLatin1Char(which);
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList arguments{QStringLiteral("--tool=callgrind"), QStringLiteral("--callgrind-out-file=") + output,
                          QStringLiteral("--toggle-collect=UdpEndpoint::readPendingDatagrams*")};
    // Entered inside the read, a check turns counting off until it returns.
    if (!withChecks)
        arguments << QStringLiteral("--toggle-collect=Companion::signatureValid*");
    arguments << QCoreApplication::applicationFilePath() << QStringLiteral("--count") << QString(QLatin1Char(which))
              << QString::number(scale);
    process.start(valgrind, arguments);
    if (!process.waitForFinished(1800000) || process.exitCode() != 0)
        Bench::fail(QStringLiteral("callgrind did not finish case %1: %2")
                        .arg(QString(QLatin1Char(which)), QString::fromLocal8Bit(process.readAllStandardError().right(2000))));
    const QString figures = QString::fromLatin1(process.readAllStandardOutput()).trimmed().section(QLatin1Char('\n'), -1);
    const long handled = figures.section(QLatin1Char(' '), 0, 0).toLong();
    if (checks)
        *checks = figures.section(QLatin1Char(' '), 1, 1).toLong();
    QFile file(output);
    if (handled <= 0 || !file.open(QIODevice::ReadOnly))
        Bench::fail(QStringLiteral("no callgrind figures for case %1").arg(QLatin1Char(which)));
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("summary:") || line.startsWith("totals:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toDouble() / double(handled);
    }
    Bench::fail(QStringLiteral("no totals in the callgrind output"));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--send") == 0)
        return sendCase(argv[2][0], quint16(std::atoi(argv[3])), std::atof(argv[4]));
    if (argc == 4 && std::strcmp(argv[1], "--count") == 0) {
        QApplication app(argc, argv);
        Verifier::Counts counts;
        const Result r = runSigned(argv[2][0], std::atof(argv[3]), true, 500, &counts);
        std::printf("%ld %llu\n", r.timed, qulonglong(counts.signatureChecks));
        return 0;
    }
    double scale = 1;
    QString only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
            scale = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--dbusdesk") == 0 && i + 1 < argc) {
            qputenv("TAVRIN_DBUSDESK", argv[++i]);
        } else {
            std::fputs("usage: bench_flood [--scale F] [--dbusdesk PATH] [--only streams|long|list|signed|notify]\n",
                       stderr);
            return 2;
        }
    }

    QApplication app(argc, argv);
    const auto runs = [&](const char *part) { return only.isEmpty() || only == QLatin1String(part); };
    double yardstickCpu = 0;
    long yardstickReceived = 0, yardstickSent = 0;
    const Plan plan = planFor(scale);
    std::printf("flood benchmark, scale %g\n", scale);
    if (runs("streams") || runs("list")) {
        yardstick('a', scale, &yardstickCpu, &yardstickReceived, &yardstickSent);
        std::printf(
            "yardstick, a plain recvfrom loop fed case a: %.2f us CPU per datagram, %ld of %ld received\n",
            yardstickCpu, yardstickReceived, yardstickSent);
    }

    const struct
    {
        char which;
        QString what;
    } cases[] = {
        {'B', QStringLiteral("%1 hello/farewell datagrams of %2-byte names at full speed, after %3 short ones")
                  .arg(plan.bigCount)
                  .arg(LongNameLength)
                  .arg(plan.smallCount / 2)},
        {'a', QStringLiteral("%1 small hello/farewell datagrams at full speed").arg(plan.smallCount)},
        {'b',
         QStringLiteral("100 a second of %1-byte names flipping in and out for %2 s, 19 long names listed")
             .arg(LongNameLength)
             .arg(plan.flipSeconds)},
        {'c', QStringLiteral("%1 repeated hellos at full speed").arg(plan.repeatCount)},
    };
    bool clean = true;
    for (const auto &c : cases) {
        if (!runs("streams") && !(c.which == 'B' && runs("long")))
            continue;
        double plainCpu = yardstickCpu;
        if (c.which == 'B') {
            long received = 0, sent = 0;
            yardstick('B', scale, &plainCpu, &received, &sent);
            std::printf("yardstick, a plain recvfrom loop fed case B's long names: %.2f us CPU per datagram, "
                        "%ld of %ld received\n",
                        plainCpu, received, sent);
        }
        const Result r = runCase(c.which, scale, Service::Off, nullptr,
                                 c.which == 'B' ? [](const QByteArray &payload) { return payload.size() > 1000; }
                                                : std::function<bool(const QByteArray &)>());
        std::printf("case %c: %s\n", c.which, qPrintable(c.what));
        std::printf(
            "  event-loop stall: worst %.1f ms (CPU used by the program meanwhile: %.1f ms), median %.2f ms "
            "(%d probes every 10 ms)\n",
            r.worstStallMs, r.worstStallCpuMs, r.medianStallMs, r.probes);
        std::printf("  handled %ld of %ld sent, dropped %ld (%.1f%%); %.0f handled per second\n", r.handled,
                    r.sent, r.sent - r.handled,
                    r.sent ? 100.0 * double(r.sent - r.handled) / double(r.sent) : 0.0, r.perSecond);
        std::printf("  CPU per handled datagram: %.2f us (%.2f x the yardstick)\n", r.cpuPerDatagram,
                    plainCpu > 0 ? r.cpuPerDatagram / plainCpu : 0.0);
        if (c.which == 'a' || c.which == 'B')
            Bench::report({QStringLiteral("Flood at full speed, CPU per datagram"),
                           c.which == 'a' ? QStringLiteral("short names") : QStringLiteral("65,000-byte names"),
                           QStringLiteral("us"),
                           QStringLiteral("plain recvfrom loop"),
                           {r.cpuPerDatagram},
                           {plainCpu}});
        std::printf(
            "  names listed when the stream ended: %ld; left over after one more farewell each: %ld\n",
            r.listedAtEnd, r.leftOver);
        clean = clean && r.leftOver == 0 && r.handled > 0;
    }

    if (runs("list")) {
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

    if (runs("signed")) {
        // Signed hellos and farewells: each plain datagram with its companion from a contact whose key is
        // pinned, against the same plain datagrams alone with verification off.
        std::printf("signed: %d contacts, each %d hellos a second (v, w: with companions, verification on; u, x: "
                    "plain only, verification off)\n",
                    SignedContacts, SignedRoundsPerSecond);
        std::printf("  %-44s %9s %9s %8s %9s %11s %8s\n", "", "received", "accepted", "checks", "unpaired",
                    "CPU/hello us", "x plain");
        for (const auto &[verified, plain, what] :
             {std::tuple{'v', 'u', "hello, then farewell, each changes the list"},
              std::tuple{'w', 'x', "repeated hellos of a listed name"}}) {
            Verifier::Counts counts, plainCounts;
            const Result u = runSigned(plain, scale, false, 0, &plainCounts);
            const Result v = runSigned(verified, scale, true, 0, &counts);
            const double plainPer = u.cpuTotalUs / double(std::max(1L, u.timed - 1));
            // Two datagrams to a hello, the companion and the plain one.
            const double verifiedPer = v.cpuTotalUs / double(std::max(1L, v.timed / 2 - 1));
            std::printf("  %-44s %9ld %9llu %8llu %9llu %11.2f %8s\n", (std::string(what) + ", plain").c_str(),
                        u.timed, 0ULL, 0ULL, 0ULL, plainPer, "");
            std::printf("  %-44s %9ld %9llu %8llu %9llu %11.2f %8.2f\n", (std::string(what) + ", signed").c_str(),
                        v.timed, qulonglong(counts.accepted), qulonglong(counts.signatureChecks),
                        qulonglong(counts.unpaired), verifiedPer, plainPer > 0 ? verifiedPer / plainPer : 0.0);
            std::fflush(stdout);
            Bench::report({QStringLiteral("Signed hello beside a plain one, CPU per hello"),
                           QLatin1String(what),
                           QStringLiteral("us"),
                           QStringLiteral("plain, verification off"),
                           {verifiedPer},
                           {plainPer}});
            clean = clean && counts.accepted > 0 && v.timed > 0 && u.timed > 0;
        }

        // Forged companions as fast as they go, against plain hellos as fast as they go; verification on.
        std::printf("forged companions at full speed, %ld each, against plain hellos from a stranger\n",
                    plan.forgedCount);
        std::printf("  %-44s %9s %9s %8s %9s %12s %8s\n", "", "sent", "dropped", "checks", "refused",
                    "CPU/dgram us", "x plain");
        double plainPer = 0;
        const std::pair<char, const char *> forged[] = {
            {'P', "plain hellos from a stranger (yardstick)"},
            {'S', "bad signature, a pinned contact's address"},
            {'K', "another key, a pinned contact's address"},
            {'R', "replayed counter, a pinned contact's address"},
            {'T', "valid form and signature, a stranger"},
            {'Q', "bad signature beside a plain hello, 19 contacts"}};
        for (const auto &[which, what] : forged) {
            Verifier::Counts counts;
            const Result r = runSigned(which, scale, true, 500, &counts);
            const double per = r.cpuTotalUs / double(std::max(1L, r.timed - 1));
            if (which == 'P')
                plainPer = per;
            const quint64 refused = counts.malformed + counts.stranger + counts.stale + counts.badSignature +
                                    counts.otherKey + counts.unchecked + counts.unpaired;
            std::printf("  %-44s %9ld %9ld %8llu %9llu %12.2f %8.2f\n", what, r.sent, r.sent - r.timed,
                        qulonglong(counts.signatureChecks), qulonglong(refused), per,
                        plainPer > 0 ? per / plainPer : 0.0);
            std::fflush(stdout);
            if (which != 'P')
                Bench::report({QStringLiteral("Forged companions at full speed, CPU per datagram"),
                               QLatin1String(what),
                               QStringLiteral("us"),
                               QStringLiteral("plain hellos at full speed"),
                               {per},
                               {plainPer}});
            clean = clean && r.timed > 0 && counts.accepted == 0 && counts.pinned == 0;
        }

        // The same floods with every instruction counted, at a twentieth of the counts: callgrind is slow.
        QTemporaryDir counting;
        const double countedScale = scale / 20;
        if (instructionsPerDatagram('P', countedScale, counting.path()) <= 0) {
            std::printf("forged companions, instructions: no valgrind here, not counted\n");
        } else {
            std::printf("forged companions at full speed, instructions per handled datagram (callgrind, from the "
                        "socket's read on), %ld each\n",
                        planFor(countedScale).forgedCount);
            double plainInstructions = 0;
            for (const auto &[which, what] : forged) {
                const double per = instructionsPerDatagram(which, countedScale, counting.path());
                if (which == 'P')
                    plainInstructions = per;
                std::printf("  %-44s %12.0f %8.2f\n", what, per, plainInstructions > 0 ? per / plainInstructions : 0.0);
                if (which == 'Q') {
                    // Its checks are bounded a second, not a datagram: the slower the flood, the more of them.
                    long checks = 0;
                    const double besides = instructionsPerDatagram(which, countedScale, counting.path(), false, &checks);
                    std::printf("  %-44s %12.0f %8.2f\n",
                                qPrintable(QStringLiteral("  the same leaving out its %1 checks").arg(checks)), besides,
                                plainInstructions > 0 ? besides / plainInstructions : 0.0);
                    Bench::report({QStringLiteral("Forged companions at full speed, instructions per datagram"),
                                   QStringLiteral("bad signature beside a plain hello, leaving out the checks"),
                                   QStringLiteral("instructions"),
                                   QStringLiteral("plain hellos at full speed"),
                                   {besides},
                                   {plainInstructions}});
                }
                std::fflush(stdout);
                if (which != 'P')
                    Bench::report({QStringLiteral("Forged companions at full speed, instructions per datagram"),
                                   QLatin1String(what),
                                   QStringLiteral("instructions"),
                                   QStringLiteral("plain hellos at full speed"),
                                   {per},
                                   {plainInstructions}});
            }
        }
    }

    if (!runs("notify"))
        return clean ? 0 : 1;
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

// The UDP endpoint through which presence datagrams are sent and received.
#include "core/net/udpendpoint.h"

#include "core/net/address.h"
#include "core/net/presencemessage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <linux/filter.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

static_assert(sizeof(sockaddr_storage) == 128, "the sender is kept in 128 bytes");

// Datagrams are taken from the system several at a time with one call.
struct UdpEndpoint::Batch
{
    static constexpr int Size = 16;
    static constexpr std::size_t SlotBytes = UdpEndpoint::MaxReadSize + 1;

    std::vector<char> bytes = std::vector<char>(Size * SlotBytes);
    iovec parts[Size];
    sockaddr_storage senders[Size];
    mmsghdr headers[Size];

    char *slot(int i) { return bytes.data() + static_cast<std::size_t>(i) * SlotBytes; }

    // Makes the headers ready for the next call; the system overwrites lengths and sender sizes.
    void reset()
    {
        for (int i = 0; i < Size; ++i) {
            parts[i] = {slot(i), SlotBytes};
            headers[i] = {};
            headers[i].msg_hdr.msg_iov = &parts[i];
            headers[i].msg_hdr.msg_iovlen = 1;
            headers[i].msg_hdr.msg_name = &senders[i];
            headers[i].msg_hdr.msg_namelen = sizeof(sockaddr_storage);
        }
    }
};

namespace {

Q_LOGGING_CATEGORY(lcNet, "tavrin.net", QtInfoMsg)

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The socket address of a host and port for a socket of the given family; false when it cannot reach it.
bool toSocketAddress(const QHostAddress &host, quint16 port, int family, sockaddr_storage *out,
                     socklen_t *size)
{
    std::memset(out, 0, sizeof(*out));
    // An IPv4-mapped IPv6 address counts as the IPv4 address it carries.
    bool isIpv4 = host.protocol() == QAbstractSocket::IPv4Protocol;
    quint32 ipv4 = host.toIPv4Address();
    if (host.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR bytes = host.toIPv6Address();
        static constexpr quint8 mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        isIpv4 = std::memcmp(bytes.c, mappedPrefix, sizeof mappedPrefix) == 0;
        ipv4 = quint32(bytes[12]) << 24 | quint32(bytes[13]) << 16 | quint32(bytes[14]) << 8 | bytes[15];
    }
    if (family == AF_INET) {
        if (!isIpv4)
            return false;
        auto *in = reinterpret_cast<sockaddr_in *>(out);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(ipv4);
        *size = sizeof(sockaddr_in);
        return true;
    }
    auto *in6 = reinterpret_cast<sockaddr_in6 *>(out);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    if (isIpv4) {
        // The IPv4-mapped form ::ffff:a.b.c.d reaches an IPv4 host from a socket that takes both families.
        in6->sin6_addr.s6_addr[10] = 0xff;
        in6->sin6_addr.s6_addr[11] = 0xff;
        const quint32 network = htonl(ipv4);
        std::memcpy(&in6->sin6_addr.s6_addr[12], &network, sizeof network);
    } else {
        const Q_IPV6ADDR bytes = host.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof(bytes.c));
    }
    const QString scope = host.scopeId();
    if (!scope.isEmpty()) {
        bool numeric = false;
        in6->sin6_scope_id = scope.toUInt(&numeric);
        if (!numeric)
            in6->sin6_scope_id = if_nametoindex(scope.toLocal8Bit().constData());
        if (in6->sin6_scope_id == 0)
            return false;
    }
    *size = sizeof(sockaddr_in6);
    return true;
}

// How many UDP sockets of this network namespace, other than the one with the given inode, would be handed
// datagrams meant for the bound address: those on the same port and the same address, or on any address of
// the port when this one takes every address. Read from the system's own tables, IPv4 and IPv6; nothing when
// they cannot be read.
int othersOnPort(const sockaddr_storage &bound, ino_t own)
{
    // The tables show each 32-bit word of an address as the hexadecimal of its value in memory.
    std::array<quint32, 4> ours{};
    int words = 0;
    quint16 port = 0;
    if (bound.ss_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(&bound);
        ours[0] = in->sin_addr.s_addr;
        words = 1;
        port = ntohs(in->sin_port);
    } else {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&bound);
        std::memcpy(ours.data(), &in6->sin6_addr, sizeof in6->sin6_addr);
        words = 4;
        port = ntohs(in6->sin6_port);
    }
    const bool everyAddress = std::all_of(ours.begin(), ours.end(), [](quint32 word) { return word == 0; });
    int others = 0;
    for (const char *table : {"/proc/net/udp", "/proc/net/udp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly)) {
            qCDebug(lcNet, "%s cannot be read: %s", table, qPrintable(file.errorString()));
            continue;
        }
        file.readLine();
        for (QByteArray line = file.readLine(); !line.isEmpty(); line = file.readLine()) {
            // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ...
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 10 || fields[9].toULongLong() == own)
                continue;
            const QByteArray &local = fields[1];
            const int colon = int(local.lastIndexOf(':'));
            bool hex = false;
            if (colon < 0 || local.mid(colon + 1).toUInt(&hex, 16) != port || !hex)
                continue;
            bool same = colon == 8 * words;
            for (int i = 0; same && i < words; ++i)
                same = local.mid(8 * i, 8).toUInt(&hex, 16) == ours[std::size_t(i)] && hex;
            if (everyAddress || same)
                ++others;
        }
    }
    return others;
}

} // namespace

UdpEndpoint::UdpEndpoint(quint16 localPort, quint16 remotePort, const QHostAddress &bindAddress,
                         QObject *parent)
    : QObject(parent), m_remotePort(remotePort)
{
    if (!open(bindAddress, localPort)) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_batch = std::make_unique<Batch>();
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UdpEndpoint::readPendingDatagrams);
}

UdpEndpoint::~UdpEndpoint()
{
    for (const auto &lane : m_lanes) {
        for (const auto &[to, payload] : lane->queue)
            giveUp(to, payload, "the endpoint was closed");
    }
    while (!m_lanes.empty())
        closeLane(m_lanes.size() - 1);
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

// A socket of the endpoint's family bound to the address. Shared, it joins the others on the same port
// (same user only), which is how a destination's own socket sends from the port the copy listens on.
int UdpEndpoint::openSocket(const sockaddr *local, unsigned size, bool shared, QString *error) const
{
    const int fd = ::socket(m_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = systemError(errno);
        return -1;
    }
    const auto fail = [fd, error](int code) {
        *error = systemError(code);
        ::close(fd);
        return -1;
    };
    const int on = 1;
    if (shared && ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0)
        return fail(errno);
    if (m_family == AF_INET6) {
        // "Any" takes IPv4 and IPv6 on one socket; a named IPv6 address only IPv6.
        const int v6Only = m_bothFamilies ? 0 : 1;
        if (::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, sizeof v6Only) != 0)
            return fail(errno);
    }
    if (::bind(fd, local, size) != 0)
        return fail(errno);
    return fd;
}

bool UdpEndpoint::open(const QHostAddress &bindAddress, quint16 port)
{
    const auto fail = [this, port](const QString &reason) {
        m_error = tr("UDP port %1 cannot be opened: %2").arg(port).arg(reason);
        return false;
    };
    const bool anyFamily = bindAddress == QHostAddress(QHostAddress::Any);
    m_bothFamilies = anyFamily;
    m_family = bindAddress.protocol() == QAbstractSocket::IPv4Protocol ? AF_INET : AF_INET6;
    {
        const int probe = ::socket(m_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (probe < 0 && anyFamily && errno == EAFNOSUPPORT)
            m_family = AF_INET;
        if (probe >= 0)
            ::close(probe);
    }
    sockaddr_storage local;
    socklen_t size = 0;
    const QHostAddress host =
        anyFamily ? QHostAddress(m_family == AF_INET ? QHostAddress::AnyIPv4 : QHostAddress::AnyIPv6)
                  : bindAddress;
    if (!toSocketAddress(host, port, m_family, &local, &size))
        return fail(systemError(EAFNOSUPPORT));
    QString reason;
    // No address sharing with anyone else: a second copy, or any other program on the port, makes this bind
    // fail instead of silently splitting the datagrams between the two. Only then is the port bound again
    // for sharing with this copy's own sending sockets.
    const int alone = openSocket(reinterpret_cast<sockaddr *>(&local), size, false, &reason);
    if (alone < 0)
        return fail(reason);
    socklen_t boundSize = sizeof(local);
    ::getsockname(alone, reinterpret_cast<sockaddr *>(&local), &boundSize);
    ::close(alone);
    m_fd = openSocket(reinterpret_cast<sockaddr *>(&local), size, true, &reason);
    if (m_fd < 0) {
        // Sharing is not to be had here: the one socket does everything, as it must.
        m_fd = openSocket(reinterpret_cast<sockaddr *>(&local), size, false, &reason);
        if (m_fd < 0)
            return fail(reason);
    } else {
        // Every datagram that arrives on the port goes to this socket, the first of the group, never to a
        // destination's own socket.
        sock_filter first[] = {{BPF_RET | BPF_K, 0, 0, 0}};
        sock_fprog program{1, first};
        m_lanesPossible =
            ::setsockopt(m_fd, SOL_SOCKET, SO_ATTACH_REUSEPORT_CBPF, &program, sizeof program) == 0;
        if (!m_lanesPossible)
            qCDebug(lcNet, "UDP port %u: every destination shares one socket: %s", unsigned(port),
                    std::strerror(errno));
        // Between the bind alone and this one, another program of the same user may have bound the port for
        // sharing; it would then come first in the group and be handed every datagram. Nobody else may be
        // there now; whoever binds later comes after this socket and is handed nothing.
        struct stat own;
        if (::fstat(m_fd, &own) == 0 && othersOnPort(local, own.st_ino) > 0)
            return fail(tr("another program took the port while it was being opened"));
    }
    std::memcpy(m_local.data(), &local, sizeof local);
    m_localSize = size;
    size = sizeof(local);
    if (::getsockname(m_fd, reinterpret_cast<sockaddr *>(&local), &size) == 0)
        m_localPort = ntohs(m_family == AF_INET ? reinterpret_cast<sockaddr_in *>(&local)->sin_port
                                                : reinterpret_cast<sockaddr_in6 *>(&local)->sin6_port);

    const int request = ReceiveBufferRequest;
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &request, sizeof request);
    socklen_t granted = sizeof m_receiveBufferSize;
    ::getsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &m_receiveBufferSize, &granted);
    // Linux reports twice what it grants for data, the rest being its own bookkeeping.
    if (m_receiveBufferSize < request)
        qInfo("UDP port %u: the system grants a receive buffer of %d bytes where %d were asked for; "
              "a burst of datagrams beyond it is lost (the limit is net.core.rmem_max)",
              unsigned(m_localPort), m_receiveBufferSize, request);
    return true;
}

bool UdpEndpoint::isListening() const
{
    return m_fd >= 0;
}

QString UdpEndpoint::errorString() const
{
    return m_error;
}

quint16 UdpEndpoint::localPort() const
{
    return m_localPort;
}

bool UdpEndpoint::setRemoteHost(const QString &address)
{
    return setRemoteHost(ContactAddress::addressOf(address));
}

bool UdpEndpoint::setRemoteHost(const QHostAddress &address)
{
    if (address.isNull())
        return false;
    m_remoteHost = address;
    return true;
}

QString UdpEndpoint::remoteHost() const
{
    return m_remoteHost.isNull() ? QString() : m_remoteHost.toString();
}

bool UdpEndpoint::sendText(const QString &text)
{
    return sendEncoded(PresenceMessage::encode(text));
}

UdpEndpoint::Destination UdpEndpoint::destinationOf(const QHostAddress &host) const
{
    Destination to;
    if (host.isNull())
        return to;
    sockaddr_storage address;
    socklen_t size = 0;
    if (!toSocketAddress(host, m_remotePort, m_family, &address, &size))
        return to;
    static_assert(sizeof address <= sizeof to.address);
    std::memcpy(to.address.data(), &address, sizeof address);
    to.size = size;
    to.overIpv4 = host.protocol() == QAbstractSocket::IPv4Protocol;
    return to;
}

bool UdpEndpoint::sendEncoded(const QByteArray &payload)
{
    if (m_remoteHost.isNull() || !isListening())
        return false;
    return sendEncodedTo(destinationOf(m_remoteHost), payload);
}

bool UdpEndpoint::sendEncodedTo(const Destination &to, const QByteArray &payload)
{
    if (!to.isValid() || !isListening())
        return false;
    if (payload.size() > (to.overIpv4 ? MaxDatagramSize : MaxIpv6DatagramSize))
        return false;
    Lane *lane = laneOf(to);
    // Behind datagrams already waiting for this destination it waits too, so that a farewell never
    // overtakes a hello.
    if (lane && !lane->queue.empty())
        return enqueue(lane, to, payload);
    if (!lane) {
        switch (trySend(m_fd, to, payload)) {
        case Attempt::Sent:
            return true;
        case Attempt::Refused:
            giveUp(to, payload, "the system refused it");
            return false;
        case Attempt::NoRoom:
            break;
        }
        lane = openLane(to);
        if (!lane) {
            giveUp(to, payload, "the system has no room for it");
            return false;
        }
    }
    switch (trySend(lane->fd, to, payload)) {
    case Attempt::Sent:
        return true;
    case Attempt::Refused:
        giveUp(to, payload, "the system refused it");
        return false;
    case Attempt::NoRoom:
        break;
    }
    return enqueue(lane, to, payload);
}

int UdpEndpoint::sendEncodedToEach(const Destination *const *to, int count, const QByteArray &payload,
                                   bool *handed)
{
    int first = 0;
    // A batch on the shared socket for the leading destinations that are valid and have nothing waiting.
    if (isListening() && count > 0) {
        constexpr int MostAtOnce = 64;
        std::array<mmsghdr, MostAtOnce> messages;
        iovec data{const_cast<char *>(payload.constData()), std::size_t(payload.size())};
        int batch = 0;
        for (; batch < std::min(count, MostAtOnce); ++batch) {
            const Destination &destination = *to[batch];
            if (!destination.isValid() ||
                payload.size() > (destination.overIpv4 ? MaxDatagramSize : MaxIpv6DatagramSize))
                break;
            if (!m_lanes.empty()) {
                const Lane *lane = laneOf(destination);
                if (lane && !lane->queue.empty())
                    break;
            }
            msghdr &header = messages[std::size_t(batch)].msg_hdr;
            header = {};
            header.msg_name = const_cast<char *>(destination.address.data());
            header.msg_namelen = destination.size;
            header.msg_iov = &data;
            header.msg_iovlen = 1;
        }
        int sent = -1;
        do
            sent = batch > 0 ? ::sendmmsg(m_fd, messages.data(), unsigned(batch), MSG_DONTWAIT) : 0;
        while (sent < 0 && errno == EINTR);
        // Whatever the batch did not take goes one by one, which tells why and finds room elsewhere.
        for (; first < std::max(sent, 0); ++first)
            handed[first] = messages[std::size_t(first)].msg_len == unsigned(payload.size());
    }
    int done = 0;
    for (int i = 0; i < first; ++i)
        done += handed[i] ? 1 : 0;
    for (int i = first; i < count; ++i) {
        handed[i] = sendEncodedTo(*to[i], payload);
        done += handed[i] ? 1 : 0;
    }
    return done;
}

UdpEndpoint::Attempt UdpEndpoint::trySend(int fd, const Destination &to, const QByteArray &payload)
{
    for (;;) {
        const ssize_t sent = ::sendto(fd, payload.constData(), std::size_t(payload.size()), MSG_DONTWAIT,
                                      reinterpret_cast<const sockaddr *>(to.address.data()), to.size);
        if (sent >= 0)
            return sent == payload.size() ? Attempt::Sent : Attempt::Refused;
        if (errno == EINTR)
            continue;
        // The send buffer is full, as when datagrams wait for hosts on the LAN that do not answer.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)
            return Attempt::NoRoom;
        qCDebug(lcNet, "UDP port %u: sending failed: %s", unsigned(m_localPort), std::strerror(errno));
        return Attempt::Refused;
    }
}

UdpEndpoint::Lane *UdpEndpoint::laneOf(const Destination &to)
{
    if (!m_lanesPossible)
        return m_lanes.empty() ? nullptr : m_lanes.front().get();
    for (const auto &lane : m_lanes) {
        if (lane->to.size == to.size && std::memcmp(lane->to.address.data(), to.address.data(), to.size) == 0)
            return lane.get();
    }
    return nullptr;
}

// A socket of the destination's own, on the same port; where none can be had, one lane on the shared socket
// takes every destination, in order.
UdpEndpoint::Lane *UdpEndpoint::openLane(const Destination &to)
{
    if (!m_lanesPossible) {
        if (m_lanes.empty()) {
            auto lane = std::make_unique<Lane>();
            lane->fd = m_fd;
            m_lanes.push_back(std::move(lane));
        }
        // The shared lane answers for every destination; its queue keeps each datagram's own.
        return m_lanes.front().get();
    }
    if (int(m_lanes.size()) >= MaxLanes) {
        const auto idle = std::find_if(m_lanes.begin(), m_lanes.end(),
                                       [](const std::unique_ptr<Lane> &lane) { return lane->queue.empty(); });
        if (idle == m_lanes.end())
            return nullptr;
        closeLane(std::size_t(idle - m_lanes.begin()));
    }
    QString reason;
    const int fd = openSocket(reinterpret_cast<const sockaddr *>(m_local.data()), m_localSize, true, &reason);
    if (fd < 0) {
        qCDebug(lcNet).noquote() << "UDP port" << m_localPort
                                 << ": no socket of its own for a destination:" << reason;
        return nullptr;
    }
    auto lane = std::make_unique<Lane>();
    lane->to = to;
    lane->fd = fd;
    m_lanes.push_back(std::move(lane));
    return m_lanes.back().get();
}

void UdpEndpoint::closeLane(std::size_t index)
{
    Lane *lane = m_lanes[index].get();
    delete lane->writable;
    if (lane->fd != m_fd)
        ::close(lane->fd);
    m_lanes.erase(m_lanes.begin() + std::ptrdiff_t(index));
}

bool UdpEndpoint::enqueue(Lane *lane, const Destination &to, const QByteArray &payload)
{
    if (m_queuedCount >= MaxQueuedDatagrams || m_queuedBytes + payload.size() > MaxQueuedBytes) {
        giveUp(to, payload, "the send queue is full");
        return false;
    }
    m_queuedBytes += payload.size();
    ++m_queuedCount;
    lane->queue.emplace_back(to, payload);
    if (!lane->writable) {
        lane->writable = new QSocketNotifier(lane->fd, QSocketNotifier::Write, this);
        connect(lane->writable, &QSocketNotifier::activated, this, [this, lane] { sendQueued(lane); });
    }
    lane->writable->setEnabled(true);
    return true;
}

void UdpEndpoint::sendQueued(Lane *lane)
{
    while (!lane->queue.empty()) {
        const auto &[to, payload] = lane->queue.front();
        const Attempt attempt = trySend(lane->fd, to, payload);
        if (attempt == Attempt::NoRoom)
            return;
        if (attempt == Attempt::Refused)
            giveUp(to, payload, "the system refused it");
        m_queuedBytes -= payload.size();
        --m_queuedCount;
        lane->queue.pop_front();
    }
    if (lane->writable)
        lane->writable->setEnabled(false);
}

int UdpEndpoint::flush(int timeoutMs)
{
    if (m_queuedCount == 0)
        return 0;
    QElapsedTimer clock;
    clock.start();
    std::vector<pollfd> waiting;
    for (;;) {
        waiting.clear();
        for (const auto &lane : m_lanes) {
            sendQueued(lane.get());
            if (!lane->queue.empty())
                waiting.push_back({lane->fd, POLLOUT, 0});
        }
        if (waiting.empty() || clock.hasExpired(timeoutMs))
            break;
        ::poll(waiting.data(), nfds_t(waiting.size()), int(std::max<qint64>(1, timeoutMs - clock.elapsed())));
    }
    const int left = m_queuedCount;
    for (const auto &lane : m_lanes) {
        for (const auto &[to, payload] : lane->queue)
            giveUp(to, payload, "there was no room for it before the end");
        lane->queue.clear();
        if (lane->writable)
            lane->writable->setEnabled(false);
    }
    m_queuedCount = 0;
    m_queuedBytes = 0;
    if (left > 0)
        qCInfo(lcNet, "UDP port %u: %d datagrams were not sent: the system had no room for them within %d ms",
               unsigned(m_localPort), left, timeoutMs);
    return left;
}

void UdpEndpoint::giveUp(const Destination &to, const QByteArray &payload, const char *why)
{
    ++m_unsent;
    const QHostAddress host(reinterpret_cast<const sockaddr *>(to.address.data()));
    qCDebug(lcNet).noquote() << "not sent:" << payload.size() << "bytes to" << host.toString() << "-" << why;
}

QString UdpEndpoint::readText() const
{
    // Two texts in turn: the one a listener kept from the datagram before (the roster keeps the last text)
    // stays, and the other one's memory takes this datagram's once the listener has let go of it.
    m_lastText ^= 1;
    QString &text = m_texts[m_lastText];
    PresenceMessage::decodeInto(m_current, &text);
    return text;
}

QHostAddress UdpEndpoint::senderAddress() const
{
    if (m_senderSize == 0)
        return QHostAddress();
    QHostAddress sender(reinterpret_cast<const sockaddr *>(m_sender.data()));
    // On the socket that takes both families an IPv4 sender shows as ::ffff:a.b.c.d.
    bool isIpv4 = false;
    const quint32 ipv4 = sender.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4) : sender;
}

void UdpEndpoint::readPendingDatagrams()
{
    // A listener that runs a nested event loop must not make this read again underneath it: the notifier
    // rests until the outer read is done. It is not switched off for every read, as each switch wakes the
    // event loop once more.
    if (m_reading) {
        m_notifier->setEnabled(false);
        return;
    }
    m_reading = true;
    QElapsedTimer clock;
    clock.start();
    int handled = 0;
    while (handled < MaxDatagramsPerTurn && !clock.hasExpired(MaxMillisecondsPerTurn)) {
        m_batch->reset();
        const int count = ::recvmmsg(m_fd, m_batch->headers, Batch::Size, MSG_DONTWAIT, nullptr);
        if (count < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                qWarning("UDP port %u: reading failed: %s", unsigned(m_localPort), std::strerror(errno));
            break;
        }
        for (int i = 0; i < count; ++i) {
            const mmsghdr &header = m_batch->headers[i];
            // One buffer for every datagram while no listener keeps the last one: a stream of long names
            // takes no memory from the system per datagram.
            const auto size = qsizetype(header.msg_len);
            if (m_current.isDetached() && m_current.capacity() >= size)
                m_current.resize(size);
            else
                m_current = QByteArray(size, Qt::Uninitialized);
            std::memcpy(m_current.data(), m_batch->slot(i), std::size_t(size));
            m_senderSize = std::min<std::size_t>(header.msg_hdr.msg_namelen, m_sender.size());
            std::memcpy(m_sender.data(), &m_batch->senders[i], m_senderSize);
            emit dataArrived();
        }
        handled += count;
        if (count < Batch::Size)
            break;
    }
    m_reading = false;
    // More waiting keeps the socket readable, so the event loop comes back here after other work.
    if (!m_notifier->isEnabled())
        m_notifier->setEnabled(true);
}

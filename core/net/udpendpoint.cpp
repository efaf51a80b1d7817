// The UDP endpoint through which presence datagrams are sent and received.
#include "core/net/udpendpoint.h"

#include "core/net/address.h"
#include "core/net/presencemessage.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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
    m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &UdpEndpoint::sendQueued);
}

UdpEndpoint::~UdpEndpoint()
{
    for (const Outgoing &datagram : m_queue)
        giveUp(datagram.to, datagram.payload, "the endpoint was closed");
    delete m_writeNotifier;
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

bool UdpEndpoint::open(const QHostAddress &bindAddress, quint16 port)
{
    const auto fail = [this, port](int error) {
        m_error = tr("UDP port %1 cannot be opened: %2").arg(port).arg(systemError(error));
        return false;
    };
    const bool anyFamily = bindAddress == QHostAddress(QHostAddress::Any);
    m_family = bindAddress.protocol() == QAbstractSocket::IPv4Protocol ? AF_INET : AF_INET6;
    m_fd = ::socket(m_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0 && anyFamily && errno == EAFNOSUPPORT) {
        m_family = AF_INET;
        m_fd = ::socket(m_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    }
    if (m_fd < 0)
        return fail(errno);
    if (m_family == AF_INET6) {
        // "Any" takes IPv4 and IPv6 on one socket; a named IPv6 address only IPv6.
        const int v6Only = anyFamily ? 0 : 1;
        if (::setsockopt(m_fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, sizeof v6Only) != 0)
            return fail(errno);
    }
    sockaddr_storage local;
    socklen_t size = 0;
    const QHostAddress host =
        anyFamily ? QHostAddress(m_family == AF_INET ? QHostAddress::AnyIPv4 : QHostAddress::AnyIPv6)
                  : bindAddress;
    if (!toSocketAddress(host, port, m_family, &local, &size))
        return fail(EAFNOSUPPORT);
    // No address sharing: a second copy, or any other program on the port, makes the bind fail
    // instead of silently splitting the datagrams between the two.
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&local), size) != 0)
        return fail(errno);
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
    // Behind datagrams already waiting it waits too, so that a farewell never overtakes a hello.
    if (m_queue.empty()) {
        switch (trySend(to, payload)) {
        case Attempt::Sent:
            return true;
        case Attempt::Refused:
            giveUp(to, payload, "the system refused it");
            return false;
        case Attempt::NoRoom:
            break;
        }
    }
    if (int(m_queue.size()) >= MaxQueuedDatagrams || m_queuedBytes + payload.size() > MaxQueuedBytes) {
        giveUp(to, payload, "the send queue is full");
        return false;
    }
    m_queuedBytes += payload.size();
    m_queue.push_back({to, payload});
    m_writeNotifier->setEnabled(true);
    return true;
}

int UdpEndpoint::sendEncodedToEach(const Destination *const *to, int count, const QByteArray &payload,
                                   bool *handed)
{
    int first = 0;
    // A batch while nothing waits, and as long as each destination is valid and takes the payload.
    if (m_queue.empty() && isListening() && count > 0) {
        constexpr int MostAtOnce = 64;
        std::array<mmsghdr, MostAtOnce> messages;
        iovec data{const_cast<char *>(payload.constData()), std::size_t(payload.size())};
        int batch = 0;
        for (; batch < std::min(count, MostAtOnce); ++batch) {
            const Destination &destination = *to[batch];
            if (!destination.isValid() ||
                payload.size() > (destination.overIpv4 ? MaxDatagramSize : MaxIpv6DatagramSize))
                break;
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
        // Whatever the batch did not take goes one by one, which tells why and queues what waits for room.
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

UdpEndpoint::Attempt UdpEndpoint::trySend(const Destination &to, const QByteArray &payload)
{
    for (;;) {
        const ssize_t sent = ::sendto(m_fd, payload.constData(), std::size_t(payload.size()), MSG_DONTWAIT,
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

void UdpEndpoint::sendQueued()
{
    while (!m_queue.empty()) {
        const Outgoing &datagram = m_queue.front();
        const Attempt attempt = trySend(datagram.to, datagram.payload);
        if (attempt == Attempt::NoRoom)
            return;
        if (attempt == Attempt::Refused)
            giveUp(datagram.to, datagram.payload, "the system refused it");
        m_queuedBytes -= m_queue.front().payload.size();
        m_queue.pop_front();
    }
    m_writeNotifier->setEnabled(false);
}

int UdpEndpoint::flush(int timeoutMs)
{
    if (m_queue.empty())
        return 0;
    QElapsedTimer clock;
    clock.start();
    sendQueued();
    while (!m_queue.empty() && !clock.hasExpired(timeoutMs)) {
        pollfd writable{m_fd, POLLOUT, 0};
        ::poll(&writable, 1, int(std::max<qint64>(1, timeoutMs - clock.elapsed())));
        sendQueued();
    }
    const int left = int(m_queue.size());
    for (const Outgoing &datagram : m_queue)
        giveUp(datagram.to, datagram.payload, "there was no room for it before the end");
    m_queue.clear();
    m_queuedBytes = 0;
    m_writeNotifier->setEnabled(false);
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
    return PresenceMessage::decode(m_current);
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
            m_current = QByteArray(m_batch->slot(i), qsizetype(header.msg_len));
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

// Yardsticks for the network paths: a plain blocking UDP socket, and the least a Qt event loop does.
#include "yardstick_udp.h"

#include "benchsupport.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
QString systemError(const char *what)
{
    // Reads errno, so it has to be called right after the failing system call, before anything
    // else can change errno.
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// A socket bound to 127.0.0.1 or to every address, on a port the system picks.
int boundSocket(bool everyAddress, int flags, std::uint16_t *port)
{
    // flags adds SOCK_NONBLOCK for the notified socket; the plain socket stays blocking.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | flags, 0);
    if (fd < 0)
        Bench::fail(systemError("socket"));
    // Room for a burst of the largest datagrams.
    const int size = 8 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(everyAddress ? INADDR_ANY : INADDR_LOOPBACK);
    // Port 0 in the address lets the system pick a free port, which getsockname reads back into
    // *port.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        Bench::fail(systemError("bind"));
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}
} // namespace

// The 65536-byte buffer holds any UDP datagram whole.
PlainUdpSocket::PlainUdpSocket(bool everyAddress) : m_fd(-1), m_port(0), m_buffer(65536, '\0')
{
    m_fd = boundSocket(everyAddress, 0, &m_port);
    // With a five-second receive timeout, a blocking recvfrom that gets nothing returns an error,
    // and receive() ends the benchmark.
    const timeval timeout{5, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

PlainUdpSocket::~PlainUdpSocket()
{
    ::close(m_fd);
}

void PlainUdpSocket::sendTo(int host, std::uint16_t port, const QByteArray &datagram)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl((127u << 24) | unsigned(host));
    address.sin_port = htons(port);
    // A failed or short send ends the benchmark.
    if (::sendto(m_fd, datagram.constData(), size_t(datagram.size()), 0,
                 reinterpret_cast<sockaddr *>(&address), sizeof address) != datagram.size())
        Bench::fail(systemError("sendto"));
}

int PlainUdpSocket::receive()
{
    const ssize_t size = ::recvfrom(m_fd, m_buffer.data(), size_t(m_buffer.size()), 0, nullptr, nullptr);
    if (size < 0)
        Bench::fail(systemError("recvfrom"));
    return int(size);
}

bool PlainUdpSocket::hasPending()
{
    pollfd waiting{m_fd, POLLIN, 0};
    // A zero timeout makes poll only look, never wait.
    return ::poll(&waiting, 1, 0) > 0;
}

NotifiedUdpSocket::NotifiedUdpSocket() : m_fd(-1), m_port(0), m_buffer(65536, '\0')
{
    m_fd = boundSocket(false, SOCK_NONBLOCK, &m_port);
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        // One recv per wake-up; a wake-up that finds nothing (EAGAIN, EWOULDBLOCK, EINTR) is
        // ignored and not counted.
        if (::recv(m_fd, m_buffer.data(), size_t(m_buffer.size()), 0) >= 0)
            ++m_received;
        else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            Bench::fail(systemError("recv"));
    });
}

NotifiedUdpSocket::~NotifiedUdpSocket()
{
    // The notifier goes before the descriptor it watches is closed.
    m_notifier.reset();
    ::close(m_fd);
}

void NotifiedUdpSocket::waitForReceived(long count)
{
    const double deadline = Bench::now() + 5;
    while (m_received < count) {
        // Blocks until some event arrives, then checks the count and the deadline again; count is
        // a total since construction, not a number of further datagrams.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (Bench::now() > deadline)
            Bench::fail(QStringLiteral("a datagram was not received"));
    }
}

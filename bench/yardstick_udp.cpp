// Yardsticks for the network paths: a plain blocking UDP socket on loopback, with no Qt in between.
#include "yardstick_udp.h"

#include "benchsupport.h"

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
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}
} // namespace

PlainUdpSocket::PlainUdpSocket(bool everyAddress)
    : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)), m_buffer(65536, '\0')
{
    if (m_fd < 0)
        Bench::fail(systemError("socket"));
    // Room for a burst of the largest datagrams.
    const int size = 8 << 20;
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    const timeval timeout{5, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(everyAddress ? INADDR_ANY : INADDR_LOOPBACK);
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        Bench::fail(systemError("bind"));
    socklen_t length = sizeof address;
    ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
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
    return ::poll(&waiting, 1, 0) > 0;
}

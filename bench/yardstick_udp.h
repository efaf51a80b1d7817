// Yardsticks for the network paths: a plain blocking UDP socket, and the least a Qt event loop does.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>

class QSocketNotifier;

class PlainUdpSocket
{
public:
    // Bound on a port the system picks, to 127.0.0.1 or to every address (so also 127.0.0.2 and on);
    // a failure ends the benchmark.
    explicit PlainUdpSocket(bool everyAddress = false);
    ~PlainUdpSocket();
    PlainUdpSocket(const PlainUdpSocket &) = delete;
    PlainUdpSocket &operator=(const PlainUdpSocket &) = delete;

    std::uint16_t port() const { return m_port; }

    // One sendto to 127.0.0.<host> on the port.
    void sendTo(int host, std::uint16_t port, const QByteArray &datagram);
    // One blocking recvfrom; the datagram's size. Gives up after five seconds.
    int receive();
    // Whether a datagram is waiting.
    bool hasPending();
    // The first bytes of the buffer the last receive() filled.
    QByteArray received(int size) const { return m_buffer.left(size); }

private:
    int m_fd;
    std::uint16_t m_port;
    QByteArray m_buffer;
};

// A non-blocking socket on 127.0.0.1 whose QSocketNotifier does one recv per wake-up of the event loop.
class NotifiedUdpSocket
{
public:
    NotifiedUdpSocket();
    ~NotifiedUdpSocket();
    NotifiedUdpSocket(const NotifiedUdpSocket &) = delete;
    NotifiedUdpSocket &operator=(const NotifiedUdpSocket &) = delete;

    std::uint16_t port() const { return m_port; }
    long received() const { return m_received; }
    // Runs the event loop until `count` datagrams in all have been received; gives up after five seconds.
    void waitForReceived(long count);

private:
    int m_fd;
    std::uint16_t m_port;
    QByteArray m_buffer;
    long m_received = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

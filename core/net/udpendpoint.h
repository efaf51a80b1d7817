// The UDP endpoint through which presence datagrams are sent and received.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <array>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

class QSocketNotifier;

constexpr quint16 PresencePort = 3216;

class UdpEndpoint : public QObject
{
    Q_OBJECT
public:
    // Largest payload a UDP datagram can carry over IPv4 and over IPv6.
    static constexpr qint64 MaxDatagramSize = 65507;
    static constexpr qint64 MaxIpv6DatagramSize = 65527;
    // Arriving datagrams are read whole up to the largest size a UDP header can state.
    static constexpr qint64 MaxReadSize = 65535;
    // Room asked of the system for a burst of a few thousand small datagrams.
    static constexpr int ReceiveBufferRequest = 4 * 1024 * 1024;
    // Reading hands control back to the event loop after this many datagrams or this much time.
    static constexpr int MaxDatagramsPerTurn = 256;
    static constexpr int MaxMillisecondsPerTurn = 4;
    // Datagrams the system has no room for yet wait, each behind those for its destination, at most this
    // many and this many bytes in all.
    static constexpr int MaxQueuedDatagrams = 64;
    static constexpr qint64 MaxQueuedBytes = 4 * 1024 * 1024;
    // Destinations that have had a socket of their own since the shared one had no room; an idle one is let
    // go for a new one beyond this.
    static constexpr int MaxLanes = 32;

    // Starts listening at once; isListening() and errorString() tell whether the bind worked.
    explicit UdpEndpoint(quint16 localPort = PresencePort, quint16 remotePort = PresencePort,
                         const QHostAddress &bindAddress = QHostAddress::Any, QObject *parent = nullptr);
    ~UdpEndpoint() override;

    bool isListening() const;
    QString errorString() const;
    quint16 localPort() const;
    // The receive buffer the system granted, in bytes as it reports them; 0 when not listening.
    int receiveBufferSize() const { return m_receiveBufferSize; }

    // False when the text is not an address (see ContactAddress); the previous remote host then stays.
    bool setRemoteHost(const QString &address);
    // False for a null address; the previous remote host then stays.
    bool setRemoteHost(const QHostAddress &address);
    QString remoteHost() const;

    // A host resolved once into the address this endpoint's socket sends to on the remote port, for sending
    // to it many times.
    struct Destination
    {
        alignas(8) std::array<char, 128> address{};
        unsigned size = 0;
        // Larger datagrams fit over IPv6.
        bool overIpv4 = true;
        bool isValid() const { return size > 0; }
    };
    // Invalid for a null host or one this endpoint's socket cannot reach.
    Destination destinationOf(const QHostAddress &host) const;

    // One datagram to the remote host on the remote port, without waiting: true when it was handed to the
    // system, or queued to go as soon as the system has room for it; false when it cannot be sent. When the
    // socket's buffer is full (datagrams waiting for hosts that do not answer), a destination gets a socket
    // of its own on the same port, so that one host that cannot take a datagram never holds up another.
    bool sendText(const QString &text);
    // The same with the text already encoded (PresenceMessage::encode), for one text sent to many.
    bool sendEncoded(const QByteArray &payload);
    // The same to a destination resolved before.
    bool sendEncodedTo(const Destination &to, const QByteArray &payload);
    // The same payload to each destination in order, each as sendEncodedTo would send it, in one system call
    // while the system takes them. handed[i] tells whether datagram i was handed to the system or queued;
    // returns how many were.
    int sendEncodedToEach(const Destination *const *to, int count, const QByteArray &payload, bool *handed);
    // Datagrams waiting for room, for every destination together.
    int queuedCount() const { return m_queuedCount; }
    // Destinations with a socket of their own (see sendText).
    int laneCount() const { return int(m_lanes.size()); }
    // Datagrams given up since the endpoint was made: refused by sendText, by the system, or left at the end.
    int unsentCount() const { return m_unsent; }
    // For the end of the program: waits at most this long for the queue to go out, then gives up what is
    // left and logs it. Returns how many were given up.
    int flush(int timeoutMs);

    // The datagram that the last dataArrived() announced, whole, and where it came from.
    QString readText() const;
    QHostAddress senderAddress() const;
    // The same datagram's bytes as they arrived.
    const QByteArray &readPayload() const { return m_current; }

signals:
    // Once per arriving datagram, in arrival order, on the thread that owns the endpoint.
    void dataArrived();

private:
    struct Batch;
    // A destination's own socket and the datagrams waiting for room in it, in order.
    struct Lane
    {
        Destination to;
        int fd = -1;
        QSocketNotifier *writable = nullptr;
        // Each with its destination: where no destination can have a socket of its own, one lane on the
        // shared socket takes them all.
        std::deque<std::pair<Destination, QByteArray>> queue;
    };
    enum class Attempt
    {
        Sent,
        NoRoom,
        Refused
    };

    Attempt trySend(int fd, const Destination &to, const QByteArray &payload);
    Lane *laneOf(const Destination &to);
    Lane *openLane(const Destination &to);
    void closeLane(std::size_t index);
    bool enqueue(Lane *lane, const Destination &to, const QByteArray &payload);
    void sendQueued(Lane *lane);
    void giveUp(const Destination &to, const QByteArray &payload, const char *why);

    bool open(const QHostAddress &bindAddress, quint16 port);
    int openSocket(const sockaddr *local, unsigned size, bool shared, QString *error) const;
    void readPendingDatagrams();

    int m_fd = -1;
    int m_family = 0;
    bool m_bothFamilies = false;
    quint16 m_localPort = 0;
    quint16 m_remotePort;
    int m_receiveBufferSize = 0;
    // Where the socket is bound, for the destinations' own sockets; none are made when the port cannot be
    // shared with every datagram still arriving at m_fd.
    alignas(8) std::array<char, 128> m_local{};
    unsigned m_localSize = 0;
    bool m_lanesPossible = false;
    QHostAddress m_remoteHost;
    QSocketNotifier *m_notifier = nullptr;
    std::vector<std::unique_ptr<Lane>> m_lanes;
    int m_queuedCount = 0;
    qint64 m_queuedBytes = 0;
    int m_unsent = 0;
    bool m_reading = false;
    std::unique_ptr<Batch> m_batch;
    QByteArray m_current;
    mutable std::array<QString, 2> m_texts;
    mutable std::size_t m_lastText = 0;
    // The sender's socket address, as the system gave it.
    alignas(8) std::array<char, 128> m_sender{};
    std::size_t m_senderSize = 0;
    QString m_error;
};

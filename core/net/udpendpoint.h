// The UDP endpoint through which presence datagrams are sent and received.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <array>
#include <deque>
#include <memory>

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
    // Datagrams the system has no room for yet wait in a queue of at most this many, and this many bytes.
    static constexpr int MaxQueuedDatagrams = 64;
    static constexpr qint64 MaxQueuedBytes = 4 * 1024 * 1024;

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
    // system, or queued to go as soon as the system has room for it; false when it cannot be sent.
    bool sendText(const QString &text);
    // The same with the text already encoded (PresenceMessage::encode), for one text sent to many.
    bool sendEncoded(const QByteArray &payload);
    // The same to a destination resolved before.
    bool sendEncodedTo(const Destination &to, const QByteArray &payload);
    // The same payload to each destination in order, each as sendEncodedTo would send it, in one system call
    // while the system takes them. handed[i] tells whether datagram i was handed to the system or queued;
    // returns how many were.
    int sendEncodedToEach(const Destination *const *to, int count, const QByteArray &payload, bool *handed);
    // Datagrams waiting in the queue.
    int queuedCount() const { return int(m_queue.size()); }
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
    struct Outgoing
    {
        Destination to;
        QByteArray payload;
    };
    enum class Attempt
    {
        Sent,
        NoRoom,
        Refused
    };

    Attempt trySend(const Destination &to, const QByteArray &payload);
    void sendQueued();
    void giveUp(const Destination &to, const QByteArray &payload, const char *why);

    bool open(const QHostAddress &bindAddress, quint16 port);
    void readPendingDatagrams();

    int m_fd = -1;
    int m_family = 0;
    quint16 m_localPort = 0;
    quint16 m_remotePort;
    int m_receiveBufferSize = 0;
    QHostAddress m_remoteHost;
    QSocketNotifier *m_notifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    std::deque<Outgoing> m_queue;
    qint64 m_queuedBytes = 0;
    int m_unsent = 0;
    bool m_reading = false;
    std::unique_ptr<Batch> m_batch;
    QByteArray m_current;
    // The sender's socket address, as the system gave it.
    alignas(8) std::array<char, 128> m_sender{};
    std::size_t m_senderSize = 0;
    QString m_error;
};

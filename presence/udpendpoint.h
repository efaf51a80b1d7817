// The UDP endpoint through which presence datagrams are sent and received.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

class QUdpSocket;

constexpr quint16 PresencePort = 3216;

class UdpEndpoint : public QObject
{
    Q_OBJECT
public:
    // Largest payload a UDP datagram can carry over IPv4.
    static constexpr qint64 MaxDatagramSize = 65507;

    // Starts listening at once; isListening() and errorString() tell whether the bind worked.
    explicit UdpEndpoint(quint16 localPort = PresencePort, quint16 remotePort = PresencePort,
                         const QHostAddress &bindAddress = QHostAddress::Any, QObject *parent = nullptr);

    bool isListening() const;
    QString errorString() const;
    quint16 localPort() const;

    // Whether the text, spaces around it aside, is an IPv4 or IPv6 address the endpoint can send to.
    static bool isAddress(const QString &text);

    // False when the text is not such an address; the previous remote host then stays.
    bool setRemoteHost(const QString &address);
    QString remoteHost() const;

    // One datagram to the remote host on the remote port.
    bool sendText(const QString &text);

    // The datagram that the last dataArrived() announced, whole.
    QString readText() const;
    // Where the datagram that the last dataArrived() announced came from.
    QHostAddress senderAddress() const;

signals:
    // Once per arriving datagram, on the thread that owns the endpoint.
    void dataArrived();

private:
    void drainPendingDatagrams();

    QUdpSocket *m_socket;
    quint16 m_remotePort;
    QHostAddress m_remoteHost;
    QByteArray m_current;
    QHostAddress m_currentSender;
    QString m_error;
};

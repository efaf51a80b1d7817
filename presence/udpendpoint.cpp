// The UDP endpoint through which presence datagrams are sent and received.
#include "presence/udpendpoint.h"

#include "presence/presencemessage.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

UdpEndpoint::UdpEndpoint(quint16 localPort, quint16 remotePort, const QHostAddress &bindAddress,
                         QObject *parent)
    : QObject(parent), m_socket(new QUdpSocket(this)), m_remotePort(remotePort)
{
    // Without address sharing a second copy, or any other program on the port, makes the bind fail
    // instead of silently splitting the datagrams between the two.
    if (!m_socket->bind(bindAddress, localPort, QAbstractSocket::DontShareAddress)) {
        m_error = tr("UDP port %1 cannot be opened: %2").arg(localPort).arg(m_socket->errorString());
        return;
    }
    connect(m_socket, &QUdpSocket::readyRead, this, &UdpEndpoint::drainPendingDatagrams);
}

bool UdpEndpoint::isListening() const
{
    return m_socket->state() == QAbstractSocket::BoundState;
}

QString UdpEndpoint::errorString() const
{
    return m_error;
}

quint16 UdpEndpoint::localPort() const
{
    return m_socket->localPort();
}

namespace {
// Address texts only: a host name would need a lookup that blocks the user interface.
bool parseAddress(const QString &text, QHostAddress *address)
{
    return address->setAddress(text.trimmed());
}
} // namespace

bool UdpEndpoint::isAddress(const QString &text)
{
    QHostAddress address;
    return parseAddress(text, &address);
}

bool UdpEndpoint::setRemoteHost(const QString &address)
{
    QHostAddress host;
    if (!parseAddress(address, &host))
        return false;
    m_remoteHost = host;
    return true;
}

QString UdpEndpoint::remoteHost() const
{
    return m_remoteHost.isNull() ? QString() : m_remoteHost.toString();
}

bool UdpEndpoint::sendText(const QString &text)
{
    if (m_remoteHost.isNull() || !isListening())
        return false;
    const QByteArray payload = PresenceMessage::encode(text);
    if (payload.size() > MaxDatagramSize)
        return false;
    return m_socket->writeDatagram(payload, m_remoteHost, m_remotePort) == payload.size();
}

QString UdpEndpoint::readText() const
{
    return PresenceMessage::decode(m_current);
}

QHostAddress UdpEndpoint::senderAddress() const
{
    return m_currentSender;
}

void UdpEndpoint::drainPendingDatagrams()
{
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram(MaxDatagramSize);
        if (!datagram.isValid())
            break;
        m_current = datagram.data();
        m_currentSender = datagram.senderAddress();
        emit dataArrived();
    }
}

// A plain UDP peer for the system tests: sends a datagram, holds a UDP port, or prints what arrives.
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTextStream>
#include <QUdpSocket>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: udppeer send <address> <port> <file>\n"
               "       udppeer hold <port>\n"
               "       udppeer listen <port>\n",
               stderr);
    return 2;
}

int fail(const QString &message)
{
    std::fprintf(stderr, "udppeer: %s\n", qPrintable(message));
    return 1;
}

quint16 portOf(const QString &text, bool *ok)
{
    const uint port = text.toUInt(ok);
    *ok = *ok && port > 0 && port <= 65535;
    return quint16(port);
}

int send(const QString &address, const QString &portText, const QString &path)
{
    bool ok = false;
    const quint16 port = portOf(portText, &ok);
    QHostAddress host;
    if (!ok || !host.setAddress(address))
        return usage();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(path, file.errorString()));
    const QByteArray payload = file.readAll();
    QUdpSocket socket;
    const qint64 sent = socket.writeDatagram(payload, host, port);
    if (sent != payload.size())
        return fail(QStringLiteral("sending %1 bytes to %2 port %3 failed: %4")
                        .arg(payload.size())
                        .arg(address)
                        .arg(port)
                        .arg(socket.errorString()));
    return 0;
}

// Holds the port until killed; when listening, prints each datagram that arrives as one line of text.
int hold(QCoreApplication &app, const QString &portText, bool listen)
{
    bool ok = false;
    const quint16 port = portOf(portText, &ok);
    if (!ok)
        return usage();
    QUdpSocket socket;
    if (!socket.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress))
        return fail(QStringLiteral("port %1 cannot be held: %2").arg(port).arg(socket.errorString()));
    QTextStream out(stdout);
    if (listen) {
        QObject::connect(&socket, &QUdpSocket::readyRead, [&socket, &out] {
            while (socket.hasPendingDatagrams())
                out << QString::fromUtf8(socket.receiveDatagram().data()) << Qt::endl;
        });
    }
    // The test waits for this line before it relies on the port being taken.
    out << (listen ? "listening " : "holding ") << port << Qt::endl;
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 4 && args.at(0) == QLatin1String("send"))
        return send(args.at(1), args.at(2), args.at(3));
    if (args.size() == 2 && args.at(0) == QLatin1String("hold"))
        return hold(app, args.at(1), false);
    if (args.size() == 2 && args.at(0) == QLatin1String("listen"))
        return hold(app, args.at(1), true);
    return usage();
}

// A UDP peer for the system tests: sends, holds a port, prints or answers datagrams, repeats a signed hello.
#include "core/presence/identity.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTextStream>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: udppeer send <address> <port> <file>\n"
               "       udppeer hold <port>\n"
               "       udppeer listen <port>\n"
               "       udppeer stamp <port>\n"
               "       udppeer answer <port> <name>\n"
               "       udppeer repeat <address> <port> <name> <seconds> <key folder>\n",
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

// Holds the port until killed; when listening, prints each datagram that arrives as one line of text, after
// the time it came in seconds since the epoch when stamped, and with a name answers each hello with its own
// from the same port, as a copy with "Answer hellos" on would.
int hold(QCoreApplication &app, const QString &portText, bool listen, const QString &answerName = QString(),
         bool stamped = false)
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
        const QByteArray answer = answerName.toUtf8().prepend("### ");
        QObject::connect(&socket, &QUdpSocket::readyRead, [&socket, &out, answer, port, stamped] {
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = socket.receiveDatagram();
                if (stamped)
                    out << QString::number(QDateTime::currentMSecsSinceEpoch() / 1000.0, 'f', 3) << ' ';
                out << QString::fromUtf8(datagram.data()) << Qt::endl;
                if (answer.size() > 4 && datagram.data().startsWith("### "))
                    socket.writeDatagram(answer, datagram.senderAddress(), port);
            }
        });
    }
    // The test waits for this line before it relies on the port being taken.
    out << (listen ? "listening " : "holding ") << port << Qt::endl;
    return app.exec();
}

// Says hello every so many seconds with a signed companion that states that interval, as a copy with "Keep
// presence fresh" does, and prints "sent" after each; it ends only when killed, without a farewell.
int repeat(QCoreApplication &app, const QStringList &args)
{
    bool ok = false;
    const quint16 port = portOf(args.at(2), &ok);
    QHostAddress host;
    const uint seconds = args.at(4).toUInt();
    if (!ok || !host.setAddress(args.at(1)) || seconds == 0)
        return usage();
    QString error;
    const std::unique_ptr<Identity> identity = Identity::open(args.at(5), &error);
    if (!identity)
        return fail(QStringLiteral("no key: %1").arg(error));
    const QByteArray hello = "### " + args.at(3).toUtf8();
    QUdpSocket socket;
    QTextStream out(stdout);
    int failure = 0;
    const auto sayHello = [&] {
        // The companion signs the name as it travels: the text from the fourth character on.
        const QByteArray companion =
            identity->companion(Companion::Kind::Hello, hello.mid(3), seconds, &error);
        if (companion.isEmpty() || socket.writeDatagram(hello, host, port) != hello.size() ||
            socket.writeDatagram(companion, host, port) != companion.size()) {
            failure =
                fail(QStringLiteral("the hello could not be sent: %1 %2").arg(error, socket.errorString()));
            app.exit(failure);
            return;
        }
        out << "sent" << Qt::endl;
    };
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, sayHello);
    timer.start(int(seconds) * 1000);
    sayHello();
    return failure ? failure : app.exec();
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
    if (args.size() == 2 && args.at(0) == QLatin1String("stamp"))
        return hold(app, args.at(1), true, QString(), true);
    if (args.size() == 3 && args.at(0) == QLatin1String("answer"))
        return hold(app, args.at(1), true, args.at(2));
    if (args.size() == 6 && args.at(0) == QLatin1String("repeat"))
        return repeat(app, args);
    return usage();
}

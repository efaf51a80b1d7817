// Benchmarks of the work done for every arriving datagram: decoding and the roster decision.
#include "core/net/presencemessage.h"
#include "core/net/udpendpoint.h"
#include "core/presence/incominghandler.h"
#include "core/presence/rostermodule.h"

#include <QtTest>

class BenchIncoming : public QObject
{
    Q_OBJECT
private slots:
    void decodeLargestDatagram()
    {
        // A datagram of the largest size the endpoint allows: the four-byte hello prefix, then
        // filler.
        const QByteArray utf8 = QByteArray("### ") + QByteArray(UdpEndpoint::MaxDatagramSize - 4, 'x');
        // The same length filled with byte 0xe9, which is not valid UTF-8 on its own, so decoding
        // meets a non-UTF-8 datagram.
        const QByteArray latin1 = QByteArray("### ") + QByteArray(UdpEndpoint::MaxDatagramSize - 4, '\xe9');
        QBENCHMARK
        {
            PresenceMessage::decode(utf8);
            PresenceMessage::decode(latin1);
        }
    }

    void helloAndFarewellOnFullRoster()
    {
        UdpEndpoint endpoint(0, 0, QHostAddress::LocalHost);
        RosterModule roster;
        // Starting at 1 lists SlotCount - 1 names, so the roster is full but for the one slot Zed
        // takes.
        for (int i = 1; i < RosterModule::SlotCount; ++i)
            roster.addName(QStringLiteral(" person %1").arg(i));
        IncomingHandler handler(&endpoint, &roster);
        handler.setAlertEnabled(true);
        // One hello and one farewell for the same name per iteration, so every iteration leaves
        // the roster as it found it.
        const QString hello = QStringLiteral("### Zed"), farewell = QStringLiteral("*** Zed");
        QBENCHMARK
        {
            handler.handleText(hello);
            handler.handleText(farewell);
        }
    }
};

QTEST_GUILESS_MAIN(BenchIncoming)
#include "bench_incoming.moc"

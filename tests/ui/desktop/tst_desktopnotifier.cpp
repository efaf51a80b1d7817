// Tests of desktop notifications: real datagrams, a real notification server on a private session bus.
#include "core/net/udpendpoint.h"
#include "core/presence/incominghandler.h"
#include "core/presence/rostermodule.h"
#include "dbusdesktop.h"
#include "testsupport.h"
#include "ui/desktop/desktopnotifier.h"

#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

class TestDesktopNotifier : public QObject
{
    Q_OBJECT

    // A copy's receiving side: endpoint, roster and handler, with the notifier following the handler.
    struct Receiver
    {
        UdpEndpoint endpoint{0, 0, QHostAddress::LocalHost};
        RosterModule roster;
        IncomingHandler handler{&endpoint, &roster};
        DesktopNotifier notifier;
        Receiver()
        {
            QObject::connect(&handler, &IncomingHandler::nameArrived, &notifier,
                             &DesktopNotifier::personArrived);
            QObject::connect(&handler, &IncomingHandler::nameLeft, &notifier, &DesktopNotifier::personLeft);
        }
        void send(const QByteArray &payload)
        {
            QUdpSocket sender;
            sender.writeDatagram(payload, QHostAddress::LocalHost, endpoint.localPort());
        }
    };

private slots:
    void initTestCase()
    {
        TAVRIN_SKIP_UNLESS(DBusDesktop::onPrivateBus(),
                           "needs a private session bus: run through with-session-bus");
    }

    void comingAndGoingReachTheNotificationServer()
    {
        DBusDesktop desk;
        QString error;
        QVERIFY2(desk.start(&error), qPrintable(error));
        Receiver r;
        r.send("### Bob");
        r.send("### Bob"); // already listed: nothing new to tell
        r.send("*** Zed"); // never listed: nobody went
        r.send("### <b>Cy</b>");
        r.send("*** Bob");
        QTRY_COMPARE(desk.count(QStringLiteral("notify ")), 3);
        QTest::qWait(200);
        QStringList told;
        for (const QString &line : desk.lines())
            if (line.startsWith(QLatin1String("notify ")))
                told << line;
        QCOMPARE(told, (QStringList{QStringLiteral("notify TAVRIN\tBob is here\t"),
                                    QStringLiteral("notify TAVRIN\t<b>Cy</b> is here\t"),
                                    QStringLiteral("notify TAVRIN\tBob has left\t")}));
    }

    void turnedOffNothingIsShown()
    {
        DBusDesktop desk;
        QString error;
        QVERIFY2(desk.start(&error), qPrintable(error));
        Receiver r;
        r.notifier.setEnabled(false);
        r.send("### Bob");
        QTRY_VERIFY(r.roster.isListed(QStringLiteral(" Bob")));
        r.notifier.setEnabled(true);
        r.send("### Ann");
        // Ann's notification arrives, and Bob's never came before it.
        QCOMPARE(desk.waitForLine(QStringLiteral("notify ")), QStringLiteral("notify TAVRIN\tAnn is here\t"));
        QCOMPARE(desk.count(QStringLiteral("notify ")), 1);
    }

    void withoutAServiceTheFailureIsToldOnce()
    {
        DesktopNotifier notifier;
        QSignalSpy failed(&notifier, &DesktopNotifier::failed);
        notifier.personArrived(QStringLiteral(" Bob"));
        notifier.personLeft(QStringLiteral(" Bob"));
        QTRY_COMPARE(failed.count(), 1);
        QTest::qWait(200);
        QCOMPARE(failed.count(), 1);
        QVERIFY2(failed.first().first().toString().startsWith(
                     QLatin1String("Desktop notifications cannot be shown")),
                 qPrintable(failed.first().first().toString()));
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotifier)
#include "tst_desktopnotifier.moc"

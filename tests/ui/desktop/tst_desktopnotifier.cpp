// Tests of desktop notifications: real datagrams, a real notification server on a private session bus.
#include "core/net/udpendpoint.h"
#include "core/presence/incominghandler.h"
#include "core/presence/rostermodule.h"
#include "dbusdesktop.h"
#include "testsupport.h"
#include "ui/desktop/desktopnotifier.h"
#include "ui/desktop/trayicon.h"
#include "ui/windows/rosterview.h"

#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

namespace {
const QString AppId = QStringLiteral("net.tavrin.Tavrin");

// A name as every surface must show it: isolated from its neighbours' direction.
QString isolated(const QString &name)
{
    return QChar(0x2068) + name + QChar(0x2069);
}

// One notice as the server received it.
struct Notice
{
    QString summary, body;
    uint replaces = 0;
    QString icon, desktopEntry, category;
};

// A field as dbusdesk wrote it, back as it was received.
QString unescaped(const QString &field)
{
    QString text;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) != QLatin1Char('\\') || i + 1 == field.size()) {
            text += field.at(i);
            continue;
        }
        const QChar next = field.at(++i);
        text += next == QLatin1Char('t')   ? QLatin1Char('\t')
                : next == QLatin1Char('r') ? QLatin1Char('\r')
                : next == QLatin1Char('n') ? QLatin1Char('\n')
                                           : next;
    }
    return text;
}

QList<Notice> notices(DBusDesktop &desk)
{
    QList<Notice> all;
    for (const QString &line : desk.lines()) {
        if (!line.startsWith(QLatin1String("notify ")))
            continue;
        const QStringList f = line.mid(7).split(QLatin1Char('\t'));
        if (f.size() != 7 || f.at(0) != QLatin1String("TAVRIN"))
            qFatal("dbusdesk told an unexpected line: %s", qPrintable(line));
        all.append({unescaped(f.at(1)), unescaped(f.at(2)), f.at(3).toUInt(), unescaped(f.at(4)),
                    unescaped(f.at(5)), unescaped(f.at(6))});
    }
    return all;
}

// What a surface may hold: one line, no control or direction characters but the isolates around each name,
// no half of a surrogate pair.
QString unsafeCharacterIn(const QString &text)
{
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == 0x2068) {
            ++depth;
            continue;
        }
        if (c == 0x2069) {
            if (--depth < 0)
                return QStringLiteral("an isolate closed that was never opened");
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if ((c < 0x20 && c != u'\n') || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029 ||
            (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x200e || c == 0x200f ||
            c == 0x061c || QChar::isSurrogate(c))
            return QStringLiteral("U+%1 at %2").arg(uint(c), 4, 16, QLatin1Char('0')).arg(i);
    }
    return depth == 0 ? QString() : QStringLiteral("an isolate left open");
}
} // namespace

class TestDesktopNotifier : public QObject
{
    Q_OBJECT

    // A copy's receiving side: endpoint, roster, handler and roster box, with the notifier following the
    // handler.
    struct Receiver
    {
        UdpEndpoint endpoint{0, 0, QHostAddress::LocalHost};
        RosterModule roster;
        IncomingHandler handler{&endpoint, &roster};
        DesktopNotifier notifier;
        RosterView box;
        explicit Receiver(const std::optional<QDBusConnection> &bus = std::nullopt)
            : notifier(bus ? *bus : QDBusConnection::sessionBus())
        {
            QObject::connect(&handler, &IncomingHandler::nameArrived, &notifier,
                             &DesktopNotifier::personArrived);
            QObject::connect(&handler, &IncomingHandler::nameLeft, &notifier, &DesktopNotifier::personLeft);
            box.setRoster(&roster);
        }
        void send(const QByteArray &payload)
        {
            QUdpSocket sender;
            sender.writeDatagram(payload, QHostAddress::LocalHost, endpoint.localPort());
        }
        int watchers() const { return int(notifier.findChildren<QDBusPendingCallWatcher *>().size()); }
    };

private slots:
    void initTestCase()
    {
        TAVRIN_SKIP_UNLESS(DBusDesktop::onPrivateBus(),
                           "needs a private session bus: run through with-session-bus");
    }

    // One notice per name with its last state, named after the installed program; a later change to the same
    // name waits its turn and replaces the name's notice.
    void eachNameIsToldOnceAndReplaced()
    {
        DBusDesktop desk;
        QString error;
        QVERIFY2(desk.start(&error), qPrintable(error));
        Receiver r;
        r.send("### Bob");
        r.send("### Bob"); // already listed: nothing new to tell
        r.send("*** Zed"); // never listed: nobody went
        r.send("### <b>Cy</b>");
        QTRY_COMPARE(notices(desk).size(), 2);
        QElapsedTimer sinceBob;
        sinceBob.start();
        r.send("*** Bob");
        r.send("### Bob");
        r.send("*** Bob");
        QTRY_COMPARE_WITH_TIMEOUT(notices(desk).size(), 3, DesktopNotifier::PerNameMs + 2000);
        QVERIFY2(sinceBob.elapsed() >= DesktopNotifier::PerNameMs - 300,
                 qPrintable(QString::number(sinceBob.elapsed())));
        QTest::qWait(DesktopNotifier::GatherMs * 2);

        const QList<Notice> told = notices(desk);
        QCOMPARE(told.size(), 3);
        QCOMPARE(told.at(0).summary, isolated(QStringLiteral("Bob")) + QStringLiteral(" is here"));
        QCOMPARE(told.at(1).summary, isolated(QStringLiteral("<b>Cy</b>")) + QStringLiteral(" is here"));
        QCOMPARE(told.at(2).summary, isolated(QStringLiteral("Bob")) + QStringLiteral(" has left"));
        for (const Notice &notice : told) {
            QCOMPARE(notice.body, QString());
            QCOMPARE(notice.icon, AppId);
            QCOMPARE(notice.desktopEntry, AppId);
        }
        QCOMPARE(told.at(0).category, QStringLiteral("presence.online"));
        QCOMPARE(told.at(2).category, QStringLiteral("presence.offline"));
        QCOMPARE(told.at(0).replaces, 0u);
        QCOMPARE(told.at(1).replaces, 0u);
        QCOMPARE(told.at(2).replaces, 1u); // the server gave Bob's first notice the id 1
    }

    // One peer coming and going as fast as it can: a notice every few seconds at most, the last one true.
    void aFloodFromOnePeerIsToldAtItsPace()
    {
        DBusDesktop desk;
        QString error;
        QVERIFY2(desk.start(&error), qPrintable(error));
        Receiver r;
        QUdpSocket sender;
        QElapsedTimer stream;
        stream.start();
        for (int i = 0; i < 3000; ++i) {
            sender.writeDatagram(i % 2 ? "*** Bob" : "### Bob", QHostAddress::LocalHost,
                                 r.endpoint.localPort());
            if (i % 100 == 99)
                QTest::qWait(20);
        }
        QTRY_VERIFY(!r.roster.isListed(QStringLiteral(" Bob")));
        const qint64 streamMs = stream.elapsed();
        QTest::qWait(DesktopNotifier::PerNameMs + 1000);
        const QList<Notice> told = notices(desk);
        QVERIFY2(
            !told.isEmpty() && told.size() <= streamMs / DesktopNotifier::PerNameMs + 2,
            qPrintable(QStringLiteral("%1 notices for a stream of %2 ms").arg(told.size()).arg(streamMs)));
        QCOMPARE(told.last().summary, isolated(QStringLiteral("Bob")) + QStringLiteral(" has left"));
        for (qsizetype i = 1; i < told.size(); ++i)
            QCOMPARE(told.at(i).replaces, 1u);
    }

    // A name gone and back before its change was told has nothing new to tell; a name summed up as gone is
    // told when it comes back, replacing its own notice.
    void aNameBackAsLastToldIsNotToldAgain()
    {
        DBusDesktop desk;
        QString error;
        QVERIFY2(desk.start(&error), qPrintable(error));
        Receiver r;
        r.send("### Bob");
        r.send("### Cy");
        QTRY_COMPARE(notices(desk).size(), 2);
        QTest::qWait(DesktopNotifier::PerNameMs);
        r.send("*** Bob");
        r.send("### Bob");
        r.send("*** Cy");
        QTRY_COMPARE(notices(desk).size(), 3);
        QTest::qWait(DesktopNotifier::GatherMs * 2);
        QCOMPARE(notices(desk).size(), 3);
        QCOMPARE(notices(desk).last().summary, isolated(QStringLiteral("Cy")) + QStringLiteral(" has left"));

        for (const char *name : {"*** Bob", "### A", "### B", "### C"})
            r.send(name);
        QTRY_COMPARE(notices(desk).size(), 4);
        QCOMPARE(notices(desk).last().summary, QStringLiteral("3 people came, 1 left"));
        r.send("### Bob");
        QTRY_COMPARE_WITH_TIMEOUT(notices(desk).size(), 5, DesktopNotifier::PerNameMs + 2000);
        QCOMPARE(notices(desk).last().summary, isolated(QStringLiteral("Bob")) + QStringLiteral(" is here"));
        QCOMPARE(notices(desk).last().replaces, 1u);
    }

    // Many changes at once become one summary, which replaces the summary before it.
    void manyAtOnceAreSummed()
    {
        DBusDesktop desk;
        QString error;
        QVERIFY2(desk.start(&error), qPrintable(error));
        Receiver r;
        for (const char *name : {"### X", "### Y", "### Z"})
            r.send(name);
        QTRY_COMPARE(notices(desk).size(), 3);
        for (const char *name : {"### A", "### B", "### C", "### D", "### E", "*** X", "*** Y", "*** Z"})
            r.send(name);
        QTRY_COMPARE(notices(desk).size(), 4);
        Notice summary = notices(desk).last();
        QCOMPARE(summary.summary, QStringLiteral("5 people came, 3 left"));
        QCOMPARE(summary.category, QStringLiteral("presence"));
        QCOMPARE(summary.icon, AppId);

        QTest::qWait(DesktopNotifier::GatherMs * 2);
        for (const char *name : {"*** A", "*** B", "*** C", "*** D"})
            r.send(name);
        QTRY_COMPARE_WITH_TIMEOUT(notices(desk).size(), 5, DesktopNotifier::PerNameMs + 2000);
        summary = notices(desk).last();
        QCOMPARE(summary.summary, QStringLiteral("4 people left"));
        QCOMPARE(summary.category, QStringLiteral("presence.offline"));
        QCOMPARE(summary.replaces, 4u);
    }

    // A service that never answers: no more calls wait than the bound, each is given up at its timeout with
    // its watcher freed, and then nothing is tried for a while.
    void anUnansweringServiceHoldsBoundedCalls()
    {
        DBusDesktop desk;
        QString error;
        QVERIFY2(desk.start(&error, {QStringLiteral("--answer-after"), QStringLiteral("-1")}),
                 qPrintable(error));
        Receiver r;
        QSignalSpy failed(&r.notifier, &DesktopNotifier::failed);
        r.send("### A");
        r.send("### B");
        QTRY_COMPARE(notices(desk).size(), DesktopNotifier::MaxCallsInFlight);
        for (int round = 0; round < 3; ++round) {
            r.send(QByteArray("### N") + QByteArray::number(round));
            QTest::qWait(DesktopNotifier::GatherMs * 2);
        }
        QCOMPARE(notices(desk).size(), DesktopNotifier::MaxCallsInFlight);
        QCOMPARE(r.watchers(), DesktopNotifier::MaxCallsInFlight);

        QTRY_COMPARE_WITH_TIMEOUT(r.watchers(), 0, DesktopNotifier::CallTimeoutMs + 2000);
        QCOMPARE(failed.count(), 1);
        r.send("### Late");
        QTest::qWait(DesktopNotifier::GatherMs * 3);
        QCOMPARE(notices(desk).size(), DesktopNotifier::MaxCallsInFlight);
        QCOMPARE(r.watchers(), 0);
    }

    // A slow service gets its answers in; nothing is told after the stream has ended and been told.
    void aSlowServiceFallsNoFurtherBehind()
    {
        DBusDesktop desk;
        QString error;
        QVERIFY2(desk.start(&error, {QStringLiteral("--answer-after"), QStringLiteral("1000")}),
                 qPrintable(error));
        Receiver r;
        QSignalSpy failed(&r.notifier, &DesktopNotifier::failed);
        QUdpSocket sender;
        for (int i = 0; i < 2000; ++i) {
            const QByteArray name = QByteArray::number(i % 40);
            sender.writeDatagram((i % 80 < 40 ? "### u" : "*** u") + name, QHostAddress::LocalHost,
                                 r.endpoint.localPort());
            if (i % 100 == 99)
                QTest::qWait(50);
        }
        for (int i = 0; i < 40; ++i) {
            sender.writeDatagram("*** u" + QByteArray::number(i), QHostAddress::LocalHost,
                                 r.endpoint.localPort());
            QTest::qWait(1);
        }
        QTRY_COMPARE(r.roster.occupiedCount(), 0);
        QTest::qWait(DesktopNotifier::PerNameMs + 2500);
        const qsizetype settled = notices(desk).size();
        QTRY_COMPARE(r.watchers(), 0);
        QTest::qWait(DesktopNotifier::PerNameMs);
        QCOMPARE(notices(desk).size(), settled);
        QVERIFY2(settled <= 6, qPrintable(QString::number(settled)));
        QCOMPARE(failed.count(), 0);
    }

    // Without a service on the bus, or without a bus: the failure is told once, no watcher is kept, and calls
    // stop for a while; once the pause is over, a service that came meanwhile is told.
    void withoutAServiceTheFailureIsToldOnceAndCallsPause_data()
    {
        QTest::addColumn<bool>("busThere");
        QTest::newRow("no notification service") << true;
        QTest::newRow("no session bus") << false;
    }
    void withoutAServiceTheFailureIsToldOnceAndCallsPause()
    {
        QFETCH(bool, busThere);
        const QDBusConnection bus =
            busThere ? QDBusConnection::sessionBus()
                     : QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                     QStringLiteral("nowhere"));
        Receiver r(bus);
        QSignalSpy failed(&r.notifier, &DesktopNotifier::failed);
        for (int i = 0; i < 200; ++i) {
            r.notifier.personArrived(QStringLiteral(" Bob"));
            r.notifier.personLeft(QStringLiteral(" Bob"));
        }
        QTRY_COMPARE(failed.count(), 1);
        QTRY_COMPARE(r.watchers(), 0);
        QVERIFY2(failed.first().first().toString().startsWith(
                     QLatin1String("Desktop notifications cannot be shown")),
                 qPrintable(failed.first().first().toString()));
        if (!busThere)
            return;

        DBusDesktop desk;
        QString error;
        QVERIFY2(desk.start(&error), qPrintable(error));
        QElapsedTimer paused;
        paused.start();
        r.notifier.personArrived(QStringLiteral(" Cy"));
        QTest::qWait(DesktopNotifier::GatherMs * 3);
        QCOMPARE(notices(desk).size(), 0);
        QTest::qWait(int(DesktopNotifier::FirstPauseMs - paused.elapsed()) + 200);
        r.notifier.personArrived(QStringLiteral(" Di"));
        QTRY_COMPARE(notices(desk).size(), 1);
        QCOMPARE(notices(desk).first().summary, isolated(QStringLiteral("Di")) + QStringLiteral(" is here"));
        QCOMPARE(failed.count(), 1);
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
        QTRY_COMPARE(notices(desk).size(), 1);
        QTest::qWait(DesktopNotifier::GatherMs * 2);
        QCOMPARE(notices(desk).size(), 1);
        QCOMPARE(notices(desk).first().summary, isolated(QStringLiteral("Ann")) + QStringLiteral(" is here"));

        // Ann's going while turned off was never told: her coming back is told again.
        r.notifier.setEnabled(false);
        r.send("*** Ann");
        QTRY_VERIFY(!r.roster.isListed(QStringLiteral(" Ann")));
        r.notifier.setEnabled(true);
        r.send("### Ann");
        QTRY_COMPARE_WITH_TIMEOUT(notices(desk).size(), 2, DesktopNotifier::PerNameMs + 2000);
        QCOMPARE(notices(desk).last().summary, isolated(QStringLiteral("Ann")) + QStringLiteral(" is here"));
    }

    // A hostile name from the network, on every surface that shows it: the roster box, the tray tip and the
    // notification the server received. Each is one honest line of bounded length.
    void hostileNamesAreOneSafeLineEverywhere_data()
    {
        // A name with no datagram is handed to the roster and the notifier as a key: UTF-8 cannot carry it.
        QTest::addColumn<QByteArray>("datagramName");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shown");
        QTest::newRow("forged lines") << QByteArray("Bob\r\nMallory is here\r\n") << QString()
                                      << QStringLiteral("Bob␍␊Mallory is here␍␊");
        QTest::newRow("right-to-left override") << QByteArray("\xe2\x80\xae") + "ereh si yrollaM" << QString()
                                                << QStringLiteral("\ufffdereh si yrollaM");
        QTest::newRow("NUL") << QByteArray("Bob", 3) + QByteArray(1, '\0') + "Eve" << QString()
                             << QStringLiteral("Bob␀Eve");
        QTest::newRow("line separator") << QByteArray("Bob\xe2\x80\xa8"
                                                      "Eve")
                                        << QString() << QStringLiteral("Bob␤Eve");
        QTest::newRow("escape sequence and tab")
            << QByteArray("a\x1b[2J\tb") << QString() << QStringLiteral("a␛[2J␉b");
        // An encoded half of a surrogate pair is not UTF-8: the name is read as Latin-1, with a C1 control.
        QTest::newRow("encoded lone surrogate")
            << QByteArray("x\xed\xa0\x80y") << QString() << QStringLiteral("x\u00ed\u00a0\ufffdy");
        QTest::newRow("65,000 bytes")
            << QByteArray(65000, 'w') << QString() << QString(DesktopNotifier::NameLength, QLatin1Char('w'));
        QTest::newRow("lone surrogates")
            << QByteArray() << QStringLiteral(" a") + QChar(0xd800) + QStringLiteral("b") + QChar(0xdc00)
            << QStringLiteral("a\ufffdb\ufffd");
        QTest::newRow("markup") << QByteArray("<b>Eve</b>") << QString() << QStringLiteral("<b>Eve</b>");
    }
    void hostileNamesAreOneSafeLineEverywhere()
    {
        QFETCH(QByteArray, datagramName);
        QFETCH(QString, key);
        QFETCH(QString, shown);
        DBusDesktop desk;
        QString error;
        QVERIFY2(desk.start(&error), qPrintable(error));
        Receiver r;
        if (key.isNull()) {
            r.send("### " + datagramName);
        } else {
            r.roster.addName(key);
            r.notifier.personArrived(key);
        }
        QTRY_COMPARE(notices(desk).size(), 1);
        QTRY_COMPARE(r.box.model()->rowCount(), 1);

        const QString caption = QStringLiteral("I AM TAVRIN");
        const QString row = r.box.model()->index(0, 0).data(Qt::DisplayRole).toString();
        const QString tip = TrayIcon::toolTipText(caption, r.roster.names());
        const QString notice = notices(desk).first().summary;
        const struct
        {
            const char *surface;
            const QString &text;
            qsizetype longest;
        } surfaces[] = {
            {"roster box", row, RosterView::DrawnLength + 3},
            {"tray tip", tip, caption.size() + 1 + 200},
            {"notification", notice, DesktopNotifier::NameLength + 3 + 20},
        };
        for (const auto &s : surfaces) {
            const QString unsafe = unsafeCharacterIn(s.text);
            QVERIFY2(unsafe.isEmpty(),
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(s.surface), unsafe)));
            QVERIFY2(s.text.contains(shown),
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(s.surface), s.text)));
            QVERIFY2(
                s.text.size() <= s.longest,
                qPrintable(
                    QStringLiteral("%1: %2 characters").arg(QLatin1String(s.surface)).arg(s.text.size())));
        }
        // The tip is the caption and one line of names, however many lines the names tried to add.
        QCOMPARE(tip.count(QLatin1Char('\n')), 1);
        QVERIFY(tip.startsWith(caption + QLatin1Char('\n')));
        QVERIFY(notice.startsWith(QChar(0x2068)));
    }
};

QTEST_MAIN(TestDesktopNotifier)
#include "tst_desktopnotifier.moc"

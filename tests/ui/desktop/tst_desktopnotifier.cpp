// Tests of desktop notifications: real datagrams, a real notification server on a private session bus.
#include "core/net/udpendpoint.h"
#include "core/presence/incominghandler.h"
#include "core/presence/rostermodule.h"
#include "dbusdesktop.h"
#include "icontheme.h"
#include "manualclock.h"
#include "testsupport.h"
#include "ui/desktop/desktopnotifier.h"
#include "ui/desktop/trayicon.h"
#include "ui/windows/rosterview.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QIcon>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QTextDocument>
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
    // What the server draws the notice's picture from (see dbusdesk).
    QString picture;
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
        if (f.size() != 8 || f.at(0) != QLatin1String("TAVRIN"))
            qFatal("dbusdesk told an unexpected line: %s", qPrintable(line));
        all.append({unescaped(f.at(1)), unescaped(f.at(2)), f.at(3).toUInt(), unescaped(f.at(4)),
                    unescaped(f.at(5)), unescaped(f.at(6)), unescaped(f.at(7))});
    }
    return all;
}

// Empty when the server can draw the notice's picture: well-formed pixels, a file that exists, or a name
// the icon theme knows; else what it would fail on.
QString brokenPicture(const Notice &notice)
{
    if (notice.picture.startsWith(QLatin1String("data ")) || notice.picture.startsWith(QLatin1String("file ")))
        return QString();
    if (notice.picture.startsWith(QLatin1String("name ")) && QIcon::hasThemeIcon(notice.picture.mid(5)))
        return QString();
    return notice.picture.isEmpty() ? QStringLiteral("no picture") : notice.picture;
}

// What a surface may hold: one line, no control or direction characters but the isolates around each name,
// no half of a surrogate pair.
// A received name as a notice shows it.
QString shown(const char *name)
{
    return isolated(QString::fromUtf8(name));
}

// Waits until every signal the server sent before now has reached this process's session bus connection: a
// call's answer comes after them.
void catchUpWithServer()
{
    const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities")));
    QTRY_VERIFY(pending.isFinished());
    QCoreApplication::processEvents();
}

// The notices told once every call this process made so far on its session bus has reached the server,
// which answers calls in order.
qsizetype noticesSoFar(DBusDesktop &desk)
{
    const int asked = desk.count(QStringLiteral("information"));
    QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetServerInformation")));
    const QDeadlineTimer deadline(5000);
    while (desk.count(QStringLiteral("information")) == asked && !deadline.hasExpired())
        QTest::qWait(5);
    return notices(desk).size();
}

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
    // handler on a clock the test moves.
    struct Receiver
    {
        UdpEndpoint endpoint{0, 0, QHostAddress::LocalHost};
        RosterModule roster;
        IncomingHandler handler{&endpoint, &roster};
        ManualClock clock;
        DesktopNotifier notifier;
        RosterView box;
        explicit Receiver(const std::optional<QDBusConnection> &bus = std::nullopt)
            : notifier(bus ? *bus : QDBusConnection::sessionBus(), &clock)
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
        // Calls made and not yet answered (an answer frees its watcher on the next turn of the event loop).
        int watchers() const { return int(notifier.findChildren<QDBusPendingCallWatcher *>().size()); }
        void came(const QString &name) { notifier.personArrived(QLatin1Char(' ') + name); }
        void left(const QString &name) { notifier.personLeft(QLatin1Char(' ') + name); }
        // Time for the changes so far to be told, however they came.
        void letTell() { clock.advance(DesktopNotifier::LongestGatherMs); }
    };

private slots:
    void initTestCase()
    {
        TAVRIN_SKIP_UNLESS(DBusDesktop::onPrivateBus(),
                           "needs a private session bus: run through with-session-bus");
    }

    // One notice per name with its last state, named after the installed program; a name that came and went
    // before it was told is not told; a later change to the same name waits its turn and replaces the name's
    // notice.
    void eachNameIsToldOnceAndReplaced()
    {
        DBusDesktop desk;
        QString error;
        QVERIFY2(desk.start(&error), qPrintable(error));
        Receiver r;
        QSignalSpy left(&r.handler, &IncomingHandler::nameLeft);
        r.send("### Bob");
        r.send("### Bob"); // already listed: nothing new to tell
        r.send("*** Zed"); // never listed: nobody went
        r.send("### Zoe");
        r.send("### <b>Cy</b>");
        r.send("*** Zoe"); // came and went before she was told
        QTRY_VERIFY(r.roster.isListed(QStringLiteral(" <b>Cy</b>")) && !r.roster.isListed(QStringLiteral(" Zoe")));
        r.clock.advance(DesktopNotifier::QuietMs);
        QTRY_COMPARE(notices(desk).size(), qsizetype(2));
        const qint64 bobTold = r.clock.nowMs();
        r.send("*** Bob");
        r.send("### Bob");
        r.send("*** Bob");
        QTRY_COMPARE(left.count(), 3);
        QTRY_COMPARE(r.watchers(), 0);
        // Bob's turn comes PerNameMs after his last notice, not before.
        r.clock.advance(bobTold + DesktopNotifier::PerNameMs - 1 - r.clock.nowMs());
        QCOMPARE(noticesSoFar(desk), 2);
        r.clock.advance(1);
        QTRY_COMPARE(notices(desk).size(), qsizetype(3));
        r.letTell();
        QTRY_COMPARE(r.watchers(), 0);

        const QList<Notice> told = notices(desk);
        QCOMPARE(told.size(), 3);
        QCOMPARE(told.at(0).summary, shown("Bob") + QStringLiteral(" is here"));
        QCOMPARE(told.at(1).summary, shown("<b>Cy</b>") + QStringLiteral(" is here"));
        QCOMPARE(told.at(2).summary, shown("Bob") + QStringLiteral(" has left"));
        for (const Notice &notice : told) {
            QCOMPARE(notice.body, QString());
            QVERIFY2(brokenPicture(notice).isEmpty(), qPrintable(brokenPicture(notice)));
            QCOMPARE(notice.desktopEntry, AppId);
        }
        QCOMPARE(told.at(0).category, QStringLiteral("presence.online"));
        QCOMPARE(told.at(2).category, QStringLiteral("presence.offline"));
        QCOMPARE(told.at(0).replaces, 0u);
        QCOMPARE(told.at(1).replaces, 0u);
        QCOMPARE(told.at(2).replaces, 1u); // the server gave Bob's first notice the id 1
    }

    // Servers draw a name the icon theme lacks as a broken picture: the notice names the icon only where it is
    // installed, and else carries the program's own pixels.
    void noticeCarriesAPictureTheServerCanDraw_data()
    {
        QTest::addColumn<QString>("installedName");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("picture");
        QTest::newRow("installed") << AppId << AppId << QStringLiteral("name ") + AppId;
        QTest::newRow("run from the build folder") << QString() << QString() << QStringLiteral("data 48x48");
        QTest::newRow("another program's icon installed")
            << QStringLiteral("org.example.Other") << QString() << QStringLiteral("data 48x48");
    }
    void noticeCarriesAPictureTheServerCanDraw()
    {
        QFETCH(QString, installedName);
        QFETCH(QString, icon);
        QFETCH(QString, picture);
        QTemporaryDir data;
        if (!installedName.isEmpty())
            QVERIFY(IconTheme::install(data.path(), installedName, QStringLiteral(":/icons/telephone-48.png")));
        const QStringList searchPaths = QIcon::themeSearchPaths();
        const QString themeName = QIcon::themeName();
        const auto restore = qScopeGuard([&] {
            QIcon::setThemeSearchPaths(searchPaths);
            QIcon::setThemeName(themeName);
            QGuiApplication::setDesktopFileName(QString());
        });
        QIcon::setThemeSearchPaths({data.filePath(QStringLiteral("icons"))});
        QIcon::setThemeName(QStringLiteral("hicolor"));
        QGuiApplication::setDesktopFileName(AppId);

        DBusDesktop desk;
        QString error;
        QVERIFY2(desk.start(&error), qPrintable(error));
        Receiver r;
        r.came(QStringLiteral("Bob"));
        r.letTell();
        QTRY_COMPARE(notices(desk).size(), qsizetype(1));
        const Notice notice = notices(desk).first();
        QCOMPARE(notice.icon, icon);
        QCOMPARE(notice.picture, picture);
        QVERIFY2(brokenPicture(notice).isEmpty(), qPrintable(brokenPicture(notice)));
    }

    // The gathering: changes are told once none has come for QuietMs, and never later than LongestGatherMs
    // after the first; not a moment before. Each arrival is a new name.
    void changesAreToldAfterAQuietMoment_data()
    {
        QTest::addColumn<QList<int>>("arrivals");
        QTest::addColumn<int>("toldAt");
        QTest::addColumn<QStringList>("told");
        QTest::newRow("one alone") << QList<int>{0} << 1500 << QStringList{shown("A") + QStringLiteral(" is here")};
        QTest::newRow("a room arriving 150 ms apart")
            << QList<int>{0, 150, 300, 450, 600, 750} << 2250 << QStringList{QStringLiteral("6 people came")};
        QTest::newRow("a room arriving 100-200 ms apart")
            << QList<int>{0, 100, 300, 400, 600, 700} << 2200 << QStringList{QStringLiteral("6 people came")};
        QTest::newRow("two with a gap just under the quiet time")
            << QList<int>{1000, 2499} << 3999
            << QStringList{shown("A") + QStringLiteral(" is here"), shown("B") + QStringLiteral(" is here")};
        QTest::newRow("a steady trickle is told at the longest wait")
            << QList<int>{0, 1000, 2000, 3000, 4000} << 5000 << QStringList{QStringLiteral("5 people came")};
        QTest::newRow("a slow trickle from later on")
            << QList<int>{700, 2000, 3300, 4600, 5600} << 5700 << QStringList{QStringLiteral("5 people came")};
    }
    void changesAreToldAfterAQuietMoment()
    {
        QFETCH(QList<int>, arrivals);
        QFETCH(int, toldAt);
        QFETCH(QStringList, told);
        DBusDesktop desk;
        QString error;
        QVERIFY2(desk.start(&error), qPrintable(error));
        Receiver r;
        // A first notice, so that the server is known and nothing else waits.
        r.came(QStringLiteral("first"));
        r.letTell();
        QTRY_COMPARE(notices(desk).size(), qsizetype(1));
        r.clock.advance(DesktopNotifier::PerNameMs);
        const qint64 start = r.clock.nowMs();
        char name = 'A';
        for (int at : arrivals) {
            r.clock.advance(start + at - r.clock.nowMs());
            r.came(QString(QLatin1Char(name++)));
        }
        r.clock.advance(start + toldAt - 1 - r.clock.nowMs());
        QCOMPARE(noticesSoFar(desk), 1);
        r.clock.advance(1);
        QTRY_COMPARE(notices(desk).size(), told.size() + 1);
        const QList<Notice> all = notices(desk).mid(1);
        QStringList summaries;
        for (const Notice &notice : all)
            summaries << notice.summary;
        QCOMPARE(summaries, told);
    }

    // Each failure in a row pauses twice as long as the one before, up to LongestPauseMs; a change during a
    // pause is dropped, and the first change after it is tried. A notice the service takes starts again at
    // FirstPauseMs.
    void failuresPauseLongerUpToTheLongestAndASuccessStartsAgain()
    {
        DBusDesktop desk;
        QString error;
        QVERIFY2(desk.start(&error, {QStringLiteral("--refuse"), QStringLiteral("!")}), qPrintable(error));
        Receiver r;
        QSignalSpy failed(&r.notifier, &DesktopNotifier::failed);
        qsizetype tries = 0;
        // A refused change, and one during the pause it brings, which is never tried.
        const auto failFor = [&](const QString &what, int pauseMs) {
            r.came(QStringLiteral("refused!") + what);
            r.letTell();
            ++tries;
            QTRY_COMPARE(notices(desk).size(), tries);
            QTRY_COMPARE(r.watchers(), 0);
            r.clock.advance(pauseMs - 1);
            r.came(QStringLiteral("dropped ") + what);
            r.clock.advance(1);
        };
        const QList<int> pauses{5000, 10000, 20000, 40000, 80000, 160000, 300000, 300000};
        for (qsizetype i = 0; i < pauses.size(); ++i)
            failFor(QString::number(i), pauses.at(i));
        r.came(QStringLiteral("taken"));
        r.letTell();
        ++tries;
        QTRY_COMPARE(notices(desk).size(), tries);
        QTRY_COMPARE(r.watchers(), 0);
        r.clock.advance(DesktopNotifier::PerNameMs);
        failFor(QStringLiteral("after"), DesktopNotifier::FirstPauseMs);
        r.came(QStringLiteral("last"));
        r.letTell();
        ++tries;
        QTRY_COMPARE(notices(desk).size(), tries);

        for (const Notice &notice : notices(desk))
            QVERIFY2(!notice.summary.contains(QLatin1String("dropped")), qPrintable(notice.summary));
        QCOMPARE(notices(desk).at(pauses.size()).summary, shown("taken") + QStringLiteral(" is here"));
        QCOMPARE(notices(desk).last().summary, shown("last") + QStringLiteral(" is here"));
        QCOMPARE(failed.count(), 1);
    }

    // Summaries count people, not datagrams, however many change at once.
    void manyChangesAreCountedInFull_data()
    {
        QTest::addColumn<int>("came");
        QTest::addColumn<int>("cameAndWent");
        QTest::addColumn<int>("leftAgain");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::newRow("100 came") << 100 << 0 << 0 << QStringLiteral("100 people came")
                                  << QStringLiteral("Came: %1, %2, %3 and 97 more");
        QTest::newRow("100 stayed while 10,000 came and went")
            << 100 << 10000 << 0 << QStringLiteral("100 people came")
            << QStringLiteral("Came: %1, %2, %3 and 97 more");
        QTest::newRow("100 came, the last 30 left again")
            << 100 << 0 << 30 << QStringLiteral("70 people came") << QStringLiteral("Came: %1, %2, %3 and 67 more");
        QTest::newRow("5,000 came") << 5000 << 0 << 0 << QStringLiteral("5000 people came")
                                    << QStringLiteral("Came: %1, %2, %3 and 4997 more");
    }
    void manyChangesAreCountedInFull()
    {
        QFETCH(int, came);
        QFETCH(int, cameAndWent);
        QFETCH(int, leftAgain);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        DBusDesktop desk;
        QString error;
        QVERIFY2(desk.start(&error), qPrintable(error));
        Receiver r;
        const auto name = [](int i) { return QStringLiteral("p%1").arg(i); };
        for (int i = 0; i < came; ++i)
            r.came(name(i));
        for (int i = 0; i < cameAndWent; ++i) {
            r.came(QStringLiteral("passing %1").arg(i));
            r.left(QStringLiteral("passing %1").arg(i));
        }
        for (int i = came - leftAgain; i < came; ++i)
            r.left(name(i));
        r.letTell();
        QTRY_COMPARE(notices(desk).size(), qsizetype(1));
        const Notice notice = notices(desk).first();
        QCOMPARE(notice.summary, summary);
        QCOMPARE(notice.body, body.arg(isolated(name(0)), isolated(name(1)), isolated(name(2))));

        // And all of them going, told or not by name before, is told in full too.
        QTRY_COMPARE(r.watchers(), 0);
        r.clock.advance(DesktopNotifier::PerNameMs);
        for (int i = 0; i < came - leftAgain; ++i)
            r.left(name(i));
        r.letTell();
        QTRY_COMPARE(notices(desk).size(), qsizetype(2));
        QCOMPARE(notices(desk).last().summary,
                 QStringLiteral("%1 people left").arg(came - leftAgain));
    }

    // A notice the server no longer shows, closed by the user or expired, is not replaced: the next change
    // is a new notice, which later changes replace again. The same for a summary.
    void aClosedNoticeIsNotReplaced_data()
    {
        QTest::addColumn<bool>("expires");
        QTest::newRow("closed") << false;
        QTest::newRow("expired") << true;
    }
    void aClosedNoticeIsNotReplaced()
    {
        QFETCH(bool, expires);
        DBusDesktop desk;
        QString error;
        QVERIFY2(desk.start(&error, expires ? QStringList{QStringLiteral("--expire-after"), QStringLiteral("300")}
                                            : QStringList()),
                 qPrintable(error));
        Receiver r;
        const auto close = [&](uint id) {
            if (!expires)
                DBusDesktop::call(QDBusMessage::createMethodCall(
                                      QStringLiteral("org.freedesktop.Notifications"),
                                      QStringLiteral("/org/freedesktop/Notifications"),
                                      QStringLiteral("org.freedesktop.Notifications"),
                                      QStringLiteral("CloseNotification"))
                                  << id);
            QVERIFY(!desk.waitForLine(QStringLiteral("closed %1 %2").arg(id).arg(expires ? 1 : 3)).isEmpty());
            catchUpWithServer();
        };
        r.came(QStringLiteral("Bob"));
        r.letTell();
        QTRY_COMPARE(notices(desk).size(), qsizetype(1));
        QCOMPARE(notices(desk).last().replaces, 0u);
        close(1);
        r.clock.advance(DesktopNotifier::PerNameMs);
        r.left(QStringLiteral("Bob"));
        r.letTell();
        QTRY_COMPARE(notices(desk).size(), qsizetype(2));
        QCOMPARE(notices(desk).last().replaces, 0u); // a new notice, id 2
        QTRY_COMPARE(r.watchers(), 0);
        if (expires)
            close(2);
        r.clock.advance(DesktopNotifier::PerNameMs);
        r.came(QStringLiteral("Bob"));
        r.letTell();
        QTRY_COMPARE(notices(desk).size(), qsizetype(3));
        const Notice replacing = notices(desk).last();
        QCOMPARE(replacing.summary, shown("Bob") + QStringLiteral(" is here"));
        QCOMPARE(replacing.replaces, expires ? 0u : 2u);

        for (const char *name : {"A", "B", "C", "D"})
            r.came(QLatin1String(name));
        r.letTell();
        const uint summaryId = expires ? 4 : 3;
        QTRY_COMPARE(notices(desk).size(), qsizetype(4));
        QCOMPARE(notices(desk).last().replaces, 0u);
        close(summaryId);
        r.clock.advance(DesktopNotifier::PerNameMs);
        for (const char *name : {"A", "B", "C", "D"})
            r.left(QLatin1String(name));
        r.letTell();
        QTRY_COMPARE(notices(desk).size(), qsizetype(5));
        QCOMPARE(notices(desk).last().summary, QStringLiteral("4 people left"));
        QCOMPARE(notices(desk).last().replaces, 0u);
    }

    // Names in a summary's body are written for the server as it reads the body: escaped where it reads
    // markup, as they are where it does not. The summary line is plain text to every server.
    void namesInABodyAreTextToTheServer_data()
    {
        QTest::addColumn<bool>("markup");
        QTest::newRow("server reads markup") << true;
        QTest::newRow("server reads plain text") << false;
    }
    void namesInABodyAreTextToTheServer()
    {
        QFETCH(bool, markup);
        DBusDesktop desk;
        QString error;
        QVERIFY2(desk.start(&error, markup ? QStringList() : QStringList{QStringLiteral("--plain-bodies")}),
                 qPrintable(error));
        Receiver r;
        const QStringList names{QStringLiteral("<b>Eve</b>"), QStringLiteral("<img src=\"/etc/hosts\">"),
                                QStringLiteral("Tom & 'Jerry'"), QStringLiteral("Zoe")};
        for (const QString &name : names)
            r.came(name);
        r.left(QStringLiteral("\"Al\" &amp; <i>"));
        r.letTell();
        QTRY_COMPARE(notices(desk).size(), qsizetype(1));
        const Notice notice = notices(desk).first();
        QCOMPARE(notice.summary, QStringLiteral("4 people came, 1 left"));
        const QString plain = QStringLiteral("Came: %1, %2, %3 and 1 more\nLeft: %4")
                                  .arg(isolated(names.at(0)), isolated(names.at(1)), isolated(names.at(2)),
                                       isolated(QStringLiteral("\"Al\" &amp; <i>")));
        QCOMPARE(notice.body, markup ? plain.toHtmlEscaped() : plain);
        if (markup) {
            QVERIFY(!notice.body.contains(QLatin1Char('<')));
            QVERIFY(!notice.body.contains(QLatin1Char('"')));
            QVERIFY(notice.body.contains(QLatin1String("&amp;amp;")));
        }
    }

    // One peer coming and going as fast as it can: a notice every few seconds at most, the last one true.
    void aFloodFromOnePeerIsToldAtItsPace()
    {
        DBusDesktop desk;
        QString error;
        QVERIFY2(desk.start(&error), qPrintable(error));
        Receiver r;
        r.send("### Bob");
        QTRY_VERIFY(r.roster.isListed(QStringLiteral(" Bob")));
        r.letTell();
        QTRY_COMPARE(notices(desk).size(), qsizetype(1));
        QUdpSocket sender;
        const qint64 start = r.clock.nowMs();
        for (int i = 1; i <= 3001; ++i) {
            sender.writeDatagram(i % 2 ? "*** Bob" : "### Bob", QHostAddress::LocalHost,
                                 r.endpoint.localPort());
            // An odd count each time: now in, now out when the clock moves.
            if (i % 99 == 0) {
                QTest::qWait(20);
                r.clock.advance(700);
            }
        }
        QTRY_VERIFY(!r.roster.isListed(QStringLiteral(" Bob")));
        QTest::qWait(100);
        const qint64 streamMs = r.clock.nowMs() - start;
        r.clock.advance(DesktopNotifier::PerNameMs + DesktopNotifier::LongestGatherMs);
        QTRY_COMPARE(r.watchers(), 0);
        const QList<Notice> told = notices(desk);
        QVERIFY2(
            !told.isEmpty() && told.size() <= streamMs / DesktopNotifier::PerNameMs + 2,
            qPrintable(QStringLiteral("%1 notices for a stream of %2 ms").arg(told.size()).arg(streamMs)));
        QCOMPARE(told.last().summary, shown("Bob") + QStringLiteral(" has left"));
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
        r.came(QStringLiteral("Bob"));
        r.came(QStringLiteral("Cy"));
        r.letTell();
        QTRY_COMPARE(notices(desk).size(), qsizetype(2));
        r.clock.advance(DesktopNotifier::PerNameMs);
        r.left(QStringLiteral("Bob"));
        r.came(QStringLiteral("Bob"));
        r.left(QStringLiteral("Cy"));
        r.letTell();
        QTRY_COMPARE(notices(desk).size(), qsizetype(3));
        QCOMPARE(notices(desk).last().summary, shown("Cy") + QStringLiteral(" has left"));
        QTRY_COMPARE(r.watchers(), 0);
        r.clock.advance(DesktopNotifier::PerNameMs);
        QCOMPARE(notices(desk).size(), 3);

        r.left(QStringLiteral("Bob"));
        for (const char *name : {"A", "B", "C"})
            r.came(QLatin1String(name));
        r.letTell();
        QTRY_COMPARE(notices(desk).size(), qsizetype(4));
        QCOMPARE(notices(desk).last().summary, QStringLiteral("3 people came, 1 left"));
        r.came(QStringLiteral("Bob"));
        r.clock.advance(DesktopNotifier::PerNameMs);
        QTRY_COMPARE(notices(desk).size(), qsizetype(5));
        QCOMPARE(notices(desk).last().summary, shown("Bob") + QStringLiteral(" is here"));
        QCOMPARE(notices(desk).last().replaces, 1u);
    }

    // Many changes at once become one summary, which replaces the summary before it.
    void manyAtOnceAreSummed()
    {
        DBusDesktop desk;
        QString error;
        QVERIFY2(desk.start(&error), qPrintable(error));
        Receiver r;
        for (const char *name : {"X", "Y", "Z"})
            r.came(QLatin1String(name));
        r.letTell();
        QTRY_COMPARE(notices(desk).size(), qsizetype(3));
        for (const char *name : {"A", "B", "C", "D", "E"})
            r.came(QLatin1String(name));
        for (const char *name : {"X", "Y", "Z"})
            r.left(QLatin1String(name));
        r.clock.advance(DesktopNotifier::QuietMs);
        QTRY_COMPARE(notices(desk).size(), qsizetype(4));
        Notice summary = notices(desk).last();
        QCOMPARE(summary.summary, QStringLiteral("5 people came, 3 left"));
        QCOMPARE(summary.category, QStringLiteral("presence"));
        QVERIFY2(brokenPicture(summary).isEmpty(), qPrintable(brokenPicture(summary)));

        QTRY_COMPARE(r.watchers(), 0);
        for (const char *name : {"A", "B", "C", "D"})
            r.left(QLatin1String(name));
        // The summary's turn comes PerNameMs after the last one, not before.
        r.clock.advance(DesktopNotifier::PerNameMs - 1);
        QCOMPARE(noticesSoFar(desk), 4);
        r.clock.advance(1);
        QTRY_COMPARE(notices(desk).size(), qsizetype(5));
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
        r.came(QStringLiteral("A"));
        r.came(QStringLiteral("B"));
        r.letTell();
        QTRY_COMPARE(notices(desk).size(), DesktopNotifier::MaxCallsInFlight);
        for (int round = 0; round < 3; ++round) {
            r.came(QStringLiteral("N%1").arg(round));
            r.letTell();
        }
        QTest::qWait(100);
        QCOMPARE(notices(desk).size(), DesktopNotifier::MaxCallsInFlight);
        QCOMPARE(r.watchers(), DesktopNotifier::MaxCallsInFlight);

        QTRY_COMPARE_WITH_TIMEOUT(r.watchers(), 0, DesktopNotifier::CallTimeoutMs + 2000);
        QCOMPARE(failed.count(), 1);
        r.came(QStringLiteral("Late"));
        r.letTell();
        QCOMPARE(r.watchers(), 0);
        QTest::qWait(100);
        QCOMPARE(notices(desk).size(), DesktopNotifier::MaxCallsInFlight);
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
            if (i % 100 == 99) {
                QTest::qWait(50);
                r.clock.advance(500);
            }
        }
        for (int i = 0; i < 40; ++i) {
            sender.writeDatagram("*** u" + QByteArray::number(i), QHostAddress::LocalHost,
                                 r.endpoint.localPort());
            QTest::qWait(1);
        }
        QTRY_COMPARE(r.roster.occupiedCount(), 0);
        for (int i = 0; i < 4; ++i) {
            r.clock.advance(DesktopNotifier::PerNameMs);
            QTRY_COMPARE_WITH_TIMEOUT(r.watchers(), 0, 3000);
        }
        const qsizetype settled = notices(desk).size();
        r.clock.advance(DesktopNotifier::PerNameMs + DesktopNotifier::LongestGatherMs);
        QCOMPARE(r.watchers(), 0);
        QCOMPARE(notices(desk).size(), settled);
        QVERIFY2(settled <= 8, qPrintable(QString::number(settled)));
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
            r.came(QStringLiteral("Bob"));
            r.left(QStringLiteral("Bob"));
            r.came(QStringLiteral("Bob"));
        }
        r.letTell();
        QTRY_COMPARE(failed.count(), 1);
        QTRY_COMPARE(r.watchers(), 0);
        QVERIFY2(failed.first().first().toString().startsWith(
                     QLatin1String("Desktop notifications cannot be shown")),
                 qPrintable(failed.first().first().toString()));
        // The pause is kept as a time: nothing is left running to wake the program when it ends.
        QCOMPARE(r.clock.activeTimers(), 0);
        if (!busThere)
            return;

        DBusDesktop desk;
        QString error;
        QVERIFY2(desk.start(&error), qPrintable(error));
        r.came(QStringLiteral("Cy"));
        r.letTell();
        QCOMPARE(noticesSoFar(desk), 0);
        r.clock.advance(DesktopNotifier::FirstPauseMs);
        r.came(QStringLiteral("Di"));
        r.letTell();
        QTRY_COMPARE(notices(desk).size(), qsizetype(1));
        QCOMPARE(notices(desk).first().summary, shown("Di") + QStringLiteral(" is here"));
        QCOMPARE(failed.count(), 1);
    }

    void turnedOffNothingIsShown()
    {
        DBusDesktop desk;
        QString error;
        QVERIFY2(desk.start(&error), qPrintable(error));
        Receiver r;
        r.notifier.setEnabled(false);
        r.came(QStringLiteral("Bob"));
        r.notifier.setEnabled(true);
        r.came(QStringLiteral("Ann"));
        r.letTell();
        // Ann's notification arrives, and Bob's never came before it.
        QTRY_COMPARE(notices(desk).size(), qsizetype(1));
        r.letTell();
        QCOMPARE(noticesSoFar(desk), 1);
        QCOMPARE(notices(desk).first().summary, shown("Ann") + QStringLiteral(" is here"));

        // Ann's going while turned off was never told: her coming back is told again.
        r.notifier.setEnabled(false);
        r.left(QStringLiteral("Ann"));
        r.notifier.setEnabled(true);
        r.came(QStringLiteral("Ann"));
        r.clock.advance(DesktopNotifier::PerNameMs);
        QTRY_COMPARE(notices(desk).size(), qsizetype(2));
        QCOMPARE(notices(desk).last().summary, shown("Ann") + QStringLiteral(" is here"));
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
        QTest::newRow("picture, ampersand and quotes")
            << QByteArray("<img src=\"/etc/x.png\"> & \"Al\" 'B'") << QString()
            << QStringLiteral("<img src=\"/etc/x.png\"> & \"Al\" 'B'");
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
        QTRY_COMPARE(r.box.model()->rowCount(), 1);
        r.letTell();
        QTRY_COMPARE(notices(desk).size(), 1);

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
        // Qt's own tip in the X11 tray takes it as text (a D-Bus panel gets it escaped).
        QVERIFY(!Qt::mightBeRichText(tip));
    }
};

QTEST_MAIN(TestDesktopNotifier)
#include "tst_desktopnotifier.moc"

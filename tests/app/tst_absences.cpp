// Tests of how sleep, the session lock and the screen saver drive the core, with a login manager and a
// screen saver served in this process on a private bus: the farewell before sleep is handed to the system
// while the delay lock is still held, and each lock source ends only its own lock.
#include "app/absences.h"
#include "contactfile.h"
#include "core/contacts/contactstore.h"
#include "core/net/udpendpoint.h"
#include "core/presence/presencecore.h"
#include "core/settings/settings.h"
#include "ui/desktop/loginwatcher.h"
#include "ui/desktop/screensaverwatcher.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include "testsupport.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

const QString Service = QStringLiteral("org.freedesktop.login1");

// The login manager's side: a delay lock is a pipe whose far end the caller holds.
class LoginManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    using QObject::QObject;
    ~LoginManager() override
    {
        for (const int fd : m_locks)
            ::close(fd);
    }
    // Whether a lock was handed out and its far end is still open.
    bool lockHeld() const
    {
        if (m_locks.isEmpty())
            return false;
        pollfd far{m_locks.last(), POLLIN, 0};
        ::poll(&far, 1, 0);
        return !(far.revents & (POLLHUP | POLLERR));
    }
    int locksGiven() const { return int(m_locks.size()); }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString &, const QString &, const QString &, const QString &)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return {};
        m_locks << ends[0];
        QDBusUnixFileDescriptor lock(ends[1]);
        ::close(ends[1]);
        return lock;
    }
    QDBusObjectPath GetSessionByPID(uint)
    {
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/s1"));
    }
    QDBusObjectPath GetSession(const QString &) { return GetSessionByPID(0); }

signals:
    void PrepareForSleep(bool start);

private:
    QList<int> m_locks;
};

class LoginSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
public:
    using QObject::QObject;
signals:
    void Lock();
    void Unlock();
};

class ScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    using QObject::QObject;
signals:
    void ActiveChanged(bool active);
};

QStringList receivedBy(QUdpSocket &peer)
{
    QStringList received;
    while (peer.hasPendingDatagrams())
        received << QString::fromUtf8(peer.receiveDatagram().data());
    return received;
}

} // namespace

class TestAbsences : public QObject
{
    Q_OBJECT

    struct Desk
    {
        QTemporaryDir dir;
        QUdpSocket peer;
        Settings settings;
        std::unique_ptr<PresenceCore> core;
        LoginManager manager;
        LoginSession session;
        ScreenSaver saver;
        std::unique_ptr<LoginWatcher> login;
        std::unique_ptr<ScreenSaverWatcher> screenSaver;
    };

    // The desktop's services on one connection of the private bus, the watchers on another.
    bool setUp(Desk &desk)
    {
        QDBusConnection services =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("services"));
        const auto all = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals;
        if (!services.registerObject(QStringLiteral("/org/freedesktop/login1"), &desk.manager, all) ||
            !services.registerObject(QStringLiteral("/org/freedesktop/login1/s1"), &desk.session, all) ||
            !services.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &desk.saver, all) ||
            !services.registerService(Service) ||
            !services.registerService(QStringLiteral("org.freedesktop.ScreenSaver")))
            return false;
        if (!desk.peer.bind(QHostAddress::LocalHost, 0))
            return false;
        const QString path = desk.dir.filePath(QStringLiteral("tavrin.db"));
        ContactFile::seed(path,
                          {{QStringLiteral("Bob"), QStringLiteral("127.0.0.1"), QStringLiteral("Ann")}});
        auto *store = new ContactStore(path);
        if (!store->open())
            return false;
        desk.settings.setLeaveWhileLocked(true);
        desk.core = std::make_unique<PresenceCore>(
            store, new UdpEndpoint(0, desk.peer.localPort(), QHostAddress::LocalHost),
            QStringLiteral("DESK1"), &desk.settings);
        const QDBusConnection watched = QDBusConnection::sessionBus();
        desk.login = std::make_unique<LoginWatcher>(watched);
        desk.screenSaver = std::make_unique<ScreenSaverWatcher>(watched);
        followAbsences(desk.core.get(), &desk.settings, desk.login.get(), desk.screenSaver.get(), nullptr);
        return true;
    }

    static void tearDown()
    {
        QDBusConnection services(QStringLiteral("services"));
        services.unregisterService(Service);
        services.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
        services.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        services.unregisterObject(QStringLiteral("/org/freedesktop/login1/s1"));
        services.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
        QDBusConnection::disconnectFromBus(QStringLiteral("services"));
    }

private slots:
    void initTestCase()
    {
        TAVRIN_SKIP_UNLESS(QDBusConnection::sessionBus().isConnected(),
                           "needs a private session bus: run through tests/support/with-session-bus");
    }
    void cleanup() { tearDown(); }

    // Whatever the sleep's handlers do runs before the lock goes: checked from the last of them, the
    // farewell has reached the contact and the lock is still held; after them the lock is gone.
    void theFarewellIsHandedOnBeforeTheDelayLockGoes()
    {
        Desk desk;
        QVERIFY(setUp(desk));
        QCOMPARE(desk.core->sayHello(), 1);
        QTRY_VERIFY(desk.peer.hasPendingDatagrams());
        QCOMPARE(receivedBy(desk.peer), QStringList{QStringLiteral("### Ann")});
        QTRY_VERIFY(desk.login->holdsSleepLock());
        QVERIFY(desk.manager.lockHeld());

        bool checked = false;
        bool lockHeldAtFarewell = false;
        QStringList heardBeforeTheLockWent;
        connect(desk.login.get(), &LoginWatcher::aboutToSleep, this, [&] {
            checked = true;
            lockHeldAtFarewell = desk.manager.lockHeld();
            // On loopback a datagram is with its receiver when the send returns.
            heardBeforeTheLockWent = receivedBy(desk.peer);
        });
        emit desk.manager.PrepareForSleep(true);
        QTRY_VERIFY(checked);
        QVERIFY(lockHeldAtFarewell);
        QCOMPARE(heardBeforeTheLockWent, QStringList{QStringLiteral("*** Ann")});
        QTRY_VERIFY(!desk.manager.lockHeld());

        // Awake: the hello again, and a new lock for the next sleep.
        emit desk.manager.PrepareForSleep(false);
        QTRY_VERIFY(desk.peer.hasPendingDatagrams());
        QCOMPARE(receivedBy(desk.peer), QStringList{QStringLiteral("### Ann")});
        QTRY_COMPARE(desk.manager.locksGiven(), 2);
        QTRY_VERIFY(desk.manager.lockHeld());
    }

    // The login manager's lock and the screen saver's: the copy says hello again only when both ended.
    void eachLockSourceEndsOnlyItsOwnLock_data()
    {
        QTest::addColumn<QString>("events"); // L/l: the session locked/unlocked; S/s: the saver on/off
        QTest::addColumn<QString>("heard");  // after each: - nothing, G goodbye, H hello
        QTest::newRow("the saver ends first") << "LSsl"
                                              << "G--H";
        QTest::newRow("the session ends first") << "SLls"
                                                << "G--H";
    }
    void eachLockSourceEndsOnlyItsOwnLock()
    {
        QFETCH(QString, events);
        QFETCH(QString, heard);
        Desk desk;
        QVERIFY(setUp(desk));
        QTRY_VERIFY(desk.login->holdsSleepLock());
        QCOMPARE(desk.core->sayHello(), 1);
        QTRY_VERIFY(desk.peer.hasPendingDatagrams());
        receivedBy(desk.peer);
        for (int i = 0; i < events.size(); ++i) {
            switch (events.at(i).toLatin1()) {
            case 'L':
                emit desk.session.Lock();
                break;
            case 'l':
                emit desk.session.Unlock();
                break;
            case 'S':
                emit desk.saver.ActiveChanged(true);
                break;
            default:
                emit desk.saver.ActiveChanged(false);
            }
            const char expected = heard.at(i).toLatin1();
            if (expected == '-') {
                QTest::qWait(200);
                QCOMPARE(receivedBy(desk.peer), QStringList());
                continue;
            }
            QTRY_VERIFY(desk.peer.hasPendingDatagrams());
            QCOMPARE(receivedBy(desk.peer),
                     QStringList{expected == 'G' ? QStringLiteral("*** Ann") : QStringLiteral("### Ann")});
        }
    }
};

QTEST_GUILESS_MAIN(TestAbsences)
#include "tst_absences.moc"

// Tests of the one-copy guard: the lock decides, a later start reaches the running copy, a silent or
// vanished holder is told apart, a leftover socket does not block.
#include "testsupport.h"
#include "ui/desktop/singleinstance.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <fcntl.h>
#include <future>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Holds the lock the way another process would: its own open file, its own lock.
int holdLock(const QString &path)
{
    // Opening the file anew gives a lock of its own, as flock locks belong to each open file, so
    // it clashes with the lock SingleInstance takes even inside this process. LOCK_NB makes a held
    // lock fail at once instead of waiting. A failed open already yields -1, and a lock that is
    // taken closes the file and also yields -1, so callers test for a value of zero or more.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The user and group id given to folders and listeners that must belong to someone else; changing
// to it or handing files to it needs root.
constexpr uid_t Nobody = 65534;

sockaddr_un addressOf(const QString &path)
{
    // The address starts zeroed, and strncpy copies at most one byte less than sun_path holds, so
    // the path always ends in a zero byte; a longer path is cut short.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
    return address;
}

// A folder's owner and mode, or -1 for both when it is missing.
std::pair<qint64, int> ownerAndMode(const QString &path)
{
    // lstat rather than stat, so a symbolic link reports itself and not what it points to, which
    // the own-link case relies on.
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {-1, -1};
    // The mask keeps the permission bits plus the setuid, setgid and sticky bits and drops the
    // file type: a folder with mode 0700 gives 0700, not 040700.
    return {qint64(info.st_uid), int(info.st_mode & 07777)};
}
} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void laterStartHandsOverToRunningCopy()
    {
        QTemporaryDir dir;
        SingleInstance running(dir.path());
        // The first start on a fresh folder takes the lock and reports Running. Only after listen
        // can a later start reach it.
        QCOMPARE(running.start(), SingleInstance::Start::Running);
        QString error;
        QVERIFY2(running.listen(&error), qPrintable(error));
        QSignalSpy activations(&running, &SingleInstance::activationRequested);

        // The later start blocks while it waits for the answer, so it runs on its own thread.
        auto later = std::async(std::launch::async, [&] { return SingleInstance(dir.path()).start(); });
        // QTRY_COMPARE runs the event loop, so the running copy can accept and answer while the
        // later start waits on its own thread.
        QTRY_COMPARE(activations.count(), 1);
        // get() is called after the activation is seen, and the later start must report that it
        // handed over.
        QCOMPARE(later.get(), SingleInstance::Start::HandedOver);

        QTemporaryDir elsewhere;
        // Another folder has its own lock and socket, so a start there runs alongside the first
        // copy.
        QCOMPARE(SingleInstance(elsewhere.path()).start(), SingleInstance::Start::Running);
    }

    // A copy that holds the lock and listens but does not answer (stopped, or stuck in a long task).
    void silentRunningCopyIsReportedAfterASecond()
    {
        QTemporaryDir dir;
        SingleInstance probe(dir.path());
        // The lock is taken through a separate file, so the probe's own start finds it held.
        const int lock = holdLock(probe.lockPath());
        QVERIFY(lock >= 0);
        // This server accepts the connection but never reads or answers, so the probe waits for an
        // answer that does not come.
        QLocalServer silent;
        QVERIFY(silent.listen(probe.socketPath()));

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(probe.start(), SingleInstance::Start::NoAnswer);
        // The result may come no sooner than AnswerTimeoutMs, less 50 ms of slack, and must come
        // before StartUpTimeoutMs.
        QVERIFY2(clock.elapsed() >= SingleInstance::AnswerTimeoutMs - 50,
                 qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(clock.elapsed() < SingleInstance::StartUpTimeoutMs,
                 qPrintable(QString::number(clock.elapsed())));
        ::close(lock);
    }

    // The holder is still starting (not listening yet) and then ends: the waiting start takes over.
    void lockFreedByAStartingCopyIsTaken()
    {
        QTemporaryDir dir;
        SingleInstance waiting(dir.path());
        const int lock = holdLock(waiting.lockPath());
        QVERIFY(lock >= 0);
        // Nothing listens on the socket, so start keeps waiting for the lock. The helper thread
        // ends the lock 300 ms later by closing its file.
        auto release = std::async(std::launch::async, [lock] {
            ::usleep(300 * 1000);
            ::close(lock);
        });
        QCOMPARE(waiting.start(), SingleInstance::Start::Running);
        // get() waits for the thread, so the close has happened before the lock is tried again.
        release.get();
        // Taking the lock now fails, so the waiting copy holds it after its start.
        QCOMPARE(holdLock(waiting.lockPath()), -1);
    }

    void leftoverSocketFileDoesNotBlockStart()
    {
        QTemporaryDir dir;
        SingleInstance copy(dir.path());
        // An empty regular file sits where the socket goes, as a copy that ended without removing
        // it would leave behind.
        QFile leftover(copy.socketPath());
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();

        // The lock alone decides, so the start still runs, and listen must then succeed in spite
        // of the file already at the socket path.
        QCOMPARE(copy.start(), SingleInstance::Start::Running);
        QString error;
        QVERIFY2(copy.listen(&error), qPrintable(error));
    }

    // The folder for the lock and the socket is one only this user can write in, or none at all.
    void folderIsOneOnlyThisUserCanWrite_data()
    {
        // setup names the layout built below. expected names which folder defaultFolder must
        // return: the session path, the own folder under TMPDIR, or an empty string.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected"); // session, own, or none
        QTest::newRow("private session folder") << QStringLiteral("session") << QStringLiteral("session");
        QTest::newRow("no session folder") << QStringLiteral("unset") << QStringLiteral("own");
        QTest::newRow("session folder open to others")
            << QStringLiteral("session-open") << QStringLiteral("own");
        QTest::newRow("session folder of another user")
            << QStringLiteral("session-foreign") << QStringLiteral("own");
        QTest::newRow("no session folder, another user's folder where Qt would look")
            << QStringLiteral("qt-foreign") << QStringLiteral("own");
        QTest::newRow("own folder of another user")
            << QStringLiteral("own-foreign") << QStringLiteral("none");
        QTest::newRow("own folder open to others") << QStringLiteral("own-open") << QStringLiteral("none");
        QTest::newRow("own folder is a link") << QStringLiteral("own-link") << QStringLiteral("none");
        QTest::newRow("own folder is a file") << QStringLiteral("own-file") << QStringLiteral("none");
        QTest::newRow("session folder is a file") << QStringLiteral("session-file") << QStringLiteral("own");
    }
    void folderIsOneOnlyThisUserCanWrite()
    {
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        // Handing a folder to another user needs root, so these rows are skipped for anyone else.
        if (setup.endsWith(QLatin1String("-foreign")))
            TAVRIN_SKIP_UNLESS(::geteuid() == 0, "a folder of another user can be made only by root");
        QTemporaryDir dir;
        const QString temporary = dir.filePath(QStringLiteral("tmp"));
        const QString session = dir.filePath(QStringLiteral("session"));
        // The own folder is tavrin- followed by the real user id, inside TMPDIR: for user id 1000
        // it is tmp/tavrin-1000.
        const QString own = temporary + QStringLiteral("/tavrin-%1").arg(::getuid());
        QVERIFY(QDir().mkpath(temporary));
        if (setup == QLatin1String("session-file")) {
            QFile file(session);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(session));
        }
        // Mode 01777 makes the temporary folder world-writable with the sticky bit, so being
        // inside it protects nothing. The session folder starts private at 0700 before each row
        // changes it.
        QVERIFY(::chmod(QFile::encodeName(temporary).constData(), 01777) == 0);
        QVERIFY(::chmod(QFile::encodeName(session).constData(), 0700) == 0);
        const QByteArray sessionName = QFile::encodeName(session);
        const QByteArray ownName = QFile::encodeName(own);
        if (setup == QLatin1String("session-open"))
            QVERIFY(::chmod(sessionName.constData(), 0777) == 0);
        if (setup == QLatin1String("session-foreign"))
            QVERIFY(::chown(sessionName.constData(), Nobody, Nobody) == 0);
        // Every own- row except link and file first makes a private own folder, so the row's later
        // change alters just one thing.
        if (setup.startsWith(QLatin1String("own-")) && setup != QLatin1String("own-link") &&
            setup != QLatin1String("own-file"))
            QVERIFY(::mkdir(ownName.constData(), 0700) == 0);
        if (setup == QLatin1String("own-file")) {
            QFile file(own);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file gets the owner's execute bit as well, so that bit alone does not let it
            // pass for a folder.
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner));
        }
        if (setup == QLatin1String("qt-foreign")) {
            // Another user's folder under TMPDIR named runtime- plus this user's login name; this
            // row still expects the own folder to be chosen.
            const QByteArray qtFolder =
                QFile::encodeName(temporary + QStringLiteral("/runtime-") +
                                  QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name));
            QVERIFY(::mkdir(qtFolder.constData(), 0700) == 0 &&
                    ::chown(qtFolder.constData(), Nobody, Nobody) == 0);
        }
        if (setup == QLatin1String("own-foreign"))
            QVERIFY(::chown(ownName.constData(), Nobody, Nobody) == 0);
        if (setup == QLatin1String("own-open"))
            QVERIFY(::chmod(ownName.constData(), 0777) == 0);
        // The link points to the private session folder, so its target would pass; lstat sees the
        // link itself, and no folder is used.
        if (setup == QLatin1String("own-link"))
            QVERIFY(::symlink(sessionName.constData(), ownName.constData()) == 0);

        const QByteArray oldTemporary = qgetenv("TMPDIR");
        const QByteArray oldSession = qgetenv("XDG_RUNTIME_DIR");
        // The guard puts both variables back on every way out of the function, including a failing
        // check.
        const auto restore = qScopeGuard([&] {
            qputenv("TMPDIR", oldTemporary);
            qputenv("XDG_RUNTIME_DIR", oldSession);
        });
        qputenv("TMPDIR", QFile::encodeName(temporary));
        // Rows with no session folder remove XDG_RUNTIME_DIR, so the choice can only fall back to
        // TMPDIR.
        if (setup == QLatin1String("session") || setup.startsWith(QLatin1String("session-")))
            qputenv("XDG_RUNTIME_DIR", sessionName);
        else
            qunsetenv("XDG_RUNTIME_DIR");
        // The state before the call, to show that a rejected folder is neither changed nor
        // repaired.
        const auto ownBefore = ownerAndMode(own);

        QString error;
        const QString folder = SingleInstance::defaultFolder(&error);
        if (expected == QLatin1String("none")) {
            QVERIFY2(folder.isEmpty(), qPrintable(folder));
            QVERIFY2(error.contains(own), qPrintable(error));
            QCOMPARE(ownerAndMode(own), ownBefore);
            // Without a folder the copy runs, and it says why no other copy can reach it.
            SingleInstance guard(folder);
            // An empty folder still lets the copy start as Running, but listen fails and gives a
            // reason.
            QCOMPARE(guard.start(), SingleInstance::Start::Running);
            QVERIFY(!guard.listen(&error));
            return;
        }
        QCOMPARE(folder, expected == QLatin1String("session") ? session : own);
        // For rows where the own folder did not exist beforehand, defaultFolder must have made it,
        // owned by this user and with mode exactly 0700.
        QCOMPARE(ownerAndMode(folder), (std::pair<qint64, int>(::getuid(), 0700)));
    }

    // Any access for others, by any one bit of the group's or the others' mode, keeps a folder from being
    // used: a session folder gives way to the own one, an own folder to none.
    void folderWithAnyAccessForOthersIsNotUsed_data()
    {
        QTest::addColumn<bool>("sessionFolder");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("used");
        // 0700 plus each single read, write or execute bit for the group or for others, and some
        // combinations; only 0700 is expected to be used.
        const QList<int> modes{0700, 0740, 0720, 0710, 0704, 0702, 0701, 0750, 0770, 0707, 0705};
        for (const bool session : {true, false}) {
            for (const int mode : modes) {
                // Row names come out as, for example, "own folder, mode 0750".
                QTest::addRow("%s folder, mode %04o", session ? "session" : "own", mode)
                    << session << mode << (mode == 0700);
            }
        }
    }
    void folderWithAnyAccessForOthersIsNotUsed()
    {
        QFETCH(bool, sessionFolder);
        QFETCH(int, mode);
        QFETCH(bool, used);
        QTemporaryDir dir;
        const QString temporary = dir.filePath(QStringLiteral("tmp"));
        const QString session = dir.filePath(QStringLiteral("session"));
        const QString own = temporary + QStringLiteral("/tavrin-%1").arg(::getuid());
        // Only the folder under test is made. When a session folder is rejected, the own folder is
        // made by defaultFolder itself.
        QVERIFY(QDir().mkpath(temporary) && QDir().mkpath(sessionFolder ? session : own));
        QVERIFY(::chmod(QFile::encodeName(temporary).constData(), 01777) == 0);
        const QString tried = sessionFolder ? session : own;
        QVERIFY(::chmod(QFile::encodeName(tried).constData(), mode_t(mode)) == 0);

        const QByteArray oldTemporary = qgetenv("TMPDIR");
        const QByteArray oldSession = qgetenv("XDG_RUNTIME_DIR");
        const auto restore = qScopeGuard([&] {
            qputenv("TMPDIR", oldTemporary);
            qputenv("XDG_RUNTIME_DIR", oldSession);
        });
        qputenv("TMPDIR", QFile::encodeName(temporary));
        if (sessionFolder)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(session));
        else
            qunsetenv("XDG_RUNTIME_DIR");

        // ignoreMessage keeps the warning out of the output and fails the test if no warning
        // matching it is logged.
        if (sessionFolder && !used)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("other users have access")));
        QString error;
        const QString folder = SingleInstance::defaultFolder(&error);
        if (used)
            QCOMPARE(folder, tried);
        else if (sessionFolder)
            QCOMPARE(folder, own);
        else
            QVERIFY2(folder.isEmpty() && error.contains(QStringLiteral("mode %1").arg(mode, 3, 8)),
                     qPrintable(folder + QLatin1Char('|') + error));
        // The folder looked at keeps its mode.
        QCOMPARE(ownerAndMode(tried), (std::pair<qint64, int>(::getuid(), mode)));
    }

    // Only a copy of this user's own is trusted to send a start away: the user the listener runs as is
    // compared, not its group.
    void answerOnlyFromThisUserIsTrusted_data()
    {
        // Only the row whose listener runs as this user's id is trusted, even though its group is
        // another's.
        QTest::addColumn<uint>("user");
        QTest::addColumn<uint>("group");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("another user, another group") << uint(Nobody) << uint(Nobody) << false;
        QTest::newRow("another user, this group") << uint(Nobody) << uint(::getgid()) << false;
        QTest::newRow("this user, another group") << uint(::getuid()) << uint(Nobody) << true;
    }
    void answerOnlyFromThisUserIsTrusted()
    {
        QFETCH(uint, user);
        QFETCH(uint, group);
        QFETCH(bool, trusted);
        TAVRIN_SKIP_UNLESS(::geteuid() == 0, "a listener of another user or group can be made only by root");
        QTemporaryDir dir;
        SingleInstance probe(dir.path());
        // The held lock makes the probe treat the folder as taken and try to reach the holder
        // through the socket.
        const int lock = holdLock(probe.lockPath());
        QVERIFY(lock >= 0);
        const sockaddr_un address = addressOf(probe.socketPath());
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(listener >= 0);
        // The parent, still root, binds the socket so the file exists at the probe's path. The
        // child drops its ids first and listens only then.
        QVERIFY(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // The child sets its group before its user, because once it runs as another user it may no
        // longer change its group.
        if (child == 0) {
            // The peer's credentials are taken when it listens.
            if (::setgid(gid_t(group)) != 0 || ::setuid(uid_t(user)) != 0 || ::listen(listener, 4) != 0)
                ::_exit(1);
            char request[16];
            // The child answers every connection with "ok" after reading up to 16 bytes, and never
            // ends on its own; the guard below kills it.
            for (;;) {
                const int client = ::accept(listener, nullptr, nullptr);
                if (client >= 0 && ::read(client, request, sizeof request) > 0 &&
                    ::write(client, "ok\n", 3) == 3)
                    ::close(client);
            }
        }
        ::close(listener);
        // On every way out the child is killed and reaped, and the lock is released.
        const auto stop = qScopeGuard([&] {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            ::close(lock);
        });
        if (!trusted)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("held by user id %1,").arg(user)));
        QCOMPARE(probe.start(),
                 trusted ? SingleInstance::Start::HandedOver : SingleInstance::Start::NoAnswer);
    }

    // A client of this user that sends on and on without a line end is cut off, not buffered without end.
    void endlessRequestIsCutOff()
    {
        QTemporaryDir dir;
        SingleInstance running(dir.path());
        QCOMPARE(running.start(), SingleInstance::Start::Running);
        QString error;
        QVERIFY2(running.listen(&error), qPrintable(error));

        // The client offers 64 MiB with no line end, far more than the system buffers between the
        // two ends.
        constexpr qint64 Offered = 64 * 1024 * 1024;
        const sockaddr_un address = addressOf(running.socketPath());
        auto sent = std::async(std::launch::async, [address] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
                return qint64(-1);
            const QByteArray block(64 * 1024, 'x');
            qint64 total = 0;
            while (total < Offered) {
                // MSG_NOSIGNAL turns a send to a peer that has cut off into an error return,
                // instead of SIGPIPE ending the test process.
                const ssize_t n = ::send(fd, block.constData(), size_t(block.size()), MSG_NOSIGNAL);
                // The loop stops once the listener cuts the connection off, or after the full
                // amount.
                if (n <= 0)
                    break;
                total += n;
            }
            ::close(fd);
            return total;
        });
        // The wait runs the event loop for up to 30 seconds, so the running copy can read from the
        // client and drop it.
        QTRY_VERIFY_WITH_TIMEOUT(sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 30000);
        const qint64 total = sent.get();
        // -1 means the client could not connect at all.
        QVERIFY(total >= 0);
        // What the system buffers on the way, and no more.
        QVERIFY2(total < 8 * 1024 * 1024, qPrintable(QString::number(total)));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"

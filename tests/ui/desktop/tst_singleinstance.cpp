// Tests of the one-copy guard: the lock decides, a later start reaches the running copy, a silent or
// vanished holder is told apart, a leftover socket does not block.
#include "ui/desktop/singleinstance.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <unistd.h>

namespace {
// Holds the lock the way another process would: its own open file, its own lock.
int holdLock(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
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
        QCOMPARE(running.start(), SingleInstance::Start::Running);
        QString error;
        QVERIFY2(running.listen(&error), qPrintable(error));
        QSignalSpy activations(&running, &SingleInstance::activationRequested);

        // The later start blocks while it waits for the answer, so it runs on its own thread.
        auto later = std::async(std::launch::async, [&] { return SingleInstance(dir.path()).start(); });
        QTRY_COMPARE(activations.count(), 1);
        QCOMPARE(later.get(), SingleInstance::Start::HandedOver);

        QTemporaryDir elsewhere;
        QCOMPARE(SingleInstance(elsewhere.path()).start(), SingleInstance::Start::Running);
    }

    // A copy that holds the lock and listens but does not answer (stopped, or stuck in a long task).
    void silentRunningCopyIsReportedAfterASecond()
    {
        QTemporaryDir dir;
        SingleInstance probe(dir.path());
        const int lock = holdLock(probe.lockPath());
        QVERIFY(lock >= 0);
        QLocalServer silent;
        QVERIFY(silent.listen(probe.socketPath()));

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(probe.start(), SingleInstance::Start::NoAnswer);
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
        auto release = std::async(std::launch::async, [lock] {
            ::usleep(300 * 1000);
            ::close(lock);
        });
        QCOMPARE(waiting.start(), SingleInstance::Start::Running);
        release.get();
        QCOMPARE(holdLock(waiting.lockPath()), -1);
    }

    void leftoverSocketFileDoesNotBlockStart()
    {
        QTemporaryDir dir;
        SingleInstance copy(dir.path());
        QFile leftover(copy.socketPath());
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();

        QCOMPARE(copy.start(), SingleInstance::Start::Running);
        QString error;
        QVERIFY2(copy.listen(&error), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"

// Tests of the one-copy guard: a later start reaches the running copy; a leftover socket does not block.
#include "shell/singleinstance.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void laterStartHandsOverToRunningCopy()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavrin.socket"));
        SingleInstance running(path);
        QVERIFY(!running.handOverToRunningCopy());
        QString error;
        QVERIFY2(running.listen(&error), qPrintable(error));
        QSignalSpy activations(&running, &SingleInstance::activationRequested);

        // The later start blocks while it waits for the answer, so it runs on its own thread.
        bool handedOver = false;
        std::thread later([&] { handedOver = SingleInstance(path).handOverToRunningCopy(); });
        QTRY_COMPARE(activations.count(), 1);
        later.join();
        QVERIFY(handedOver);

        SingleInstance elsewhere(dir.filePath(QStringLiteral("other.socket")));
        QVERIFY(!elsewhere.handOverToRunningCopy());
    }

    void leftoverSocketFileDoesNotBlockStart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavrin.socket"));
        QFile leftover(path);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();

        SingleInstance copy(path);
        QVERIFY(!copy.handOverToRunningCopy());
        QString error;
        QVERIFY2(copy.listen(&error), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"

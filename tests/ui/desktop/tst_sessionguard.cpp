// Tests of hearing a run's end from outside: real signals to this process, the platform's request to quit.
#include "ui/desktop/sessionguard.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <csignal>

class TestSessionGuard : public QObject
{
    Q_OBJECT
private slots:
    void eachEndSignalIsReportedOnce_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM (shutdown, kill)") << int(SIGTERM);
        QTest::newRow("SIGHUP (terminal or session gone)") << int(SIGHUP);
        QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
    }
    void eachEndSignalIsReportedOnce()
    {
        QFETCH(int, number);
        struct sigaction before = {};
        QCOMPARE(::sigaction(number, nullptr, &before), 0);
        {
            SessionGuard guard;
            QVERIFY2(guard.isActive(), qPrintable(guard.errorString()));
            QSignalSpy ended(&guard, &SessionGuard::endRequested);
            QCOMPARE(::raise(number), 0);
            QTRY_COMPARE(ended.count(), 1);
            // A second signal while the farewell is on its way changes nothing.
            QCOMPARE(::raise(number), 0);
            QTest::qWait(100);
            QCOMPARE(ended.count(), 1);
        }
        // The former handling is back once the guard is gone.
        struct sigaction after = {};
        QCOMPARE(::sigaction(number, nullptr, &after), 0);
        QCOMPARE(reinterpret_cast<void *>(after.sa_handler), reinterpret_cast<void *>(before.sa_handler));
    }

    void aSignalIgnoredByTheStarterStaysIgnored()
    {
        // As nohup leaves SIGHUP for the program it starts.
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction before = {};
        QCOMPARE(::sigaction(SIGHUP, &ignore, &before), 0);
        {
            SessionGuard guard;
            QVERIFY(guard.isActive());
            QSignalSpy ended(&guard, &SessionGuard::endRequested);
            QCOMPARE(::raise(SIGHUP), 0);
            QTest::qWait(200);
            QCOMPARE(ended.count(), 0);
            QCOMPARE(::raise(SIGTERM), 0);
            QTRY_COMPARE(ended.count(), 1);
        }
        struct sigaction after = {};
        QCOMPARE(::sigaction(SIGHUP, &before, &after), 0);
        QVERIFY(after.sa_handler == SIG_IGN);
    }

    void onlyOneGuardAtATime()
    {
        SessionGuard first;
        SessionGuard second;
        QVERIFY(first.isActive());
        QVERIFY(!second.isActive());
        QVERIFY(!second.errorString().isEmpty());
    }

    void theProgramsOwnEndIsNotReported()
    {
        SessionGuard guard;
        QSignalSpy ended(&guard, &SessionGuard::endRequested);
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(ended.count(), 0);
    }

    // The session manager's "die" comes in as the platform's request to quit; quit() takes the same way.
    void thePlatformsRequestToQuitIsReported()
    {
        SessionGuard guard;
        QSignalSpy ended(&guard, &SessionGuard::endRequested);
        QWidget window;
        window.show();
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(ended.count(), 1);
    }
};

QTEST_MAIN(TestSessionGuard)
#include "tst_sessionguard.moc"

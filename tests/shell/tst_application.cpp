// Tests of the program's start-up on a real X server: --tray starts it hidden in the tray, or minimized.
#include "xdesktop.h"

#include "testsupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>

namespace {
// Bounds each wait for the started program and the grace period given to it on termination.
constexpr int StartTimeoutMs = 15000;

// Binding to port 0 makes the system choose a free port; the probe closes when it goes out of
// scope, leaving the number for the program. 0 means no port could be bound.
quint16 freePort()
{
    QUdpSocket probe;
    return probe.bind(QHostAddress::LocalHost, 0) ? probe.localPort() : 0;
}

// Ids of the viewable windows with the main window's caption.
QStringList visibleMainWindows()
{
    QString error;
    // --onlyvisible keeps only mapped windows, and the anchored pattern matches the main window's
    // caption exactly.
    const QString out = XDesktop::runTool(QStringLiteral("xdotool"),
                                          {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                           QStringLiteral("--name"), QStringLiteral("^I AM TAVRIN$")},
                                          &error);
    // Empty output gives an empty list, which the test takes as the window being hidden.
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// _NET_WM_STATE of the main window, viewable or not: what it tells the window manager about itself.
QString mainWindowState()
{
    // Unlike visibleMainWindows, this search also finds unmapped and iconic windows.
    const QString ids =
        XDesktop::runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                                      QStringLiteral("^I AM TAVRIN$")});
    QString states;
    // Each matching window's property output is appended, so the caller only checks whether any of
    // them holds a state.
    for (const QString &id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        states += XDesktop::runTool(QStringLiteral("xprop"),
                                    {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")});
    return states;
}
} // namespace

class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void trayOptionStartsHidden();

private:
    // One temporary directory serves as home, runtime directory and database location, and is
    // removed with the test object.
    QTemporaryDir m_dir;
};

void TestApplication::trayOptionStartsHidden()
{
    TAVRIN_SKIP_UNLESS(XDesktop::underHarness(),
                       "needs a private X server: run through tests/support/with-desktop");
    QVERIFY(m_dir.isValid());
    const QString runtimeDir = m_dir.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtimeDir));
    // The runtime directory is limited to its owner, as a per-user runtime directory is expected
    // to be.
    QVERIFY(QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const quint16 port = freePort();
    QVERIFY(port != 0);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME points into the temporary directory so the program's files never touch the real user's.
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    // Dropping QT_QPA_PLATFORM makes the child use the real X server even if the test itself was
    // given another platform.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(env);
    program.setProgram(QStringLiteral(TAVRIN_BINARY));
    program.setArguments({QStringLiteral("--tray"), QStringLiteral("--port"), QString::number(port),
                          QStringLiteral("--database"), m_dir.filePath(QStringLiteral("people.db"))});
    program.start();
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    // The guard runs on every exit path, including a failed QVERIFY, so the child is asked to
    // terminate, given the timeout, and killed only if it is still alive.
    const auto stop = qScopeGuard([&program] {
        program.terminate();
        if (!program.waitForFinished(StartTimeoutMs))
            program.kill();
        program.waitForFinished();
    });

    if (XDesktop::hasTrayHost()) {
        // The icon is matched by the program's process id, so a tray icon from any other client
        // does not count.
        const WId icon = XDesktop::waitForTrayIcon(program.processId(), StartTimeoutMs);
        QVERIFY2(icon != 0, "no tray icon of the program appeared");
        // With --tray and a tray host, no main window may be viewable once the icon is up.
        QTRY_COMPARE_WITH_TIMEOUT(visibleMainWindows(), QStringList(), StartTimeoutMs);
        // The icon brings the window back, as after "OK".
        const std::optional<QRect> place = XDesktop::windowGeometry(icon);
        QVERIFY(place);
        QVERIFY(XDesktop::click(place->center(), 2));
        // Exactly one viewable main window must come back after the click.
        QTRY_COMPARE_WITH_TIMEOUT(visibleMainWindows().size(), 1, StartTimeoutMs);
        // Once the window is back, the tray icon must go away.
        QVERIFY(XDesktop::waitForNoTrayIcon(program.processId()));
    } else {
        // Without a tray the window could not be reached again if hidden: it starts minimized (iconic).
        QTRY_VERIFY_WITH_TIMEOUT(mainWindowState().contains(QLatin1String("_NET_WM_STATE_HIDDEN")),
                                 StartTimeoutMs);
        QVERIFY(XDesktop::trayIconWindows(program.processId()).isEmpty());
    }
    // Neither start path may end the program.
    QCOMPARE(program.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestApplication)
#include "tst_application.moc"

// Tests of the program's start-up: --tray on a real X server (hidden in the tray, or minimized), and the log.
#include "xdesktop.h"

#include "contactfile.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <csignal>

namespace {
constexpr int StartTimeoutMs = 15000;

quint16 freePort()
{
    QUdpSocket probe;
    return probe.bind(QHostAddress::LocalHost, 0) ? probe.localPort() : 0;
}

// Ids of the viewable windows with the main window's caption.
QStringList visibleMainWindows()
{
    QString error;
    const QString out = XDesktop::runTool(QStringLiteral("xdotool"),
                                          {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                           QStringLiteral("--name"), QStringLiteral("^I AM TAVRIN$")},
                                          &error);
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// _NET_WM_STATE of the main window, viewable or not: what it tells the window manager about itself. What
// went wrong asking is added to *problems.
QString mainWindowState(QString *problems)
{
    QString error;
    const QString ids = XDesktop::runTool(
        QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^I AM TAVRIN$")}, &error);
    if (!error.isEmpty())
        *problems += error + QLatin1Char('\n');
    QString states;
    for (const QString &id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        states += XDesktop::runTool(QStringLiteral("xprop"),
                                    {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")}, &error);
        if (!error.isEmpty())
            *problems += error + QLatin1Char('\n');
    }
    return states;
}

// The one viewable window with this caption, or 0.
WId visibleWindow(const QString &caption)
{
    const QString out = XDesktop::runTool(
        QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), caption});
    const QStringList ids = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return ids.size() == 1 ? WId(ids.constFirst().toULongLong()) : 0;
}

// Keys as a user types them, into the window that has the focus; what went wrong, or nothing.
QString xdotool(const QStringList &arguments)
{
    QString error;
    XDesktop::runTool(QStringLiteral("xdotool"), arguments, &error);
    return error;
}
} // namespace

class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void trayOptionStartsHidden();
    void trayOptionJoinsATrayThatComesLater();
    void logTracesDatagramsOnlyWhenSwitchedOn_data();
    void logTracesDatagramsOnlyWhenSwitchedOn();
    void endSignalWhileTypingIntoACellStoresItThenSaysGoodbye_data();
    void endSignalWhileTypingIntoACellStoresItThenSaysGoodbye();

private:
    // Starts the real program on port with its own HOME, runtime folder and contact file; false on failure.
    bool start(QProcess *program, quint16 port, const QStringList &arguments, const QProcessEnvironment &env);

    QTemporaryDir m_dir;
};

bool TestApplication::start(QProcess *program, quint16 port, const QStringList &arguments,
                            const QProcessEnvironment &base)
{
    const QString runtimeDir = m_dir.filePath(QStringLiteral("runtime"));
    if (!QDir().mkpath(runtimeDir) ||
        !QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    QProcessEnvironment env = base;
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    program->setProcessEnvironment(env);
    program->setProgram(QStringLiteral(TAVRIN_BINARY));
    program->setArguments(arguments + QStringList{QStringLiteral("--port"), QString::number(port),
                                                  QStringLiteral("--database"),
                                                  m_dir.filePath(QStringLiteral("people.db"))});
    program->start();
    return program->waitForStarted();
}

void TestApplication::trayOptionStartsHidden()
{
    TAVRIN_SKIP_UNLESS(XDesktop::underHarness(),
                       "needs a private X server: run through tests/support/with-desktop");
    QVERIFY(m_dir.isValid());
    const quint16 port = freePort();
    QVERIFY(port != 0);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QVERIFY2(start(&program, port, {QStringLiteral("--tray")}, env), qPrintable(program.errorString()));
    const auto stop = qScopeGuard([&program] {
        program.terminate();
        if (!program.waitForFinished(StartTimeoutMs))
            program.kill();
        program.waitForFinished();
    });

    if (XDesktop::hasTrayHost()) {
        const WId icon = XDesktop::waitForTrayIcon(program.processId(), StartTimeoutMs);
        QVERIFY2(icon != 0, "no tray icon of the program appeared");
        QTRY_COMPARE_WITH_TIMEOUT(visibleMainWindows(), QStringList(), StartTimeoutMs);
        // The icon brings the window back, as after "OK".
        const std::optional<QRect> place = XDesktop::windowGeometry(icon);
        QVERIFY(place);
        QVERIFY(XDesktop::click(place->center(), 2));
        QTRY_COMPARE_WITH_TIMEOUT(visibleMainWindows().size(), 1, StartTimeoutMs);
        QVERIFY(XDesktop::waitForNoTrayIcon(program.processId()));
    } else {
        // Without a tray the window could not be reached again if hidden: it starts minimized (iconic).
        QElapsedTimer waited;
        waited.start();
        QString state, problems;
        while (!(state = mainWindowState(&problems)).contains(QLatin1String("_NET_WM_STATE_HIDDEN")) &&
               waited.elapsed() < StartTimeoutMs)
            QTest::qWait(50);
        QVERIFY2(state.contains(QLatin1String("_NET_WM_STATE_HIDDEN")),
                 qPrintable(QStringLiteral("after %1 ms the window state is \"%2\"; the program is %3 (exit "
                                           "code %4); its output: %5; asking the X server: %6")
                                .arg(waited.elapsed())
                                .arg(state.trimmed(), program.state() == QProcess::Running
                                                          ? QStringLiteral("running")
                                                          : QStringLiteral("not running"))
                                .arg(program.exitCode())
                                .arg(QString::fromLocal8Bit(program.readAllStandardError()).trimmed(),
                                     problems.trimmed().left(2000))));
        QVERIFY(XDesktop::trayIconWindows(program.processId()).isEmpty());
    }
    QCOMPARE(program.state(), QProcess::Running);
}

// At login the panel may come after the program: the minimized window then goes into its tray, and comes back
// from there as after "OK".
void TestApplication::trayOptionJoinsATrayThatComesLater()
{
    TAVRIN_SKIP_UNLESS(XDesktop::underHarness() && !XDesktop::hasTrayHost(),
                       "needs a private X server without a tray host: run through with-desktop --no-tray");
    QVERIFY(m_dir.isValid());
    const quint16 port = freePort();
    QVERIFY(port != 0);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QVERIFY2(start(&program, port, {QStringLiteral("--tray")}, env), qPrintable(program.errorString()));
    QProcess panel;
    const auto stop = qScopeGuard([&program, &panel] {
        for (QProcess *process : {&program, &panel}) {
            process->terminate();
            if (!process->waitForFinished(StartTimeoutMs))
                process->kill();
            process->waitForFinished();
        }
    });
    QString problems;
    QTRY_VERIFY_WITH_TIMEOUT(mainWindowState(&problems).contains(QLatin1String("_NET_WM_STATE_HIDDEN")),
                             StartTimeoutMs);
    // A minimized window is never painted: its icon must be there from the start, for the task bar.
    QString error;
    const QString ids = XDesktop::runTool(
        QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^I AM TAVRIN$")}, &error);
    QVERIFY2(!ids.trimmed().isEmpty(), qPrintable(error));
    const QString icon = XDesktop::runTool(
        QStringLiteral("xprop"),
        {QStringLiteral("-id"), ids.split(QLatin1Char('\n')).first(), QStringLiteral("_NET_WM_ICON")},
        &error);
    QVERIFY2(icon.contains(QLatin1String("_NET_WM_ICON(CARDINAL)")), qPrintable(icon + error));

    panel.start(QStringLiteral("trayer"),
                {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                 QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                 QStringLiteral("--width"), QStringLiteral("200"), QStringLiteral("--heighttype"),
                 QStringLiteral("pixel"), QStringLiteral("--height"), QStringLiteral("32"),
                 QStringLiteral("--SetDockType"), QStringLiteral("true"), QStringLiteral("--transparent"),
                 QStringLiteral("false")});
    QVERIFY2(panel.waitForStarted(), qPrintable(panel.errorString()));
    const WId trayIcon = XDesktop::waitForTrayIcon(program.processId(), StartTimeoutMs);
    QVERIFY2(trayIcon != 0, "no tray icon of the program appeared once the tray came");
    QTRY_COMPARE_WITH_TIMEOUT(visibleMainWindows(), QStringList(), StartTimeoutMs);

    const std::optional<QRect> place = XDesktop::windowGeometry(trayIcon);
    QVERIFY(place);
    QVERIFY(XDesktop::click(place->center(), 2));
    QTRY_COMPARE_WITH_TIMEOUT(visibleMainWindows().size(), 1, StartTimeoutMs);
    QVERIFY2(!mainWindowState(&problems).contains(QLatin1String("_NET_WM_STATE_HIDDEN")),
             qPrintable(problems));
    QVERIFY(XDesktop::waitForNoTrayIcon(program.processId()));
    QCOMPARE(program.state(), QProcess::Running);
}

void TestApplication::logTracesDatagramsOnlyWhenSwitchedOn_data()
{
    QTest::addColumn<QString>("rules");
    // Lines that must be in standard error, and texts that must not be.
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("absent");

    // Plain words with the sender's address; the datagram's text as one line in quotes.
    const QString from = QStringLiteral("from (::ffff:)?127\\.0\\.0\\.1: ");
    const QStringList received = {QStringLiteral("tavrin\\.presence: received a hello ") + from +
                                      QStringLiteral("\"### Ann\" - added$"),
                                  QStringLiteral("tavrin\\.presence: received a hello ") + from +
                                      QStringLiteral("\"### Ann\" - already listed$"),
                                  QStringLiteral("tavrin\\.presence: received ") + from +
                                      QStringLiteral("\"hi there\" - ignored: not a hello or a farewell$"),
                                  QStringLiteral("tavrin\\.presence: received a farewell ") + from +
                                      QStringLiteral("\"\\*\\*\\* Ann\"$")};
    QTest::newRow("quiet by default") << QString() << QStringList() << QStringList{QStringLiteral("tavrin.")};
    QTest::newRow("presence only") << QStringLiteral("tavrin.presence.debug=true") << received
                                   << QStringList{QStringLiteral("tavrin.shell"),
                                                  QStringLiteral("tavrin.contacts")};
    QTest::newRow("everything") << QStringLiteral("tavrin.*.debug=true")
                                << (QStringList{QStringLiteral("tavrin\\.shell: started on UDP port")} +
                                    received)
                                << QStringList();
}

// The real program on the offscreen platform, told by datagrams from a socket of the test.
void TestApplication::logTracesDatagramsOnlyWhenSwitchedOn()
{
    QFETCH(QString, rules);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);

    QVERIFY(m_dir.isValid());
    const quint16 port = freePort();
    QVERIFY(port != 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    if (!rules.isEmpty())
        env.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
    QProcess program;
    QVERIFY2(start(&program, port, {}, env), qPrintable(program.errorString()));
    const auto stop = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished();
    });
    // The socket of the one-copy guard is made once the port is open.
    QTRY_VERIFY_WITH_TIMEOUT(
        QFileInfo::exists(m_dir.filePath(QStringLiteral("runtime/tavrin-%1.socket").arg(port))),
        StartTimeoutMs);

    QUdpSocket sender;
    for (const char *text : {"### Ann", "### Ann", "hi there", "*** Ann"})
        QVERIFY(sender.writeDatagram(QByteArray(text), QHostAddress::LocalHost, port) > 0);

    QString err;
    if (expected.isEmpty()) {
        // Nothing shows that the datagrams were handled; the other rows show it takes far less than this.
        QTest::qWait(1000);
        err = QString::fromLocal8Bit(program.readAllStandardError());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromLocal8Bit(program.readAllStandardError()))
                                     .contains(QStringLiteral("received a farewell")),
                                 StartTimeoutMs);
    }
    const QStringList lines = err.split(QLatin1Char('\n'));
    for (const QString &line : expected) {
        const QRegularExpression pattern(QLatin1Char('^') + line);
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                             [&pattern](const QString &l) { return pattern.match(l).hasMatch(); }),
                 qPrintable(QStringLiteral("no line \"%1\" in:\n%2").arg(line, err)));
    }
    for (const QString &text : absent)
        QVERIFY2(!err.contains(text), qPrintable(err));
}

void TestApplication::endSignalWhileTypingIntoACellStoresItThenSaysGoodbye_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

// The real program in a network of its own with a peer on another host (tests/support/with-lan-peer), driven
// by keys on the X server: a contact's address is typed over and the program is ended before the cell is
// left.
void TestApplication::endSignalWhileTypingIntoACellStoresItThenSaysGoodbye()
{
    QFETCH(int, signal);
    TAVRIN_SKIP_UNLESS(XDesktop::underHarness(),
                       "needs a private X server: run through tests/support/with-desktop");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString runtimeDir = dir.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtimeDir));
    QVERIFY(QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString database = dir.filePath(QStringLiteral("people.db"));
    // The address before the change reaches no one: only a farewell after storing can reach the peer.
    ContactFile::seed(database,
                      {{QStringLiteral("Peer"), QStringLiteral("10.77.0.9"), QStringLiteral("Me")}});
    const QString peerOutput = dir.filePath(QStringLiteral("peer.txt"));
    const quint16 port = freePort();
    QVERIFY(port != 0);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    program.setProcessEnvironment(env);
    program.setProgram(QStringLiteral(TAVRIN_WITH_LAN_PEER));
    program.setArguments({QStringLiteral(TAVRIN_UDPPEER), QString::number(port), peerOutput,
                          QStringLiteral("--"), QStringLiteral(TAVRIN_BINARY), QStringLiteral("--port"),
                          QString::number(port), QStringLiteral("--database"), database});
    program.start();
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    const auto stop = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished();
    });
    const auto output = [&program] {
        return QString::fromLocal8Bit(program.readAllStandardError()).trimmed();
    };

    WId main = 0;
    QTRY_VERIFY_WITH_TIMEOUT((main = visibleWindow(QStringLiteral("^I AM TAVRIN$"))) != 0 ||
                                 program.state() != QProcess::Running,
                             StartTimeoutMs);
    if (program.state() != QProcess::Running && program.exitCode() == 77)
        TAVRIN_SKIP_UNLESS(false, "needs user and network namespaces for a peer on a LAN of its own");
    QVERIFY2(main != 0, qPrintable(output()));
    // The menu "Notify List", its entry that opens the People window.
    QCOMPARE(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(main)}),
             QString());
    QCOMPARE(xdotool({QStringLiteral("key"), QStringLiteral("alt+n")}), QString());
    QTest::qWait(200);
    QCOMPARE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}), QString());
    WId people = 0;
    QTRY_VERIFY_WITH_TIMEOUT((people = visibleWindow(QStringLiteral("^People$"))) != 0, StartTimeoutMs);
    QCOMPARE(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(people)}),
             QString());
    // From ADD past DELETE and DONE into the grid's first cell, then to the address beside it, typed over.
    QCOMPARE(xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Tab"),
                      QStringLiteral("Tab"), QStringLiteral("Right")}),
             QString());
    QCOMPARE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                      QStringLiteral("10.77.0.2")}),
             QString());
    // The keys are with the X server; the program takes them before the signal comes.
    QTest::qWait(500);

    QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
    QVERIFY2(program.waitForFinished(StartTimeoutMs), "the program did not end");
    const QString log = output();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0,
             qPrintable(QStringLiteral("status %1: %2").arg(program.exitCode()).arg(log)));
    QCOMPARE(ContactFile::storedContacts(database), QStringList{QStringLiteral("Peer|10.77.0.2")});
    QFile received(peerOutput);
    QVERIFY(received.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(received.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.filter(QStringLiteral("***")), QStringList{QStringLiteral("*** Me")});
}

QTEST_GUILESS_MAIN(TestApplication)
#include "tst_application.moc"

// Many tray round trips on a real desktop: "OK", then back by the icon, the tray menu, an alert or a second
// start.
#include "core/contacts/contactstore.h"
#include "core/net/udpendpoint.h"
#include "core/presence/presencecore.h"
#include "dbusdesktop.h"
#include "testsupport.h"
#include "ui/desktop/singleinstance.h"
#include "ui/desktop/trayicon.h"
#include "ui/windows/mainwindow.h"
#include "ui/windows/rosterview.h"
#include "xdesktop.h"

#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

const QString ItemPath = QStringLiteral("/StatusNotifierItem");
const QString ItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString MenuInterface = QStringLiteral("com.canonical.dbusmenu");
// The one timeout, in milliseconds, for each wait on the desktop; the second start and the loss of
// the tray wait three times as long (15000 ms).
constexpr int WaitMs = 5000;

enum class Way
{
    Icon,        // a double click in the X11 tray, a click on a D-Bus panel
    MenuShow,    // the tray menu's "Show TAVRIN"
    Alert,       // a hello from someone new with "Alert Me " checked
    SecondStart, // the program started again
};

// An unset, non-numeric, zero or negative TAVRIN_ROUND_TRIPS gives 30 trips: for example "5" gives
// 5, while "0" or "x" gives 30.
int tripCount()
{
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("TAVRIN_ROUND_TRIPS", &ok);
    return ok && wanted > 0 ? wanted : 30;
}

} // namespace

Q_DECLARE_METATYPE(Way)

class TestTrayRoundTrip : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set only on a private session bus. Whether it exists is what overDBus reports, so it chooses
    // the D-Bus panel over the X11 tray in every helper below.
    std::unique_ptr<DBusDesktop> m_desk;
    std::unique_ptr<PresenceCore> m_core;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<SingleInstance> m_guard;
    // Created in initTestCase and handed to the core. The test reads only its local port, which is
    // where the alert datagrams go.
    UdpEndpoint *m_endpoint = nullptr;
    // The guard's port, taken from a probe socket bound to port 0; the second start is given the
    // same number so that it reaches this guard.
    quint16 m_port = 0;
    // The X11 tray icon's window, found by waitForIcon and used as the target of the icon and menu
    // clicks. It stays zero over D-Bus.
    WId m_icon = 0;

    static bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }
    bool overDBus() const { return m_desk != nullptr; }

    // The main window's X11 map state and what it tells the window manager, for the failure messages.
    QString windowReport()
    {
        QString report = QStringLiteral("Qt: visible %1, minimized %2, exposed %3")
                             .arg(m_window->isVisible())
                             .arg(m_window->isMinimized())
                             .arg(m_window->windowHandle() && m_window->windowHandle()->isExposed());
        if (onWayland())
            return report;
        const QString id = QString::number(m_window->winId());
        // Of xwininfo's output only the word after "Map State:" is kept, such as IsViewable or
        // IsUnMapped; xprop's properties are added on one simplified line.
        const QString info = XDesktop::runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        static const QRegularExpression mapState(QStringLiteral("Map State: (\\S+)"));
        report += QStringLiteral("; X: ") + mapState.match(info).captured(1) + QStringLiteral("; ") +
                  XDesktop::runTool(QStringLiteral("xprop"),
                                    {QStringLiteral("-id"), id, QStringLiteral("WM_STATE"),
                                     QStringLiteral("_NET_WM_STATE"), QStringLiteral("WM_HINTS")})
                      .simplified();
        return report;
    }

    // Shown as the user sees it: mapped by the window manager and not minimized (on Wayland: exposed).
    bool windowViewable()
    {
        // On Wayland no outside tool can see the window, so Qt's own visibility and exposure stand
        // in for the X11 map state.
        if (onWayland())
            return m_window->isVisible() && m_window->windowHandle()->isExposed();
        const QString id = QString::number(m_window->winId());
        const QString info = XDesktop::runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        const QString state = XDesktop::runTool(QStringLiteral("xprop"),
                                                {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")});
        // Both checks must hold, because a window can be mapped and still be marked hidden
        // (minimized) by the window manager.
        return info.contains(QLatin1String("Map State: IsViewable")) &&
               !state.contains(QLatin1String("_NET_WM_STATE_HIDDEN"));
    }

    // On X11, gone means unmapped, not just minimized or hidden.
    bool windowGone()
    {
        if (onWayland())
            return !m_window->isVisible();
        const QString info = XDesktop::runTool(QStringLiteral("xwininfo"),
                                               {QStringLiteral("-id"), QString::number(m_window->winId())});
        return info.contains(QLatin1String("Map State: IsUnMapped"));
    }

    // The services that have an icon registered with the panel now.
    QSet<QString> panelItems()
    {
        // Replays the watcher's log in order. An item registered and then dropped ends up absent,
        // and a service that registers again later is present again.
        QSet<QString> items;
        for (const QString &line : m_desk->lines()) {
            if (line.startsWith(QLatin1String("item ")))
                items.insert(line.mid(5));
            else if (line.startsWith(QLatin1String("gone ")))
                items.remove(line.mid(5));
        }
        return items;
    }

    bool iconShown()
    {
        if (overDBus())
            return panelItems().size() == 1;
        return XDesktop::trayIconWindows().size() == 1;
    }

    bool waitForIcon()
    {
        if (overDBus())
            return QTest::qWaitFor([this] { return panelItems().size() == 1; }, WaitMs);
        // The found window is kept in m_icon for the clicks in comeBack; zero means none appeared
        // within the timeout.
        m_icon = XDesktop::waitForTrayIcon(-1, WaitMs);
        return m_icon != 0;
    }

    bool waitForNoIcon()
    {
        if (overDBus())
            return QTest::qWaitFor([this] { return panelItems().isEmpty(); }, WaitMs);
        return XDesktop::waitForNoTrayIcon(-1, WaitMs);
    }

    QDBusMessage panelCall(const QString &path, const QString &interface, const QString &method,
                           const QVariantList &arguments)
    {
        // Called only once waitForIcon has seen exactly one item, so the set's first member is the
        // program's service.
        const QString item = *panelItems().cbegin();
        QDBusMessage message = QDBusMessage::createMethodCall(item, path, interface, method);
        message.setArguments(arguments);
        return DBusDesktop::call(message);
    }

    // "Show TAVRIN" clicked in the panel's menu, found by its label in the menu the program offers.
    bool panelMenuShow()
    {
        // The item's Menu property gives the object path of the menu it exports.
        QDBusMessage get = QDBusMessage::createMethodCall(*panelItems().cbegin(), ItemPath,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << ItemInterface << QStringLiteral("Menu");
        const QDBusMessage reply = DBusDesktop::call(get);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        // The property arrives as a variant that wraps an object path, so both layers are
        // unpacked.
        const QString menu =
            reply.arguments().first().value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
        // GetLayout from id 0 with depth -1 asks for the whole tree with only the label property.
        // A good reply has two arguments: a revision and the root.
        const QDBusMessage layout = panelCall(menu, MenuInterface, QStringLiteral("GetLayout"),
                                              {0, -1, QStringList{QStringLiteral("label")}});
        if (layout.type() != QDBusMessage::ReplyMessage || layout.arguments().size() != 2)
            return false;
        // The root is a structure of an id, its properties and an array of children, each child a
        // variant holding the same structure. Only the first level is searched here.
        const QDBusArgument root = layout.arguments().at(1).value<QDBusArgument>();
        int rootId = 0;
        QVariantMap rootProperties;
        root.beginStructure();
        root >> rootId >> rootProperties;
        root.beginArray();
        while (!root.atEnd()) {
            QDBusVariant child;
            root >> child;
            const QDBusArgument entry = child.variant().value<QDBusArgument>();
            int id = 0;
            QVariantMap properties;
            entry.beginStructure();
            entry >> id >> properties;
            // Underscores are removed before comparing, so "_Show TAVRIN" still matches "Show
            // TAVRIN".
            if (properties.value(QStringLiteral("label")).toString().remove(QLatin1Char('_')) ==
                QLatin1String("Show TAVRIN"))
                return panelCall(
                           menu, MenuInterface, QStringLiteral("Event"),
                           {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), uint(0)})
                           .type() == QDBusMessage::ReplyMessage;
        }
        // No top-level entry carries that label.
        return false;
    }

    bool clickOk()
    {
        auto *ok = m_window->findChild<QPushButton *>(QStringLiteral("cmdOK"));
        // No program may click for the user on Wayland: there the click is handed to the button by Qt.
        if (onWayland()) {
            QTest::mouseClick(ok, Qt::LeftButton);
            return true;
        }
        // On X11 the click goes to the button's centre in screen coordinates, so the window has to
        // be on the screen to receive it.
        return XDesktop::click(ok->mapToGlobal(ok->rect().center()));
    }

    bool startAgain(QString *why)
    {
        // The second copy shares this test's runtime folder and port, so it can find the guard. It
        // gets its own database, and HOME points into the temporary folder.
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The compositor's socket is named relative to the session's runtime folder, which this copy changes.
        const QString display = env.value(QStringLiteral("WAYLAND_DISPLAY"));
        // A relative name such as wayland-0 is made absolute under the old runtime folder before
        // XDG_RUNTIME_DIR is replaced below. An absolute name is left as it is.
        if (!display.isEmpty() && !display.startsWith(QLatin1Char('/')))
            env.insert(QStringLiteral("WAYLAND_DISPLAY"),
                       env.value(QStringLiteral("XDG_RUNTIME_DIR")) + QLatin1Char('/') + display);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("HOME"), m_dir.path());
        program.setProcessEnvironment(env);
        // The binary is started with the guard's port and a database of its own.
        program.start(QStringLiteral(TAVRIN_BINARY),
                      {QStringLiteral("--port"), QString::number(m_port), QStringLiteral("--database"),
                       m_dir.filePath(QStringLiteral("second.db"))});
        // The event loop runs meanwhile: this copy answers the second one.
        const bool ended =
            QTest::qWaitFor([&program] { return program.state() == QProcess::NotRunning; }, 3 * WaitMs);
        // A copy still running after 15 s is killed and reaped so that it does not outlive the
        // trip; the message then reports no end.
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        *why = QStringLiteral("the second start ended with %1: %2")
                   .arg(ended ? QString::number(program.exitCode()) : QStringLiteral("no end"),
                        QString::fromLocal8Bit(program.readAllStandardError()).trimmed());
        // Only an ordinary exit with code 0 counts as success. The message in why is filled in
        // either way, so a failure later on can show it too.
        return ended && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
    }

    // Each case returns whether its action could be carried out; the caller checks separately
    // whether the window actually came back.
    bool comeBack(Way way, QString *why)
    {
        switch (way) {
        case Way::Icon:
            if (overDBus())
                return panelCall(ItemPath, ItemInterface, QStringLiteral("Activate"), {0, 0}).type() ==
                       QDBusMessage::ReplyMessage;
            // A double click (count 2) on the centre of the tray window. If the window has no
            // geometry, this becomes the centre of an empty rectangle.
            return XDesktop::click(XDesktop::windowGeometry(m_icon).value_or(QRect()).center(), 2);
        case Way::MenuShow: {
            if (overDBus())
                return panelMenuShow();
            auto *menu = m_window->findChild<QMenu *>(QStringLiteral("mnuTray"));
            const QPoint icon = XDesktop::windowGeometry(m_icon).value_or(QRect()).center();
            // Qt has to show the tray menu before the entry's place inside it can be taken.
            if (!XDesktop::click(icon, 1, 3) ||
                !QTest::qWaitFor([menu] { return menu->isVisible(); }, WaitMs)) {
                *why = QStringLiteral("the tray menu did not open");
                return false;
            }
            auto *show = m_window->findChild<QAction *>(QStringLiteral("mnuTrayShow"));
            // The Show entry's rectangle inside the menu is mapped to screen coordinates and
            // clicked at its centre.
            return XDesktop::click(menu->mapToGlobal(menu->actionGeometry(show).center()));
        }
        case Way::Alert:
            // The datagram goes to the core's own endpoint on localhost. The checked mnualert
            // action is what should make it bring the window back.
            return QUdpSocket().writeDatagram(QByteArray("### Bob"), QHostAddress::LocalHost,
                                              m_endpoint->localPort()) > 0;
        case Way::SecondStart:
            return startAgain(why);
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        // Skips unless it runs on Wayland or under the private X server harness.
        TAVRIN_SKIP_UNLESS(onWayland() || XDesktop::underHarness(),
                           "needs a private X server (with-desktop) or Wayland compositor (with-wayland)");
        // On a private bus the test's own watcher plays the panel. Without one, only an X11
        // session with a tray host can run the test.
        if (DBusDesktop::onPrivateBus()) {
            m_desk = std::make_unique<DBusDesktop>();
            QString error;
            // The watcher must be there before the first icon is made: Qt chooses the protocol once.
            QVERIFY2(m_desk->start(&error), qPrintable(error));
        } else {
            TAVRIN_SKIP_UNLESS(!onWayland(),
                               "on Wayland the tray is a D-Bus panel: run through with-session-bus");
            TAVRIN_SKIP_UNLESS(XDesktop::hasTrayHost(),
                               "needs a tray host: run through with-desktop with one");
        }
        QVERIFY(m_dir.isValid());
        const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(runtime));
        // The runtime folder is made readable, writable and enterable by its owner only.
        QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        auto *store = new ContactStore(m_dir.filePath(QStringLiteral("tavrin.db")));
        QString error;
        QVERIFY2(store->open(&error), qPrintable(error));
        // Port 0 leaves the choice of a free port to the system; the alerts later read the port
        // that was actually bound.
        m_endpoint = new UdpEndpoint(0, 9, QHostAddress::LocalHost);
        m_core = std::make_unique<PresenceCore>(store, m_endpoint, QStringLiteral("DESK1"));
        m_window = std::make_unique<MainWindow>(m_core.get());
        // Checked here so that a datagram from someone new brings the window back in the Alert
        // rows.
        m_window->findChild<QAction *>(QStringLiteral("mnualert"))->setChecked(true);

        // The one-copy guard of the program, on a port of its own: a second start comes to this window.
        QUdpSocket probe;
        // Binding to port 0 and reading the port back picks a free port number for the guard.
        QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
        m_port = probe.localPort();
        m_guard = std::make_unique<SingleInstance>(runtime, m_port);
        // The guard must report Running before it listens. Its activationRequested signal then
        // calls bringBack on this window.
        QCOMPARE(m_guard->start(), SingleInstance::Start::Running);
        QVERIFY2(m_guard->listen(&error), qPrintable(error));
        connect(m_guard.get(), &SingleInstance::activationRequested, m_window.get(), &MainWindow::bringBack);

        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(m_window->trayIcon()->isAvailable());
        // The icon must have taken the expected path: over D-Bus exactly when the private watcher
        // runs.
        QCOMPARE(m_window->trayIcon()->isHostedOverDBus(), overDBus());
    }

    void cleanupTestCase()
    {
        // The window is reset before the core, because it was given the core's raw pointer.
        m_window.reset();
        m_core.reset();
        m_guard.reset();
        if (!onWayland())
            XDesktop::movePointerAway();
    }

    void roundTrips_data()
    {
        QTest::addColumn<Way>("way");
        QTest::newRow("icon") << Way::Icon;
        QTest::newRow("tray menu Show") << Way::MenuShow;
        QTest::newRow("alert") << Way::Alert;
        QTest::newRow("second start") << Way::SecondStart;
    }
    void roundTrips()
    {
        QFETCH(Way, way);
        auto *roster = m_window->findChild<RosterView *>(QStringLiteral("txtName"));
        const int trips = tripCount();
        // Each trip hides the window with OK, waits for the icon, brings the window back one way,
        // then checks the window stays and the icon leaves.
        for (int trip = 1; trip <= trips; ++trip) {
            const QString at = QStringLiteral("round trip %1 of %2: ").arg(trip).arg(trips);
            QVERIFY2(clickOk(), qPrintable(at + QStringLiteral("no click on OK")));
            QVERIFY2(QTest::qWaitFor([this] { return windowGone(); }, WaitMs),
                     qPrintable(at + QStringLiteral("still shown after OK; ") + windowReport()));
            QVERIFY2(waitForIcon(),
                     qPrintable(at + QStringLiteral("no icon in the tray; ") + windowReport()));

            QString why;
            QVERIFY2(comeBack(way, &why), qPrintable(at + why));
            // Timed from the action that brought the window back, for the pause at the end of the
            // trip.
            QElapsedTimer sinceLastClick;
            sinceLastClick.start();
            // Any single check can fail, so the message gives the trip number, whether the icon is
            // still shown, the map state, and why.
            QVERIFY2(QTest::qWaitFor([this] { return windowViewable(); }, WaitMs),
                     qPrintable(at + QStringLiteral("the window did not come back; icon shown: %1; %2 %3")
                                         .arg(iconShown())
                                         .arg(windowReport(), why)));
            // Some desktops took a window back right after showing it.
            QTest::qWait(300);
            // After 300 ms the window must still be viewable, or the desktop took it away again.
            QVERIFY2(windowViewable(),
                     qPrintable(at + QStringLiteral("the window went again; icon shown: %1; %2")
                                         .arg(iconShown())
                                         .arg(windowReport())));
            // A shown window must not keep an icon in the tray.
            QVERIFY2(waitForNoIcon(),
                     qPrintable(at + QStringLiteral("the icon stayed with the window shown")));
            // The second datagram must empty the roster again, so that Bob is someone new on the
            // next trip's alert.
            if (way == Way::Alert) {
                QUdpSocket().writeDatagram(QByteArray("*** Bob"), QHostAddress::LocalHost,
                                           m_endpoint->localPort());
                QTRY_VERIFY(roster->toPlainText().isEmpty());
            }
            // The next OK is a click of its own, never the end of a double click: it waits out what is left of
            // the double-click time since the last click, which came back with the window.
            QTest::qWait(int(std::max<qint64>(
                0, QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50 - sinceLastClick.elapsed())));
        }
    }

    // Last: the tray host goes for good.
    void theWindowComesBackWhenTheTrayGoes()
    {
        // Hides the window one last time so that the tray holds its icon when the host goes away.
        QVERIFY(clickOk());
        QTRY_VERIFY_WITH_TIMEOUT(windowGone(), WaitMs);
        QVERIFY(waitForIcon());
        // Screenshots are taken only on X11 and only when TAVRIN_SCREENSHOT_DIR is set. The name
        // records the tray kind and WITH_DESKTOP_WM.
        const QString shots = onWayland() ? QString() : qEnvironmentVariable("TAVRIN_SCREENSHOT_DIR");
        const QString shot = shots +
                             (overDBus() ? QStringLiteral("/dbus-panel-") : QStringLiteral("/x11-tray-")) +
                             qEnvironmentVariable("WITH_DESKTOP_WM");
        if (!shots.isEmpty())
            QCOMPARE(XDesktop::screenshot(shot + QStringLiteral("-in-tray-after-round-trips.png")),
                     QString());
        if (overDBus()) {
            // Stopping the private watcher takes the panel away.
            m_desk->stop();
        } else {
            // The tray host's process id is looked up from its window and the process is killed,
            // so the icon loses its host.
            const QString pid =
                XDesktop::runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"),
                                                              QString::number(XDesktop::trayHostWindow())});
            QVERIFY2(!pid.trimmed().isEmpty(), "no process id of the tray host");
            QCOMPARE(QProcess::execute(QStringLiteral("kill"), {pid.trimmed()}), 0);
        }
        // The window must come back by itself, within three times the usual timeout.
        QVERIFY2(QTest::qWaitFor([this] { return windowViewable(); }, 3 * WaitMs),
                 qPrintable(windowReport()));
        // Waits the same 300 ms as in the round trips, so a window taken away right after showing
        // is caught.
        QTest::qWait(300);
        QVERIFY2(windowViewable(), qPrintable(windowReport()));
        if (!shots.isEmpty())
            QCOMPARE(XDesktop::screenshot(shot + QStringLiteral("-back-after-the-tray-went.png")), QString());
    }
};

QTEST_MAIN(TestTrayRoundTrip)
#include "tst_trayroundtrip.moc"

// The main window brought back from LXQt's panel that started after the program: the clicks that follow count.
#include "core/contacts/contactstore.h"
#include "core/net/udpendpoint.h"
#include "core/presence/presencecore.h"
#include "testsupport.h"
#include "ui/desktop/trayicon.h"
#include "ui/windows/mainwindow.h"
#include "xdesktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// Limit, in milliseconds, for every QTRY wait below and for the panel process to end after it is
// asked to stop.
constexpr int WaitMs = 10000;
// Used twice: as the D-Bus service to call and as the interface argument that Properties.Get reads
// the property from.
const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// The panel holds its notification area alone, at its left end: the icon is its first button.
constexpr char PanelConf[] = R"([General]
panels=panel1

[panel1]
plugins=statusnotifier,tray
position=Bottom
desktop=0

[statusnotifier]
alignment=Left
type=statusnotifier

[tray]
type=tray
)";
} // namespace

// Runs a real lxqt-panel against a window that already sits in the tray. m_dir holds both the
// contact file and the panel's home and config folders. The window is made once in initTestCase
// and kept for the one test slot.
class TestLxqtPanel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Created in initTestCase and reset in cleanupTestCase only after the window, because the
    // window is given this pointer.
    std::unique_ptr<PresenceCore> m_core;
    std::unique_ptr<MainWindow> m_window;
    // Started only inside the test slot, after the window has gone to the tray. cleanupTestCase
    // checks its state because a skipped run never starts it.
    QProcess m_panel;

    // The items the panel's watcher lists.
    static QStringList watcherItems()
    {
        // The list of items is a D-Bus property of the watcher, so it is read with the standard
        // Properties.Get call rather than with a method of the watcher.
        QDBusMessage get = QDBusMessage::createMethodCall(WatcherService, QStringLiteral("/StatusNotifierWatcher"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << WatcherService << QStringLiteral("RegisteredStatusNotifierItems");
        // This is a blocking call with a two-second limit. An error reply or a reply with no
        // arguments gives an empty list, so the QTRY loops that call this keep polling instead of
        // failing at once.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 2000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        // The property comes back wrapped in a QDBusVariant, which has to be unwrapped before it
        // can be turned into a string list.
        return reply.arguments().first().value<QDBusVariant>().variant().toStringList();
    }

    // Finds the panel bar on screen. xdotool prints one id per line for each visible lxqt-panel
    // window, and the first window wider than 100 pixels is taken, so smaller windows of the same
    // class are passed over. It returns nullopt when none is found yet, so the caller retries.
    static std::optional<QRect> panelPlace()
    {
        const QString found =
            XDesktop::runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                          QStringLiteral("--class"), QStringLiteral("lxqt-panel")});
        const QStringList ids = found.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &id : ids) {
            const std::optional<QRect> place = XDesktop::windowGeometry(id.trimmed().toULongLong());
            if (place && place->width() > 100)
                return place;
        }
        return std::nullopt;
    }

    // The panel draws its button a moment after the watcher lists the icon.
    void waitForIconInPanel()
    {
        // Exactly one item is expected: the window's own icon. Without a tray host nothing else
        // registers with this watcher.
        QTRY_COMPARE_WITH_TIMEOUT(watcherItems().size(), 1, WaitMs);
        QTest::qWait(500);
    }

    // The && order means windowHandle() is dereferenced only once isVisible() holds. All three
    // conditions must be true before the window counts as back on screen.
    bool windowSeen() const
    {
        return m_window->isVisible() && !m_window->isMinimized() && m_window->windowHandle()->isExposed();
    }

private slots:
    void initTestCase()
    {
        // No tray host may be running, so the icon can appear only after lxqt-panel brings up its
        // watcher.
        TAVRIN_SKIP_UNLESS(XDesktop::underHarness() && !XDesktop::hasTrayHost() &&
                               QDBusConnection::sessionBus().isConnected(),
                           "needs a private X server without a tray and a private session bus: run through "
                           "with-desktop --no-tray and with-session-bus");
        TAVRIN_SKIP_UNLESS(!QStandardPaths::findExecutable(QStringLiteral("lxqt-panel")).isEmpty(),
                           "needs lxqt-panel (Debian package lxqt-panel)");
        QVERIFY(m_dir.isValid());
        // The contact file lives in the temporary folder, so the run never touches the user's own
        // data.
        auto *store = new ContactStore(m_dir.filePath(QStringLiteral("tavrin.db")));
        QString error;
        QVERIFY2(store->open(&error), qPrintable(error));
        m_core = std::make_unique<PresenceCore>(store, new UdpEndpoint(0, 9, QHostAddress::LocalHost),
                                                QStringLiteral("DESK1"));
        m_window = std::make_unique<MainWindow>(m_core.get());
    }

    void cleanupTestCase()
    {
        // The window goes first because it holds m_core.get(). Both go before the panel is
        // stopped.
        m_window.reset();
        m_core.reset();
        if (m_panel.state() != QProcess::NotRunning) {
            // The panel is asked to end and given WaitMs to do so, then killed.
            m_panel.terminate();
            if (!m_panel.waitForFinished(WaitMs))
                m_panel.kill();
        }
    }

    // Brought back by a double click on the icon, the window takes the very next click: "OK" sends it back.
    void clickAfterDoubleClickRestoreCounts()
    {
        // Until a tray exists, the window can only minimize. It leaves the screen only once the
        // panel's watcher appears, which is checked after the panel starts.
        m_window->startInTray();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isMinimized(), WaitMs);

        const QString config = m_dir.filePath(QStringLiteral("config"));
        QVERIFY(QDir().mkpath(config + QLatin1String("/lxqt")));
        // The file ends up in m_dir/config/lxqt/panel.conf, which is where XDG_CONFIG_HOME below
        // sends the panel to look.
        QFile conf(config + QLatin1String("/lxqt/panel.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(PanelConf);
        conf.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Nothing of the user's own settings or caches is read or written.
        environment.insert(QStringLiteral("HOME"), m_dir.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        m_panel.setProcessEnvironment(environment);
        // The panel's errors reach the test's own stderr, and its ordinary output is thrown away.
        m_panel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_panel.setStandardOutputFile(QProcess::nullDevice());
        m_panel.start(QStringLiteral("lxqt-panel"), {});
        QVERIFY2(m_panel.waitForStarted(), qPrintable(m_panel.errorString()));
        // The panel now offers a tray, so the window leaves the screen instead of staying
        // minimized.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), WaitMs);
        waitForIconInPanel();

        std::optional<QRect> panel;
        // The assignment sits inside the wait so that the place found on the passing try is the
        // one kept.
        QTRY_VERIFY_WITH_TIMEOUT((panel = panelPlace()).has_value(), WaitMs);
        // The first button is taken to be square at the panel's left end. For example, a panel at
        // x 0 that is 32 pixels high gives an icon point x of 16, at the panel's vertical middle.
        const QPoint icon(panel->left() + panel->height() / 2, panel->center().y());
        auto *ok = m_window->findChild<QPushButton *>(QStringLiteral("cmdOK"));
        QVERIFY(ok);

        // Three rounds show that the OK click is taken after every restore, not only after the
        // first.
        for (int round = 0; round < 3; ++round) {
            // A click count of 2 makes a double click. It goes through the X server, as the panel
            // would receive it.
            QVERIFY(XDesktop::click(icon, 2));
            QTRY_VERIFY_WITH_TIMEOUT(windowSeen(), WaitMs);
            // While the window is shown, its icon leaves the watcher, so the list must empty.
            QTRY_VERIFY_WITH_TIMEOUT(watcherItems().isEmpty(), WaitMs);

            // OK's centre is turned into screen coordinates and clicked through the X server, not
            // through QTest. This makes the click pass the window manager just as the panel's
            // clicks do.
            QVERIFY(XDesktop::click(ok->mapToGlobal(ok->rect().center())));
            // The round number goes into the failure message, so a failure shows which restore
            // lost the click.
            QTRY_VERIFY2_WITH_TIMEOUT(!m_window->isVisible(), qPrintable(QStringLiteral("round %1").arg(round)),
                                      WaitMs);
            // The icon has to be back and drawn before the next double click can land on it.
            waitForIconInPanel();
        }
    }
};

QTEST_MAIN(TestLxqtPanel)
#include "tst_lxqtpanel.moc"

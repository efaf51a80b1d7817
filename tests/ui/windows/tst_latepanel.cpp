// The main window when the panel starts after the program: on sway with waybar, and on X11 with the X11 tray
// or a D-Bus panel. Each test must be the first in its process to touch the tray: Qt chooses the kind once.
#include "core/contacts/contactstore.h"
#include "core/net/udpendpoint.h"
#include "core/presence/presencecore.h"
#include "dbusdesktop.h"
#include "testsupport.h"
#include "ui/desktop/trayicon.h"
#include "ui/windows/mainwindow.h"
#include "xdesktop.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QtTest>

#include <memory>

namespace {
constexpr int WaitMs = 10000;
const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString Note = QStringLiteral("There is no system tray to keep TAVRIN in, so this window stays open. It goes "
                                    "into the tray as soon as one appears.");

enum class Panel
{
    Waybar,    // sway's usual bar, a D-Bus panel on Wayland
    DBusPanel, // dbusdesk's watcher with a host on X11, as LXQt, XFCE and Plasma panels take icons
    X11Tray,   // trayer
};

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
} // namespace

class TestLatePanel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<PresenceCore> m_core;
    std::unique_ptr<MainWindow> m_window;
    QProcess m_process;
    std::unique_ptr<DBusDesktop> m_desk;

    static Panel panel()
    {
        if (onWayland())
            return Panel::Waybar;
        return DBusDesktop::onPrivateBus() ? Panel::DBusPanel : Panel::X11Tray;
    }

    bool startPanel(QString *error)
    {
        switch (panel()) {
        case Panel::Waybar: {
            const QString config = m_dir.filePath(QStringLiteral("waybar.json"));
            const QString style = m_dir.filePath(QStringLiteral("waybar.css"));
            QFile configFile(config), styleFile(style);
            if (!configFile.open(QIODevice::WriteOnly) || !styleFile.open(QIODevice::WriteOnly)) {
                *error = QStringLiteral("cannot write waybar's settings");
                return false;
            }
            configFile.write(R"({"layer": "top", "position": "top", "height": 28, "modules-right": ["tray"]})");
            styleFile.write("window#waybar { background: #404040; }");
            configFile.close();
            styleFile.close();
            m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            m_process.setStandardOutputFile(QProcess::nullDevice());
            m_process.start(QStringLiteral("waybar"), {QStringLiteral("-c"), config, QStringLiteral("-s"), style});
            break;
        }
        case Panel::DBusPanel:
            m_desk = std::make_unique<DBusDesktop>();
            return m_desk->start(error);
        case Panel::X11Tray:
            m_process.start(QStringLiteral("trayer"),
                            {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                             QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                             QStringLiteral("--width"), QStringLiteral("200"), QStringLiteral("--heighttype"),
                             QStringLiteral("pixel"), QStringLiteral("--height"), QStringLiteral("32"),
                             QStringLiteral("--SetDockType"), QStringLiteral("true"),
                             QStringLiteral("--transparent"), QStringLiteral("false")});
            break;
        }
        if (!m_process.waitForStarted()) {
            *error = m_process.errorString();
            return false;
        }
        return true;
    }

    // The items a watcher on the bus lists: Qt registers the icon under a service name of its own.
    static QStringList watcherItems()
    {
        QDBusMessage get = QDBusMessage::createMethodCall(WatcherService, QStringLiteral("/StatusNotifierWatcher"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << WatcherService << QStringLiteral("RegisteredStatusNotifierItems");
        const QDBusMessage reply = DBusDesktop::call(get);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant().toStringList();
    }

    bool iconShown()
    {
        if (panel() == Panel::X11Tray)
            return XDesktop::trayIconWindows().size() == 1;
        return watcherItems().size() == 1;
    }

    bool iconGone()
    {
        if (panel() == Panel::X11Tray)
            return XDesktop::trayIconWindows().isEmpty();
        return watcherItems().isEmpty();
    }

    // A click on the icon as the panel gives it: a double click in the X11 tray, an activation over D-Bus.
    bool clickIcon()
    {
        if (panel() == Panel::X11Tray) {
            const std::optional<QRect> place = XDesktop::windowGeometry(XDesktop::waitForTrayIcon());
            return place && XDesktop::click(place->center(), 2);
        }
        const QStringList items = watcherItems();
        if (items.size() != 1)
            return false;
        QString service = items.first();
        QString path = QStringLiteral("/StatusNotifierItem");
        // A watcher may list an item as its bus name followed by its object path.
        if (const qsizetype slash = service.indexOf(QLatin1Char('/')); slash > 0) {
            path = service.mid(slash);
            service.truncate(slash);
        }
        QDBusMessage activate = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.kde.StatusNotifierItem"),
                                                               QStringLiteral("Activate"));
        activate << 0 << 0;
        return DBusDesktop::call(activate).type() == QDBusMessage::ReplyMessage;
    }

    bool windowSeen() const
    {
        return m_window->isVisible() && !m_window->isMinimized() && m_window->windowHandle()->isExposed();
    }

    bool noteShown() const
    {
        const auto *note = m_window->findChild<QMessageBox *>(QStringLiteral("trayMissingNote"));
        return note && note->isVisible() && note->text() == Note;
    }

    // What the window does without a tray: minimized where it can come back from there, else kept and, after
    // "OK", the user told beside it.
    void checkWithoutTray(bool toldOnce)
    {
        QVERIFY(!m_window->trayIcon()->isAvailable());
        if (onWayland()) {
            QTRY_VERIFY_WITH_TIMEOUT(windowSeen(), WaitMs);
            if (toldOnce)
                QTRY_VERIFY(noteShown());
            QTest::qWait(300);
            QVERIFY(windowSeen());
            // The note is still there after the window took the focus.
            QCOMPARE(noteShown(), toldOnce);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(m_window->isMinimized(), WaitMs);
            QVERIFY(m_window->isVisible());
            QVERIFY(!noteShown());
        }
        QVERIFY(!m_window->findChild<QSystemTrayIcon *>());
    }

    // The panel comes: the window goes into it, and its icon brings the window back.
    void checkPanelJoined()
    {
        QString error;
        QVERIFY2(startPanel(&error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(iconShown(), WaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), WaitMs);
        QVERIFY(!noteShown());
        QCOMPARE(m_window->trayIcon()->isHostedOverDBus(), panel() != Panel::X11Tray);

        if (!onWayland())
            XDesktop::movePointerAway();
        QVERIFY(clickIcon());
        QTRY_VERIFY_WITH_TIMEOUT(windowSeen(), WaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(iconGone(), WaitMs);
    }

private slots:
    void initTestCase()
    {
        if (onWayland()) {
            TAVRIN_SKIP_UNLESS(!qEnvironmentVariableIsEmpty("WITH_SWAY") && DBusDesktop::onPrivateBus(),
                               "needs a private sway and session bus: run through with-sway and with-session-bus");
            TAVRIN_SKIP_UNLESS(!QStandardPaths::findExecutable(QStringLiteral("waybar")).isEmpty(),
                               "needs waybar (Debian package waybar)");
        } else {
            TAVRIN_SKIP_UNLESS(XDesktop::underHarness() && !XDesktop::hasTrayHost(),
                               "needs a private X server without a tray: run through with-desktop --no-tray");
        }
        QVERIFY(m_dir.isValid());
        auto *store = new ContactStore(m_dir.filePath(QStringLiteral("tavrin.db")));
        QString error;
        QVERIFY2(store->open(&error), qPrintable(error));
        m_core = std::make_unique<PresenceCore>(store, new UdpEndpoint(0, 9, QHostAddress::LocalHost),
                                                QStringLiteral("DESK1"));
        m_window = std::make_unique<MainWindow>(m_core.get());
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_core.reset();
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(WaitMs))
                m_process.kill();
        }
        m_desk.reset();
    }

    void okJoinsAPanelThatComesLater()
    {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("cmdOK")), Qt::LeftButton);
        checkWithoutTray(true);
        checkPanelJoined();
    }

    // Qt keeps the kind of tray it chose first: an icon made for the X11 tray cannot go to a D-Bus panel, so the
    // window must not hide for one.
    void aPanelOfTheOtherKindIsNotJoined()
    {
        TAVRIN_SKIP_UNLESS(panel() == Panel::DBusPanel, "runs on X11 with a private session bus");
        QProcess trayer;
        trayer.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top")});
        QVERIFY2(trayer.waitForStarted(), qPrintable(trayer.errorString()));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(m_window->trayIcon()->isAvailable(), WaitMs);
        QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("cmdOK")), Qt::LeftButton);
        QTRY_VERIFY(!m_window->isVisible());
        QVERIFY(!m_window->trayIcon()->isHostedOverDBus());

        // The X11 tray goes: the window comes back by itself.
        trayer.kill();
        trayer.waitForFinished();
        QTRY_VERIFY_WITH_TIMEOUT(windowSeen(), WaitMs);

        // A D-Bus panel comes: "OK" minimizes as without a tray, and the window stays out of the panel.
        QString error;
        QVERIFY2(startPanel(&error), qPrintable(error));
        QTest::qWait(500);
        QVERIFY(!m_window->trayIcon()->isAvailable());
        QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("cmdOK")), Qt::LeftButton);
        QTRY_VERIFY(m_window->isMinimized());
        QTest::qWait(500);
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_desk->count(QStringLiteral("item ")), 0);
    }

    void trayStartJoinsAPanelThatComesLater()
    {
        m_window->startInTray();
        checkWithoutTray(false);
        checkPanelJoined();
    }
};

QTEST_MAIN(TestLatePanel)
#include "tst_latepanel.moc"

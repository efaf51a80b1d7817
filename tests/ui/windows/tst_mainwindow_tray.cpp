// Tests of the main window with the tray on a real X server and tray host, driven with real clicks.
#include "core/contacts/peopledatabase.h"
#include "core/contacts/contactstore.h"
#include "core/net/udpendpoint.h"
#include "core/presence/presencecore.h"
#include "testsupport.h"
#include "ui/desktop/trayicon.h"
#include "ui/windows/mainwindow.h"
#include "ui/windows/rosterview.h"
#include "xdesktop.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

// Each test gets a fresh PresenceCore and MainWindow over one store file in a temporary directory
// that lives as long as the test object. Cleanup removes both and waits for the tray to empty, so
// no test meets the icon of the one before.
class TestMainWindowTray : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<PresenceCore> m_core;
    std::unique_ptr<MainWindow> m_window;
    // Raw pointer to the endpoint handed to PresenceCore in init; the tests only read from it the
    // port that datagrams must be sent to.
    UdpEndpoint *m_endpoint = nullptr;

    // Waits the platform's double-click interval plus 200 ms, so the next click cannot pair with
    // the last one: with a 400 ms interval it waits 600 ms.
    static void waitPastDoubleClickTime()
    {
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 200);
    }

    // Clicks a button of the window where a user would, through the X server.
    bool clickButton(const char *name)
    {
        // A missing button gives false rather than a crash, so the caller's QVERIFY reports it.
        auto *button = m_window->findChild<QPushButton *>(QLatin1String(name));
        return button && XDesktop::click(button->mapToGlobal(button->rect().center()));
    }

    // Clicks OK and returns the X window of the tray icon the host then shows; 0 means either the
    // button could not be clicked or no icon appeared.
    WId sendToTray()
    {
        if (!clickButton("cmdOK"))
            return 0;
        return XDesktop::waitForTrayIcon();
    }

private slots:
    void initTestCase()
    {
        TAVRIN_SKIP_UNLESS(XDesktop::underHarness(),
                           "needs a private X server: run through tests/support/with-desktop");
    }

    void init()
    {
        auto *store = new ContactStore(m_dir.filePath(QStringLiteral("tavrin.db")));
        QString error;
        QVERIFY2(store->open(&error), qPrintable(error));
        // The endpoint gets 0 as its first argument; the test that sends to it reads the port it
        // really listens on back with localPort().
        m_endpoint = new UdpEndpoint(0, 9, QHostAddress::LocalHost);
        // The old window goes before the core it was built on is replaced.
        m_window.reset();
        m_core = std::make_unique<PresenceCore>(store, m_endpoint, QStringLiteral("DESK1"));
        m_window = std::make_unique<MainWindow>(m_core.get());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Keeps the first click of a test from being read as the second half of an earlier one.
        waitPastDoubleClickTime();
    }

    void cleanup()
    {
        // The window goes first, then the core it uses.
        m_window.reset();
        m_core.reset();
        XDesktop::movePointerAway();
        // The next test's init and its tray checks need an empty tray.
        QVERIFY(XDesktop::waitForNoTrayIcon());
    }

    void okHidesIntoTrayAndDoubleClickBringsBack()
    {
        // Polled, because the tray host may take a while to register.
        QTRY_VERIFY(m_window->trayIcon()->isAvailable());
        // Kept to check that the window comes back where it was.
        const QPoint place = m_window->pos();
        const WId icon = sendToTray();
        QVERIFY2(icon, "no icon in the tray after OK");
        QTRY_VERIFY(!m_window->isVisible());
        const QSystemTrayIcon *systemIcon = m_window->findChild<QSystemTrayIcon *>();
        QVERIFY(systemIcon);
        QCOMPARE(systemIcon->toolTip(), QStringLiteral("I AM TAVRIN"));

        const QString shots = qEnvironmentVariable("TAVRIN_SCREENSHOT_DIR");
        // A screenshot is taken only when the directory is set; the test takes an empty string
        // back as success.
        if (!shots.isEmpty())
            QCOMPARE(XDesktop::screenshot(shots + QStringLiteral("/main-in-tray.png")), QString());

        // A single click does nothing.
        const std::optional<QRect> iconPlace = XDesktop::windowGeometry(icon);
        QVERIFY(iconPlace);
        QVERIFY(XDesktop::click(iconPlace->center()));
        waitPastDoubleClickTime();
        QVERIFY(!m_window->isVisible());
        // The single click must not have removed the icon either.
        QCOMPARE(XDesktop::trayIconWindows().size(), 1);

        // A double click restores the window at its old place and the icon goes.
        QVERIFY(XDesktop::click(iconPlace->center(), 2));
        QTRY_VERIFY(m_window->isVisible());
        QVERIFY(!m_window->isMinimized());
        QVERIFY(XDesktop::waitForNoTrayIcon());
        // Polled, because the window reaches its place only some time after it is shown again.
        QTRY_COMPARE(m_window->pos(), place);
    }

    void helloWithAlertBringsWindowBackFromTray()
    {
        QTRY_VERIFY(m_window->trayIcon()->isAvailable());
        // Alert Me is switched on before the window goes to the tray; this test expects a hello to
        // restore the window then.
        m_window->findChild<QAction *>(QStringLiteral("mnualert"))->trigger();
        QVERIFY(sendToTray());
        QTRY_VERIFY(!m_window->isVisible());

        QUdpSocket sender;
        // The datagram has the same form the program announces itself with, "### " followed by a
        // name, and goes to the port the endpoint listens on.
        sender.writeDatagram(QByteArray("### Bob"), QHostAddress::LocalHost, m_endpoint->localPort());
        QTRY_VERIFY(m_window->isVisible());
        QVERIFY(!m_window->isMinimized());
        QVERIFY(XDesktop::waitForNoTrayIcon());
        QTRY_COMPARE(m_window->findChild<RosterView *>(QStringLiteral("txtName"))->toPlainText(),
                     QStringLiteral(" Bob\n"));
    }

    void rightClickOpensTheMenuInTheX11Tray()
    {
        QTRY_VERIFY(m_window->trayIcon()->isAvailable());
        // Requires the X11 tray rather than D-Bus hosting, since the checks below click the X
        // window of the icon.
        QVERIFY(!m_window->trayIcon()->isHostedOverDBus());
        const WId icon = sendToTray();
        QVERIFY2(icon, "no icon in the tray after OK");
        QTRY_VERIFY(!m_window->isVisible());
        const std::optional<QRect> iconPlace = XDesktop::windowGeometry(icon);
        QVERIFY(iconPlace);

        auto *menu = m_window->findChild<QMenu *>(QStringLiteral("mnuTray"));
        QVERIFY(menu);
        // One click with X button 3, the right button.
        QVERIFY(XDesktop::click(iconPlace->center(), 1, 3));
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(!m_window->isVisible());
        const QString shots = qEnvironmentVariable("TAVRIN_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            // Gives the menu time to paint before the screenshot.
            QTest::qWait(200);
            QCOMPARE(XDesktop::screenshot(shots + QStringLiteral("/tray-menu-x11.png")), QString());
        }

        // "Alert Me " is the menu's own action: a click on it here checks it there.
        auto *alert = m_window->findChild<QAction *>(QStringLiteral("mnualert"));
        // Action geometry is in menu coordinates, so it is mapped to global coordinates for the
        // click through the X server.
        QVERIFY(XDesktop::click(menu->mapToGlobal(menu->actionGeometry(alert).center())));
        QTRY_VERIFY(alert->isChecked());
        QTRY_VERIFY(!menu->isVisible());

        // Keeps the second right click from being paired with the click that chose the action.
        waitPastDoubleClickTime();
        QVERIFY(XDesktop::click(iconPlace->center(), 1, 3));
        QTRY_VERIFY(menu->isVisible());
        QAction *show = m_window->findChild<QAction *>(QStringLiteral("mnuTrayShow"));
        QVERIFY(XDesktop::click(menu->mapToGlobal(menu->actionGeometry(show).center())));
        QTRY_VERIFY(m_window->isVisible());
        QVERIFY(!m_window->isMinimized());
        QVERIFY(XDesktop::waitForNoTrayIcon());
    }

    void withoutTrayHostOkOnlyMinimizes()
    {
        // This test only applies where no tray host runs; under a host it is skipped.
        TAVRIN_SKIP_UNLESS(!XDesktop::hasTrayHost(), "runs where no tray host is present");
        QVERIFY(!m_window->trayIcon()->isAvailable());
        QVERIFY(clickButton("cmdOK"));
        QTRY_VERIFY(m_window->isMinimized());
        // Gives the window time to hide if it were going to, before checking that it was only
        // minimized.
        QTest::qWait(200);
        QVERIFY(m_window->isVisible());
        QVERIFY(XDesktop::trayIconWindows().isEmpty());
    }
};

QTEST_MAIN(TestMainWindowTray)
#include "tst_mainwindow_tray.moc"

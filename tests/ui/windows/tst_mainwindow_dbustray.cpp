// Tests of the tray icon on a D-Bus panel (StatusNotifierItem): a real watcher, the panel's clicks and menu.
#include "contactfile.h"
#include "core/contacts/contactstore.h"
#include "core/net/udpendpoint.h"
#include "core/presence/presencecore.h"
#include "dbusdesktop.h"
#include "testsupport.h"
#include "ui/desktop/trayicon.h"
#include "ui/windows/mainwindow.h"
#include "xdesktop.h"

#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

const QString ItemPath = QStringLiteral("/StatusNotifierItem");
const QString ItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString MenuInterface = QStringLiteral("com.canonical.dbusmenu");

struct MenuEntry
{
    int id = 0;
    QVariantMap properties;
    // The label as shown: the panel underlines the letter after '_'.
    QString label() const
    {
        // Every underscore is removed, not only the first, and other characters such as a trailing
        // space are kept, so "Alert Me " must be matched with its space.
        return properties.value(QStringLiteral("label")).toString().remove(QLatin1Char('_'));
    }
    bool isSeparator() const
    {
        return properties.value(QStringLiteral("type")).toString() == QLatin1String("separator");
    }
};

// The entries below the root of a dbusmenu layout, (ia{sv}av), in order.
void readLayout(const QDBusArgument &argument, QList<MenuEntry> *entries, bool root)
{
    // Walks the layout depth first: each node's own entry comes before its children, so nested
    // submenus are flattened into one list in the order the panel would show them, and only the
    // root's entry is left out.
    MenuEntry entry;
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    if (!root)
        entries->append(entry);
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // Each child arrives as a variant that wraps another (ia{sv}av) structure, so the same
        // reader recurses into it with root off.
        readLayout(child.variant().value<QDBusArgument>(), entries, false);
    }
    argument.endArray();
    argument.endStructure();
}

} // namespace

class TestMainWindowDBusTray : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    DBusDesktop m_desk;
    QUdpSocket m_receiver;
    std::unique_ptr<PresenceCore> m_core;
    std::unique_ptr<MainWindow> m_window;
    QString m_item;
    int m_files = 0;

    // Sends a method call to the item under the bus name that sendToTray last recorded in m_item,
    // so it is only meaningful after a successful sendToTray.
    QDBusMessage itemCall(const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(m_item, ItemPath, ItemInterface, method);
        message.setArguments(arguments);
        return DBusDesktop::call(message);
    }

    // Reads one item property through the standard Properties interface; an error reply or a reply
    // with no arguments yields an invalid QVariant rather than a failure, and a valid reply is
    // unwrapped from its QDBusVariant.
    QVariant itemProperty(const QString &name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(
            m_item, ItemPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << ItemInterface << name;
        const QDBusMessage reply = DBusDesktop::call(get);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return QVariant();
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

    // The item publishes its menu's object path as a property; if the property is missing this
    // returns an empty path and later menu calls fail.
    QString menuPath() { return itemProperty(QStringLiteral("Menu")).value<QDBusObjectPath>().path(); }

    QList<MenuEntry> menu()
    {
        QDBusMessage layout =
            QDBusMessage::createMethodCall(m_item, menuPath(), MenuInterface, QStringLiteral("GetLayout"));
        // Asks for the whole tree from the root: parent 0, depth -1 for every level, and an empty
        // name list for every property.
        layout << 0 << -1 << QStringList();
        const QDBusMessage reply = DBusDesktop::call(layout);
        QList<MenuEntry> entries;
        // A good GetLayout reply carries a revision and then the layout, hence the check for
        // exactly two arguments and the read of the second; any other reply gives an empty list.
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2)
            readLayout(reply.arguments().at(1).value<QDBusArgument>(), &entries, true);
        return entries;
    }

    // The menu is fetched afresh on each call so the id sent is the one the item uses now; the
    // first entry whose label matches is clicked, and false means no match or a failed call.
    bool clickMenuEntry(const QString &label)
    {
        for (const MenuEntry &entry : menu()) {
            if (entry.label() != label)
                continue;
            QDBusMessage event =
                QDBusMessage::createMethodCall(m_item, menuPath(), MenuInterface, QStringLiteral("Event"));
            // Event takes the entry id, the event name, a data variant and a timestamp; zero is
            // passed for both of the last two.
            event << entry.id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << uint(0);
            return DBusDesktop::call(event).type() == QDBusMessage::ReplyMessage;
        }
        return false;
    }

    // "OK" clicked where a user would; the icon then registers with the panel's watcher.
    bool sendToTray()
    {
        auto *ok = m_window->findChild<QPushButton *>(QStringLiteral("cmdOK"));
        // The desktop log is counted before the click so that a new "item " line can be told apart
        // from lines left by earlier tests.
        const int before = m_desk.count(QStringLiteral("item "));
        if (!XDesktop::click(ok->mapToGlobal(ok->rect().center())))
            return false;
        if (!QTest::qWaitFor([&] { return m_desk.count(QStringLiteral("item ")) > before; }, 5000) ||
            !QTest::qWaitFor([&] { return !m_window->isVisible(); }, 5000))
            return false;
        // Takes the newest "item " line and drops its five-character prefix, leaving the bus name
        // that later calls address.
        m_item = m_desk.lines().filter(QRegularExpression(QStringLiteral("^item "))).last().mid(5);
        return true;
    }

    // The desktop logs "gone " followed by the bus name once that icon leaves the watcher.
    bool iconGone() { return m_desk.count(QStringLiteral("gone ") + m_item) > 0; }

    QStringList received()
    {
        QStringList texts;
        // Drains every queued datagram, so a later comparison sees only what arrived after this
        // call.
        while (m_receiver.hasPendingDatagrams())
            texts << QString::fromUtf8(m_receiver.receiveDatagram().data());
        return texts;
    }

private slots:
    void initTestCase()
    {
        TAVRIN_SKIP_UNLESS(
            XDesktop::underHarness() && DBusDesktop::onPrivateBus(),
            "needs a private X server and session bus: run through with-desktop and with-session-bus");
        QString error;
        // The watcher must be there before the first icon is made: Qt chooses the protocol once.
        QVERIFY2(m_desk.start(&error), qPrintable(error));
        // Port 0 lets the system pick a free port, which init then hands to each endpoint as its
        // destination.
        QVERIFY(m_receiver.bind(QHostAddress::LocalHost, 0));
    }

    void init()
    {
        // The counter gives each test its own database file, so no test sees contacts or state
        // left by another.
        const QString path = m_dir.filePath(QStringLiteral("tavrin%1.db").arg(++m_files));
        ContactFile::filledStore(
            path, {{QStringLiteral("Loop"), QStringLiteral("127.0.0.1"), QStringLiteral("Ann")}});
        auto *store = new ContactStore(path);
        QVERIFY(store->open());
        auto *endpoint = new UdpEndpoint(0, m_receiver.localPort(), QHostAddress::LocalHost);
        // The old window is destroyed before the core it points to is replaced, which the next
        // line does.
        m_window.reset();
        m_core = std::make_unique<PresenceCore>(store, endpoint, QStringLiteral("DESK1"));
        m_window = std::make_unique<MainWindow>(m_core.get());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Fails early if the icon fell back to a non-D-Bus tray, since every test here depends on
        // the watcher.
        QVERIFY(m_window->trayIcon()->isHostedOverDBus());
        QTRY_VERIFY(m_window->trayIcon()->isAvailable());
        // Discards any datagrams sent while the window started, so each test begins with an empty
        // receiver.
        received();
    }

    void cleanup()
    {
        m_window.reset();
        m_core.reset();
    }

    void aPanelClickBringsTheWindowBack()
    {
        // The position is recorded first so the test can confirm the window comes back where it
        // was.
        const QPoint place = m_window->pos();
        QVERIFY(sendToTray());
        QCOMPARE(itemCall(QStringLiteral("Activate"), {0, 0}).type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY(m_window->isVisible());
        QVERIFY(!m_window->isMinimized());
        QTRY_VERIFY(iconGone());
        QTRY_COMPARE(m_window->pos(), place);
    }

    void twoClicksInARowLeaveTheWindowShown()
    {
        QVERIFY(sendToTray());
        // A double click on a panel reaches the program as two activations.
        QDBusConnection panel =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("panel"));
        for (int i = 0; i < 2; ++i)
            panel.asyncCall(
                QDBusMessage::createMethodCall(m_item, ItemPath, ItemInterface, QStringLiteral("Activate"))
                << 0 << 0);
        QTRY_VERIFY(m_window->isVisible());
        // Half a second gives the second activation time to act; the window must still be shown
        // afterwards.
        QTest::qWait(500);
        QVERIFY(m_window->isVisible());
        QVERIFY(!m_window->isMinimized());
    }

    // Each row names an item method other than Activate that must not restore the window.
    void otherPanelRequestsDoNotRestore_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("middle click") << "SecondaryActivate";
        QTest::newRow("request for the menu") << "ContextMenu";
    }
    void otherPanelRequestsDoNotRestore()
    {
        QFETCH(QString, method);
        QVERIFY(sendToTray());
        QCOMPARE(itemCall(method, {0, 0}).type(), QDBusMessage::ReplyMessage);
        // A short wait gives a wrong restore time to happen before the window and icon are
        // checked.
        QTest::qWait(300);
        QVERIFY(!m_window->isVisible());
        QVERIFY(!iconGone());
    }

    void thePanelShowsTheMenuAndItsChoicesWork()
    {
        QVERIFY(sendToTray());
        const QList<MenuEntry> entries = menu();
        QStringList labels;
        for (const MenuEntry &entry : entries)
            labels << (entry.isSeparator() ? QStringLiteral("-") : entry.label());
        QCOMPARE(labels, (QStringList{QStringLiteral("Show TAVRIN"), QStringLiteral("Say Hello"),
                                      QStringLiteral("Alert Me "), QStringLiteral("Settings..."),
                                      QStringLiteral("-"), QStringLiteral("Exit")}));
        // Index 2 is "Alert Me " in the order checked just above; it must start as an unchecked
        // checkmark, state 0.
        const MenuEntry alert = entries.at(2);
        QCOMPARE(alert.properties.value(QStringLiteral("toggle-type")).toString(),
                 QStringLiteral("checkmark"));
        QCOMPARE(alert.properties.value(QStringLiteral("toggle-state")).toInt(), 0);

        QVERIFY(clickMenuEntry(QStringLiteral("Alert Me ")));
        QTRY_VERIFY(m_window->findChild<QAction *>(QStringLiteral("mnualert"))->isChecked());
        // After the click both the window's action and the exported state must read checked, state
        // 1.
        QTRY_COMPARE(menu().at(2).properties.value(QStringLiteral("toggle-state")).toInt(), 1);

        QVERIFY(clickMenuEntry(QStringLiteral("Say Hello")));
        QTRY_VERIFY(m_receiver.hasPendingDatagrams());
        // The menu choice sends one datagram naming the single contact while the window stays
        // hidden.
        QCOMPARE(received(), QStringList{QStringLiteral("### Ann")});
        QVERIFY(!m_window->isVisible());

        QVERIFY(clickMenuEntry(QStringLiteral("Show TAVRIN")));
        QTRY_VERIFY(m_window->isVisible());
        QTRY_VERIFY(iconGone());

        // Show TAVRIN brought the window back, so it is sent to the tray again before Exit can be
        // clicked in the menu.
        QVERIFY(sendToTray());
        QSignalSpy quit(m_window.get(), &MainWindow::quitRequested);
        QVERIFY(clickMenuEntry(QStringLiteral("Exit")));
        QTRY_COMPARE(quit.count(), 1);
        QTRY_VERIFY(m_receiver.hasPendingDatagrams());
        QCOMPARE(received(), QStringList{QStringLiteral("*** Ann")});
    }

    void theTipTellsWhoIsPresent()
    {
        QUdpSocket sender;
        UdpEndpoint *endpoint = m_core->endpoint();
        // The name holds markup, an ampersand and quotes; it comes from a separate socket to the
        // core's own port, as another peer would send it.
        sender.writeDatagram(QByteArray("### <b>Bob</b> & \"Al\" <img src=\"/tmp/x.png\">"), QHostAddress::LocalHost,
                             endpoint->localPort());
        QVERIFY(sendToTray());
        // The panel reads what the tip says now, as markup; it follows the roster within a few frames.
        QTRY_COMPARE(tipTitle(), QStringLiteral("I AM TAVRIN\n1 present: \u2068&lt;b&gt;Bob&lt;/b&gt; &amp; &quot;Al&quot; "
                                                "&lt;img src=&quot;/tmp/x.png&quot;&gt;\u2069"));
    }

private:
    QString tipTitle()
    {
        // (s a(iiay) s s): icon name, pictures, title, text.
        const QDBusArgument tip = itemProperty(QStringLiteral("ToolTip")).value<QDBusArgument>();
        QString icon, title, text;
        tip.beginStructure();
        tip >> icon;
        tip.beginArray();
        // The icon pictures are read and thrown away only to move past them to the title; the icon
        // name and the text are discarded too.
        while (!tip.atEnd()) {
            int width = 0, height = 0;
            QByteArray pixels;
            tip.beginStructure();
            tip >> width >> height >> pixels;
            tip.endStructure();
        }
        tip.endArray();
        tip >> title >> text;
        tip.endStructure();
        return title;
    }
};

QTEST_MAIN(TestMainWindowDBusTray)
#include "tst_mainwindow_dbustray.moc"

// Whether the session has a notification area to hold an icon, followed by the desktop's events alone.
#include "ui/desktop/trayhost.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusAbstractInterface>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {
const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
// A panel that is busy may take this long to say whether it shows icons; it is asked once per appearance.
constexpr int WatcherAnswerMs = 2000;

QDBusMessage hostRegisteredQuestion()
{
    QDBusMessage get = QDBusMessage::createMethodCall(WatcherService, WatcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << WatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    return get;
}

bool answerSaysHost(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

xcb_atom_t internAtom(xcb_connection_t *connection, const QByteArray &name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()),
                              nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

xcb_connection_t *x11Connection()
{
    // Other platforms may answer for X11 too (offscreen does), without a connection.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11)
        return nullptr;
    return x11->connection();
}
} // namespace

// The watcher's signals, connected like any Qt signal; Qt subscribes on the bus when one is connected.
class StatusNotifierWatcher : public QDBusAbstractInterface
{
    Q_OBJECT
public:
    StatusNotifierWatcher(const QDBusConnection &bus, QObject *parent)
        : QDBusAbstractInterface(WatcherService, WatcherPath, "org.kde.StatusNotifierWatcher", bus, parent)
    {
    }
signals:
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();
};

TrayHost::TrayHost(QObject *parent) : QObject(parent)
{
    watchX11();
    watchDBus();
}

TrayHost::~TrayHost()
{
    if (m_selection && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

// The tray's manager announces itself with a MANAGER message to the root window (which a client hears when it
// listens for the root's structure events) and goes when its owner window is destroyed.
void TrayHost::watchX11()
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return;
    int screenNumber = 0;
    char *host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screenNumber))
        std::free(host);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 1; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return;
    const xcb_window_t root = screens.data->root;
    m_selection = internAtom(connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber));
    m_manager = internAtom(connection, "MANAGER");
    if (!m_selection || !m_manager) {
        m_selection = 0;
        return;
    }
    // Added to what Qt listens for on the root window, never in its place.
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, root), nullptr);
    if (!attributes) {
        m_selection = 0;
        return;
    }
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    std::free(attributes);
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    QCoreApplication::instance()->installNativeEventFilter(this);
    followX11Owner();
}

// Hears of the owner's end from then on. An owner that went between the two requests is asked for again.
void TrayHost::followX11Owner()
{
    xcb_connection_t *connection = x11Connection();
    m_x11Owner = 0;
    if (!connection)
        return;
    for (int tries = 0; tries < 3; ++tries) {
        xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, m_selection), nullptr);
        const xcb_window_t owner = reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
        std::free(reply);
        if (owner == XCB_WINDOW_NONE)
            return;
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_generic_error_t *error = xcb_request_check(
            connection, xcb_change_window_attributes_checked(connection, owner, XCB_CW_EVENT_MASK, &mask));
        if (!error) {
            m_x11Owner = owner;
            return;
        }
        std::free(error);
    }
}

bool TrayHost::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_selection || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    bool concerned = false;
    switch (event->response_type & ~0x80) {
    case XCB_CLIENT_MESSAGE: {
        const auto *client = reinterpret_cast<const xcb_client_message_event_t *>(event);
        concerned = client->type == m_manager && client->format == 32 && client->data.data32[1] == m_selection;
        break;
    }
    case XCB_DESTROY_NOTIFY:
        concerned = m_x11Owner && reinterpret_cast<const xcb_destroy_notify_event_t *>(event)->window == m_x11Owner;
        break;
    default:
        break;
    }
    if (concerned) {
        const bool had = hasX11Tray();
        followX11Owner();
        if (had != hasX11Tray())
            emit changed();
    }
    // Qt follows the same events for its own icon.
    return false;
}

void TrayHost::watchDBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return;
    m_dbusWatcher = new QDBusServiceWatcher(WatcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_dbusWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                if (newOwner.isEmpty())
                    setDBusHost(false);
                else
                    askDBusWatcher();
            });
    m_watcherProxy = new StatusNotifierWatcher(bus, this);
    connect(m_watcherProxy, &StatusNotifierWatcher::StatusNotifierHostRegistered, this,
            [this] { setDBusHost(true); });
    connect(m_watcherProxy, &StatusNotifierWatcher::StatusNotifierHostUnregistered, this,
            &TrayHost::askDBusWatcher);
    // What is there now is known before the constructor returns, as the start decides by it.
    if (bus.interface()->isServiceRegistered(WatcherService))
        m_dbusHost = answerSaysHost(bus.call(hostRegisteredQuestion(), QDBus::Block, WatcherAnswerMs));
}

void TrayHost::askDBusWatcher()
{
    auto *answer = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(hostRegisteredQuestion(), WatcherAnswerMs), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this, answer] {
        answer->deleteLater();
        setDBusHost(answerSaysHost(answer->reply()));
    });
}

void TrayHost::setDBusHost(bool present)
{
    if (present == m_dbusHost)
        return;
    m_dbusHost = present;
    emit changed();
}

#include "trayhost.moc"

// A small desktop's D-Bus side for tests: a StatusNotifierWatcher with a host, and a notification server.

// Runs on a private session bus (dbus-run-session) and tells on standard output, one line each:
//   ready | item <service> | gone <service>
//   notify <application>\t<summary>\t<body>\t<replaces id>\t<icon>\t<desktop-entry hint>\t<category hint>
// with backslash, tab, CR and LF in a field written as \\, \t, \r and \n.
// Usage: dbusdesk [--answer-after MS]   (notifications answered MS late; a negative MS: never answered)
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>
#include <QTextStream>
#include <QTimer>
#include <QVariantMap>

#include <cstdio>

namespace {
void tell(const QString &line)
{
    QTextStream(stdout) << line << Qt::endl;
}

// A field as received, kept on its line: backslash, tab, CR and LF written as \\, \t, \r and \n.
QString field(QString text)
{
    return text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('\t'), QLatin1String("\\t"))
        .replace(QLatin1Char('\r'), QLatin1String("\\r"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
}
} // namespace

class Watcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    explicit Watcher(QObject *parent) : QObject(parent), m_gone(new QDBusServiceWatcher(this))
    {
        m_gone->setConnection(QDBusConnection::sessionBus());
        m_gone->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(m_gone, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString &service) {
            m_items.removeAll(service);
            m_gone->removeWatchedService(service);
            tell(QStringLiteral("gone ") + service);
            emit StatusNotifierItemUnregistered(service);
        });
    }
    QStringList items() const { return m_items; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString &service)
    {
        if (!m_items.contains(service))
            m_items.append(service);
        m_gone->addWatchedService(service);
        tell(QStringLiteral("item ") + service);
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString &) {}

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    QStringList m_items;
    QDBusServiceWatcher *m_gone;
};

class NotificationServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    NotificationServer(int answerAfterMs, QObject *parent) : QObject(parent), m_answerAfterMs(answerAfterMs)
    {
    }

public slots:
    uint Notify(const QString &application, uint replaces, const QString &icon, const QString &summary,
                const QString &body, const QStringList &, const QVariantMap &hints, int)
    {
        const QChar tab = QLatin1Char('\t');
        tell(QStringLiteral("notify ") + field(application) + tab + field(summary) + tab + field(body) + tab +
             QString::number(replaces) + tab + field(icon) + tab +
             field(hints.value(QStringLiteral("desktop-entry")).toString()) + tab +
             field(hints.value(QStringLiteral("category")).toString()));
        // A replacement keeps the id of the notice it replaces.
        const uint id = replaces ? replaces : ++m_last;
        if (m_answerAfterMs == 0)
            return id;
        setDelayedReply(true);
        if (m_answerAfterMs > 0) {
            const QDBusMessage answer = message().createReply(id);
            QTimer::singleShot(m_answerAfterMs, this,
                               [answer] { QDBusConnection::sessionBus().send(answer); });
        }
        return 0;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    void CloseNotification(uint) {}

private:
    int m_answerAfterMs;
    uint m_last = 0;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const qsizetype late = arguments.indexOf(QStringLiteral("--answer-after"));
    const int answerAfterMs = late > 0 && late + 1 < arguments.size() ? arguments.at(late + 1).toInt() : 0;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "dbusdesk: no session bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    const auto exportAll = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                           QDBusConnection::ExportAllProperties;
    auto *watcher = new Watcher(&app);
    auto *server = new NotificationServer(answerAfterMs, &app);
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), watcher, exportAll) ||
        !bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), server, exportAll) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "dbusdesk: cannot offer its services: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    tell(QStringLiteral("ready"));
    // Ends with its bus, so that nothing is left over when a private session ends.
    QTimer gone;
    QObject::connect(&gone, &QTimer::timeout, &app, [&app] {
        if (!QDBusConnection::sessionBus().isConnected())
            app.quit();
    });
    gone.start(500);
    return app.exec();
}

#include "dbusdesk.moc"

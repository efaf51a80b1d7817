// A small desktop's D-Bus side for tests: a StatusNotifierWatcher with a host, and a notification server.

// Runs on a private session bus (dbus-run-session) and tells on standard output, one line each:
//   ready | item <service> | gone <service> | closed <id> <reason> | information
//   notify <application>\t<summary>\t<body>\t<replaces id>\t<icon>\t<desktop-entry hint>\t<category
//   hint>\t<picture>
// with backslash, tab, CR and LF in a field written as \\, \t, \r and \n. The picture is what a server
// draws the notice's picture from, in the order servers look (pixels, then a path or a name): "data <w>x<h>"
// for well-formed pixels, "broken data: <why>", "file <path>" for a file that exists, "missing file <path>",
// "name <name>" for a name to look up in the icon theme, or empty.
// Like a real server it replaces a notice only while it shows it, closes notices when asked or when they
// expire (telling NotificationClosed), and reads bodies as markup unless told not to.
// Usage: dbusdesk [--answer-after MS] [--expire-after MS] [--refuse TEXT] [--plain-bodies]
//   --answer-after MS   notifications answered MS late; a negative MS: never answered
//   --expire-after MS   each notice closes MS after it was last shown or replaced (reason 1, expired)
//   --refuse TEXT       a notification whose summary holds TEXT is told, then answered with an error
//   --plain-bodies      no "body-markup" among the capabilities
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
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

namespace {
// Pixels as the image-data hint (iiibiiay) carries them, checked as a server must before drawing them.
QString pixels(const QVariant &hint)
{
    if (!hint.canConvert<QDBusArgument>())
        return QStringLiteral("broken data: not a structure");
    const QDBusArgument argument = hint.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("(iiibiiay)"))
        return QStringLiteral("broken data: signature ") + argument.currentSignature();
    int width = 0, height = 0, rowBytes = 0, bits = 0, channels = 0;
    bool alpha = false;
    QByteArray data;
    argument.beginStructure();
    argument >> width >> height >> rowBytes >> alpha >> bits >> channels >> data;
    argument.endStructure();
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return QStringLiteral("broken data: %1x%2").arg(width).arg(height);
    if (bits != 8 || channels != (alpha ? 4 : 3))
        return QStringLiteral("broken data: %1 bits, %2 channels, alpha %3")
            .arg(bits)
            .arg(channels)
            .arg(alpha);
    if (rowBytes < width * channels)
        return QStringLiteral("broken data: rows of %1 bytes").arg(rowBytes);
    if (data.size() < qsizetype(rowBytes) * (height - 1) + width * channels)
        return QStringLiteral("broken data: %1 bytes").arg(data.size());
    return QStringLiteral("data %1x%2").arg(width).arg(height);
}

// A path or file: URI names a file; anything else is a name in the icon theme.
QString file(const QString &pathOrName)
{
    const QString path =
        pathOrName.startsWith(QLatin1String("file://")) ? QUrl(pathOrName).toLocalFile() : pathOrName;
    if (!path.startsWith(QLatin1Char('/')))
        return QStringLiteral("name ") + pathOrName;
    return (QFileInfo(path).isFile() ? QStringLiteral("file ") : QStringLiteral("missing file ")) + path;
}

QString picture(const QString &icon, const QVariantMap &hints)
{
    for (const char *key : {"image-data", "image_data", "icon_data"}) {
        if (hints.contains(QLatin1String(key)))
            return pixels(hints.value(QLatin1String(key)));
    }
    for (const char *key : {"image-path", "image_path"}) {
        if (!hints.value(QLatin1String(key)).toString().isEmpty())
            return file(hints.value(QLatin1String(key)).toString());
    }
    return icon.isEmpty() ? QString() : file(icon);
}
} // namespace

class NotificationServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Options
    {
        int answerAfterMs = 0;
        int expireAfterMs = 0;
        QString refuse;
        bool bodyMarkup = true;
    };
    NotificationServer(const Options &options, QObject *parent) : QObject(parent), m_options(options) {}

public slots:
    uint Notify(const QString &application, uint replaces, const QString &icon, const QString &summary,
                const QString &body, const QStringList &, const QVariantMap &hints, int)
    {
        const QChar tab = QLatin1Char('\t');
        tell(QStringLiteral("notify ") + field(application) + tab + field(summary) + tab + field(body) + tab +
             QString::number(replaces) + tab + field(icon) + tab +
             field(hints.value(QStringLiteral("desktop-entry")).toString()) + tab +
             field(hints.value(QStringLiteral("category")).toString()) + tab + field(picture(icon, hints)));
        if (!m_options.refuse.isEmpty() && summary.contains(m_options.refuse)) {
            sendErrorReply(QStringLiteral("org.freedesktop.Notifications.Error.Refused"),
                           QStringLiteral("this notice is refused"));
            return 0;
        }
        // A replacement keeps the id of the notice it replaces while that is shown; a closed one is gone.
        const uint id = replaces && m_shown.contains(replaces) ? replaces : ++m_last;
        const quint64 shownAs = ++m_shows;
        m_shown.insert(id, shownAs);
        if (m_options.expireAfterMs > 0) {
            QTimer::singleShot(m_options.expireAfterMs, this, [this, id, shownAs] {
                if (m_shown.value(id) == shownAs)
                    close(id, 1);
            });
        }
        if (m_options.answerAfterMs == 0)
            return id;
        setDelayedReply(true);
        if (m_options.answerAfterMs > 0) {
            const QDBusMessage answer = message().createReply(id);
            QTimer::singleShot(m_options.answerAfterMs, this,
                               [answer] { QDBusConnection::sessionBus().send(answer); });
        }
        return 0;
    }
    QStringList GetCapabilities()
    {
        QStringList capabilities{QStringLiteral("body")};
        if (m_options.bodyMarkup)
            capabilities << QStringLiteral("body-markup");
        return capabilities;
    }
    // Told as "information", so that a caller knows every call it made before has been told.
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        tell(QStringLiteral("information"));
        vendor = QStringLiteral("tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("dbusdesk");
    }
    // Reason 3: closed by a call.
    void CloseNotification(uint id) { close(id, 3); }

signals:
    void NotificationClosed(uint id, uint reason);

private:
    void close(uint id, uint reason)
    {
        if (!m_shown.remove(id))
            return;
        tell(QStringLiteral("closed %1 %2").arg(id).arg(reason));
        emit NotificationClosed(id, reason);
    }

    Options m_options;
    uint m_last = 0;
    // Id → which showing it is, so that an expiry of an earlier showing leaves a replacement alone.
    QHash<uint, quint64> m_shown;
    quint64 m_shows = 0;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const auto value = [&arguments](const char *option) {
        const qsizetype at = arguments.indexOf(QLatin1String(option));
        return at > 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
    };
    NotificationServer::Options options;
    options.answerAfterMs = value("--answer-after").toInt();
    options.expireAfterMs = value("--expire-after").toInt();
    options.refuse = value("--refuse");
    options.bodyMarkup = !arguments.contains(QStringLiteral("--plain-bodies"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "dbusdesk: no session bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    const auto exportAll = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                           QDBusConnection::ExportAllProperties;
    auto *watcher = new Watcher(&app);
    auto *server = new NotificationServer(options, &app);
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

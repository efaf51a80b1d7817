// Tells the desktop's notification service (org.freedesktop.Notifications) who came and who went.
#include "ui/desktop/desktopnotifier.h"

#include "core/net/safename.h"
#include "ui/common/appicons.h"
#include "ui/desktop/appinfo.h"

#include <QDBusAbstractInterface>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QImage>
#include <QVariantMap>

#include <algorithm>
#include <vector>

namespace {
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Online = QStringLiteral("presence.online");
const QString Offline = QStringLiteral("presence.offline");

// A picture as notification services take it in the image-data hint: width, height, bytes per row,
// alpha, bits per sample, samples per pixel, then the rows of RGBA bytes.
QDBusArgument imageData(const QImage &picture)
{
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    QDBusArgument argument;
    argument.beginStructure();
    argument << rgba.width() << rgba.height() << int(rgba.bytesPerLine()) << true << 8 << 4
             << QByteArray(reinterpret_cast<const char *>(rgba.constBits()), rgba.sizeInBytes());
    argument.endStructure();
    return argument;
}
} // namespace

// The service as the bus shows it: the signal it sends when a notice is no longer shown.
class NotificationService : public QDBusAbstractInterface
{
    Q_OBJECT
public:
    NotificationService(const QDBusConnection &bus, QObject *parent)
        : QDBusAbstractInterface(Service, Path, "org.freedesktop.Notifications", bus, parent)
    {
    }
signals:
    void NotificationClosed(uint id, uint reason);
};

DesktopNotifier::DesktopNotifier(Clock *clock, QObject *parent)
    : QObject(parent), m_clock(clock), m_wake(clock->createTimer(this))
{
    connect(m_wake, &ClockTimer::timeout, this, &DesktopNotifier::tell);
}

DesktopNotifier::DesktopNotifier(const QDBusConnection &bus, Clock *clock, QObject *parent)
    : DesktopNotifier(clock, parent)
{
    m_bus = bus;
}

void DesktopNotifier::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled) {
        dropWaiting();
        // Changes while off go untold: the last notices no longer say what the names are.
        forgetWhatWasTold();
    }
}

void DesktopNotifier::personArrived(const QString &key)
{
    note(key, Change::Came);
}

void DesktopNotifier::personLeft(const QString &key)
{
    note(key, Change::Left);
}

// All a datagram costs: a look at what the name was last told as and what waits, and the timer armed when
// nothing waited. The name is made a line to show only when it is told.
void DesktopNotifier::note(const QString &key, Change change)
{
    if (!m_enabled || paused())
        return;
    const qint64 now = m_clock->nowMs();
    const QString bounded = key.size() > KeyLength ? key.left(KeyLength) : key;
    const auto found = m_waiting.find(bounded);
    if (found != m_waiting.end()) {
        if (change != found->since) {
            found->change = change;
            changed(now);
            return;
        }
        // Gone and back (or back and gone) before it was told: nothing to tell since the last notice.
        m_waiting.erase(found);
        if (!hasWaiting()) {
            m_gatherStart = -1;
            m_wake->stop();
        }
        return;
    }
    const auto told = m_told.constFind(bounded);
    const bool known = told != m_told.cend() && told->known;
    if (known && told->change == change)
        return;
    if (m_waiting.size() < MaxWaiting) {
        // Never told as anything: the name was what this change ends, there or not there.
        const Change since = known ? told->change : change == Change::Came ? Change::Left : Change::Came;
        m_waiting.insert(bounded, Waiting{change, since, m_order++});
    } else {
        ++(change == Change::Came ? m_moreCame : m_moreLeft);
    }
    changed(now);
}

void DesktopNotifier::changed(qint64 now)
{
    m_lastChange = now;
    if (m_gatherStart < 0)
        m_gatherStart = now;
    // Armed once per gathering, or sooner when it waits for a name's turn; when it fires before a quiet
    // moment, it waits on from there.
    if (!m_wake->isActive() || m_wakeAt > now + QuietMs)
        wake(QuietMs);
}

// A pause is a time, not a timer: its end needs nothing done, so it wakes nobody.
bool DesktopNotifier::paused() const
{
    return m_clock->nowMs() < m_pausedUntil;
}

void DesktopNotifier::wake(qint64 inMs)
{
    inMs = std::max<qint64>(inMs, 0);
    m_wakeAt = m_clock->nowMs() + inMs;
    m_wake->start(inMs);
}

bool DesktopNotifier::hasWaiting() const
{
    return !m_waiting.isEmpty() || m_moreCame > 0 || m_moreLeft > 0;
}

void DesktopNotifier::tell()
{
    if (!m_enabled || paused() || m_inFlight >= MaxCallsInFlight)
        return; // an answer starts the next round
    const qint64 now = m_clock->nowMs();
    if (m_gatherStart >= 0) {
        const qint64 end = std::min(m_lastChange + QuietMs, m_gatherStart + LongestGatherMs);
        if (now < end) {
            wake(end - now);
            return;
        }
    }
    if (!hasWaiting()) {
        m_gatherStart = -1;
        return;
    }
    if (m_capabilities != Capabilities::Known) {
        // Whether a body is read as markup decides how the names in it are written.
        if (m_capabilities == Capabilities::Unknown)
            askCapabilities();
        return;
    }
    m_gatherStart = -1;
    struct Due
    {
        QString key;
        Change change;
        quint64 order;
    };
    std::vector<Due> due;
    qint64 nextDue = -1;
    int came = m_moreCame, left = m_moreLeft;
    for (auto it = m_waiting.cbegin(); it != m_waiting.cend(); ++it) {
        ++(it->change == Change::Came ? came : left);
        const auto told = m_told.constFind(it.key());
        const qint64 dueAt = told == m_told.cend() ? now : told->at + PerNameMs;
        if (dueAt <= now)
            due.push_back({it.key(), it->change, it->order});
        else if (nextDue < 0 || dueAt < nextDue)
            nextDue = dueAt;
    }
    if (due.size() + std::size_t(m_moreCame + m_moreLeft) > std::size_t(SummaryAfter)) {
        const qint64 summaryDue = m_summaryTold ? m_summary.at + PerNameMs : now;
        if (summaryDue > now) {
            wake(summaryDue - now);
            return;
        }
        tellSummary(came, left);
        return;
    }
    std::sort(due.begin(), due.end(), [](const Due &a, const Due &b) { return a.order < b.order; });
    for (const Due &one : due) {
        if (m_inFlight >= MaxCallsInFlight || paused())
            return;
        m_waiting.remove(one.key);
        const QString name =
            safeLine(QStringView(one.key).mid(one.key.startsWith(QLatin1Char(' ')) ? 1 : 0), NameLength);
        const QString text =
            one.change == Change::Came ? tr("%1 is here").arg(name) : tr("%1 has left").arg(name);
        const uint replaces = m_told.value(one.key).id;
        remember(one.key, one.change, now);
        call(text, QString(), one.change == Change::Came ? Online : Offline, replaces, one.key);
    }
    if (nextDue >= 0 && !m_waiting.isEmpty() && !m_wake->isActive())
        wake(nextDue - now);
}

void DesktopNotifier::tellSummary(int came, int left)
{
    const qint64 now = m_clock->nowMs();
    const QString body = summaryBody();
    // A summary tells of each name in it, though not by name.
    for (auto it = m_waiting.cbegin(); it != m_waiting.cend(); ++it)
        remember(it.key(), it->change, now);
    m_waiting.clear();
    m_moreCame = m_moreLeft = 0;
    QString text;
    if (left == 0)
        text = tr("%n people came", "notification summary", came);
    else if (came == 0)
        text = tr("%n people left", "notification summary", left);
    else if (came > 1)
        text = tr("%n people came, %1 left", "notification summary", came).arg(left);
    else
        text = tr("%1 came, %n people left", "notification summary", left).arg(came);
    const QString category = left == 0 ? Online : came == 0 ? Offline : QStringLiteral("presence");
    m_summary.at = now;
    m_summaryTold = true;
    call(text, body, category, m_summary.id, std::nullopt);
}

// The first names of those who came and of those who left, in the order their changes came; escaped where
// the service reads the body as markup.
QString DesktopNotifier::summaryBody() const
{
    std::vector<std::pair<quint64, QString>> came, left;
    for (auto it = m_waiting.cbegin(); it != m_waiting.cend(); ++it)
        (it->change == Change::Came ? came : left).emplace_back(it->order, it.key());
    const auto line = [](std::vector<std::pair<quint64, QString>> &names, int more) {
        const auto shown = std::min<std::size_t>(names.size(), NamesInSummary);
        std::partial_sort(names.begin(), names.begin() + qsizetype(shown), names.end());
        QStringList list;
        for (std::size_t i = 0; i < shown; ++i) {
            const QString &key = names[i].second;
            list << safeLine(QStringView(key).mid(key.startsWith(QLatin1Char(' ')) ? 1 : 0), NameLength);
        }
        const int others = int(names.size() - shown) + more;
        return others > 0 ? tr("%1 and %n more", "names in a notification summary", others)
                                .arg(list.join(QStringLiteral(", ")))
                          : list.join(QStringLiteral(", "));
    };
    QStringList lines;
    if (!came.empty())
        lines << tr("Came: %1", "notification summary").arg(line(came, m_moreCame));
    if (!left.empty())
        lines << tr("Left: %1", "notification summary").arg(line(left, m_moreLeft));
    const QString body = lines.join(QLatin1Char('\n'));
    return m_bodyMarkup ? body.toHtmlEscaped() : body;
}

// Keeps the name's last notice for replacing; the names told longest ago make room.
void DesktopNotifier::remember(const QString &key, Change change, qint64 now)
{
    if (!m_told.contains(key) && m_told.size() >= MaxNames) {
        auto oldest = m_told.begin();
        for (auto it = m_told.begin(); it != m_told.end(); ++it)
            if (it->at < oldest->at)
                oldest = it;
        m_told.erase(oldest);
    }
    Told &told = m_told[key];
    told.at = now;
    told.change = change;
    told.known = true;
}

void DesktopNotifier::forgetWhatWasTold()
{
    for (Told &told : m_told)
        told.known = false;
}

void DesktopNotifier::dropWaiting()
{
    m_waiting.clear();
    m_moreCame = m_moreLeft = 0;
    m_gatherStart = -1;
    m_wake->stop();
}

// False, with the failure told, when there is no bus. The service's signals are followed from the first
// contact on.
bool DesktopNotifier::reachService()
{
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    if (!m_bus->isConnected()) {
        const QString why = m_bus->lastError().message();
        fail(why.isEmpty() ? tr("no session bus") : why);
        return false;
    }
    if (!m_service) {
        m_service = new NotificationService(*m_bus, this);
        connect(m_service, &NotificationService::NotificationClosed, this, &DesktopNotifier::closed);
    }
    return true;
}

void DesktopNotifier::askCapabilities()
{
    if (!reachService())
        return;
    m_capabilities = Capabilities::Asking;
    const QDBusMessage message =
        QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("GetCapabilities"));
    ++m_inFlight;
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(message, CallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        --m_inFlight;
        const QDBusPendingReply<QStringList> reply = *finished;
        if (reply.isError()) {
            m_capabilities = Capabilities::Unknown;
            fail(reply.error().message());
            return;
        }
        m_capabilities = Capabilities::Known;
        m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
        tell();
    });
}

// No key for a summary (a key may be empty).
void DesktopNotifier::call(const QString &summary, const QString &body, const QString &category,
                           uint replaces, const std::optional<QString> &key)
{
    if (!reachService())
        return;
    QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("Notify"));
    QVariantMap hints{{QStringLiteral("desktop-entry"), AppInfo::applicationId()},
                      {QStringLiteral("category"), category}};
    // Services draw a name the icon theme does not know as a broken picture, as when run from the build
    // folder: then the pixels go with the notice instead.
    const QString icon = installedTelephoneName();
    if (icon.isEmpty())
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(imageData(telephoneImage())));
    // The summary is plain text to every service; the body is written for the service as it reads it.
    message << QStringLiteral("TAVRIN") << replaces << icon << summary << body << QStringList() << hints
            << int(-1);
    // Never wait for the service on the user-interface thread; an unanswered call ends at the timeout.
    const QDBusPendingCall pending = m_bus->asyncCall(message, CallTimeoutMs);
    if (pending.isFinished()) {
        answered(pending, key);
        return;
    }
    ++m_inFlight;
    auto *watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, key](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                --m_inFlight;
                answered(*finished, key);
                // A round held back for this answer goes on now, or at its time.
                if (hasWaiting() && !m_wake->isActive())
                    tell();
            });
}

void DesktopNotifier::answered(const QDBusPendingCall &call, const std::optional<QString> &key)
{
    const QDBusPendingReply<uint> reply = call;
    if (reply.isError()) {
        fail(reply.error().message());
        return;
    }
    m_pauseMs = FirstPauseMs;
    if (!key) {
        m_summary.id = reply.value();
        return;
    }
    const auto told = m_told.find(*key);
    if (told != m_told.end())
        told->id = reply.value();
}

// A notice the service no longer shows is not replaced: some services would only change their history.
void DesktopNotifier::closed(uint id, uint)
{
    if (id == 0)
        return;
    if (m_summary.id == id)
        m_summary.id = 0;
    for (Told &told : m_told) {
        if (told.id == id)
            told.id = 0;
    }
}

// Stops telling for a while; the changes waiting are dropped, as they would be old news when told.
void DesktopNotifier::fail(const QString &reason)
{
    dropWaiting();
    // The notices not shown and the changes dropped leave the names as told unknown.
    forgetWhatWasTold();
    // The service may come back as another program.
    if (m_capabilities == Capabilities::Known)
        m_capabilities = Capabilities::Unknown;
    if (!paused()) {
        m_pausedUntil = m_clock->nowMs() + m_pauseMs;
        m_pauseMs = std::min(m_pauseMs * 2, LongestPauseMs);
    }
    if (m_failureReported)
        return;
    m_failureReported = true;
    emit failed(tr("Desktop notifications cannot be shown: %1").arg(reason));
}

#include "desktopnotifier.moc"

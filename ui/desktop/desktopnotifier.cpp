// Tells the desktop's notification service (org.freedesktop.Notifications) who came and who went.
#include "ui/desktop/desktopnotifier.h"

#include "core/net/safename.h"
#include "ui/desktop/appinfo.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <vector>

namespace {
const QString Online = QStringLiteral("presence.online");
const QString Offline = QStringLiteral("presence.offline");
} // namespace

DesktopNotifier::DesktopNotifier(QObject *parent)
    : QObject(parent), m_gather(new QTimer(this)), m_pause(new QTimer(this))
{
    m_gather->setSingleShot(true);
    m_pause->setSingleShot(true);
    connect(m_gather, &QTimer::timeout, this, &DesktopNotifier::tell);
    m_clock.start();
}

DesktopNotifier::DesktopNotifier(const QDBusConnection &bus, QObject *parent) : DesktopNotifier(parent)
{
    m_bus = bus;
}

void DesktopNotifier::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled) {
        m_waiting.clear();
        m_moreCame = m_moreLeft = 0;
        m_gather->stop();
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
    if (!m_enabled || m_pause->isActive())
        return;
    const QString bounded = key.size() > KeyLength ? key.left(KeyLength) : key;
    const auto told = m_told.constFind(bounded);
    const bool asTold = told != m_told.cend() && told->known && told->change == change;
    const auto found = m_waiting.find(bounded);
    if (found != m_waiting.end()) {
        if (!asTold) {
            found->change = change;
        } else {
            // Gone and back (or back and gone) before it was told: nothing new since the last notice.
            m_waiting.erase(found);
            if (m_waiting.isEmpty() && m_moreCame == 0 && m_moreLeft == 0)
                m_gather->stop();
            return;
        }
    } else if (asTold) {
        return;
    } else if (m_waiting.size() < MaxNames) {
        m_waiting.insert(bounded, Waiting{change, m_order++});
        // A name not waiting yet is told after the gathering time, not after another name's wait.
        if (m_gather->isActive() && m_gather->remainingTime() > GatherMs)
            m_gather->start(GatherMs);
    } else {
        ++(change == Change::Came ? m_moreCame : m_moreLeft);
    }
    if (!m_gather->isActive())
        m_gather->start(GatherMs);
}

void DesktopNotifier::tell()
{
    if (!m_enabled || m_pause->isActive() || m_inFlight >= MaxCallsInFlight)
        return; // an answer starts the next round
    const qint64 now = m_clock.elapsed();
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
            m_gather->start(int(summaryDue - now));
            return;
        }
        tellSummary(came, left);
        return;
    }
    std::sort(due.begin(), due.end(), [](const Due &a, const Due &b) { return a.order < b.order; });
    for (const Due &one : due) {
        if (m_inFlight >= MaxCallsInFlight || m_pause->isActive())
            return;
        m_waiting.remove(one.key);
        const QString name =
            safeLine(QStringView(one.key).mid(one.key.startsWith(QLatin1Char(' ')) ? 1 : 0), NameLength);
        const QString text =
            one.change == Change::Came ? tr("%1 is here").arg(name) : tr("%1 has left").arg(name);
        const uint replaces = m_told.value(one.key).id;
        remember(one.key, one.change, now);
        call(text, one.change == Change::Came ? Online : Offline, replaces, one.key);
    }
    if (nextDue >= 0 && !m_waiting.isEmpty() && !m_gather->isActive())
        m_gather->start(int(nextDue - now));
}

void DesktopNotifier::tellSummary(int came, int left)
{
    const qint64 now = m_clock.elapsed();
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
    call(text, category, m_summary.id, std::nullopt);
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

// No key for a summary (a key may be empty). False when no call could be made.
bool DesktopNotifier::call(const QString &summary, const QString &category, uint replaces,
                           const std::optional<QString> &key)
{
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    if (!m_bus->isConnected()) {
        const QString why = m_bus->lastError().message();
        fail(why.isEmpty() ? tr("no session bus") : why);
        return false;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), AppInfo::applicationId()},
                            {QStringLiteral("category"), category}};
    // The summary is shown as plain text by the service; the body, which may be marked up, stays empty.
    message << QStringLiteral("TAVRIN") << replaces << AppInfo::applicationId() << summary << QString()
            << QStringList() << hints << int(-1);
    // Never wait for the service on the user-interface thread; an unanswered call ends at the timeout.
    const QDBusPendingCall pending = m_bus->asyncCall(message, CallTimeoutMs);
    if (pending.isFinished()) {
        answered(pending, key);
        return true;
    }
    ++m_inFlight;
    auto *watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, key](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                --m_inFlight;
                answered(*finished, key);
                if (!m_waiting.isEmpty() && !m_gather->isActive())
                    m_gather->start(0);
            });
    return true;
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

// Stops telling for a while; the changes waiting are dropped, as they would be old news when told.
void DesktopNotifier::fail(const QString &reason)
{
    m_waiting.clear();
    m_moreCame = m_moreLeft = 0;
    m_gather->stop();
    // The notices not shown and the changes dropped leave the names as told unknown.
    forgetWhatWasTold();
    if (!m_pause->isActive()) {
        m_pause->start(m_pauseMs);
        m_pauseMs = std::min(m_pauseMs * 2, LongestPauseMs);
    }
    if (m_failureReported)
        return;
    m_failureReported = true;
    emit failed(tr("Desktop notifications cannot be shown: %1").arg(reason));
}

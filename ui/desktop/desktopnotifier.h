// Tells the desktop's notification service (org.freedesktop.Notifications) who came and who went.
#pragma once

#include "core/clock/clock.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <limits>
#include <optional>

class QDBusPendingCall;
class NotificationService;

// However fast names come and go, the service sees a bounded trickle: changes are gathered until a quiet
// moment and told at most once per name every few seconds (each replacing that name's notice while the
// service still shows it), many at once as one summary, with a bound on calls waiting for an answer, and a
// pause after the service could not be reached. A name that is back to what it was last told as (or to not
// being there, when it was never told) before its change was told is not told at all.
class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    // Changes are told once none has come for this long, so that a room of people arriving together is told
    // at once...
    static constexpr int QuietMs = 1500;
    // ...but never later than this after the first change not told yet, however steadily changes come.
    static constexpr int LongestGatherMs = 5000;
    // A name is told about at most once in this time; a later change waits, and only its last state is told.
    static constexpr int PerNameMs = 4000;
    // More changes than this at once are told as one summary.
    static constexpr int SummaryAfter = 3;
    // Names shown in a summary's body, for those who came and for those who left.
    static constexpr int NamesInSummary = 3;
    // Calls to the service waiting for an answer; further changes wait and are gathered meanwhile.
    static constexpr int MaxCallsInFlight = 2;
    // A call unanswered after this is given up, and counts as a failure.
    static constexpr int CallTimeoutMs = 3000;
    // After a failure nothing is told for this long, doubling with each failure in a row up to the longest;
    // a notice the service took starts again from the first.
    static constexpr int FirstPauseMs = 5000;
    static constexpr int LongestPauseMs = 5 * 60 * 1000;
    // Characters of a name in a notice.
    static constexpr int NameLength = 64;
    // Names whose last notice is remembered for replacing; the names told longest ago make room.
    static constexpr int MaxNames = 64;
    // Names whose change waits to be told; beyond, changes are only counted, one each.
    static constexpr int MaxWaiting = 4096;

    // Talks to the service on the session bus, where desktops run it. The bus is reached at the first notice,
    // so that a start never waits for it.
    explicit DesktopNotifier(Clock *clock = Clock::system(), QObject *parent = nullptr);
    explicit DesktopNotifier(const QDBusConnection &bus, Clock *clock = Clock::system(),
                             QObject *parent = nullptr);

    bool isEnabled() const { return m_enabled; }

public slots:
    void setEnabled(bool enabled);
    // Each takes a roster key as it arrived; the leading space of the key is not shown.
    void personArrived(const QString &key);
    void personLeft(const QString &key);

signals:
    // The service refused or was not there; reported once per run, the program works on without it.
    void failed(const QString &reason);

private:
    enum class Change : quint8
    {
        Came,
        Left
    };
    struct Waiting
    {
        Change change;
        // What the name was before its first change not told yet; a change back to it leaves nothing to tell.
        Change since;
        quint64 order;
    };
    struct Told
    {
        // The service's id of the notice while it shows it; 0 once it closed it.
        uint id = 0;
        qint64 at = 0;
        // What the name was last told as, by its own notice or a summary; unknown when that may not have
        // been shown.
        Change change = Change::Came;
        bool known = false;
    };
    enum class Capabilities : quint8
    {
        Unknown,
        Asking,
        Known
    };
    // A key is kept to this length: the leading space, the characters shown and one more, whose presence
    // shows as the ellipsis.
    static constexpr int KeyLength = NameLength + 2;

    void note(const QString &key, Change change);
    void changed(qint64 now);
    void wake(qint64 inMs);
    bool paused() const;
    bool hasWaiting() const;
    void tell();
    void tellSummary(int came, int left);
    QString summaryBody() const;
    bool reachService();
    void askCapabilities();
    void call(const QString &summary, const QString &body, const QString &category, uint replaces,
              const std::optional<QString> &key);
    void answered(const QDBusPendingCall &reply, const std::optional<QString> &key);
    void closed(uint id, uint reason);
    void fail(const QString &reason);
    void remember(const QString &key, Change change, qint64 now);
    void forgetWhatWasTold();
    void dropWaiting();

    Clock *m_clock;
    std::optional<QDBusConnection> m_bus;
    NotificationService *m_service = nullptr;
    Capabilities m_capabilities = Capabilities::Unknown;
    bool m_bodyMarkup = false;
    bool m_enabled = true;
    bool m_failureReported = false;
    // Key → its latest change not told yet.
    QHash<QString, Waiting> m_waiting;
    quint64 m_order = 0;
    int m_moreCame = 0;
    int m_moreLeft = 0;
    // The gathering of changes not told yet: when its first and its latest change came; -1 when none.
    qint64 m_gatherStart = -1;
    qint64 m_lastChange = -1;
    // Key → the service's id of its last notice, when and as what it was told.
    QHash<QString, Told> m_told;
    Told m_summary;
    bool m_summaryTold = false;
    int m_inFlight = 0;
    int m_pauseMs = FirstPauseMs;
    ClockTimer *m_wake;
    qint64 m_wakeAt = 0;
    // Calls wait until then after a failure; none while it is in the past.
    qint64 m_pausedUntil = std::numeric_limits<qint64>::min();
};

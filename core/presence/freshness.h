// When a listed name's repeated hellos stop: the names whose copies said hello again and again, at about one
// interval, and then stayed silent for three of those intervals; and, on the sending side, how soon the own
// next repeat must come so that no copy that hears it takes this one as gone.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <limits>

class Freshness
{
public:
    // Gaps between two hellos that count as one copy repeating: a little under the shortest interval a copy
    // repeats at, up to a little over the longest. Shorter gaps are the same hello heard twice or a button
    // pressed again; longer ones mean nothing about the copy's interval.
    static constexpr qint64 ShortestGapMs = 45 * 1000;
    static constexpr qint64 LongestGapMs = 66 * 60 * 1000;
    static constexpr int SilentIntervals = 3;
    static constexpr qint64 Never = std::numeric_limits<qint64>::max();

    // What one copy's hellos tell: when the last came, and the gap before it while it repeats.
    struct Heard
    {
        qint64 last = 0;
        // The gap between the last two hellos, while the name repeats; 0 while it does not.
        qint64 interval = 0;
        // Set when the name must be heard again by then whatever its interval says (after this copy slept).
        qint64 deadline = Never;
        // The interval came with the hello (a signed companion) and is not guessed from gaps.
        bool known = false;

        void hear(qint64 now);
        qint64 expiry() const
        {
            return std::min(deadline, interval ? last + SilentIntervals * interval : Never);
        }
    };

    // A hello for a listed name was heard at the time (milliseconds on any steady clock).
    void heard(const QString &key, qint64 now);
    // The same for a hello whose copy said it repeats every intervalMs (0: it does not repeat), as a signed
    // companion tells: that interval is taken as it is, whatever the gaps seen.
    void heardEvery(const QString &key, qint64 now, qint64 intervalMs);
    // The name is no longer listed.
    void forget(const QString &key);
    void clear();
    // The names silent for too long at the time; they are forgotten here.
    QStringList takeExpired(qint64 now);
    // The earliest time at which some name will have been silent for too long; Never when none repeats.
    qint64 nextExpiry() const;
    // Whether the name's hellos have shown an interval, and that interval (0 when none).
    bool repeats(const QString &key) const { return intervalOf(key) != 0; }
    qint64 intervalOf(const QString &key) const;
    // What is known of the name; null when nothing is.
    const Heard *find(QStringView key) const;
    // The name must be heard again by the time, or it goes (a later hello lifts this).
    void expectBy(const QString &key, qint64 deadline, qint64 now);

private:
    QHash<QString, Heard> m_heard;
    // The earliest expiry, or Never; recomputed only when the name that held it changes.
    mutable qint64 m_next = Never;
    mutable bool m_nextKnown = true;
};

// The sending side of the rule. A copy that hears this one keeps the gap between the last two hellos it heard
// and takes this copy as gone after three of them; any hello between two repeats (a press, a wake, an answer)
// can make that gap shorter. So the next repeat comes well before every hearer's deadline, as each of them
// saw the hellos: a hearer may have begun to listen at any hello, every contact heard every hello to all, and
// a contact that was answered heard its answers as well.
class RepeatPlan
{
public:
    // A hello went to every contact, or to one (an answer), at the time.
    void saidToAll(qint64 now);
    void saidTo(const QString &contact, qint64 now);
    // After a farewell nobody expects anything.
    void clear();
    // The latest time for the next hello to all: one interval after the last, and before any hearer's
    // deadline less a margin; Never when nothing was said.
    qint64 nextRepeat(qint64 intervalMs) const;

    // Of a hearer's deadline, the part left as room for the way and the clocks.
    static constexpr int MarginPercent = 10;
    // The views kept of one set of hearers; more only in a burst of presses far beyond a person's pace.
    static constexpr int MostViews = 64;

private:
    // What hearers who began to listen at different hellos make of the same hellos.
    using Views = QVector<Freshness::Heard>;
    static void hear(Views *views, qint64 now);
    static qint64 latest(const Views &views);

    Views m_all;
    qint64 m_lastToAll = -1;
    QHash<QString, Views> m_answered;
};

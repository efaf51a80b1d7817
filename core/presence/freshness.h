// When a listed name's repeated hellos stop: the names whose copies said hello again and again, at about one
// interval, and then stayed silent for three of those intervals.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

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

private:
    struct Heard
    {
        qint64 last = 0;
        // The gap between the last two hellos, while the name repeats; 0 while it does not.
        qint64 interval = 0;
        // The interval came with the hello and is not guessed from gaps.
        bool known = false;
    };
    qint64 expiryOf(const Heard &heard) const { return heard.last + SilentIntervals * heard.interval; }

    QHash<QString, Heard> m_heard;
    // The earliest expiry, or Never; recomputed only when the name that held it changes.
    mutable qint64 m_next = Never;
    mutable bool m_nextKnown = true;
};

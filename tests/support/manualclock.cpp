// A clock that moves only when the test says.
#include "manualclock.h"

#include <limits>

class ManualClock::Timer final : public ClockTimer
{
public:
    Timer(QObject *parent, ManualClock *clock) : ClockTimer(parent), m_clock(clock) {}
    void start(qint64 ms) override
    {
        // A negative interval counts as 0, so the timer is due at once. With now at 1000000,
        // start(-5) sets m_due to 1000000.
        m_due = m_clock->m_now + std::max<qint64>(ms, 0);
        // m_order settles ties between equal due times: the timer started first fires first.
        // Restarting a timer gives it a fresh, later order.
        m_order = ++m_clock->m_started;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    void fire()
    {
        // The timer is cleared before timeout() is emitted, so a slot connected to it may start it
        // again.
        m_active = false;
        emit timeout();
    }

    ManualClock *m_clock;
    qint64 m_due = 0;
    quint64 m_order = 0;
    bool m_active = false;
};

ClockTimer *ManualClock::createTimer(QObject *parent, Precision)
{
    auto *timer = new Timer(parent, this);
    m_timers.append(timer);
    return timer;
}

qint64 ManualClock::nextDue() const
{
    qint64 due = -1;
    // m_timers holds QPointers, so deleted timers read as null and are skipped. The list itself is
    // never pruned.
    for (const auto &timer : m_timers) {
        if (timer && timer->m_active && (due < 0 || timer->m_due < due))
            due = timer->m_due;
    }
    return due;
}

int ManualClock::activeTimers() const
{
    int active = 0;
    for (const auto &timer : m_timers)
        active += timer && timer->m_active ? 1 : 0;
    return active;
}

bool ManualClock::fireNext()
{
    Timer *next = nullptr;
    for (const auto &timer : m_timers) {
        if (timer && timer->m_active &&
            (!next || timer->m_due < next->m_due ||
             (timer->m_due == next->m_due && timer->m_order < next->m_order)))
            next = timer;
    }
    if (!next)
        return false;
    // The clock stands at the timer's due time while it fires and never moves back.
    m_now = std::max(m_now, next->m_due);
    next->fire();
    return true;
}

void ManualClock::advance(qint64 ms)
{
    const qint64 end = m_now + ms;
    for (;;) {
        // nextDue is asked again each round, so timers that a firing slot starts inside the window
        // fire too. For example, advance(100) from 1000000 fires A at 1000050. If A starts B for
        // 30 ms, B is due at 1000080 and fires as well, and m_now ends at 1000100.
        const qint64 due = nextDue();
        if (due < 0 || due > end)
            break;
        fireNext();
    }
    m_now = end;
}

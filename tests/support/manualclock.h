// A clock that moves only when the test says: advance() fires every timer that falls due, in order of due
// time, with the clock standing at that time.
#pragma once

#include "core/clock/clock.h"

#include <QList>
#include <QPointer>

class ManualClock final : public Clock
{
public:
    explicit ManualClock(qint64 startMs = 1'000'000) : m_now(startMs) {}

    qint64 nowMs() const override { return m_now; }
    ClockTimer *createTimer(QObject *parent, Precision precision = Precision::Coarse) override;

    // Moves time on by ms, firing what falls due on the way (also timers started by those that fire).
    void advance(qint64 ms);
    // Moves to the next due time and fires what is due then; false when no timer runs.
    bool fireNext();
    // The due time of the earliest running timer, or -1 when none runs.
    qint64 nextDue() const;
    // Running timers.
    int activeTimers() const;

private:
    class Timer;
    QList<QPointer<Timer>> m_timers;
    qint64 m_now;
    quint64 m_started = 0;
};

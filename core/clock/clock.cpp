// The system's steady clock and Qt's timers behind the Clock interface.
#include "core/clock/clock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

class SystemTimer final : public ClockTimer
{
public:
    SystemTimer(QObject *parent, Clock::Precision precision) : ClockTimer(parent), m_timer(new QTimer(this))
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(precision == Clock::Precision::Precise  ? Qt::PreciseTimer
                              : precision == Clock::Precision::Coarse ? Qt::CoarseTimer
                                                                      : Qt::VeryCoarseTimer);
        connect(m_timer, &QTimer::timeout, this, &ClockTimer::timeout);
    }
    void start(qint64 ms) override
    {
        // QTimer takes an int, so the delay is clamped: a negative delay fires at once as 0, and
        // 3,000,000,000 ms is cut to 2,147,483,647 (about 24.8 days); QTimer restarts an active
        // timer, which keeps the restart rule of start().
        m_timer->start(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
    }
    void stop() override { m_timer->stop(); }
    bool isActive() const override { return m_timer->isActive(); }

private:
    QTimer *m_timer;
};

class SystemClock final : public Clock
{
public:
    // Counting starts when the clock is built, so nowMs() is the time since the first call to
    // system().
    SystemClock() { m_started.start(); }
    qint64 nowMs() const override { return m_started.elapsed(); }
    ClockTimer *createTimer(QObject *parent, Precision precision) override
    {
        return new SystemTimer(parent, precision);
    }

private:
    QElapsedTimer m_started;
};

} // namespace

Clock *Clock::system()
{
    // Built on the first call and kept until the program exits; every caller gets the same clock.
    static SystemClock clock;
    return &clock;
}

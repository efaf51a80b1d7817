// Time as the presence rules and the notifier read it: a steady clock and one-shot timers on it. The program
// runs on the system's; tests hand an object of their own to the constructors and move time themselves.
#pragma once

#include <QObject>

class ClockTimer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Fires timeout() once, this many milliseconds from now; a start while running starts again.
    virtual void start(qint64 ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void timeout();
};

class Clock
{
public:
    // How exact a timer needs to be: to the millisecond, or within a few percent, or within a second or so,
    // which lets the system gather wake-ups.
    enum class Precision
    {
        Precise,
        Coarse,
        VeryCoarse
    };

    virtual ~Clock() = default;

    // Milliseconds on a steady clock that never goes back; only differences mean anything.
    virtual qint64 nowMs() const = 0;
    // A single-shot timer on this clock, owned by the parent.
    virtual ClockTimer *createTimer(QObject *parent, Precision precision = Precision::Coarse) = 0;

    // The system's steady clock and Qt's timers; lives as long as the program.
    static Clock *system();
};

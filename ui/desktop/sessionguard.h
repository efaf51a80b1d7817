// Hears the ends of a run from outside (SIGTERM, SIGHUP, SIGINT, the session manager) and reports one.
#pragma once

#include <QObject>

class QSocketNotifier;

class SessionGuard : public QObject
{
    Q_OBJECT
public:
    // Takes over SIGTERM, SIGHUP and SIGINT and watches the application for the session's end. Only one
    // guard may exist at a time; the signals go back to their former handling when it is destroyed.
    explicit SessionGuard(QObject *parent = nullptr);
    ~SessionGuard() override;

    // False when the signals could not be taken over; errorString() says why.
    bool isActive() const { return m_active; }
    QString errorString() const { return m_error; }

signals:
    // The program is asked to end by the system: a signal, or the session ending. Reported once.
    void endRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readSignal();
    void report();

    QSocketNotifier *m_notifier = nullptr;
    bool m_active = false;
    bool m_reported = false;
    QString m_error;
};

// Hears the ends of a run from outside (SIGTERM, SIGHUP, SIGINT, the session manager) and reports one.
#include "ui/desktop/sessionguard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr std::array<int, 3> EndSignals{SIGTERM, SIGHUP, SIGINT};

// Written by the signal handler, read on the user-interface thread.
int signalPipe[2] = {-1, -1};
struct sigaction previousActions[EndSignals.size()];

void onEndSignal(int number)
{
    const int savedErrno = errno;
    const char byte = char(number);
    // Nothing else is safe in a signal handler; a full pipe already holds a request to end.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}
} // namespace

SessionGuard::SessionGuard(QObject *parent) : QObject(parent)
{
    // The session manager's "die" reaches the application as a spontaneous Quit event; the windows would
    // otherwise be closed as by their close boxes.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);

    if (signalPipe[0] != -1) {
        m_error = tr("Another guard already handles the signals.");
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
        m_error = tr("No channel for signals: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        signalPipe[0] = signalPipe[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SessionGuard::readSignal);

    struct sigaction action = {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < EndSignals.size(); ++i) {
        if (::sigaction(EndSignals[i], &action, &previousActions[i]) != 0) {
            m_error = tr("Signal %1 cannot be handled: %2")
                          .arg(EndSignals[i])
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        // A signal that whoever started the program chose to ignore (nohup, a background job) stays ignored.
        if (previousActions[i].sa_handler == SIG_IGN)
            ::sigaction(EndSignals[i], &previousActions[i], nullptr);
    }
    m_active = true;
}

SessionGuard::~SessionGuard()
{
    if (!m_notifier)
        return;
    for (std::size_t i = 0; i < EndSignals.size(); ++i)
        ::sigaction(EndSignals[i], &previousActions[i], nullptr);
    delete m_notifier;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

bool SessionGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit && event->spontaneous())
        report();
    return QObject::eventFilter(watched, event);
}

void SessionGuard::readSignal()
{
    char bytes[16];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    report();
}

void SessionGuard::report()
{
    if (m_reported)
        return;
    m_reported = true;
    emit endRequested();
}

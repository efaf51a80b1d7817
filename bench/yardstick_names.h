// For the yardsticks that list names: a UDP socket on the given port whose notifier does one read per
// wake-up and tells each hello or farewell, with none of the program's checks.
#pragma once

#include <QByteArray>
#include <QSocketNotifier>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class NameListener
{
public:
    // hello is true for a name arriving, false for one leaving. Ends the program when the port is taken.
    NameListener(quint16 port, std::function<void(const QString &, bool hello)> told)
        : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)), m_buffer(65536, '\0'),
          m_told(std::move(told))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            std::perror("yardstick: cannot bind the port");
            std::exit(1);
        }
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, [this] {
            const ssize_t size = ::recv(m_fd, m_buffer.data(), size_t(m_buffer.size()), 0);
            if (size < 3)
                return;
            const QString name = QString::fromUtf8(m_buffer.constData() + 3, int(size) - 3);
            if (m_buffer.startsWith("###"))
                m_told(name, true);
            else if (m_buffer.startsWith("***"))
                m_told(name, false);
        });
    }
    ~NameListener()
    {
        delete m_notifier;
        ::close(m_fd);
    }
    NameListener(const NameListener &) = delete;
    NameListener &operator=(const NameListener &) = delete;

private:
    int m_fd;
    QByteArray m_buffer;
    std::function<void(const QString &, bool)> m_told;
    QSocketNotifier *m_notifier = nullptr;
};

// The port from the command line: --port N.
inline quint16 portArgument(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--port")
            return quint16(std::atoi(argv[i + 1]));
    }
    std::fputs("usage: <yardstick> --port N\n", stderr);
    std::exit(2);
}

// Tells when the computer's network comes back after it was down, from the kernel's own address and link
// events: no polling, and nothing at all while nothing changes.
#include "ui/desktop/networkwatcher.h"

#include "ui/common/shelllog.h"

#include <QNetworkInterface>
#include <QSocketNotifier>
#include <QTimer>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace {
// Addresses come and go in bursts when a link comes up; the state is looked at once they have settled.
constexpr int SettleMs = 1000;
} // namespace

bool NetworkWatcher::isUp()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const auto flags = interface.flags();
        if (flags.testFlag(QNetworkInterface::IsLoopBack) || !flags.testFlag(QNetworkInterface::IsUp) ||
            !flags.testFlag(QNetworkInterface::IsRunning))
            continue;
        const auto entries = interface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (!entry.ip().isNull() && !entry.ip().isLinkLocal())
                return true;
        }
    }
    return false;
}

NetworkWatcher::NetworkWatcher(QObject *parent) : QObject(parent), m_settle(new QTimer(this))
{
    m_settle->setSingleShot(true);
    m_settle->setInterval(SettleMs);
    connect(m_settle, &QTimer::timeout, this, &NetworkWatcher::settle);
    m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        qCWarning(lcShell).noquote() << "The network coming back is not followed:" << std::strerror(errno);
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_up = isUp();
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &NetworkWatcher::readEvents);
}

NetworkWatcher::~NetworkWatcher()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void NetworkWatcher::readEvents()
{
    // What changed matters less than that something did: the state is read again once it settles.
    std::array<char, 8192> buffer;
    while (::recv(m_fd, buffer.data(), buffer.size(), 0) > 0 || errno == ENOBUFS) {
    }
    if (!m_settle->isActive())
        m_settle->start();
}

void NetworkWatcher::settle()
{
    const bool up = isUp();
    if (up == m_up)
        return;
    m_up = up;
    qCDebug(lcShell) << (up ? "the network is back" : "the network is down");
    if (up)
        emit back();
}

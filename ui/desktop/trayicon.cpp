// The program's icon in the desktop's notification area: its menu, its tip, and the clicks that restore.
#include "ui/desktop/trayicon.h"

#include "core/net/safename.h"
#include "ui/common/appicons.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusServiceWatcher>
#include <QTimer>

namespace {
const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// Qt hands the icon to a StatusNotifierWatcher that reports a host, and to the X11 tray otherwise; it
// decides once, when the first icon is made. This asks the bus the same question.
bool panelHostsOverDBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(WatcherService))
        return false;
    QDBusInterface watcher(WatcherService, QStringLiteral("/StatusNotifierWatcher"), WatcherService, bus);
    return watcher.isValid() && watcher.property("IsStatusNotifierHostRegistered").toBool();
}

constexpr int NamesInTip = 3;
// Characters of each name in the tip: with three names at most, the whole tip stays a few lines long.
constexpr int NameLengthInTip = 64;
constexpr int HostCheckMs = 1000;
} // namespace

TrayIcon::TrayIcon(const QString &toolTip, QObject *parent) : QObject(parent), m_toolTip(toolTip) {}

// Making Qt's icon asks the session bus whether a panel takes icons over D-Bus, and the icon must be drawn:
// both wait until the icon is first shown, so that they cost the start nothing.
QSystemTrayIcon *TrayIcon::icon()
{
    if (m_icon)
        return m_icon;
    isHostedOverDBus();
    m_icon = new QSystemTrayIcon(telephoneIcon(), this);
    m_icon->setToolTip(shownToolTip());
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // In the X11 tray a single click only starts a double click. A D-Bus panel sends a click as a single
        // activation and never a double click, so there the activation must restore, or nothing would.
        if (reason == QSystemTrayIcon::DoubleClick ||
            (reason == QSystemTrayIcon::Trigger && isHostedOverDBus()))
            emit restoreRequested();
    });
    return m_icon;
}

bool TrayIcon::isHostedOverDBus() const
{
    if (!m_overDBus)
        m_overDBus = panelHostsOverDBus();
    return *m_overDBus;
}

bool TrayIcon::isAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QString TrayIcon::toolTipText(const QString &caption, const QStringList &rosterKeys)
{
    if (rosterKeys.isEmpty())
        return caption;
    QStringList names;
    for (const QString &key : rosterKeys.mid(0, NamesInTip))
        names.append(
            safeLine(QStringView(key).mid(key.startsWith(QLatin1Char(' ')) ? 1 : 0), NameLengthInTip));
    QString list = names.join(QStringLiteral(", "));
    const int others = int(rosterKeys.size()) - int(names.size());
    if (others > 0)
        list = tr("%1 and %n more", "names in the tray tip", others).arg(list);
    return caption + QLatin1Char('\n') + tr("%n present: %1", "tray tip", int(rosterKeys.size())).arg(list);
}

void TrayIcon::show()
{
    icon()->show();
    watchHost();
}

void TrayIcon::hide()
{
    if (m_hostCheck)
        m_hostCheck->stop();
    if (m_icon)
        m_icon->hide();
}

// A D-Bus panel is watched through the bus. Qt follows the X11 tray's selection owner itself and answers
// from what it knows, so asking it every second costs nothing.
void TrayIcon::watchHost()
{
    if (isHostedOverDBus()) {
        if (m_watcherGone)
            return;
        m_watcherGone = new QDBusServiceWatcher(WatcherService, QDBusConnection::sessionBus(),
                                                QDBusServiceWatcher::WatchForUnregistration, this);
        connect(m_watcherGone, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
            if (isShown())
                emit hostLost();
        });
        return;
    }
    if (!m_hostCheck) {
        m_hostCheck = new QTimer(this);
        m_hostCheck->setInterval(HostCheckMs);
        connect(m_hostCheck, &QTimer::timeout, this, [this] {
            if (!isAvailable()) {
                m_hostCheck->stop();
                emit hostLost();
            }
        });
    }
    m_hostCheck->start();
}

void TrayIcon::waitForHost(std::chrono::milliseconds atMost)
{
    if (!m_hostWait) {
        m_hostWait = new QTimer(this);
        m_hostWait->setInterval(HostCheckMs);
        connect(m_hostWait, &QTimer::timeout, this, [this] {
            if (isAvailable()) {
                m_hostWait->stop();
                emit hostAppeared();
            } else if (--m_waitsLeft <= 0) {
                m_hostWait->stop();
            }
        });
    }
    m_waitsLeft = int(atMost.count() / HostCheckMs);
    m_hostWait->start();
}

void TrayIcon::stopWaitingForHost()
{
    if (m_hostWait)
        m_hostWait->stop();
}

bool TrayIcon::isShown() const
{
    return m_icon && m_icon->isVisible();
}

void TrayIcon::setToolTip(const QString &toolTip)
{
    m_toolTip = toolTip;
    if (m_icon)
        m_icon->setToolTip(shownToolTip());
}

// A panel over D-Bus reads the tip as markup. The X11 tray's tip reads it as text: rich text is only
// guessed from the first line, which is the caption.
QString TrayIcon::shownToolTip() const
{
    return isHostedOverDBus() ? m_toolTip.toHtmlEscaped() : m_toolTip;
}

void TrayIcon::setContextMenu(QMenu *menu)
{
    m_menu = menu;
    if (m_icon)
        m_icon->setContextMenu(menu);
}

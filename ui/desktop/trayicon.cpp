// The program's icon in the desktop's notification area: its menu, its tip, and the clicks that restore.
#include "ui/desktop/trayicon.h"

#include "core/net/safename.h"
#include "ui/common/appicons.h"
#include "ui/desktop/trayhost.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>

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
} // namespace

TrayIcon::TrayIcon(const QString &toolTip, QObject *parent) : QObject(parent), m_toolTip(toolTip) {}

// Making Qt's icon asks the session bus whether a panel takes icons over D-Bus, and the icon must be drawn:
// both wait until the icon is first shown, so that they cost the start nothing.
QSystemTrayIcon *TrayIcon::icon()
{
    if (m_icon)
        return m_icon;
    host();
    m_overDBus = panelHostsOverDBus();
    m_available = hostedNow();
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

bool TrayIcon::isHostedOverDBus()
{
    return m_overDBus ? *m_overDBus : host()->hasDBusHost();
}

// Qt's own question (QSystemTrayIcon::isSystemTrayAvailable()) would make Qt choose the kind of notification
// area for good, before one may have come: it is never asked.
bool TrayIcon::isAvailable()
{
    host();
    return m_available;
}

TrayHost *TrayIcon::host()
{
    if (m_host)
        return m_host;
    m_host = new TrayHost(this);
    m_available = hostedNow();
    connect(m_host, &TrayHost::changed, this, [this] {
        const bool available = hostedNow();
        if (available == m_available)
            return;
        m_available = available;
        if (available)
            emit hostAppeared();
        else
            emit hostLost();
    });
    return m_host;
}

bool TrayIcon::hostedNow() const
{
    if (!m_overDBus)
        return m_host->hasDBusHost() || m_host->hasX11Tray();
    return *m_overDBus ? m_host->hasDBusHost() : m_host->hasX11Tray();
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
    emit aboutToShow();
    icon()->show();
}

void TrayIcon::hide()
{
    if (m_icon)
        m_icon->hide();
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
    return m_overDBus.value_or(false) ? m_toolTip.toHtmlEscaped() : m_toolTip;
}

void TrayIcon::setContextMenu(QMenu *menu)
{
    m_menu = menu;
    if (m_icon)
        m_icon->setContextMenu(menu);
}

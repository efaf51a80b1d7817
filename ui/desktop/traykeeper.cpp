// The main window's life in the notification area: going there, starting there, joining one that comes
// late, and coming back.
#include "ui/desktop/traykeeper.h"

#include "ui/desktop/trayicon.h"
#include "ui/desktop/x11window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

TrayKeeper::TrayKeeper(QWidget *window, const QString &toolTip)
    : QObject(window), m_window(window), m_icon(new TrayIcon(toolTip, this))
{
    m_window->installEventFilter(this);
    connect(m_icon, &TrayIcon::restoreRequested, this, &TrayKeeper::bringBack);
    // Without its notification area the icon cannot be reached: the window comes back by itself.
    connect(m_icon, &TrayIcon::hostLost, this, [this] {
        if (m_inTray)
            bringBack();
    });
    // A window sent to the tray while there was none goes there now: minimized, or kept shown for it.
    connect(m_icon, &TrayIcon::hostAppeared, this, [this] {
        if (!m_inTray && m_window->isVisible() && (m_window->isMinimized() || m_waitingShown))
            enterTray();
    });
}

// A Wayland client cannot take its window out of minimized, and cannot tell whether the compositor minimized
// it at all: there a window without a tray stays shown, so that "Alert Me " and a second start still reach it.
bool TrayKeeper::canBringBackMinimized()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void TrayKeeper::goToTray()
{
    if (m_inTray)
        return;
    if (m_icon->isAvailable()) {
        enterTray();
        return;
    }
    withoutTray();
}

void TrayKeeper::startInTray()
{
    if (m_icon->isAvailable()) {
        enterTray();
        return;
    }
    if (canBringBackMinimized()) {
        m_window->showMinimized();
        return;
    }
    // Shown as without --tray: nobody has pressed "OK" to be told why it stayed.
    m_waitingShown = true;
    m_window->show();
}

void TrayKeeper::withoutTray()
{
    if (canBringBackMinimized()) {
        m_window->setWindowState(m_window->windowState() | Qt::WindowMinimized);
        return;
    }
    m_waitingShown = true;
    emit trayMissing();
}

// The window is hidden straight away, never minimized first: what a window manager does with a minimized
// window it is then asked to forget is its own affair, and it comes back in its own time.
void TrayKeeper::enterTray()
{
    m_waitingShown = false;
    if (m_window->isVisible() && !m_window->isMinimized()) {
        // The place of the frame, which is what move() sets again.
        m_normalGeometry = QRect(m_window->pos(), m_window->size());
    }
    emit enteringTray();
    m_inTray = true;
    m_icon->show();
    m_window->hide();
}

void TrayKeeper::leaveTray()
{
    m_inTray = false;
    m_icon->hide();
}

void TrayKeeper::bringBack()
{
    m_waitingShown = false;
    const bool wasHidden = m_window->isHidden();
    if (wasHidden)
        X11Window::askToBeMappedNormal(m_window->windowHandle());
    m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_window->show();
    if (wasHidden && m_normalGeometry.isValid())
        m_window->move(m_normalGeometry.topLeft());
    m_window->raise();
    m_window->activateWindow();
    // The icon goes once the window is seen (see eventFilter), not before: a window manager may still keep
    // the window from the screen, and the icon is then the way back.
    if (m_inTray) {
        watchExposure();
        if (m_window->windowHandle()->isExposed())
            leaveTray();
    }
}

void TrayKeeper::windowClosing()
{
    m_waitingShown = false;
    leaveTray();
}

// Installing twice is harmless: Qt keeps one.
void TrayKeeper::watchExposure()
{
    m_window->windowHandle()->installEventFilter(this);
}

bool TrayKeeper::eventFilter(QObject *watched, QEvent *event)
{
    // While in the tray the window is the program's alone; what a window manager says of it then is old news.
    if (watched == m_window && event->type() == QEvent::WindowStateChange && !m_inTray &&
        m_window->isMinimized() && m_window->isVisible() && m_icon->isAvailable()) {
        // Minimized by the window manager (a task bar, a key): into the tray as with "OK", right after the
        // state change rather than inside it. Without a tray, asking starts following its coming.
        QTimer::singleShot(0, this, [this] {
            if (!m_inTray && m_window->isVisible() && m_window->isMinimized())
                enterTray();
        });
    }
    if (m_inTray && watched == m_window->windowHandle() && event->type() == QEvent::Expose &&
        m_window->isVisible()) {
        // Seen after the Expose event is handled, which is when Qt marks the window exposed.
        QTimer::singleShot(0, this, [this] {
            if (m_inTray && m_window->isVisible() && m_window->windowHandle()->isExposed() &&
                !m_window->isMinimized())
                leaveTray();
        });
    }
    return QObject::eventFilter(watched, event);
}

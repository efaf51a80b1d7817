// The main window's life in the notification area: going there, starting there, joining one that comes
// late, and coming back.
#pragma once

#include <QObject>
#include <QRect>

class QMenu;
class QWidget;
class TrayIcon;

class TrayKeeper : public QObject
{
    Q_OBJECT

public:
    // Keeps window, as its child; the icon's tip starts as toolTip.
    TrayKeeper(QWidget *window, const QString &toolTip);

    TrayIcon *icon() const { return m_icon; }
    // From going into the tray until the window is seen again; the icon is there all that time.
    bool isInTray() const { return m_inTray; }
    // The window's place and size when it went into the tray; invalid before it first did.
    QRect normalGeometry() const { return m_normalGeometry; }

    // "OK": into the tray. Without one the window is minimized where the platform can bring a minimized window
    // back, else it stays and trayMissing() is told; either way it goes into the tray when one comes.
    void goToTray();
    // The start with --tray: as "OK", from a window not shown yet, and without telling.
    void startInTray();
    // Back to normal and to the front, out of the tray if it is there.
    void bringBack();
    // The window closes: the icon goes.
    void windowClosing();

signals:
    // Right before the window hides into the tray.
    void enteringTray();
    // "OK" found no tray to go to, and the window stays shown.
    void trayMissing();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool canBringBackMinimized();
    void withoutTray();
    void enterTray();
    void leaveTray();
    void watchExposure();

    QWidget *m_window;
    TrayIcon *m_icon;
    QRect m_normalGeometry;
    bool m_inTray = false;
    // Sent to the tray while there was none, on a platform where the window stayed shown.
    bool m_waitingShown = false;
};

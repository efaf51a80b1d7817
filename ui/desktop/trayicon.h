// The program's icon in the desktop's notification area: its menu, its tip, and the clicks that restore.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QSystemTrayIcon>

#include <chrono>
#include <optional>

class QDBusServiceWatcher;
class QTimer;

class TrayIcon : public QObject
{
    Q_OBJECT

public:
    // The icon is the program's telephone. Nothing is handed to the desktop before the icon is first shown.
    explicit TrayIcon(const QString &toolTip, QObject *parent = nullptr);

    // False where the desktop has no notification area to show the icon in.
    static bool isAvailable();

    // The tip: the caption, then how many are present and the first of their names.
    static QString toolTipText(const QString &caption, const QStringList &rosterKeys);

    // True when the icon is handed to a panel over D-Bus (StatusNotifierItem) rather than the X11 tray. Asked
    // of the bus once, at the latest when the icon is first shown, which is when Qt decides too.
    bool isHostedOverDBus() const;

    // While shown, hostLost() tells when the notification area holding the icon goes away.
    void show();
    void hide();
    bool isShown() const;
    void setToolTip(const QString &toolTip);
    // The menu stays the caller's.
    void setContextMenu(QMenu *menu);

    // Asks every second, for at most the given time, whether a notification area has come, and tells
    // hostAppeared() once it has. Asking again starts the time again.
    void waitForHost(std::chrono::milliseconds atMost);
    void stopWaitingForHost();

signals:
    // A left double click in the X11 tray, or the single activation a D-Bus panel sends for a click.
    void restoreRequested();
    void hostLost();
    void hostAppeared();

private:
    QSystemTrayIcon *icon();
    QString shownToolTip() const;
    void watchHost();

    QString m_toolTip;
    QPointer<QMenu> m_menu;
    QSystemTrayIcon *m_icon = nullptr;
    mutable std::optional<bool> m_overDBus;
    QTimer *m_hostCheck = nullptr;
    QDBusServiceWatcher *m_watcherGone = nullptr;
    QTimer *m_hostWait = nullptr;
    int m_waitsLeft = 0;
};

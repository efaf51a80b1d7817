// The program's icon in the desktop's notification area: its menu, its tip, and the clicks that restore.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QSystemTrayIcon>

#include <optional>

class TrayHost;

class TrayIcon : public QObject
{
    Q_OBJECT

public:
    // The icon is the program's telephone. Nothing is handed to the desktop before the icon is first shown.
    explicit TrayIcon(const QString &toolTip, QObject *parent = nullptr);

    // False where the desktop has no notification area to show the icon in, or only one of the other kind
    // than the icon was first shown in (Qt chooses the kind once per process). The first question starts
    // following the notification area's coming and going, by events.
    bool isAvailable();

    // The tip: the caption, then how many are present and the first of their names.
    static QString toolTipText(const QString &caption, const QStringList &rosterKeys);

    // True when the icon is handed to a panel over D-Bus (StatusNotifierItem) rather than the X11 tray. Fixed
    // when the icon is first shown, which is when Qt decides too; before that, what a first showing would do.
    bool isHostedOverDBus();

    // Makes Qt's icon, and with it Qt's once-only choice of the kind of notification area: the caller shows it
    // only where isAvailable().
    void show();
    void hide();
    bool isShown() const;
    void setToolTip(const QString &toolTip);
    // The menu stays the caller's.
    void setContextMenu(QMenu *menu);

signals:
    // show() is about to hand the icon to the desktop: what it shows can be brought up to date now.
    void aboutToShow();
    // A left double click in the X11 tray, or the single activation a D-Bus panel sends for a click.
    void restoreRequested();
    // isAvailable() changed, once it has been asked.
    void hostAppeared();
    void hostLost();

private:
    QSystemTrayIcon *icon();
    TrayHost *host();
    bool hostedNow() const;
    QString shownToolTip() const;

    QString m_toolTip;
    QPointer<QMenu> m_menu;
    QSystemTrayIcon *m_icon = nullptr;
    std::optional<bool> m_overDBus;
    TrayHost *m_host = nullptr;
    bool m_available = false;
};

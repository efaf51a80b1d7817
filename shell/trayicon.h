// The program's icon in the desktop's notification area: its menu, its tip, and the clicks that restore.
#pragma once

#include <QObject>
#include <QStringList>
#include <QSystemTrayIcon>

class QMenu;

class TrayIcon : public QObject
{
    Q_OBJECT

public:
    TrayIcon(const QIcon &icon, const QString &toolTip, QObject *parent = nullptr);

    // False where the desktop has no notification area to show the icon in.
    static bool isAvailable();

    // The tip: the caption, then how many are present and the first of their names.
    static QString toolTipText(const QString &caption, const QStringList &rosterKeys);

    // True when the icon is handed to a panel over D-Bus (StatusNotifierItem) rather than the X11 tray.
    bool isHostedOverDBus() const { return m_overDBus; }

    void show();
    void hide();
    bool isShown() const;
    void setToolTip(const QString &toolTip);
    // The menu stays the caller's.
    void setContextMenu(QMenu *menu);

signals:
    // A left double click in the X11 tray, or the single activation a D-Bus panel sends for a click.
    void restoreRequested();

private:
    QSystemTrayIcon *m_icon;
    bool m_overDBus;
};

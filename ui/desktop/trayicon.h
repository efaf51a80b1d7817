// The program's icon in the desktop's notification area: its menu, its tip, and the clicks that restore.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QSystemTrayIcon>

#include <optional>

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
    QSystemTrayIcon *icon();

    QString m_toolTip;
    QPointer<QMenu> m_menu;
    QSystemTrayIcon *m_icon = nullptr;
    mutable std::optional<bool> m_overDBus;
};

// The program's icon in the desktop's notification area; reports a left double click on it.
#pragma once

#include <QObject>
#include <QSystemTrayIcon>

class TrayIcon : public QObject
{
    Q_OBJECT

public:
    TrayIcon(const QIcon &icon, const QString &toolTip, QObject *parent = nullptr);

    // False where the desktop has no notification area to show the icon in.
    static bool isAvailable();

    void show();
    void hide();
    bool isShown() const;

signals:
    void doubleClicked();

private:
    QSystemTrayIcon *m_icon;
};

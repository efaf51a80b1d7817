// The main window: the roster box, Say Hello / OK / Exit, the menus, the own-name entry and the tray menu.
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QRect>

class HelpWindow;
class PeopleWindow;
class PresenceCore;
class QAction;
class QCheckBox;
class QLineEdit;
class QPushButton;
class RosterView;
class Settings;
class SettingsWindow;
class TrayIcon;
class TrayKeeper;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Shows and drives the core, which must outlive the window.
    explicit MainWindow(PresenceCore *core, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Brings the window back to normal and to the front, out of the tray if it is there.
    void bringBack();
    // The start with --tray: only the icon where there is a notification area, else the window as "OK" leaves
    // it without one, until one comes (a panel that starts after the program).
    void startInTray();
    // Sends the farewell and ends the program, as "Exit" does. When the contacts could not be read again, the
    // user is told first that the farewell went to the contacts read before.
    void exitAndSayGoodbye();
    // The session ends (logout, a signal): the farewell as "Exit" sends it, and the end, asking nobody.
    void endSession();

    PresenceCore *core() const { return m_core; }
    TrayIcon *trayIcon() const;

signals:
    // The program is to end with this status.
    void quitRequested(int status);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void buildMenus();
    void buildTrayMenu();
    void restorePlace();
    static QList<QRect> availableAreas();
    void storePlace();
    void alert();
    void showSettingsWindow();
    // The other windows answer F1 and Ctrl+Q as this one does.
    void shareWindowKeys(QWidget *window);
    void showSecondaryWindow(QWidget *window);
    QCheckBox *makeStartAtLoginBox();
    void sayHello();
    void openOwnNameEntry();
    void commitOwnName();
    void closeOwnNameEntry();
    void showStoreNotice(const QString &message);
    void setButtonsEnabled(bool enabled);
    void showPeopleWindow();
    void showHelpWindow();
    void tellTrayMissing();
    void storeTypedContacts();

    PresenceCore *m_core;
    TrayKeeper *m_tray;
    PeopleWindow *m_peopleWindow = nullptr;
    HelpWindow *m_helpWindow = nullptr;
    Settings *m_settings;
    SettingsWindow *m_settingsWindow = nullptr;
    // Says why "OK" left the window shown; open until the user closes it or a tray takes the window.
    QPointer<QMessageBox> m_trayMissingNote;

    RosterView *m_txtName;
    QLineEdit *m_txtNoteName;
    QPushButton *m_cmdAnounce;
    QPushButton *m_cmdOK;
    QPushButton *m_cmdExit;
    QAction *m_mnualert;
    QAction *m_mnuhelp = nullptr;
    QAction *m_keyQuit = nullptr;
    QAction *m_traySayHello = nullptr;
    QAction *m_trayExit = nullptr;
};

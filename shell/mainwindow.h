// The main window: the roster, Say Hello / OK / Exit, the menus, the own-name entry and the tray.
#pragma once

#include <QMainWindow>
#include <QRect>

#include <memory>

class Announcer;
class HelpWindow;
class IncomingHandler;
class PeopleSource;
class QAction;
class QLineEdit;
class QPushButton;
class RosterModule;
class RosterView;
class TrayIcon;
class UdpEndpoint;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Takes ownership of the data source and the endpoint.
    MainWindow(PeopleSource *source, UdpEndpoint *endpoint, const QString &computerName,
               QWidget *parent = nullptr);
    ~MainWindow() override;

    // Brings the window back to normal and to the front, out of the tray if it is there.
    void bringBack();

    RosterModule *roster() const { return m_roster; }
    TrayIcon *trayIcon() const { return m_tray; }

signals:
    // The program is to end with this status.
    void quitRequested(int status);

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void buildMenus();
    void sayHello();
    void exitAndSayGoodbye();
    void openOwnNameEntry();
    void commitOwnName();
    void setButtonsEnabled(bool enabled);
    void showPeopleWindow();
    void showHelpWindow();
    void goToTray();

    PeopleSource *m_source;
    UdpEndpoint *m_endpoint;
    QString m_computerName;
    RosterModule *m_roster;
    IncomingHandler *m_incoming;
    std::unique_ptr<Announcer> m_announcer;
    TrayIcon *m_tray;
    QWidget *m_peopleWindow = nullptr;
    HelpWindow *m_helpWindow = nullptr;
    QRect m_normalGeometry;

    RosterView *m_txtName;
    QLineEdit *m_txtNoteName;
    QPushButton *m_cmdAnounce;
    QPushButton *m_cmdOK;
    QPushButton *m_cmdExit;
    QAction *m_mnualert;
};

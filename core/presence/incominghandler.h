// Handles each arriving datagram: updates the roster and decides whether the window is to come back.
#pragma once

#include <QObject>
#include <QString>

class RosterModule;
class UdpEndpoint;

class IncomingHandler : public QObject
{
    Q_OBJECT
public:
    // Follows every datagram that the endpoint announces.
    IncomingHandler(UdpEndpoint *endpoint, RosterModule *roster, QObject *parent = nullptr);

    // The state of the "Alert Me " option.
    void setAlertEnabled(bool enabled);
    bool alertEnabled() const { return m_alertEnabled; }

    // The whole decision for one datagram's text.
    void handleText(const QString &text);

signals:
    // The main window is to be set to normal and made visible.
    void alertRequested();
    // A hello added this roster key; a farewell took a listed key out.
    void nameArrived(const QString &key);
    void nameLeft(const QString &key);

private:
    RosterModule *m_roster;
    bool m_alertEnabled = false;
};

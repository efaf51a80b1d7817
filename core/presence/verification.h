// Signed presence for a running copy: its own key signs a companion to every hello and farewell, and the
// verifier decides what arrives from contacts whose key is pinned, while the settings ask for it.
#pragma once

#include <QObject>

#include <memory>

class Announcer;
class Clock;
class ContactAddresses;
class Identity;
class IncomingHandler;
class PeopleDatabase;
class Pins;
class Settings;
class UdpEndpoint;
class Verifier;

class Verification : public QObject
{
    Q_OBJECT
public:
    // Everything given must outlive this object.
    Verification(IncomingHandler *incoming, Announcer *announcer, UdpEndpoint *endpoint,
                 PeopleDatabase *database, ContactAddresses *addresses, Settings *settings, Clock *clock,
                 QObject *parent = nullptr);
    ~Verification() override;

    // This copy's key: from now on every hello and farewell has its signed companion. None: none has.
    void setIdentity(std::unique_ptr<Identity> identity);
    Identity *identity() const { return m_identity.get(); }
    Verifier *verifier() const { return m_verifier; }
    Pins *pins() const { return m_pins.get(); }

private:
    void follow();

    IncomingHandler *m_incoming;
    Announcer *m_announcer;
    UdpEndpoint *m_endpoint;
    Settings *m_settings;
    std::unique_ptr<Pins> m_pins;
    Verifier *m_verifier;
    std::unique_ptr<Identity> m_identity;
};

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
    // The key could not be read or made, and why: told once the event loop runs, and nothing is signed.
    void refuseIdentity(const QString &reason);
    Identity *identity() const { return m_identity.get(); }
    Verifier *verifier() const { return m_verifier; }
    Pins *pins() const { return m_pins.get(); }

signals:
    // A sentence for the user: a contact's copy signs with another key, or this copy's key is unusable.
    void notice(const QString &message);

private:
    void follow();
    void tellRefusedKey(const QString &addressKey, const QString &fingerprint);

    IncomingHandler *m_incoming;
    Announcer *m_announcer;
    UdpEndpoint *m_endpoint;
    Settings *m_settings;
    ContactAddresses *m_addresses;
    std::unique_ptr<Pins> m_pins;
    Verifier *m_verifier;
    std::unique_ptr<Identity> m_identity;
};

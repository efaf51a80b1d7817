// What a running copy is, without any window: the endpoint, the roster, incoming handling, announcements,
// the answer rule and the contact store. Windows, the tray and the desktop ties observe and drive it.
#pragma once

#include "core/presence/freshness.h"

#include <QObject>
#include <QString>

#include <memory>

class Announcer;
class Clock;
class ClockTimer;
class ContactAddresses;
class IncomingHandler;
class PeopleDatabase;
class ContactStore;
class RosterModule;
class Settings;
class UdpEndpoint;
class Verification;

class PresenceCore : public QObject
{
    Q_OBJECT
public:
    enum class OwnNameResult
    {
        Stored,
        // The name does not fit into one hello.
        TooLong,
        // The name is kept with the first contact, and there is none.
        NoContact,
        // The contact file refused it; the reason is given.
        Failed
    };

    // Why this copy is away for a while without ending: each makes one farewell when it begins and one hello
    // when the last of them ends. The session lock is told by the login manager and by the screen saver; the
    // copy stays locked while either says so.
    enum class Absence
    {
        Asleep = 0x1,
        Locked = 0x2,
        ScreenLocked = 0x4
    };

    // Takes ownership of the open contact store and of the endpoint. Without settings, every option starts at
    // its default and nothing is remembered. Time is read from the clock (the system's without one), which
    // must outlive the core.
    PresenceCore(ContactStore *contacts, UdpEndpoint *endpoint, const QString &computerName,
                 Settings *settings = nullptr, Clock *clock = nullptr, QObject *parent = nullptr);
    ~PresenceCore() override;

    RosterModule *roster() const { return m_roster; }
    UdpEndpoint *endpoint() const { return m_endpoint; }
    // The contact store: the addresses told and the own name.
    ContactStore *contacts() const { return m_contacts; }
    // The contact file's one connection, which the People window shares.
    PeopleDatabase *database() const;
    Settings *settings() const { return m_settings; }
    // The addresses of every contact row, as the answer rule and "only my list" look them up.
    ContactAddresses *contactAddresses() const { return m_addresses.get(); }
    QString computerName() const { return m_computerName; }
    // Signed hellos and farewells: this copy's key, the pins and the verifier.
    Verification *verification() const { return m_verification; }

    // Each returns the number of datagrams handed to the system.
    int sayHello();
    int sayGoodbye();
    // Says hello when the user chose "Say Hello at start".
    void sayHelloIfChosenAtStart();

    // Since start this copy said hello (the button, the tray menu, at start or as an answer) and has not
    // said goodbye since: only then is anyone told of an absence or a return.
    bool hasSaidHello() const { return m_saidHello; }
    bool isAway() const { return m_away != 0; }
    // An absence begins (when its option is on): the farewell, as Exit says it, when it is the first one.
    // Returns the datagrams handed to the system.
    int leave(Absence why);
    // An absence ends: the hello again when no other absence remains.
    int comeBack(Absence why);
    // The computer woke up: the sleep ends (comeBack), and names heard before it are checked again (see
    // IncomingHandler::recheckAfterSleep).
    int wokeUp();
    // The network is back: the hello again, so that copies started meanwhile see this one, unless away.
    int helloAgain();
    // Handles one datagram's text as if it had just arrived.
    void handleText(const QString &text);

    // The own name as stored with the first contact; null when none is stored.
    QString storedOwnName();
    // The name announced: the own name as last read or stored, or the computer name where the file holds
    // none. A read of the file that fails never changes it.
    QString senderName() const;
    // Why the last Say Hello or goodbye could not read the contacts again, as a sentence for the user; empty
    // when it could.
    QString announceProblem() const;
    // Stores the own name with the first contact; an empty text stores the computer name. On failure, *error
    // tells why (Failed) or how much room a name has (TooLong, as the bytes allowed and the bytes taken).
    OwnNameResult setOwnName(const QString &typed, QString *error = nullptr, qsizetype *room = nullptr,
                             qsizetype *size = nullptr);

signals:
    // A hello added this roster key; a farewell took a listed key out.
    void nameArrived(const QString &key);
    void nameLeft(const QString &key);
    // With "Alert Me " on: someone new came, or someone went.
    void alertRequested();
    // The contact file was replaced or deleted while the program ran, and what was done: a sentence.
    void storeNotice(const QString &message);

private:
    int sayHelloToAll();
    int sayGoodbyeToAll();
    void answerHello();
    void followOptions();
    void repeatHello();
    void scheduleRepeat();

    UdpEndpoint *m_endpoint;
    ContactStore *m_contacts;
    QString m_computerName;
    Settings *m_settings;
    RosterModule *m_roster;
    IncomingHandler *m_incoming;
    std::unique_ptr<ContactAddresses> m_addresses;
    std::unique_ptr<Announcer> m_announcer;
    Clock *m_clock;
    bool m_saidHello = false;
    int m_away = 0;
    RepeatPlan m_plan;
    ClockTimer *m_repeat = nullptr;
    // The kind of the last announcement, for the sentence of announceProblem().
    bool m_lastWasHello = true;
    Verification *m_verification = nullptr;
};

// What a running copy is, without any window: the endpoint, the roster, incoming handling, announcements,
// the answer rule and the contact store.
#include "core/presence/presencecore.h"

#include "core/contacts/peopledatabase.h"
#include "core/contacts/peoplesource.h"
#include "core/net/presencemessage.h"
#include "core/net/udpendpoint.h"
#include "core/presence/announcer.h"
#include "core/presence/incominghandler.h"
#include "core/presence/rostermodule.h"
#include "core/settings/settings.h"

PresenceCore::PresenceCore(PeopleSource *contacts, UdpEndpoint *endpoint, const QString &computerName,
                           Settings *settings, QObject *parent)
    : QObject(parent), m_endpoint(endpoint), m_contacts(contacts), m_computerName(computerName),
      m_settings(settings ? settings : new Settings(this)), m_roster(new RosterModule(this)),
      m_incoming(new IncomingHandler(endpoint, m_roster, this)),
      m_announcer(std::make_unique<Announcer>(contacts, endpoint, computerName))
{
    m_contacts->setParent(this);
    // Say Hello, Exit and the own name need the first rows only.
    m_contacts->setRowLimit(Announcer::MaxAddresses);
    m_endpoint->setParent(this);

    m_incoming->setAlertEnabled(m_settings->alertMe());
    connect(m_settings, &Settings::alertMeChanged, m_incoming, &IncomingHandler::setAlertEnabled);
    connect(m_incoming, &IncomingHandler::alertRequested, this, &PresenceCore::alertRequested);
    connect(m_incoming, &IncomingHandler::nameArrived, this, &PresenceCore::nameArrived);
    connect(m_incoming, &IncomingHandler::nameLeft, this, &PresenceCore::nameLeft);
    connect(m_incoming, &IncomingHandler::nameArrived, this, &PresenceCore::answerHello);
    connect(m_contacts->database(), &PeopleDatabase::fileNotice, this, &PresenceCore::storeNotice);
}

PresenceCore::~PresenceCore() = default;

PeopleDatabase *PresenceCore::database() const
{
    return m_contacts->database();
}

int PresenceCore::sayHello()
{
    return m_announcer->sayHello();
}

int PresenceCore::sayGoodbye()
{
    return m_announcer->sayGoodbye();
}

void PresenceCore::sayHelloIfChosenAtStart()
{
    if (m_settings->sayHelloAtStart())
        sayHello();
}

void PresenceCore::handleText(const QString &text)
{
    m_incoming->handleText(text);
}

void PresenceCore::answerHello()
{
    if (m_settings->answerHellos())
        m_announcer->answerHello(m_endpoint->senderAddress());
}

QString PresenceCore::storedOwnName()
{
    m_contacts->refresh();
    m_contacts->moveFirst();
    const QVariant stored = m_contacts->value(QStringLiteral("NotifyName"));
    return stored.isValid() && !stored.isNull() ? stored.toString() : QString();
}

QString PresenceCore::senderName() const
{
    return m_announcer->senderName();
}

PresenceCore::OwnNameResult PresenceCore::setOwnName(const QString &typed, QString *error, qsizetype *room,
                                                     qsizetype *size)
{
    const QString name = typed.isEmpty() ? m_computerName : typed;
    const qsizetype roomLeft =
        UdpEndpoint::MaxDatagramSize -
        PresenceMessage::encode(PresenceMessage::compose(PresenceMessage::Kind::Hello, QString())).size();
    const qsizetype taken = name.toUtf8().size();
    if (room)
        *room = roomLeft;
    if (size)
        *size = taken;
    if (taken > roomLeft)
        return OwnNameResult::TooLong;
    if (!m_contacts->refresh()) {
        if (error)
            *error = m_contacts->lastError();
        return OwnNameResult::Failed;
    }
    if (!m_contacts->moveFirst())
        return OwnNameResult::NoContact;
    const bool stored = m_contacts->edit() && m_contacts->setValue(QStringLiteral("NotifyName"), name) &&
                        m_contacts->update();
    if (!stored) {
        if (error)
            *error = m_contacts->lastError();
        m_contacts->cancelUpdate();
        return OwnNameResult::Failed;
    }
    m_contacts->refresh();
    return OwnNameResult::Stored;
}

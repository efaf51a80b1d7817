// What a running copy is, without any window: the endpoint, the roster, incoming handling, announcements,
// the answer rule and the contact store.
#include "core/presence/presencecore.h"

#include "core/clock/clock.h"
#include "core/contacts/contactaddresses.h"
#include "core/contacts/contactstore.h"
#include "core/contacts/peopledatabase.h"
#include "core/net/presencemessage.h"
#include "core/net/safename.h"
#include "core/net/udpendpoint.h"
#include "core/presence/announcer.h"
#include "core/presence/incominghandler.h"
#include "core/presence/presencelog.h"
#include "core/presence/rostermodule.h"
#include "core/presence/verification.h"
#include "core/presence/verifier.h"
#include "core/settings/settings.h"

#include <QRandomGenerator>
#include <QTimer>

PresenceCore::PresenceCore(ContactStore *contacts, UdpEndpoint *endpoint, const QString &computerName,
                           Settings *settings, Clock *clock, QObject *parent)
    : QObject(parent), m_endpoint(endpoint), m_contacts(contacts), m_computerName(computerName),
      m_settings(settings ? settings : new Settings(this)), m_roster(new RosterModule(this)),
      m_incoming(new IncomingHandler(endpoint, m_roster, clock, this)),
      m_addresses(std::make_unique<ContactAddresses>(contacts->database())),
      m_announcer(std::make_unique<Announcer>(contacts, endpoint, computerName, m_addresses.get())),
      m_clock(clock ? clock : Clock::system())
{
    m_contacts->setParent(this);
    m_endpoint->setParent(this);

    m_incoming->setAlertEnabled(m_settings->alertMe());
    connect(m_settings, &Settings::alertMeChanged, m_incoming, &IncomingHandler::setAlertEnabled);
    connect(m_incoming, &IncomingHandler::alertRequested, this, &PresenceCore::alertRequested);
    connect(m_incoming, &IncomingHandler::nameArrived, this, &PresenceCore::nameArrived);
    connect(m_incoming, &IncomingHandler::nameLeft, this, &PresenceCore::nameLeft);
    connect(m_incoming, &IncomingHandler::nameArrived, this, &PresenceCore::answerHello);
    connect(m_contacts->database(), &PeopleDatabase::fileNotice, this, &PresenceCore::storeNotice);
    // A change stored through this copy's own store is seen by the next look-up at once.
    connect(m_contacts, &ContactStore::changed, this, [this] { m_addresses->invalidate(); });

    m_verification = new Verification(m_incoming, m_announcer.get(), m_endpoint, m_contacts->database(),
                                      m_addresses.get(), m_settings, m_clock, this);

    connect(m_settings, &Settings::onlyMyListChanged, this, &PresenceCore::followOptions);
    connect(m_settings, &Settings::keepFreshChanged, this, &PresenceCore::followOptions);
    connect(m_settings, &Settings::freshMinutesChanged, this, &PresenceCore::followOptions);
    followOptions();
    // Every contact's address is read once the event loop runs, as the own name and the first rows are read
    // above: answers and "only my list" then have them even when another program locks the file before the
    // first hello comes.
    ContactAddresses *addresses = m_addresses.get();
    QTimer::singleShot(0, this, [addresses] { addresses->size(); });
}

PresenceCore::~PresenceCore()
{
    m_verification->verifier()->keepCounters();
}

PeopleDatabase *PresenceCore::database() const
{
    return m_contacts->database();
}

// Every hello to all goes through here, so that the repeat plan and the answer watch see each one.
int PresenceCore::sayHelloToAll()
{
    m_lastWasHello = true;
    const int sent = m_announcer->sayHello();
    if (m_announcer->hasRead()) {
        m_plan.saidToAll(m_clock->nowMs());
        m_incoming->ownHelloSent();
    }
    scheduleRepeat();
    return sent;
}

int PresenceCore::sayGoodbyeToAll()
{
    m_lastWasHello = false;
    m_plan.clear();
    return m_announcer->sayGoodbye();
}

int PresenceCore::sayHello()
{
    // Saying hello by hand ends every absence: the user is here.
    m_away = 0;
    m_saidHello = true;
    return sayHelloToAll();
}

int PresenceCore::sayGoodbye()
{
    m_saidHello = false;
    scheduleRepeat();
    return sayGoodbyeToAll();
}

int PresenceCore::leave(Absence why)
{
    if (why == Absence::Asleep)
        m_verification->verifier()->keepCounters();
    const bool chosen =
        why == Absence::Asleep ? m_settings->leaveWhileAsleep() : m_settings->leaveWhileLocked();
    if (!chosen || (m_away & int(why)))
        return 0;
    const bool first = m_away == 0;
    m_away |= int(why);
    scheduleRepeat();
    if (!first || !m_saidHello)
        return 0;
    qCDebug(lcPresence) << (why == Absence::Asleep ? "going to sleep" : "screen locked")
                        << ": saying goodbye";
    return sayGoodbyeToAll();
}

int PresenceCore::comeBack(Absence why)
{
    if (!(m_away & int(why)))
        return 0;
    m_away &= ~int(why);
    if (m_away || !m_saidHello)
        return 0;
    qCDebug(lcPresence) << (why == Absence::Asleep ? "awake again" : "screen unlocked") << ": saying hello";
    return sayHelloToAll();
}

int PresenceCore::wokeUp()
{
    const int sent = comeBack(Absence::Asleep);
    m_incoming->recheckAfterSleep(sent > 0);
    return sent;
}

int PresenceCore::helloAgain()
{
    if (m_away || !m_saidHello || !m_settings->leaveWhileAsleep())
        return 0;
    qCDebug(lcPresence) << "the network is back: saying hello";
    return sayHelloToAll();
}

void PresenceCore::followOptions()
{
    if (m_settings->onlyMyList()) {
        ContactAddresses *addresses = m_addresses.get();
        m_incoming->setSenderFilter(
            [addresses](const QHostAddress &sender) { return addresses->contains(sender); });
    } else {
        m_incoming->setSenderFilter({});
    }
    m_incoming->setExpiryEnabled(m_settings->keepFresh());
    scheduleRepeat();
}

// One timer while repeating: an interval after the last hello to all, a little early by a random part of a
// tenth of it, so that copies started together do not stay in step, and sooner where a hello in between
// would otherwise make a hearer take this copy as gone (see RepeatPlan); none at all otherwise.
void PresenceCore::scheduleRepeat()
{
    const bool repeating = m_saidHello && !m_away && m_settings->keepFresh();
    if (!repeating) {
        if (m_repeat)
            m_repeat->stop();
        return;
    }
    if (!m_repeat) {
        m_repeat = m_clock->createTimer(this, Clock::Precision::Coarse);
        connect(m_repeat, &ClockTimer::timeout, this, &PresenceCore::repeatHello);
    }
    const qint64 interval = qint64(m_settings->freshMinutes()) * 60 * 1000;
    const qint64 early = QRandomGenerator::global()->bounded(int(interval / 10 + 1));
    const qint64 next = m_plan.nextRepeat(interval - early);
    const qint64 now = m_clock->nowMs();
    m_repeat->start(next == Freshness::Never ? interval - early : std::max<qint64>(next - now, 0));
}

void PresenceCore::repeatHello()
{
    if (!m_saidHello || m_away)
        return;
    sayHelloToAll();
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
    // An absent copy answers nobody: its farewell still stands.
    if (!m_settings->answerHellos() || m_away)
        return;
    const QHostAddress sender = m_endpoint->senderAddress();
    const qint64 now = m_clock->nowMs();
    if (!m_announcer->answerHello(sender, now))
        return;
    m_plan.saidTo(sender.toString(), now);
    m_saidHello = true;
    scheduleRepeat();
}

QString PresenceCore::storedOwnName()
{
    const QVariant stored = m_contacts->ownName();
    return stored.isValid() && !stored.isNull() ? stored.toString() : QString();
}

QString PresenceCore::senderName() const
{
    return m_announcer->senderName();
}

QString PresenceCore::announceProblem() const
{
    const QString reason = m_announcer->lastReadError();
    if (reason.isEmpty())
        return {};
    if (!m_announcer->hasRead())
        return (m_lastWasHello ? tr("Nobody was told you are here: the contact list could not be read.\n\n%1")
                               : tr("Nobody was told you are leaving: the contact list could not be read."
                                    "\n\n%1"))
            .arg(reason);
    return (m_lastWasHello
                ? tr("The contact list could not be read again, so your hello went to the contacts read "
                     "before, "
                     "as \"%1\".\n\n%2")
                : tr("The contact list could not be read again, so your goodbye went to the contacts read "
                     "before, as \"%1\".\n\n%2"))
        .arg(safeLine(senderName(), 80), reason);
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
    switch (m_contacts->setOwnName(name)) {
    case ContactStore::OwnNameResult::Stored:
        m_announcer->ownNameStored(name);
        return OwnNameResult::Stored;
    case ContactStore::OwnNameResult::NoRow:
        return OwnNameResult::NoContact;
    case ContactStore::OwnNameResult::Failed:
        break;
    }
    if (error)
        *error = m_contacts->lastError();
    return OwnNameResult::Failed;
}

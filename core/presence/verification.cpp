// Signed presence for a running copy: its own key signs a companion to every hello and farewell, and the
// verifier decides what arrives from contacts whose key is pinned, while the settings ask for it.
#include "core/presence/verification.h"

#include "core/contacts/contactaddresses.h"
#include "core/contacts/pins.h"
#include "core/net/udpendpoint.h"
#include "core/presence/announcer.h"
#include "core/presence/identity.h"
#include "core/presence/incominghandler.h"
#include "core/presence/presencelog.h"
#include "core/presence/verifier.h"
#include "core/settings/settings.h"

#include <QTimer>

Verification::Verification(IncomingHandler *incoming, Announcer *announcer, UdpEndpoint *endpoint,
                           PeopleDatabase *database, ContactAddresses *addresses, Settings *settings,
                           Clock *clock, QObject *parent)
    : QObject(parent), m_incoming(incoming), m_announcer(announcer), m_endpoint(endpoint),
      m_settings(settings), m_addresses(addresses), m_pins(std::make_unique<Pins>(database)),
      m_verifier(new Verifier(
          m_pins.get(), [addresses](const QHostAddress &sender) { return addresses->contains(sender); },
          clock, this))
{
    connect(m_verifier, &Verifier::released, m_incoming, &IncomingHandler::handleTextWithInterval);
    m_verifier->setHelloEffect([incoming](QStringView key, const QHostAddress &sender, qint64 intervalMs) {
        return incoming->helloEffect(key, sender, intervalMs);
    });
    connect(m_verifier, &Verifier::keyRefused, this, &Verification::tellRefusedKey);
    connect(m_settings, &Settings::verifyContactsChanged, this, &Verification::follow);
    follow();
}

// The handler and the announcer, with the hooks that lead here, go with the core at the same time.
Verification::~Verification() = default;

void Verification::follow()
{
    if (!m_settings->verifyContacts()) {
        m_incoming->setGate({});
        m_verifier->clear();
        return;
    }
    Verifier *verifier = m_verifier;
    UdpEndpoint *endpoint = m_endpoint;
    m_incoming->setGate([verifier, endpoint](const QByteArray &payload, const QHostAddress &sender) {
        // Anything else passes without its sender being read.
        if (!Verifier::worthLooking(payload))
            return false;
        return verifier->arrived(payload, sender.isNull() ? endpoint->senderAddress() : sender) ==
               Verifier::Verdict::Taken;
    });
}

void Verification::setIdentity(std::unique_ptr<Identity> identity)
{
    m_identity = std::move(identity);
    if (!m_identity) {
        m_announcer->setCompanionMaker({});
        return;
    }
    Identity *own = m_identity.get();
    Settings *settings = m_settings;
    m_announcer->setCompanionMaker([own, settings](PresenceMessage::Kind kind, const QByteArray &keyUtf8) {
        const bool hello = kind == PresenceMessage::Kind::Hello;
        const quint32 interval = hello && settings->keepFresh() ? quint32(settings->freshMinutes()) * 60 : 0;
        QString error;
        const QByteArray companion = own->companion(
            hello ? Companion::Kind::Hello : Companion::Kind::Farewell, keyUtf8, interval, &error);
        if (companion.isEmpty())
            qCWarning(lcPresence).noquote() << "no signed companion goes with this announcement:" << error;
        return companion;
    });
}

void Verification::refuseIdentity(const QString &reason)
{
    m_identity.reset();
    m_announcer->setCompanionMaker({});
    qCWarning(lcPresence).noquote() << reason;
    const QString message =
        tr("%1\n\nHellos and goodbyes go out without a signature until this is mended; contacts who "
           "verify this copy do not count them.")
            .arg(reason);
    QTimer::singleShot(0, this, [this, message] { emit notice(message); });
}

void Verification::tellRefusedKey(const QString &addressKey, const QString &fingerprint)
{
    const ContactAddresses::Contact *contact = m_addresses->find(QHostAddress(addressKey));
    const QString person = contact && !contact->person.trimmed().isEmpty() ? contact->person : addressKey;
    emit notice(
        tr("A hello or goodbye from %1 (%2) was signed with a new key, fingerprint %3, not with the "
           "key pinned to that address. It was not counted, and none will be until you accept the new "
           "key.\n\nIf %1 has set up a new computer, ask for their fingerprint (their People "
           "window shows it), compare it, and choose \"Accept New Key\" in the People window. Otherwise "
           "someone "
           "else may be sending in %1's name.")
            .arg(person, addressKey, fingerprint));
}

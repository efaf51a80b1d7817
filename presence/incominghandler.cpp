// Handles each arriving datagram: updates the roster and decides whether the window is to come back.
#include "presence/incominghandler.h"

#include "presence/presencemessage.h"
#include "presence/rostermodule.h"
#include "presence/udpendpoint.h"

IncomingHandler::IncomingHandler(UdpEndpoint *endpoint, RosterModule *roster, QObject *parent)
    : QObject(parent), m_roster(roster)
{
    connect(endpoint, &UdpEndpoint::dataArrived, this,
            [this, endpoint] { handleText(endpoint->readText()); });
}

void IncomingHandler::setAlertEnabled(bool enabled)
{
    m_alertEnabled = enabled;
}

void IncomingHandler::handleText(const QString &text)
{
    m_roster->IncomingText = text;
    const PresenceMessage::Parts parts = PresenceMessage::split(text);
    switch (PresenceMessage::recognise(parts.marker)) {
    case PresenceMessage::Kind::Farewell: {
        // A farewell brings the window back before the name goes, listed or not.
        if (m_alertEnabled)
            emit alertRequested();
        const bool listed = m_roster->isListed(parts.key);
        m_roster->RemoveName(parts.key);
        if (listed)
            emit nameLeft(parts.key);
        break;
    }
    case PresenceMessage::Kind::Hello: {
        const AddResult result = m_roster->AddName(parts.key);
        if (result != AddResult::Listed && m_alertEnabled)
            emit alertRequested();
        if (result == AddResult::Added)
            emit nameArrived(parts.key);
        break;
    }
    case PresenceMessage::Kind::Other:
        break;
    }
}

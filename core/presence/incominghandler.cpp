// Handles each arriving datagram: updates the roster and decides whether the window is to come back.
#include "core/presence/incominghandler.h"

#include "core/net/presencemessage.h"
#include "core/net/udpendpoint.h"
#include "core/presence/presencelog.h"
#include "core/presence/rostermodule.h"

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
    m_roster->setIncomingText(text);
    const PresenceMessage::Parts parts = PresenceMessage::split(text);
    switch (PresenceMessage::recognise(parts.marker)) {
    case PresenceMessage::Kind::Farewell: {
        qCDebug(lcPresence) << "received farewell" << text;
        // A farewell brings the window back before the name goes, listed or not.
        if (m_alertEnabled)
            emit alertRequested();
        if (m_roster->removeName(parts.key))
            emit nameLeft(parts.key);
        break;
    }
    case PresenceMessage::Kind::Hello: {
        const AddResult result = m_roster->addName(parts.key);
        qCDebug(lcPresence) << "received hello" << text
                            << (result == AddResult::Added    ? "added"
                                : result == AddResult::Listed ? "already listed"
                                                              : "not listed: the roster is full");
        if (result != AddResult::Listed && m_alertEnabled)
            emit alertRequested();
        if (result == AddResult::Added)
            emit nameArrived(parts.key);
        break;
    }
    case PresenceMessage::Kind::Other:
        qCDebug(lcPresence) << "received and ignored" << text << "(not a hello or a farewell)";
        break;
    }
}

// Handles each arriving datagram: updates the roster and decides whether the window is to come back.
#include "presence/incominghandler.h"

#include "presence/presencelog.h"
#include "presence/presencemessage.h"
#include "presence/rostermodule.h"
#include "presence/udpendpoint.h"

IncomingHandler::IncomingHandler(UdpEndpoint *endpoint, RosterModule *roster, QObject *parent)
    : QObject(parent), m_roster(roster)
{
    // The text is read inside the signal, because the endpoint's drain loop replaces its current
    // datagram with the next one as soon as the signal returns.
    connect(endpoint, &UdpEndpoint::dataArrived, this,
            [this, endpoint] { handleText(endpoint->readText()); });
}

void IncomingHandler::setAlertEnabled(bool enabled)
{
    m_alertEnabled = enabled;
}

void IncomingHandler::handleText(const QString &text)
{
    // The raw text is kept on the roster for every datagram, including ones ignored below.
    m_roster->IncomingText = text;
    const PresenceMessage::Parts parts = PresenceMessage::split(text);
    switch (PresenceMessage::recognise(parts.marker)) {
    case PresenceMessage::Kind::Farewell: {
        qCDebug(lcPresence) << "received farewell" << text;
        // A farewell brings the window back before the name goes, listed or not.
        if (m_alertEnabled)
            emit alertRequested();
        // RemoveName is false for an unlisted key or the empty key, so nameLeft is emitted only
        // for a name that was actually held.
        if (m_roster->RemoveName(parts.key))
            emit nameLeft(parts.key);
        break;
    }
    case PresenceMessage::Kind::Hello: {
        const AddResult result = m_roster->AddName(parts.key);
        qCDebug(lcPresence) << "received hello" << text
                            << (result == AddResult::Added    ? "added"
                                : result == AddResult::Listed ? "already listed"
                                                              : "not listed: the roster is full");
        // Added and Full both bring the window back. A hello from a name already listed does not,
        // so repeated hellos from present names stay quiet.
        if (result != AddResult::Listed && m_alertEnabled)
            emit alertRequested();
        // nameArrived is emitted only when a slot was actually filled, not when the roster was
        // full.
        if (result == AddResult::Added)
            emit nameArrived(parts.key);
        break;
    }
    case PresenceMessage::Kind::Other:
        // Anything that is neither a hello nor a farewell changes only IncomingText and is
        // otherwise just logged.
        qCDebug(lcPresence) << "received and ignored" << text << "(not a hello or a farewell)";
        break;
    }
}

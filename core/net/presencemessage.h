// Text of presence datagrams: composing, splitting, recognising, and the bytes on the wire.
#pragma once

#include <QByteArray>
#include <QString>

namespace PresenceMessage {

enum class Kind
{
    Hello,
    Farewell,
    Other
};

inline QString helloMarker()
{
    return QStringLiteral("###");
}
inline QString farewellMarker()
{
    return QStringLiteral("***");
}

// Marker, one space, name.
QString compose(Kind kind, const QString &name);

struct Parts
{
    QString marker; // the first three characters, fewer if the text is shorter
    QString key;    // the text from the fourth character on, empty if the text is shorter
};
Parts split(const QString &text);

// Compares the marker exactly with the farewell marker first, then with the hello marker.
Kind recognise(const QString &marker);

// Names travel as UTF-8; a payload that is not valid UTF-8 is read as Latin-1.
QByteArray encode(const QString &text);
QString decode(const QByteArray &payload);

} // namespace PresenceMessage

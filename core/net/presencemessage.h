// Text of presence datagrams: composing, splitting, recognising, and the bytes on the wire.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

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

// Views into the text, which must outlive them: a name tens of kilobytes long is not copied to be looked at.
struct Parts
{
    QStringView marker; // the first three characters, fewer if the text is shorter
    QStringView key;    // the text from the fourth character on, empty if the text is shorter
};
Parts split(QStringView text);

// Compares the marker exactly with the farewell marker first, then with the hello marker.
Kind recognise(QStringView marker);

// Names travel as UTF-8; a payload that is not valid UTF-8 is read as Latin-1.
QByteArray encode(const QString &text);
QString decode(const QByteArray &payload);
// The same into *text, whose memory is used again when nothing else holds it and it is large enough.
void decodeInto(const QByteArray &payload, QString *text);

} // namespace PresenceMessage

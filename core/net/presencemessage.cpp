// Text of presence datagrams: composing, splitting, recognising, and the bytes on the wire.
#include "core/net/presencemessage.h"

#include <QStringDecoder>

namespace PresenceMessage {

QString compose(Kind kind, const QString &name)
{
    const QString marker = kind == Kind::Farewell ? farewellMarker() : helloMarker();
    return marker + QLatin1Char(' ') + name;
}

Parts split(const QString &text)
{
    return {text.left(3), text.mid(3)};
}

Kind recognise(const QString &marker)
{
    if (marker == farewellMarker())
        return Kind::Farewell;
    if (marker == helloMarker())
        return Kind::Hello;
    return Kind::Other;
}

QByteArray encode(const QString &text)
{
    return text.toUtf8();
}

QString decode(const QByteArray &payload)
{
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(payload);
    if (utf8.hasError())
        return QString::fromLatin1(payload);
    return text;
}

} // namespace PresenceMessage

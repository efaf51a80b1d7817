// Text of presence datagrams: composing, splitting, recognising, and the bytes on the wire.
#include "core/net/presencemessage.h"

#include <QStringDecoder>

namespace PresenceMessage {

QString compose(Kind kind, const QString &name)
{
    // Every kind other than Farewell, Other included, gets the hello marker.
    const QString marker = kind == Kind::Farewell ? farewellMarker() : helloMarker();
    return marker + QLatin1Char(' ') + name;
}

Parts split(QStringView text)
{
    // For "### Ann" the key is " Ann", with the space compose put there; "##" gives marker "##"
    // and an empty key.
    return {text.left(3), text.size() > 3 ? text.mid(3) : QStringView()};
}

Kind recognise(QStringView marker)
{
    if (marker == u"***")
        return Kind::Farewell;
    if (marker == u"###")
        return Kind::Hello;
    return Kind::Other;
}

QByteArray encode(const QString &text)
{
    return text.toUtf8();
}

void decodeInto(const QByteArray &payload, QString *text)
{
    // UTF-8 never takes more characters than bytes.
    const qsizetype most = payload.size();
    // The old memory is written over only when no other QString shares it, so a text a listener
    // kept is left as it was.
    if (text->isDetached() && text->capacity() >= most)
        text->resize(most);
    else
        *text = QString(most, Qt::Uninitialized);
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QChar *const start = text->data();
    const QChar *end = utf8.appendToBuffer(start, payload);
    // On any error the whole payload is read again as Latin-1, one character per byte, so the
    // length is exactly most.
    if (utf8.hasError()) {
        for (qsizetype i = 0; i < most; ++i)
            start[i] = QLatin1Char(payload[i]);
        end = start + most;
    }
    // Cuts the text to the characters actually decoded.
    text->resize(end - start);
}

QString decode(const QByteArray &payload)
{
    QString text;
    decodeInto(payload, &text);
    return text;
}

} // namespace PresenceMessage

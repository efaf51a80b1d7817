// The signed companion datagram that goes with every hello and farewell: its bytes, made and taken apart.
#include "core/net/companion.h"

#include <QString>

#include <sodium.h>

#include <cstring>

namespace Companion {

namespace {

// The offsets follow the layout in the header, each adding the width of the field before it:
// DigestAt is 6 + 32 = 38, CounterAt 38 + 32 = 70, IntervalAt 70 + 8 = 78, and the assert checks
// that 78 + 4 is SignedSize, 82.
constexpr int KindAt = 5;
constexpr int KeyAt = 6;
constexpr int DigestAt = KeyAt + int(PublicKeySize);
constexpr int CounterAt = DigestAt + int(DigestSize);
constexpr int IntervalAt = CounterAt + 8;
static_assert(IntervalAt + 4 == SignedSize);
static_assert(crypto_sign_PUBLICKEYBYTES == PublicKeySize && crypto_sign_SECRETKEYBYTES == SecretKeySize &&
              crypto_sign_BYTES == SignatureSize);

const unsigned char *bytes(const QByteArray &payload)
{
    return reinterpret_cast<const unsigned char *>(payload.constData());
}

// Writes big-endian from the last byte backwards, so 0x0102 with size 4 becomes 00 00 01 02; bits
// above size bytes are dropped.
void putNumber(unsigned char *at, quint64 value, int size)
{
    for (int i = size - 1; i >= 0; --i) {
        at[i] = static_cast<unsigned char>(value & 0xff);
        value >>= 8;
    }
}

// The reverse of putNumber: each byte shifts the value left by eight, first byte most significant.
quint64 number(const unsigned char *at, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | at[i];
    return value;
}

} // namespace

bool ready()
{
    // A function-local static, so sodium_init runs once; a result of 1 (already loaded) is at
    // least 0 and counts as ready.
    static const bool initialised = sodium_init() >= 0;
    return initialised;
}

Digest nameDigest(QByteArrayView keyUtf8)
{
    Digest digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char *>(keyUtf8.data()),
                       std::size_t(keyUtf8.size()), nullptr, 0);
    return digest;
}

QByteArray make(const Fields &fields, const std::array<quint8, SecretKeySize> &secretKey)
{
    // All 146 bytes are written below: 82 of header and fields, then the 64-byte signature after
    // them.
    QByteArray payload(Size, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(payload.data());
    std::memcpy(out, Magic, sizeof Magic);
    out[4] = Version;
    out[KindAt] = static_cast<unsigned char>(fields.kind);
    std::memcpy(out + KeyAt, fields.publicKey.data(), PublicKeySize);
    std::memcpy(out + DigestAt, fields.nameDigest.data(), DigestSize);
    putNumber(out + CounterAt, fields.counter, 8);
    putNumber(out + IntervalAt, fields.intervalSeconds, 4);
    // The signature covers bytes 0..81 and is written in place at offset 82; any failure yields an
    // empty array instead of an unsigned datagram.
    if (!ready() || crypto_sign_detached(out + SignedSize, nullptr, out, SignedSize, secretKey.data()) != 0)
        return QByteArray();
    return payload;
}

Parse parse(const QByteArray &payload, Fields *fields)
{
    // The magic is checked first so other datagrams cost nothing more; the size is checked before
    // any byte past the fourth is read.
    if (!looksLikeCompanion(payload))
        return Parse::NotCompanion;
    if (payload.size() != Size)
        return Parse::WrongSize;
    const unsigned char *in = bytes(payload);
    if (in[4] != Version)
        return Parse::UnknownVersion;
    if (in[KindAt] != quint8(Kind::Hello) && in[KindAt] != quint8(Kind::Farewell))
        return Parse::UnknownKind;
    // With no fields the checks above are the whole result.
    if (!fields)
        return Parse::Ok;
    fields->kind = static_cast<Kind>(in[KindAt]);
    std::memcpy(fields->publicKey.data(), in + KeyAt, PublicKeySize);
    std::memcpy(fields->nameDigest.data(), in + DigestAt, DigestSize);
    fields->counter = number(in + CounterAt, 8);
    fields->intervalSeconds = quint32(number(in + IntervalAt, 4));
    return Parse::Ok;
}

Kind kindOf(const QByteArray &payload)
{
    // Reads byte 5 with no size check; only a payload parse() accepted is long enough.
    return static_cast<Kind>(bytes(payload)[KindAt]);
}

bool carriesDigest(const QByteArray &payload, const Digest &digest)
{
    return std::memcmp(bytes(payload) + DigestAt, digest.data(), DigestSize) == 0;
}

bool signatureValid(const QByteArray &payload)
{
    if (payload.size() != Size || !ready())
        return false;
    const unsigned char *in = bytes(payload);
    // The key comes from the payload itself, so a valid signature shows only that the holder of
    // that key signed these bytes.
    return crypto_sign_verify_detached(in + SignedSize, in, SignedSize, in + KeyAt) == 0;
}

QString fingerprint(const PublicKey &key)
{
    unsigned char digest[8];
    crypto_generichash(digest, sizeof digest, key.data(), key.size(), nullptr, 0);
    QString text;
    for (int i = 0; i < 8; ++i) {
        // A space before bytes 2, 4 and 6 gives four groups of two bytes each, as XXXX XXXX XXXX
        // XXXX.
        if (i > 0 && i % 2 == 0)
            text += QLatin1Char(' ');
        text += QStringLiteral("%1").arg(digest[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

} // namespace Companion

// The signed companion datagram that goes with every hello and farewell: its bytes, made and taken apart.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>

namespace Companion {

constexpr std::size_t PublicKeySize = 32;
constexpr std::size_t SecretKeySize = 64;
constexpr std::size_t DigestSize = 32;
constexpr std::size_t SignatureSize = 64;

// Copies that know only the plain datagrams look at the first three characters and find no marker here.
constexpr char Magic[4] = {'T', 'V', 'C', '%'};
constexpr quint8 Version = 1;

// Byte layout, all numbers big-endian:
//   0 magic (4)   4 version (1)   5 kind (1)   6 public key (32)   38 name digest (32)   70 counter (8)
//   78 repeat interval in seconds, 0 when the hello is not repeated (4)   82 signature (64) over bytes 0..81
constexpr int SignedSize = 82;
constexpr int Size = SignedSize + int(SignatureSize);

enum class Kind : quint8
{
    Hello = 1,
    Farewell = 2
};

using PublicKey = std::array<quint8, PublicKeySize>;
using Digest = std::array<quint8, DigestSize>;

struct Fields
{
    Kind kind = Kind::Hello;
    PublicKey publicKey{};
    Digest nameDigest{};
    quint64 counter = 0;
    quint32 intervalSeconds = 0;
};

// Why a datagram is not a companion, or not one that can be read.
enum class Parse
{
    Ok,
    NotCompanion, // does not start with the magic: some other datagram
    WrongSize,
    UnknownVersion,
    UnknownKind
};

// Loads the library once; false when it cannot work on this system (then nothing can be signed or checked).
bool ready();

// The digest of the name as it travels: the roster key (the text from the fourth character on), in UTF-8.
Digest nameDigest(QByteArrayView keyUtf8);

// The whole datagram, signed with the secret key (libsodium's 64-byte form, which holds the public key).
QByteArray make(const Fields &fields, const std::array<quint8, SecretKeySize> &secretKey);

// Whether the payload starts with the magic; the first thing looked at, before anything costs.
inline bool looksLikeCompanion(const QByteArray &payload)
{
    return payload.size() >= 4 && payload[0] == Magic[0] && payload[1] == Magic[1] &&
           payload[2] == Magic[2] && payload[3] == Magic[3];
}

// Reads the fields without checking the signature: exact size, known version and kind, else not Ok. Without
// fields, only looks.
Parse parse(const QByteArray &payload, Fields *fields);
// Of a payload parse() took, read in place: its kind, and whether it carries the name digest.
Kind kindOf(const QByteArray &payload);
bool carriesDigest(const QByteArray &payload, const Digest &digest);

// Whether the signature over the payload is valid for the public key it names. Only for a payload parse()
// took.
bool signatureValid(const QByteArray &payload);

// The first 8 bytes of the key's digest as four groups of four hex digits, for people to compare.
QString fingerprint(const PublicKey &key);

} // namespace Companion

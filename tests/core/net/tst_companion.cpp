// Tests of the companion datagram's bytes: the layout, and hostile input of every kind read strictly.
#include "core/net/companion.h"
#include "core/net/presencemessage.h"

#include <QtTest>

#include <sodium.h>

namespace {

// A fresh libsodium signing key pair per instance, so every test and every row signs with keys of
// its own.
struct KeyPair
{
    Companion::PublicKey publicKey{};
    std::array<quint8, Companion::SecretKeySize> secretKey{};
    KeyPair() { crypto_sign_keypair(publicKey.data(), secretKey.data()); }
};

// The counter's eight bytes all differ so the layout check shows their order; 300 seconds is
// written as 0000012c.
Companion::Fields fieldsFor(const KeyPair &keys)
{
    Companion::Fields fields;
    fields.kind = Companion::Kind::Farewell;
    fields.publicKey = keys.publicKey;
    // The leading space is part of the name; digestAndFingerprint shows it changes the digest.
    fields.nameDigest = Companion::nameDigest(QByteArrayLiteral(" Ann"));
    fields.counter = 0x0102030405060708ULL;
    fields.intervalSeconds = 300;
    return fields;
}

} // namespace

class TestCompanion : public QObject
{
    Q_OBJECT
private slots:
    // Every slot generates keys and signs with libsodium, and a failed initTestCase stops the
    // whole run, so readiness is checked once up front.
    void initTestCase() { QVERIFY(Companion::ready()); }

    void layoutIsFixed()
    {
        const KeyPair keys;
        const QByteArray payload = Companion::make(fieldsFor(keys), keys.secretKey);
        // As tested: magic at bytes 0–3, version at 4, kind at 5, public key at 6–37, counter
        // big-endian at 70–77 and interval big-endian at 78–81.
        QCOMPARE(payload.size(), Companion::Size);
        QCOMPARE(payload.left(4), QByteArrayLiteral("TVC%"));
        QCOMPARE(quint8(payload[4]), Companion::Version);
        QCOMPARE(quint8(payload[5]), quint8(Companion::Kind::Farewell));
        QCOMPARE(payload.mid(6, 32), QByteArray(reinterpret_cast<const char *>(keys.publicKey.data()), 32));
        QCOMPARE(payload.mid(70, 8), QByteArray::fromHex("0102030405060708"));
        QCOMPARE(payload.mid(78, 4), QByteArray::fromHex("0000012c"));
        // Copies that know only hellos and farewells find no marker in it.
        QCOMPARE(PresenceMessage::recognise(PresenceMessage::split(PresenceMessage::decode(payload)).marker),
                 PresenceMessage::Kind::Other);

        // Reading back must return every field as it was made, and the untouched bytes must carry
        // a valid signature.
        Companion::Fields read;
        QCOMPARE(Companion::parse(payload, &read), Companion::Parse::Ok);
        QCOMPARE(read.kind, Companion::Kind::Farewell);
        QCOMPARE(read.publicKey, keys.publicKey);
        QCOMPARE(read.nameDigest, Companion::nameDigest(QByteArrayLiteral(" Ann")));
        QCOMPARE(read.counter, 0x0102030405060708ULL);
        QCOMPARE(read.intervalSeconds, 300u);
        QVERIFY(Companion::signatureValid(payload));
    }

    // Each row changes a valid companion in one way.
    void hostileInput_data()
    {
        QTest::addColumn<QString>("change");
        // Held as int so a Companion::Parse value can sit in a data column and be compared as an
        // int.
        QTest::addColumn<int>("parse");  // Companion::Parse
        QTest::addColumn<bool>("valid"); // signature, for what parses

        const int ok = int(Companion::Parse::Ok);
        QTest::newRow("as made") << "none" << ok << true;
        // An empty payload has no magic and so is NotCompanion, while the bare magic passes that
        // check and fails on size; any length but the exact one, shorter or longer, is WrongSize.
        QTest::newRow("empty") << "empty" << int(Companion::Parse::NotCompanion) << false;
        QTest::newRow("magic only") << "magic only" << int(Companion::Parse::WrongSize) << false;
        QTest::newRow("truncated by one byte") << "truncate 1" << int(Companion::Parse::WrongSize) << false;
        QTest::newRow("signature cut off") << "truncate 64" << int(Companion::Parse::WrongSize) << false;
        QTest::newRow("one byte more") << "append 1" << int(Companion::Parse::WrongSize) << false;
        QTest::newRow("a hello appended") << "append hello" << int(Companion::Parse::WrongSize) << false;
        QTest::newRow("oversized") << "append 65000" << int(Companion::Parse::WrongSize) << false;
        // flip toggles bit 0 of one byte; at offset 3 it breaks the magic, giving NotCompanion.
        QTest::newRow("magic changed") << "flip 3" << int(Companion::Parse::NotCompanion) << false;
        QTest::newRow("version 0") << "set 4 0" << int(Companion::Parse::UnknownVersion) << false;
        QTest::newRow("version 2") << "set 4 2" << int(Companion::Parse::UnknownVersion) << false;
        QTest::newRow("kind 0") << "set 5 0" << int(Companion::Parse::UnknownKind) << false;
        QTest::newRow("kind 3") << "set 5 3" << int(Companion::Parse::UnknownKind) << false;
        // Rows from here parse because every field is in range, yet each must fail the signature:
        // kind, public key, name digest (byte 40), counter (byte 77, 0x08 becomes 0x09) and
        // interval (byte 81, 0x2c becomes 0x2d), plus the signature's first and last bytes at 82
        // and 145.
        QTest::newRow("kind turned into a hello") << "set 5 1" << ok << false;
        QTest::newRow("public key changed") << "flip 6" << ok << false;
        // Swapping in another public key under the original signature must fail, as must a
        // companion that names the first key but is signed with the other secret key.
        QTest::newRow("another public key") << "other key" << ok << false;
        QTest::newRow("name digest changed") << "flip 40" << ok << false;
        QTest::newRow("counter raised") << "flip 77" << ok << false;
        QTest::newRow("interval changed") << "flip 81" << ok << false;
        QTest::newRow("signature's first byte") << "flip 82" << ok << false;
        QTest::newRow("signature's last byte") << "flip 145" << ok << false;
        QTest::newRow("signed by another key") << "signed by other" << ok << false;
        QTest::newRow("signature all zero") << "zero signature" << ok << false;
    }
    // Each run makes a fresh valid companion from new keys and applies the one change its row
    // names; the first word picks the change and the next ones give its byte offset, count or
    // value.
    void hostileInput()
    {
        QFETCH(QString, change);
        QFETCH(int, parse);
        QFETCH(bool, valid);

        const KeyPair keys;
        const KeyPair other;
        QByteArray payload = Companion::make(fieldsFor(keys), keys.secretKey);
        const QStringList words = change.split(QLatin1Char(' '));
        if (change == QLatin1String("empty")) {
            payload.clear();
        } else if (change == QLatin1String("magic only")) {
            payload.truncate(4);
        } else if (words.first() == QLatin1String("truncate")) {
            payload.chop(words.at(1).toInt());
        } else if (change == QLatin1String("append hello")) {
            payload += QByteArrayLiteral("### Ann");
        } else if (words.first() == QLatin1String("append")) {
            payload += QByteArray(words.at(1).toInt(), 'x');
        } else if (words.first() == QLatin1String("flip")) {
            payload[words.at(1).toInt()] = char(payload[words.at(1).toInt()] ^ 0x01);
        } else if (words.first() == QLatin1String("set")) {
            payload[words.at(1).toInt()] = char(words.at(2).toInt());
        } else if (change == QLatin1String("other key")) {
            payload.replace(6, 32, QByteArray(reinterpret_cast<const char *>(other.publicKey.data()), 32));
        } else if (change == QLatin1String("signed by other")) {
            payload = Companion::make(fieldsFor(keys), other.secretKey);
        } else if (change == QLatin1String("zero signature")) {
            // SignedSize is where the signature starts, and the 64 bytes from there are zeroed.
            payload.replace(Companion::SignedSize, 64, QByteArray(64, '\0'));
        }

        Companion::Fields fields;
        QCOMPARE(int(Companion::parse(payload, &fields)), parse);
        // Signature validity is asserted only for payloads that parse; for the others the valid
        // column goes unchecked.
        if (parse == int(Companion::Parse::Ok))
            QCOMPARE(Companion::signatureValid(payload), valid);
    }

    void digestAndFingerprint()
    {
        // The digest is the same for the same name and changes with the leading space alone.
        QCOMPARE(Companion::nameDigest(QByteArrayLiteral(" Ann")),
                 Companion::nameDigest(QByteArrayLiteral(" Ann")));
        QVERIFY(Companion::nameDigest(QByteArrayLiteral(" Ann")) !=
                Companion::nameDigest(QByteArrayLiteral("Ann")));
        const KeyPair a;
        const KeyPair b;
        // The fingerprint must be four space-separated groups of four uppercase hex digits, and
        // two fresh keys must give different ones.
        const QString fingerprint = Companion::fingerprint(a.publicKey);
        QVERIFY2(QRegularExpression(QStringLiteral("^([0-9A-F]{4} ){3}[0-9A-F]{4}$"))
                     .match(fingerprint)
                     .hasMatch(),
                 qPrintable(fingerprint));
        QVERIFY(fingerprint != Companion::fingerprint(b.publicKey));
    }
};

QTEST_GUILESS_MAIN(TestCompanion)
#include "tst_companion.moc"

// Tests of the presence message text: compose, split, recognise, and the payload encoding.
#include "core/net/presencemessage.h"

#include <QtTest>

using namespace PresenceMessage;

// Each slot calls the PresenceMessage functions directly and keeps no state between slots.
class TestPresenceMessage : public QObject
{
    Q_OBJECT
private slots:
    void composes()
    {
        // A message is the three-character marker, one space, then the name; an empty name still
        // keeps the space, as the third case shows.
        QCOMPARE(compose(Kind::Hello, QStringLiteral("Ann")), QStringLiteral("### Ann"));
        QCOMPARE(compose(Kind::Farewell, QStringLiteral("Ann")), QStringLiteral("*** Ann"));
        QCOMPARE(compose(Kind::Hello, QString()), QStringLiteral("### "));
    }

    void splitsAndRecognises_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("kind");
        // Kinds are compared as plain ints, cast the same way here and where each row is checked.
        const int hello = int(Kind::Hello), farewell = int(Kind::Farewell), other = int(Kind::Other);
        QTest::newRow("hello") << "### Bob"
                               << "###"
                               << " Bob" << hello;
        QTest::newRow("farewell") << "*** Bob"
                                  << "***"
                                  << " Bob" << farewell;
        QTest::newRow("no space") << "###Bob"
                                  << "###"
                                  << "Bob" << hello;
        QTest::newRow("marker alone") << "###"
                                      << "###"
                                      << "" << hello;
        // A text shorter than three characters becomes the whole marker with an empty key, and its
        // kind is Other.
        QTest::newRow("short") << "##"
                               << "##"
                               << "" << other;
        QTest::newRow("empty") << ""
                               << ""
                               << "" << other;
        QTest::newRow("markers in name") << "### ***x###"
                                         << "###"
                                         << " ***x###" << hello;
        QTest::newRow("line breaks in name") << "*** a\r\nb"
                                             << "***"
                                             << " a\r\nb" << farewell;
        QTest::newRow("case and lookalikes") << "##* Bob"
                                             << "##*"
                                             << " Bob" << other;
        // split cuts at exactly three characters without trimming, so " ### Bob" gives marker "
        // ##" and key "# Bob".
        QTest::newRow("leading space") << " ### Bob"
                                       << " ##"
                                       << "# Bob" << other;
        // Only the three marker characters decide the kind; whatever follows, space or not, goes
        // into the key.
        QTest::newRow("fourth char unchecked") << "###xBob"
                                               << "###"
                                               << "xBob" << hello;
    }
    void splitsAndRecognises()
    {
        QFETCH(QString, text);
        QFETCH(QString, marker);
        QFETCH(QString, key);
        QFETCH(int, kind);
        // recognise is given the marker split out of the text, so every row checks split and
        // recognise together.
        const Parts parts = split(text);
        QCOMPARE(parts.marker.toString(), marker);
        QCOMPARE(parts.key.toString(), key);
        QCOMPARE(int(recognise(parts.marker)), kind);
    }

    void payloadIsUtf8WithLatin1Fallback_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QByteArray("### Ann") << QStringLiteral("### Ann");
        QTest::newRow("utf-8") << QByteArray("### J\xc3\xb6rg") << QStringLiteral("### J\u00f6rg");
        // A payload that is not valid UTF-8 is read as Latin-1 throughout, so byte 0xF6 becomes
        // U+00F6.
        QTest::newRow("latin-1 from an older copy")
            << QByteArray("### J\xf6rg") << QStringLiteral("### J\u00f6rg");
        // A sequence cut short also counts as invalid, so each of its bytes maps to its own
        // Latin-1 character: 0xE2 gives U+00E2.
        QTest::newRow("truncated utf-8") << QByteArray("### \xe2\x82") << QStringLiteral("### \u00e2\u0082");
        QTest::newRow("nul inside") << QByteArray("### a\0b", 7)
                                    << QString(QStringLiteral("### a") + QChar(0) + QLatin1Char('b'));
        // The UTF-8 byte order mark is not stripped; it comes through as U+FEFF at the start of
        // the text.
        QTest::newRow("byte order mark kept")
            << QByteArray("\xef\xbb\xbf### A") << QStringLiteral("\ufeff### A");
    }
    void payloadIsUtf8WithLatin1Fallback()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, text);
        QCOMPARE(decode(payload), text);

        // Into memory used before: a longer text leaves nothing behind, and a text someone else holds
        // is left as it was.
        QString reused = QString(500, QLatin1Char('z'));
        decodeInto(payload, &reused);
        QCOMPARE(reused, text);
        QString shared(60, QLatin1Char('h'));
        const QString holder = shared;
        decodeInto(payload, &shared);
        QCOMPARE(shared, text);
        // holder shares its data with shared before the call, so decodeInto must give shared data
        // of its own rather than write into the common buffer.
        QCOMPARE(holder, QString(60, QLatin1Char('h')));
    }

    void encodeRoundTrips()
    {
        // The name mixes Latin-1, a CJK character and one outside the Basic Multilingual Plane,
        // which takes a surrogate pair in QString and four bytes in UTF-8.
        const QString name = QStringLiteral("### \u00c5sa \u4e2d \U0001F600");
        QCOMPARE(decode(encode(name)), name);
    }
};

// A console application object is enough, since only strings and bytes are tested.
QTEST_GUILESS_MAIN(TestPresenceMessage)
#include "tst_presencemessage.moc"

// Tests of every contact's address kept in memory: all rows, both notations of an IPv4 address, and a file
// read again only when its contents changed.
#include "contactfile.h"
#include "core/contacts/contactaddresses.h"
#include "core/contacts/contactstore.h"
#include "core/net/address.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

// Each case builds its own database in a temporary folder and reads it through ContactStore, as
// the program does.
class TestContactAddresses : public QObject
{
    Q_OBJECT
private slots:
    void senderIsFoundAsAnAddress_data()
    {
        QTest::addColumn<QString>("sender");
        // An empty person means the sender must match no row.
        QTest::addColumn<QString>("person"); // empty: no contact
        QTest::newRow("the first row") << "10.0.0.5"
                                       << "Ann";
        // An IPv4-mapped IPv6 sender must match the plain IPv4 row, and the reverse case follows.
        QTest::newRow("an IPv4-mapped sender of an IPv4 row") << "::ffff:10.0.0.5"
                                                              << "Ann";
        QTest::newRow("an IPv4 sender of an IPv4-mapped row") << "10.0.0.7"
                                                              << "Mapped";
        // Stored as 2001:0db8:0:0::0001, which is the same address as 2001:db8::1, so matching
        // compares addresses, not text.
        QTest::newRow("an IPv6 row in another notation") << "2001:db8::1"
                                                         << "Six";
        QTest::newRow("spaces around the stored address") << "10.0.0.6"
                                                          << "Spaced";
        QTest::newRow("the first of two rows with one address") << "10.0.0.8"
                                                                << "First";
        QTest::newRow("a row far past the first 20") << "10.1.3.232"
                                                     << "person 001000";
        QTest::newRow("a stranger") << "10.0.0.9"
                                    << "";
        QTest::newRow("an address in an old notation is no row's") << "10.0.0.10"
                                                                   << "";
        // An empty string gives a null QHostAddress, which no row may match, not even the row with
        // a null Ip.
        QTest::newRow("no sender") << ""
                                   << "";
    }
    void senderIsFoundAsAnAddress()
    {
        QFETCH(QString, sender);
        QFETCH(QString, person);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavrin.db"));
        ContactFile::seed(path, {{QStringLiteral("Ann"), QStringLiteral("10.0.0.5"), QStringLiteral("Me")},
                                 {QStringLiteral("Mapped"), QStringLiteral("::ffff:10.0.0.7"), QVariant()},
                                 {QStringLiteral("Six"), QStringLiteral("2001:0db8:0:0::0001"), QVariant()},
                                 {QStringLiteral("Spaced"), QStringLiteral("  10.0.0.6 "), QVariant()},
                                 {QStringLiteral("First"), QStringLiteral("10.0.0.8"), QVariant()},
                                 {QStringLiteral("Second"), QStringLiteral("10.0.0.8"), QVariant()},
                                 {QStringLiteral("Old"), QStringLiteral("010.0.0.10"), QVariant()},
                                 {QStringLiteral("Nowhere"), QVariant(), QVariant()}});
        ContactFile::appendMany(path, 2000, QStringLiteral("'10.1.' || (i / 256) || '.' || (i % 256)"));
        ContactStore store(path);
        QVERIFY(store.open());
        ContactAddresses addresses(store.database());

        const ContactAddresses::Contact *found = addresses.find(QHostAddress(sender));
        QCOMPARE(found ? found->person : QString(), person);
        // contains must agree with find for every sender.
        QCOMPARE(addresses.contains(QHostAddress(sender)), !person.isEmpty());
        // The found row's own stored text, once parsed, must be the same host as the sender.
        if (found)
            QVERIFY(ContactAddress::sameHost(ContactAddress::addressOf(found->ip), QHostAddress(sender)));
    }

    // Look-ups in a row read nothing: a change by another program shows only once the stamp is looked at
    // again, and a change the file never saw leaves the set as it was.
    void fileIsReadAgainOnlyAfterAChange()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavrin.db"));
        ContactFile::seed(path, {{QStringLiteral("Ann"), QStringLiteral("10.0.0.5"), QStringLiteral("Me")}});
        // The third octet wraps at 256, so the 100000 rows hold only 65536 distinct addresses;
        // with Ann the set has 1 + 65536 entries, which shows repeated addresses are kept once.
        ContactFile::appendMany(path, 100000,
                                QStringLiteral("'10.2.' || (i / 256 % 256) || '.' || (i % 256)"));
        ContactStore store(path);
        QVERIFY(store.open());
        ContactAddresses addresses(store.database());
        const QHostAddress bob(QStringLiteral("10.0.0.6"));
        QVERIFY(!addresses.contains(bob));
        QCOMPARE(addresses.size(), 1 + 65536);

        QElapsedTimer clock;
        clock.start();
        // Written through a separate connection, as another program would write.
        ContactFile::runSql(path,
                            QStringLiteral("INSERT INTO people (Person, Ip) VALUES ('Bob', '10.0.0.6')"));
        // A table read per look-up would take seconds here; the set answers from memory.
        for (int i = 0; i < 100000; ++i)
            QVERIFY(!addresses.contains(bob) || !clock.hasExpired(ContactAddresses::CheckEveryMs));
        // If half the interval already went on the loop, the timing cannot tell memory from a
        // read.
        if (clock.hasExpired(ContactAddresses::CheckEveryMs / 2))
            QSKIP("the machine is too slow to tell a look-up in memory from a read");
        // Waits up to three intervals for a look-up to see the changed file and read it again.
        QTRY_VERIFY_WITH_TIMEOUT(addresses.contains(bob), 3 * ContactAddresses::CheckEveryMs);
        QCOMPARE(addresses.find(bob)->person, QStringLiteral("Bob"));

        ContactFile::runSql(path, QStringLiteral("DELETE FROM people WHERE Person = 'Bob'"));
        // invalidate makes the next look-up read the table, so the deletion shows without waiting
        // for the interval.
        addresses.invalidate();
        QVERIFY(!addresses.contains(bob));
    }
};

QTEST_GUILESS_MAIN(TestContactAddresses)
#include "tst_contactaddresses.moc"

// Tests of the pinned keys: a table of their own beside people, made only when needed, kept across runs and
// through the file being written again, and never a reason to refuse the file.
#include "contactfile.h"
#include "core/contacts/peopledatabase.h"
#include "core/contacts/pins.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestPins : public QObject
{
    Q_OBJECT
private slots:
    // Rows pair an address as given with the text Pins stores it under: an IPv4-mapped address
    // folds to plain IPv4, an IPv6 scope is dropped and a long IPv6 spelling is compressed, so
    // each host has one key.
    void addressKeys_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("key");
        QTest::newRow("IPv4") << "10.0.0.5"
                              << "10.0.0.5";
        QTest::newRow("IPv4-mapped") << "::ffff:10.0.0.5"
                                     << "10.0.0.5";
        QTest::newRow("IPv6 with a scope") << "fe80::1%1"
                                           << "fe80::1";
        QTest::newRow("IPv6 long form") << "2001:0db8:0:0:0:0:0:1"
                                        << "2001:db8::1";
    }
    void addressKeys()
    {
        QFETCH(QString, address);
        QFETCH(QString, key);
        QCOMPARE(Pins::addressKey(QHostAddress(address)), key);
    }

    void tableOfItsOwnKeptAcrossRuns()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavrin.db"));
        ContactFile::seed(path, {{QStringLiteral("Ann"), QStringLiteral("10.0.0.5"), QStringLiteral("Me")}});
        const QByteArray key(32, 'k');
        {
            // This connection and its Pins live only inside this block, so they are closed before
            // the file is read from outside below.
            PeopleDatabase database(path);
            QVERIFY(database.open());
            Pins pins(&database);
            // A lookup on a fresh file finds nothing, and the check that follows shows the lookup
            // did not create the pins table either.
            QVERIFY(!pins.find(QHostAddress(QStringLiteral("10.0.0.5"))));
            // Reading makes nothing.
            QCOMPARE(ContactFile::runSql(path, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE "
                                                              "name = 'pins'")),
                     QStringList{QStringLiteral("0")});
            // Pinned through the IPv4-mapped spelling but counted through the plain one below;
            // both reach the same row only because addressKey folds them together.
            QVERIFY2(pins.pin(QHostAddress(QStringLiteral("::ffff:10.0.0.5")), key, 7),
                     qPrintable(pins.lastError()));
            // Raising the counter to 9 is stored; the lower 8 that follows still returns true, yet
            // the row read after the block keeps 9.
            QVERIFY(pins.setCounter(QHostAddress(QStringLiteral("10.0.0.5")), 9));
            // A counter never goes back.
            QVERIFY(pins.setCounter(QHostAddress(QStringLiteral("10.0.0.5")), 8));
        }
        // people is as it was: no column was added to it.
        QCOMPARE(ContactFile::runSql(
                     path, QStringLiteral("SELECT group_concat(name) FROM pragma_table_info('people')")),
                 QStringList{QStringLiteral("ID,Person,Ip,NotifyName")});
        // Exactly one row, stored under the plain IPv4 key with counter 9.
        QCOMPARE(ContactFile::runSql(path, QStringLiteral("SELECT Address || ' ' || Counter FROM pins")),
                 QStringList{QStringLiteral("10.0.0.5 9")});
        // The file with its second table still passes every check.
        QString error;
        QVERIFY2(PeopleDatabase::ensure(path, &error), qPrintable(error));
        // A new connection and a new Pins read the pin back from disk, with its 32-byte key and
        // counter 9 intact.
        PeopleDatabase database(path);
        QVERIFY(database.open(&error));
        Pins pins(&database);
        const Pins::Pin *pin = pins.find(QHostAddress(QStringLiteral("10.0.0.5")));
        QVERIFY(pin);
        QCOMPARE(pin->publicKey, key);
        QCOMPARE(pin->counter, quint64(9));
        // forget takes the stored key text rather than a QHostAddress; afterwards both the lookup
        // and the table are empty.
        QVERIFY(pins.forget(QStringLiteral("10.0.0.5")));
        QVERIFY(!pins.find(QStringLiteral("10.0.0.5")));
        QCOMPARE(ContactFile::runSql(path, QStringLiteral("SELECT count(*) FROM pins")),
                 QStringList{QStringLiteral("0")});
    }

    // The file is deleted while its connection and Pins are still open; checkFile must write it
    // again with the pin back in its table, and the lookup must still find it.
    void survivesTheFileWrittenAgain()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavrin.db"));
        ContactFile::seed(path, {{QStringLiteral("Ann"), QStringLiteral("10.0.0.5"), QStringLiteral("Me")}});
        PeopleDatabase database(path);
        QVERIFY(database.open());
        Pins pins(&database);
        QVERIFY(pins.pin(QHostAddress(QStringLiteral("10.0.0.5")), QByteArray(32, 'k'), 1));
        QVERIFY(QFile::remove(path));
        QString error;
        QVERIFY2(database.checkFile(&error), qPrintable(error));
        QCOMPARE(ContactFile::runSql(path, QStringLiteral("SELECT Address FROM pins")),
                 QStringList{QStringLiteral("10.0.0.5")});
        QVERIFY(pins.find(QStringLiteral("10.0.0.5")));
    }

    // A trigger added from a second connection makes SQLite abort the next insert into pins; pin
    // must then return false and carry SQLite's own message in lastError.
    void refusalIsToldNotSwallowed()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavrin.db"));
        ContactFile::seed(path, {{QStringLiteral("Ann"), QStringLiteral("10.0.0.5"), QStringLiteral("Me")}});
        PeopleDatabase database(path);
        QVERIFY(database.open());
        Pins pins(&database);
        QVERIFY(pins.pin(QHostAddress(QStringLiteral("10.0.0.5")), QByteArray(32, 'k'), 1));
        ContactFile::runSql(path, QStringLiteral("CREATE TRIGGER refuse_pins BEFORE INSERT ON pins BEGIN "
                                                 "SELECT RAISE(ABORT, 'the medium refuses writes'); END"));
        QVERIFY(!pins.pin(QHostAddress(QStringLiteral("10.0.0.6")), QByteArray(32, 'j'), 1));
        QVERIFY2(pins.lastError().contains(QLatin1String("the medium refuses writes")),
                 qPrintable(pins.lastError()));
        // The refused pin leaves nothing behind for lookups either.
        QVERIFY(!pins.find(QStringLiteral("10.0.0.6")));
    }
};

QTEST_GUILESS_MAIN(TestPins)
#include "tst_pins.moc"

// Tests of the contact store over the table people, on real SQLite files.
#include "contactfile.h"
#include "core/contacts/contactrows.h"
#include "core/contacts/contactstore.h"
#include "testsupport.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

using ContactFile::Row;
using ContactFile::runSql;
using ContactFile::seed;

const QVariant null;

// Name of the environment variable that switches this executable into child mode: when main finds
// it set to a path, it runs storeThenDie on that path instead of any test.
const char storeAndKillVariable[] = "TST_CONTACTSTORE_STORE_AND_KILL";

// A value as the tests compare it: <none> when it could not be read, <null> when it is stored null.
QString shown(const QVariant &value)
{
    if (!value.isValid())
        return QStringLiteral("<none>");
    // A valid but null value is a stored NULL. Anything else shows as its text, so an empty text
    // stays apart from NULL in every comparison.
    return value.isNull() ? QStringLiteral("<null>") : value.toString();
}

// Each row's value of one column, in the rows' order.
QStringList columnOf(const ContactRows &rows, const QString &column)
{
    QStringList values;
    for (int row = 0; row < rows.count(); ++row)
        values << shown(rows.value(row, column));
    return values;
}

// The row as read, to be changed through the store.
ContactStore::RowRef refOf(const ContactStore &store, const ContactStore::Row &row)
{
    // The RowRef carries the key and the values as read. Its generation field is what later tests
    // compare with the store's current generation.
    return store.rowRef(row.key, row.values);
}

QStringList fileRows(const QString &path)
{
    return runSql(path,
                  QStringLiteral("SELECT quote(ID) || '|' || quote(Person) || '|' || quote(Ip) || '|' || "
                                 "quote(NotifyName) FROM people ORDER BY rowid"));
}

// The whole file as bytes, or an empty array when it cannot be opened. It is compared before and
// after a refused open to show that nothing was written.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Run as a child process: stores one row, reports it, and is killed before it can close anything.
int storeThenDie(const QString &path)
{
    // Opening the path creates the file when it does not exist yet, as
    // stepsOnAnEmptyTableFailWithoutHarm shows, so the child works whether or not the parent's
    // reader made it first.
    ContactStore store(path);
    // insertRow answers -1 on failure. Exit code 1 then gives the parent a normal exit instead of
    // the CrashExit it expects, so the test fails.
    if (!store.open() ||
        store.insertRow(store.generation(), {{QStringLiteral("Person"), QStringLiteral("kept")}}) < 0)
        return 1;
    // Written only after insertRow returned, so when the parent finds this line the row was added
    // before the kill.
    std::fputs("stored\n", stdout);
    // Output to a pipe is buffered, and SIGKILL ends the process without flushing buffers, so the
    // line is flushed by hand before the signal.
    std::fflush(stdout);
    ::raise(SIGKILL);
    // Reached only if raise returns without the process dying; the parent then sees a normal exit
    // and fails.
    return 2;
}

} // namespace

// Each private slot is a test function run by QTest::qExec. A slot ending in _data fills the rows
// for the slot of the same name without that suffix, and the test runs once per row.
class TestContactStore : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and before each of its data rows.
    void init();

    void stepsOnAnEmptyTableFailWithoutHarm();
    void columnNamesInAnyCase_data();
    void columnNamesInAnyCase();
    void nullIsToldApartFromEmpty();
    void ownNameRule_data();
    void ownNameRule();
    void deletingKeepsTheOwnName_data();
    void deletingKeepsTheOwnName();
    void twoStoresSeeEachOthersChanges_data();
    void twoStoresSeeEachOthersChanges();
    void storesAndAddsReachTheFile();
    void changesRefuseWhatTheyCannotDo_data();
    void changesRefuseWhatTheyCannotDo();
    void storedRowSurvivesAKilledProcess();
    void openRefusesAFileAndLeavesItAlone_data();
    void openRefusesAFileAndLeavesItAlone();
    void tablesOfOtherToolsChangeOnlyTheChosenRow_data();
    void tablesOfOtherToolsChangeOnlyTheChosenRow();
    void anotherProgramWritingDelaysNoStepLong();
    void readFirstRowsReadsOnlyTheFirstRows();
    void changesToRowsReadFromAnotherFileAreRefused();
    void rowDeletedByAnotherProgramIsToldGone_data();
    void rowDeletedByAnotherProgramIsToldGone();
    void changeLandsOnlyOnTheRowAsRead_data();
    void changeLandsOnlyOnTheRowAsRead();

private:
    // One temporary directory for the whole run, removed with its files when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    // File name for the current test, set by init; the file itself is created only by seed,
    // runSql, the shell or a store's open.
    QString m_path;
};

void TestContactStore::init()
{
    // Static, so the count goes on across all tests and data rows. Each gets a name not used
    // before, people-1.db, people-2.db and so on, and no test sees another's file.
    static int counter = 0;
    m_path = m_dir.filePath(QStringLiteral("people-%1.db").arg(++counter));
}

void TestContactStore::stepsOnAnEmptyTableFailWithoutHarm()
{
    // The path names no file yet, so every call before open runs without a file.
    ContactStore store(m_path);
    QSignalSpy changed(&store, &ContactStore::changed);
    const QHash<QString, QVariant> ip{{QStringLiteral("Ip"), QStringLiteral("10.0.0.1")}};
    QVector<ContactStore::Row> first;
    QVector<qint64> keys;
    QHash<qint64, QVector<QVariant>> read;

    // Nothing is open yet, and nothing is made.
    QVERIFY(!store.readKeys(ContactStore::Order::Natural, 0, &keys));
    // A failed read leaves a reason in lastError even before anything is open.
    QVERIFY(!store.lastError().isEmpty());
    QVERIFY(!store.readFirstRows(1, &first));
    QVERIFY(!store.readRows({1}, &read));
    QVERIFY(!store.ownName().isValid());
    QCOMPARE(store.setOwnName(QStringLiteral("Me")), ContactStore::OwnNameResult::Failed);
    QCOMPARE(store.insertRow(store.generation(), ip), -1);
    // None of the refused calls before open created the file.
    QVERIFY(!QFileInfo::exists(m_path));

    QString error;
    // open is the one step that creates the file, with the table laid out as
    // PeopleDatabase::columnNames gives it.
    QVERIFY2(store.open(&error), qPrintable(error));
    QVERIFY(QFileInfo::exists(m_path));
    QCOMPARE(store.columnNames(), PeopleDatabase::columnNames());
    QVERIFY(store.readFirstRows(5, &first));
    QVERIFY(first.isEmpty());
    QVERIFY(store.readKeys(ContactStore::Order::Natural, 0, &keys));
    QVERIFY(keys.isEmpty());
    QVERIFY(store.readKeys(ContactStore::Order::ByPerson, 0, &keys));
    QVERIFY(keys.isEmpty());
    // Reading a key that is not in the file still succeeds: the answer holds an entry for that key
    // with an empty vector. So callers tell a missing row by the empty values, not by a missing
    // key.
    QVERIFY(store.readRows({1}, &read));
    QVERIFY(read.contains(1));
    QVERIFY(read.value(1).isEmpty());
    QVERIFY(!store.ownName().isValid());
    // Once the file is open, an empty table makes setOwnName answer NoRow instead of Failed, which
    // it answered before open.
    QCOMPARE(store.setOwnName(QStringLiteral("Me")), ContactStore::OwnNameResult::NoRow);
    // Built by hand in the order generation, key, column names, values: key 1 with ID 1, which no
    // row in the empty table has.
    const ContactStore::RowRef nowhere{store.generation(), 1, {QStringLiteral("ID")}, {1}};
    QVERIFY(!store.storeRow(nowhere, ip));
    // A change through a ref whose row is not in the file is refused with a reason saying the row
    // is no longer there.
    QVERIFY2(store.lastError().contains(QLatin1String("no longer")), qPrintable(store.lastError()));
    QVERIFY(!store.deleteRow(nowhere));
    // The store calls a ref to a missing key gone.
    QVERIFY(store.isRowGone(nowhere));

    ContactRows rows(&store);
    QVERIFY(rows.reload());
    QCOMPARE(rows.count(), 0);
    // Out of range, keyAt answers -1 and value answers an invalid QVariant.
    QCOMPARE(rows.keyAt(0), -1);
    QVERIFY(!rows.value(0, QStringLiteral("Ip")).isValid());
    QVERIFY(!rows.lastError().isEmpty());
    QVERIFY(!rows.store(0, ip));
    QVERIFY(!rows.remove(0));
    // For an index with no row, the rows answer that it is not gone. The store, by contrast,
    // called its ref to a missing key gone.
    QVERIFY(!rows.isRowGone(0));

    // None of the refused or empty steps emitted changed.
    QCOMPARE(changed.count(), 0);
    // A direct query confirms the table exists and is still empty.
    QCOMPARE(runSql(m_path, QStringLiteral("SELECT COUNT(*) FROM people")), QStringList{QStringLiteral("0")});
}

void TestContactStore::columnNamesInAnyCase_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ip") << QStringLiteral("ip") << QStringLiteral("10.0.0.1");
    QTest::newRow("IP") << QStringLiteral("IP") << QStringLiteral("10.0.0.1");
    QTest::newRow("Ip") << QStringLiteral("Ip") << QStringLiteral("10.0.0.1");
    QTest::newRow("notifyname") << QStringLiteral("notifyname") << QStringLiteral("Me");
    QTest::newRow("PERSON") << QStringLiteral("PERSON") << QStringLiteral("anna");
    QTest::newRow("id") << QStringLiteral("id") << QStringLiteral("1");
    QTest::newRow("unknown column") << QStringLiteral("Phone") << QStringLiteral("<none>");
    QTest::newRow("empty name") << QString() << QStringLiteral("<none>");
}

void TestContactStore::columnNamesInAnyCase()
{
    QFETCH(QString, column);
    QFETCH(QString, expected);

    seed(m_path, {{QStringLiteral("anna"), QStringLiteral("10.0.0.1"), QStringLiteral("Me")}});
    ContactStore store(m_path);
    QVERIFY(store.open());
    // columnIndex is negative for an unknown or empty name and matches names whatever their case.
    const int index = store.columnIndex(column);
    // The index is non-negative exactly in the rows that expect a readable value.
    QCOMPARE(index >= 0, expected != QLatin1String("<none>"));
    ContactRows rows(&store);
    QVERIFY(rows.reload());
    QCOMPARE(shown(rows.value(0, column)), expected);
    QVector<ContactStore::Row> first;
    QVERIFY(store.readFirstRows(1, &first));
    QCOMPARE(shown(first.value(0).values.value(index, QVariant())), expected);

    // Writing goes by the same case-blind names, into the column of that name.
    if (index >= 0 && column.compare(QLatin1String("id"), Qt::CaseInsensitive) != 0) {
        // ID is left out because a change to it is refused (see changesRefuseWhatTheyCannotDo).
        // Every other accepted spelling must write into its column.
        QVERIFY2(rows.store(0, {{column, QStringLiteral("new")}}), qPrintable(rows.lastError()));
        QCOMPARE(rows.value(0, column).toString(), QStringLiteral("new"));
        // columnNames().at(index) gives the name as the table spells it, so for the "ip" row the
        // query reads the column Ip.
        QCOMPARE(runSql(m_path, QStringLiteral("SELECT %1 FROM people").arg(store.columnNames().at(index))),
                 QStringList{QStringLiteral("new")});
    }
}

void TestContactStore::nullIsToldApartFromEmpty()
{
    // anna's NotifyName is stored NULL and bert's is an empty text, the two values these checks
    // must keep apart.
    seed(m_path, {{QStringLiteral("anna"), QStringLiteral("10.0.0.1"), null},
                  {QStringLiteral("bert"), QStringLiteral("10.0.0.2"), QString(QLatin1String(""))}});
    ContactStore store(m_path);
    QVERIFY(store.open());
    // Index of NotifyName within each Row's values vector.
    const int notifyName = store.columnIndex(QStringLiteral("NotifyName"));
    QVector<ContactStore::Row> first;
    QVERIFY(store.readFirstRows(2, &first));
    ContactRows rows(&store);
    QVERIFY(rows.reload());

    // anna is the first row in natural order, so ownName reads the same NULL as the first row and
    // the rows do.
    for (const QVariant &stored :
         {first.at(0).values.at(notifyName), rows.value(0, QStringLiteral("NotifyName")), store.ownName()}) {
        QVERIFY(stored.isValid());
        QVERIFY(stored.isNull());
    }
    // bert's empty text reads as not null through both paths.
    for (const QVariant &empty :
         {first.at(1).values.at(notifyName), rows.value(1, QStringLiteral("NotifyName"))}) {
        QVERIFY(!empty.isNull());
        QCOMPARE(empty.toString(), QString());
    }
    // Row 2 does not exist, so its value is invalid rather than null.
    QVERIFY(!rows.value(2, QStringLiteral("NotifyName")).isValid());

    // Storing keeps the difference too.
    QVERIFY2(rows.store(0, {{QStringLiteral("NotifyName"), QString(QLatin1String(""))},
                            {QStringLiteral("Ip"), QVariant()}}),
             qPrintable(rows.lastError()));
    // quote() shows the empty text as '' and the NULL as NULL, proving both reached the file as
    // given.
    QCOMPARE(runSql(m_path,
                    QStringLiteral("SELECT quote(NotifyName) || ',' || quote(Ip) FROM people WHERE ID = 1")),
             QStringList{QStringLiteral("'',NULL")});
    // The rows show the stored values without a reload: NotifyName is now empty text, and Ip is a
    // valid but null value.
    QVERIFY(!rows.value(0, QStringLiteral("NotifyName")).isNull());
    QVERIFY(rows.value(0, QStringLiteral("Ip")).isNull());
    QVERIFY(rows.value(0, QStringLiteral("Ip")).isValid());
    // Row 0 holds the own name, so ownName now reads an empty text, not null.
    QVERIFY(!store.ownName().isNull());
    QCOMPARE(store.ownName().toString(), QString());
}

void TestContactStore::ownNameRule_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QString>("ownName");
    QTest::addColumn<QStringList>("notifyNamesAfterSet");

    const QString ip = QStringLiteral("10.0.0.1");
    // With no rows there is no own name to read, and after setOwnName the table is still empty.
    QTest::newRow("empty table") << QList<Row>{} << QStringLiteral("<none>") << QStringList{};
    QTest::newRow("first row null") << QList<Row>{{QStringLiteral("anna"), ip, null}}
                                    << QStringLiteral("<null>") << QStringList{QStringLiteral("New")};
    QTest::newRow("first row empty") << QList<Row>{{QStringLiteral("anna"), ip, QString(QLatin1String(""))}}
                                     << QString(QLatin1String("")) << QStringList{QStringLiteral("New")};
    // Only the first row receives the new name; Bob in the second row is untouched.
    QTest::newRow("first row named") << QList<Row>{{QStringLiteral("anna"), ip, QStringLiteral("Ann")},
                                                   {QStringLiteral("bert"), ip, QStringLiteral("Bob")}}
                                     << QStringLiteral("Ann")
                                     << QStringList{QStringLiteral("New"), QStringLiteral("Bob")};
    // A name in a later row is never taken as the own name, even while the first row's name is
    // null.
    QTest::newRow("only a later row named")
        << QList<Row>{{QStringLiteral("anna"), ip, null}, {QStringLiteral("bert"), ip, QStringLiteral("Bob")}}
        << QStringLiteral("<null>") << QStringList{QStringLiteral("New"), QStringLiteral("Bob")};
}

// The own name is NotifyName of the first row in natural order, read and stored there, whatever the order
// by name, and read again once another program changed it.
void TestContactStore::ownNameRule()
{
    QFETCH(QList<Row>, rows);
    QFETCH(QString, ownName);
    QFETCH(QStringList, notifyNamesAfterSet);

    // seed writes the rows in order, so the first listed gets ID 1 and is first in natural order.
    seed(m_path, rows);
    // The natural first row sorts last by name.
    runSql(m_path, QStringLiteral("UPDATE people SET Person = 'zed' WHERE ID = 1"));
    ContactStore store(m_path);
    QVERIFY(store.open());
    // The own name is read as soon as the file is open.
    QCOMPARE(shown(store.ownName()), ownName);

    // Written by another connection, outside the store.
    runSql(m_path, QStringLiteral("UPDATE people SET NotifyName = 'Other' WHERE ID = 1"));
    // ownName shows the outside change without reopening, so it is read from the file again rather
    // than kept from open.
    QCOMPARE(shown(store.ownName()), rows.isEmpty() ? QStringLiteral("<none>") : QStringLiteral("Other"));

    QSignalSpy changed(&store, &ContactStore::changed);
    // Stored when a first row exists, NoRow on an empty table.
    QCOMPARE(store.setOwnName(QStringLiteral("New")),
             rows.isEmpty() ? ContactStore::OwnNameResult::NoRow : ContactStore::OwnNameResult::Stored);
    // changed fires once for a stored own name and not at all when nothing was stored.
    QCOMPARE(changed.count(), rows.isEmpty() ? 0 : 1);
    // ifnull turns NULL into "<null>" so the list matches the data rows; the rows are ordered by
    // ID.
    QCOMPARE(runSql(m_path, QStringLiteral("SELECT ifnull(NotifyName, '<null>') FROM people ORDER BY ID")),
             notifyNamesAfterSet);
    QCOMPARE(shown(store.ownName()), rows.isEmpty() ? QStringLiteral("<none>") : QStringLiteral("New"));
}

void TestContactStore::deletingKeepsTheOwnName_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<bool>("byPerson");
    QTest::addColumn<QString>("deletedPerson");
    QTest::addColumn<QString>("ownName");
    QTest::addColumn<QStringList>("notifyNamesAfter");

    const QString ip = QStringLiteral("10.0.0.1");
    // In natural order carl (ID 1) holds the own name "Ann"; by name the order is abby, bert,
    // carl. So the same person sits at index 0 or 2 depending on the order.
    const QList<Row> three{{QStringLiteral("carl"), ip, QStringLiteral("Ann")},
                           {QStringLiteral("bert"), ip, QStringLiteral("old")},
                           {QStringLiteral("abby"), ip, null}};
    // Deleting carl makes bert the first row, and the own name moves there over bert's "old":
    // ["Ann", "<null>"].
    QTest::newRow("first row") << three << false << QStringLiteral("carl") << QStringLiteral("Ann")
                               << QStringList{QStringLiteral("Ann"), QStringLiteral("<null>")};
    QTest::newRow("first row, rows by name")
        << three << true << QStringLiteral("carl") << QStringLiteral("Ann")
        << QStringList{QStringLiteral("Ann"), QStringLiteral("<null>")};
    // Deleting a later row leaves the first row, and the own name with it, in place.
    QTest::newRow("a later row") << three << false << QStringLiteral("bert") << QStringLiteral("Ann")
                                 << QStringList{QStringLiteral("Ann"), QStringLiteral("<null>")};
    QTest::newRow("a later row, rows by name")
        << three << true << QStringLiteral("bert") << QStringLiteral("Ann")
        << QStringList{QStringLiteral("Ann"), QStringLiteral("<null>")};
    // The null own name also moves to bert, so bert's "old" becomes NULL.
    QTest::newRow("first row without a name")
        << QList<Row>{{QStringLiteral("carl"), ip, null}, {QStringLiteral("bert"), ip, QStringLiteral("old")}}
        << false << QStringLiteral("carl") << QStringLiteral("<null>")
        << QStringList{QStringLiteral("<null>")};
    // With the last row gone there is no own name and no row.
    QTest::newRow("the only row") << QList<Row>{{QStringLiteral("carl"), ip, QStringLiteral("Ann")}} << false
                                  << QStringLiteral("carl") << QStringLiteral("<none>") << QStringList{};
}

void TestContactStore::deletingKeepsTheOwnName()
{
    QFETCH(QList<Row>, rows);
    QFETCH(bool, byPerson);
    QFETCH(QString, deletedPerson);
    QFETCH(QString, ownName);
    QFETCH(QStringList, notifyNamesAfter);

    seed(m_path, rows);
    ContactStore store(m_path);
    QVERIFY(store.open());
    ContactRows shownRows(&store);
    // The order decides which index the deleted person has, not which row keeps the own name.
    shownRows.setOrder(byPerson ? ContactStore::Order::ByPerson : ContactStore::Order::Natural);
    QVERIFY(shownRows.reload());
    // Every row is read before the deletion, the one that takes over the own name too.
    const int row = columnOf(shownRows, QStringLiteral("Person")).indexOf(deletedPerson);
    // A negative index means the person was not among the rows read.
    QVERIFY(row >= 0);
    QSignalSpy changed(&store, &ContactStore::changed);

    QVERIFY2(shownRows.remove(row), qPrintable(shownRows.lastError()));
    // Deleting and moving the own name together emit changed once.
    QCOMPARE(changed.count(), 1);
    // The rows shrink by one without a reload.
    QCOMPARE(shownRows.count(), rows.size() - 1);
    QCOMPARE(shown(store.ownName()), ownName);
    QCOMPARE(runSql(m_path, QStringLiteral("SELECT ifnull(NotifyName, '<null>') FROM people ORDER BY ID")),
             notifyNamesAfter);
    QVERIFY(!columnOf(shownRows, QStringLiteral("Person")).contains(deletedPerson));

    // The rows agree with the file without a reload.
    ContactStore other(m_path);
    QVERIFY(other.open());
    QVector<ContactStore::Row> natural;
    QVERIFY(other.readFirstRows(10, &natural));
    // The shown rows hold as many rows as the file after the deletion.
    QCOMPARE(natural.size(), shownRows.count());
    const int person = other.columnIndex(QStringLiteral("Person"));
    const int notifyName = other.columnIndex(QStringLiteral("NotifyName"));
    // For each row in the file, the shown row with the same person must have the same key and
    // NotifyName. This proves the moved own name reached the shown rows without a reload.
    for (int i = 0; i < natural.size(); ++i) {
        const ContactStore::Row &stored = natural.at(i);
        QCOMPARE(shown(stored.values.at(notifyName)), notifyNamesAfter.at(i));
        const int there =
            columnOf(shownRows, QStringLiteral("Person")).indexOf(stored.values.at(person).toString());
        QVERIFY(there >= 0);
        QCOMPARE(shownRows.keyAt(there), stored.key);
        QCOMPARE(shownRows.value(there, QStringLiteral("NotifyName")), stored.values.at(notifyName));
    }
}

void TestContactStore::twoStoresSeeEachOthersChanges_data()
{
    QTest::addColumn<bool>("oneConnection");
    // Both stores share one PeopleDatabase connection.
    QTest::newRow("one connection") << true;
    // Each store opens its own connection to the path.
    QTest::newRow("a connection each") << false;
}

// The main window and the People window each have a store: what one stores, the other reads at its next
// reload, and a row one deleted cannot be stored or deleted through the other.
void TestContactStore::twoStoresSeeEachOthersChanges()
{
    QFETCH(bool, oneConnection);

    seed(m_path, {{QStringLiteral("anna"), QStringLiteral("10.0.0.1"), QStringLiteral("Me")}});
    PeopleDatabase database(m_path);
    std::unique_ptr<ContactStore> mainStore;
    std::unique_ptr<ContactStore> peopleStore;
    if (oneConnection) {
        // The shared connection must be open before stores are built on it.
        QVERIFY(database.open());
        mainStore = std::make_unique<ContactStore>(&database);
        peopleStore = std::make_unique<ContactStore>(&database);
    } else {
        // Built from the path, each store opens its own connection.
        mainStore = std::make_unique<ContactStore>(m_path);
        peopleStore = std::make_unique<ContactStore>(m_path);
    }
    QVERIFY(mainStore->open());
    QVERIFY(peopleStore->open());
    ContactRows mainRows(mainStore.get());
    ContactRows people(peopleStore.get());
    QVERIFY(mainRows.reload());
    QVERIFY(people.reload());
    QCOMPARE(peopleStore->ownName().toString(), QStringLiteral("Me"));

    // Times the add through one store and the store through the other together: under a second, so
    // neither waits long on the other's connection.
    QElapsedTimer timer;
    timer.start();
    QVERIFY2(people.append({{QStringLiteral("Person"), QStringLiteral("bert")},
                            {QStringLiteral("Ip"), QStringLiteral("10.0.0.2")}}),
             qPrintable(people.lastError()));
    // A row added through the rows shows in those rows at once, after the rows read.
    QCOMPARE(people.count(), 2);
    QCOMPARE(people.value(1, QStringLiteral("Person")).toString(), QStringLiteral("bert"));
    // The other store's rows still show only what they read.
    QCOMPARE(mainRows.count(), 1);
    QVERIFY2(mainRows.store(0, {{QStringLiteral("NotifyName"), QStringLiteral("Ann")}}),
             qPrintable(mainRows.lastError()));
    QVERIFY(timer.elapsed() < 1000);

    // After its reload the main rows show the row the other store added.
    QVERIFY(mainRows.reload());
    QCOMPARE(columnOf(mainRows, QStringLiteral("Ip")),
             (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")}));
    // Rows show what was read until they are read again.
    QCOMPARE(people.value(0, QStringLiteral("NotifyName")).toString(), QStringLiteral("Me"));
    // After its reload the People rows show what the main store stored.
    QVERIFY(people.reload());
    QCOMPARE(people.value(0, QStringLiteral("NotifyName")).toString(), QStringLiteral("Ann"));
    // The own name follows the stored NotifyName of the first row.
    QCOMPARE(peopleStore->ownName().toString(), QStringLiteral("Ann"));

    // A deletion through one is seen by the other after its reload.
    QVERIFY(people.remove(1));
    // The deletion through the People rows is not visible in the main rows until they reload.
    QCOMPARE(mainRows.count(), 2);
    QVERIFY(mainRows.reload());
    QCOMPARE(mainRows.count(), 1);

    // A row already gone from the file cannot be stored or deleted again through the other store.
    QVERIFY(mainRows.remove(0));
    // anna was deleted through the main rows; the People rows still hold her but now call her row
    // gone.
    QVERIFY(people.isRowGone(0));
    QVERIFY(!people.store(0, {{QStringLiteral("Ip"), QStringLiteral("10.0.0.3")}}));
    QVERIFY2(people.lastError().contains(QLatin1String("no longer")), qPrintable(people.lastError()));
    QVERIFY(!people.remove(0));
    // Both rows are deleted and nothing extra was written.
    QCOMPARE(runSql(m_path, QStringLiteral("SELECT COUNT(*) FROM people")), QStringList{QStringLiteral("0")});
}

void TestContactStore::storesAndAddsReachTheFile()
{
    seed(m_path, {{QStringLiteral("carl"), QStringLiteral("10.0.0.3"), QStringLiteral("Me")},
                  {QStringLiteral("bert"), QStringLiteral("10.0.0.2"), null}});
    ContactStore store(m_path);
    QVERIFY(store.open());
    // Counts one signal per successful change: two storeRow calls, insertRow, append and a store
    // through the rows, five in all.
    QSignalSpy changed(&store, &ContactStore::changed);
    const int person = store.columnIndex(QStringLiteral("Person"));
    QVector<ContactStore::Row> first;
    QVERIFY(store.readFirstRows(2, &first));
    // bert, the second row in natural order, as read.
    const ContactStore::RowRef bert = refOf(store, first.at(1));

    // A stored row is on disk when storeRow returns, with the text stored as given, and comes back as the
    // file holds it; what was stored last is what the file keeps.
    const QString tricky = QStringLiteral("O'Brien\"); DROP TABLE people; --");
    // Filled with the row as the file holds it after the store, one value per column.
    QVector<QVariant> stored;
    QVERIFY2(store.storeRow(bert, {{QStringLiteral("Person"), tricky}}, &stored),
             qPrintable(store.lastError()));
    // The quotes, semicolon and comment marker come back unchanged, and the table still exists for
    // the query.
    QCOMPARE(runSql(m_path, QStringLiteral("SELECT Person FROM people WHERE ID = 2")), QStringList{tricky});
    QCOMPARE(stored.size(), store.columnNames().size());
    // The returned values hold the new Person at its column index.
    QCOMPARE(stored.at(person).toString(), tricky);
    // The row as stored is the row as read for the next change.
    QVERIFY2(
        store.storeRow(store.rowRef(bert.key, stored), {{QStringLiteral("Person"), QStringLiteral("bertie")},
                                                        {QStringLiteral("Ip"), QStringLiteral("10.0.0.22")}}),
        qPrintable(store.lastError()));
    // Both stores landed in the one row; NotifyName, which neither changed, stays NULL.
    QCOMPARE(fileRows(m_path), (QStringList{QStringLiteral("1|'carl'|'10.0.0.3'|'Me'"),
                                            QStringLiteral("2|'bertie'|'10.0.0.22'|NULL")}));

    // An empty added row gets the next ID.
    const qint64 added = store.insertRow(store.generation(), {});
    // A negative key means the add failed.
    QVERIFY2(added >= 0, qPrintable(store.lastError()));
    // The returned key is looked up as a rowid: ID 3, the next after 2, with Person NULL.
    QCOMPARE(runSql(m_path,
                    QStringLiteral("SELECT quote(ID) || ',' || quote(Person) FROM people WHERE rowid = ?"),
                    {added}),
             QStringList{QStringLiteral("3,NULL")});

    // A row added through the rows shows after those read, as the file holds it.
    ContactRows rows(&store);
    QVERIFY(rows.reload());
    // The rows hold the two seeded rows and the one just added.
    QCOMPARE(rows.count(), 3);
    // Column names in changes are matched whatever their case, so "person" reaches Person.
    QVERIFY2(rows.append({{QStringLiteral("person"), QStringLiteral("dora")}}), qPrintable(rows.lastError()));
    QCOMPARE(rows.count(), 4);
    QCOMPARE(rows.value(3, QStringLiteral("Person")).toString(), QStringLiteral("dora"));
    // The appended row shows the ID the file assigned, 4, not only the values given.
    QCOMPARE(rows.value(3, QStringLiteral("ID")).toInt(), 4);
    // Ip was not given, so it shows as a stored NULL, read back from the file.
    QVERIFY(rows.value(3, QStringLiteral("Ip")).isNull());

    // Read by name, the empty row comes first and is found again by its key; a row stored through the rows
    // shows what the file holds.
    rows.setOrder(ContactStore::Order::ByPerson);
    // By name a NULL Person sorts before any text, so the empty row, ID 3, comes first.
    QVERIFY(rows.reload());
    // rowOfKey finds the row by the key insertRow returned, wherever the order put it.
    QCOMPARE(rows.rowOfKey(added), 0);
    QCOMPARE(rows.value(0, QStringLiteral("ID")).toInt(), 3);
    QVERIFY2(rows.store(0, {{QStringLiteral("Person"), QStringLiteral("ann")}}),
             qPrintable(rows.lastError()));
    // The shown row takes the value the file holds after the store.
    QCOMPARE(rows.value(0, QStringLiteral("Person")).toString(), QStringLiteral("ann"));
    QCOMPARE(runSql(m_path, QStringLiteral("SELECT Person FROM people WHERE ID = 3")),
             QStringList{QStringLiteral("ann")});
    QCOMPARE(changed.count(), 5);
}

void TestContactStore::changesRefuseWhatTheyCannotDo_data()
{
    QTest::addColumn<QVariantHash>("values");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("reason");

    const QString assigned = QStringLiteral("assigned by the database");
    const QString ip = QStringLiteral("10.0.0.9");
    // The ID is assigned by the database, so any change naming it is refused.
    QTest::newRow("ID") << QVariantHash{{QStringLiteral("ID"), 5}} << true << assigned;
    // The match is case-blind, so "id" is refused the same way.
    QTest::newRow("id in another case") << QVariantHash{{QStringLiteral("id"), 5}} << true << assigned;
    // A storable column in the same change does not let the rest through: the whole change is
    // refused.
    QTest::newRow("ID with a column that could be stored")
        << QVariantHash{{QStringLiteral("Ip"), ip}, {QStringLiteral("ID"), 5}} << true << assigned;
    // The reason names the unknown column.
    QTest::newRow("unknown column") << QVariantHash{{QStringLiteral("Phone"), 1}} << true
                                    << QStringLiteral("no column Phone");
    // The known column is not written either.
    QTest::newRow("unknown column with a known one")
        << QVariantHash{{QStringLiteral("Ip"), ip}, {QStringLiteral("Phone"), 1}} << true
        << QStringLiteral("no column Phone");
    // A closed store refuses every change, own name and deletions included.
    QTest::newRow("nothing open") << QVariantHash{{QStringLiteral("Ip"), ip}} << false
                                  << QStringLiteral("not open");
}

// A refused change writes nothing and says why, whether storing into a row, adding one or, with nothing
// open, any other change.
void TestContactStore::changesRefuseWhatTheyCannotDo()
{
    QFETCH(QVariantHash, values);
    QFETCH(bool, open);
    QFETCH(QString, reason);

    seed(m_path, {{QStringLiteral("anna"), QStringLiteral("10.0.0.1"), QStringLiteral("Me")}});
    const QStringList before = fileRows(m_path);
    ContactStore store(m_path);
    QVERIFY(store.open());
    ContactRows rows(&store);
    QVERIFY(rows.reload());
    QVector<ContactStore::Row> first;
    QVERIFY(store.readFirstRows(1, &first));
    // Taken while open, so the ref would be valid but for the values under test.
    const ContactStore::RowRef anna = refOf(store, first.at(0));
    // Closed after the rows were read, so the rows still hold anna while the store is closed.
    if (!open)
        store.close();
    QSignalSpy changed(&store, &ContactStore::changed);

    // The same values are refused, with the same reason, by storeRow, insertRow and the rows'
    // store and append.
    QVERIFY(!store.storeRow(anna, values));
    QVERIFY2(store.lastError().contains(reason), qPrintable(store.lastError()));
    QCOMPARE(store.insertRow(anna.generation, values), -1);
    QVERIFY2(store.lastError().contains(reason), qPrintable(store.lastError()));
    QVERIFY(!rows.store(0, values));
    QVERIFY2(rows.lastError().contains(reason), qPrintable(rows.lastError()));
    QVERIFY(!rows.append(values));
    QVERIFY2(rows.lastError().contains(reason), qPrintable(rows.lastError()));
    if (!open) {
        // Only the closed store refuses these; the open rows test other values that these calls do
        // not take.
        QCOMPARE(store.setOwnName(QStringLiteral("Ann")), ContactStore::OwnNameResult::Failed);
        QVERIFY(!store.deleteRow(anna));
        QVERIFY(!rows.remove(0));
        QVERIFY2(rows.lastError().contains(reason), qPrintable(rows.lastError()));
    }
    // No refused change emitted changed.
    QCOMPARE(changed.count(), 0);
    // The file's rows are byte for byte as before.
    QCOMPARE(fileRows(m_path), before);
}

void TestContactStore::storedRowSurvivesAKilledProcess()
{
    // The reader opens the file first, creating it before the child starts.
    ContactStore reader(m_path);
    QVERIFY(reader.open());

    // The child is this same executable, switched into storeThenDie by the environment variable.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(storeAndKillVariable), m_path);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    // Up to 30 seconds for the child to add its row and be killed.
    QVERIFY(child.waitForFinished(30000));
    // SIGKILL ends the child abnormally, which QProcess reports as CrashExit.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    // The child's one line, proving the row was added before the kill.
    QCOMPARE(child.readAllStandardOutput(), QByteArray("stored\n"));

    ContactRows rows(&reader);
    // A reload through the reader finds the row the killed child added, though the child closed
    // nothing.
    QVERIFY(rows.reload());
    QCOMPARE(columnOf(rows, QStringLiteral("Person")), QStringList{QStringLiteral("kept")});
}

void TestContactStore::openRefusesAFileAndLeavesItAlone_data()
{
    QTest::addColumn<bool>("database");

    // A real database whose file cannot be written.
    QTest::newRow("read-only database") << true;
    // A file that is not an SQLite database.
    QTest::newRow("not a database") << false;
}

void TestContactStore::openRefusesAFileAndLeavesItAlone()
{
    QFETCH(bool, database);

    if (database) {
        seed(m_path, {{QStringLiteral("anna"), QStringLiteral("10.0.0.1"), QStringLiteral("Me")}});
        // Owner and group may read it but no one may write it.
        QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ReadGroup));
    } else {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x'; the file is closed and flushed when it leaves scope.
        file.write(QByteArray(4096, 'x'));
    }
    // Contents and modification time before open, to show afterwards that nothing was written.
    const QByteArray before = bytesOf(m_path);
    const QDateTime modified = QFileInfo(m_path).lastModified();
    // A short pause, so that a write during open would be likely to change the modification time.
    QTest::qWait(20);

    {
        // In its own scope, so the store and rows are destroyed before the checks; their
        // destruction must not write either.
        ContactStore store(m_path);
        QString error;
        QVERIFY(!store.open(&error));
        // The reason names the file's path.
        QVERIFY2(error.contains(m_path), qPrintable(error));
        QCOMPARE(store.lastError(), error);
        // A refused open leaves the store closed, and every later step below fails as on a store
        // never opened.
        QVERIFY(!store.isOpen());
        QVector<qint64> keys;
        QVERIFY(!store.readKeys(ContactStore::Order::Natural, 0, &keys));
        QCOMPARE(store.insertRow(store.generation(), {{QStringLiteral("Person"), QStringLiteral("bert")}}),
                 -1);
        QCOMPARE(store.setOwnName(QStringLiteral("Ann")), ContactStore::OwnNameResult::Failed);
        QVERIFY(!store.ownName().isValid());
        ContactRows rows(&store);
        QVERIFY(!rows.reload());
        QVERIFY(!rows.lastError().isEmpty());
    }
    // The bytes, the modification time and the absence of WAL and journal files show the refused
    // file was not touched.
    QCOMPARE(bytesOf(m_path), before);
    QCOMPARE(QFileInfo(m_path).lastModified(), modified);
    QVERIFY(!QFileInfo::exists(m_path + QStringLiteral("-wal")));
    QVERIFY(!QFileInfo::exists(m_path + QStringLiteral("-journal")));
}

void TestContactStore::tablesOfOtherToolsChangeOnlyTheChosenRow_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("ids");

    // IDs of Ann (who holds the own name), Bob, Cid and Dan, in the order they were written.
    QTest::newRow("ID INTEGER, repeated and null")
        << QStringLiteral("ID INTEGER, Person TEXT, Ip TEXT, NotifyName TEXT")
        << QStringLiteral("1, 1, NULL, NULL");
    // Untyped columns: Ann and Bob share the text ID 'a', Cid has NULL and Dan the number 2.
    QTest::newRow("untyped columns") << QStringLiteral("ID, Person, Ip, NotifyName")
                                     << QStringLiteral("'a', 'a', NULL, 2");
    // A text ID and a number ID mixed, with Ann and Cid both 'a'.
    QTest::newRow("text and number IDs")
        << QStringLiteral("ID, Person, Ip, NotifyName") << QStringLiteral("'a', 1, 'a', 2");
    // IDs not in insertion order, with Dan's NULL.
    QTest::newRow("IDs out of order") << QStringLiteral("ID INTEGER, Person TEXT, Ip TEXT, NotifyName TEXT")
                                      << QStringLiteral("9, 1, 3, NULL");
    // A text primary key still allows NULL, so Bob and Dan both hold NULL.
    QTest::newRow("text primary key, null allowed")
        << QStringLiteral("ID TEXT PRIMARY KEY, Person TEXT, Ip TEXT, NotifyName TEXT")
        << QStringLiteral("'x', NULL, 'b', NULL");
    // Every row holds the same value in the column rowid, and Ann and Dan share an ID.
    QTest::newRow("a column named rowid")
        << QStringLiteral("rowid INTEGER DEFAULT 1, ID INTEGER, Person TEXT, Ip TEXT, NotifyName TEXT")
        << QStringLiteral("2, 1, NULL, 2");
    // The one layout here where every ID is distinct and assigned in order.
    QTest::newRow("made by this program")
        << QStringLiteral("ID INTEGER PRIMARY KEY AUTOINCREMENT, Person TEXT, Ip TEXT, NotifyName TEXT")
        << QStringLiteral("1, 2, 3, 4");
}

// Each store and deletion reaches exactly the row chosen, and an added contact never becomes the first row
// that holds the own name, whatever another tool put into the ID column. Checked with the sqlite3 shell.
void TestContactStore::tablesOfOtherToolsChangeOnlyTheChosenRow()
{
    QFETCH(QString, table);
    QFETCH(QString, ids);
    // The table is built and read with the sqlite3 shell, so without it the test is skipped.
    TAVRIN_SKIP_UNLESS(ContactFile::shellAvailable(), "the sqlite3 shell is not installed");
    // Four ID literals in the order Ann, Bob, Cid, Dan, spliced into the INSERT as given.
    const QStringList id = ids.split(QStringLiteral(", "));
    // For example "1, 1, NULL, NULL" gives Ann and Bob both ID 1, and Cid and Dan NULL. No ID then
    // picks out a single row.
    ContactFile::shell(m_path, QStringLiteral("CREATE TABLE people (%1); INSERT INTO people (ID, Person, Ip, "
                                              "NotifyName) VALUES (%2, 'Ann', '10.0.0.1', 'Me'), "
                                              "(%3, 'Bob', '10.0.0.2', NULL), (%4, 'Cid', '10.0.0.3', NULL), "
                                              "(%5, 'Dan', '10.0.0.4', NULL);")
                                   .arg(table, id.at(0), id.at(1), id.at(2), id.at(3)));

    ContactStore store(m_path);
    QVERIFY2(store.open(), qPrintable(store.lastError()));
    ContactRows rows(&store);
    QVERIFY2(rows.reload(), qPrintable(rows.lastError()));
    // The rows come in the order they were written, whatever the IDs.
    QCOMPARE(columnOf(rows, QStringLiteral("Person")),
             (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Cid"),
                          QStringLiteral("Dan")}));
    // Bob is stored into, then Dan, then Cid is deleted and Eve added. Each must reach only its
    // own row.
    QVERIFY2(rows.store(1, {{QStringLiteral("Person"), QStringLiteral("Bobby")}}),
             qPrintable(rows.lastError()));
    QVERIFY2(rows.store(3, {{QStringLiteral("Ip"), QStringLiteral("10.0.0.44")}}),
             qPrintable(rows.lastError()));
    QVERIFY2(rows.remove(2), qPrintable(rows.lastError()));
    QVERIFY2(rows.append({{QStringLiteral("Person"), QStringLiteral("Eve")}}), qPrintable(rows.lastError()));

    // Rows as the shell reads them, without the ID column, whose values differ per layout.
    const QStringList expected{QStringLiteral("'Ann'|'10.0.0.1'|'Me'"),
                               QStringLiteral("'Bobby'|'10.0.0.2'|NULL"),
                               QStringLiteral("'Dan'|'10.0.0.44'|NULL"), QStringLiteral("'Eve'|NULL|NULL")};
    QCOMPARE(ContactFile::shellRows(m_path), expected);
    // Ann still holds the own name, so the added Eve did not become a first row holding it.
    QCOMPARE(ContactFile::storedOwnName(m_path), QStringLiteral("Me"));
    // The rows already agree with the file before a reload, and agree again after one.
    QCOMPARE(columnOf(rows, QStringLiteral("Person")),
             (QStringList{QStringLiteral("Ann"), QStringLiteral("Bobby"), QStringLiteral("Dan"),
                          QStringLiteral("Eve")}));
    QVERIFY(rows.reload());
    QCOMPARE(columnOf(rows, QStringLiteral("Person")),
             (QStringList{QStringLiteral("Ann"), QStringLiteral("Bobby"), QStringLiteral("Dan"),
                          QStringLiteral("Eve")}));
    // The new contact gets an ID of its own: not null, and no other row has it.
    QCOMPARE(
        ContactFile::shell(m_path, QStringLiteral("SELECT COUNT(*) FROM people WHERE ID = (SELECT ID FROM "
                                                  "people WHERE Person = 'Eve')")),
        QStringList{QStringLiteral("1")});
}

// A second process holds the write lock: opening and reading go on, every change gives up at once with a
// sentence saying why, and works again once the lock is gone.
void TestContactStore::anotherProgramWritingDelaysNoStepLong()
{
    seed(m_path, {{QStringLiteral("anna"), QStringLiteral("10.0.0.1"), QStringLiteral("Me")}});
    // A helper process driven by commands; each answers "ok" on success.
    ContactFile::Storer locker;
    QCOMPARE(locker.send({QStringLiteral("open"), m_path}), QStringLiteral("ok"));
    // From here the helper holds the write lock on the file.
    QCOMPARE(locker.send({QStringLiteral("lock")}), QStringLiteral("ok"));

    // Times opening, reading the own name and reloading, all of which must go on while the lock is
    // held.
    QElapsedTimer step;
    step.start();
    ContactStore store(m_path);
    QVERIFY2(store.open(), qPrintable(store.lastError()));
    QCOMPARE(store.ownName().toString(), QStringLiteral("Me"));
    ContactRows rows(&store);
    QVERIFY2(rows.reload(), qPrintable(rows.lastError()));
    QCOMPARE(rows.value(0, QStringLiteral("Person")).toString(), QStringLiteral("anna"));
    // Under 250 ms, so reading does not wait for the lock.
    QVERIFY2(step.elapsed() < 250, qPrintable(QString::number(step.elapsed())));

    // Each change's refusal, as its caller is told it.
    const QList<std::pair<QString, std::function<QString()>>> changes{
        {QStringLiteral("store"),
         [&] {
             // Each lambda returns an empty string on success, so a change that wrongly succeeded
             // fails the check below.
             return rows.store(0, {{QStringLiteral("NotifyName"), QStringLiteral("Ann")}}) ? QString()
                                                                                           : rows.lastError();
         }},
        {QStringLiteral("own name"),
         [&] {
             // Only Failed counts as a refusal here; NoRow or Stored give an empty string.
             return store.setOwnName(QStringLiteral("Ann")) == ContactStore::OwnNameResult::Failed
                        ? store.lastError()
                        : QString();
         }},
        {QStringLiteral("add"),
         [&] {
             return rows.append({{QStringLiteral("Person"), QStringLiteral("bert")}}) ? QString()
                                                                                      : rows.lastError();
         }},
        {QStringLiteral("delete"), [&] { return rows.remove(0) ? QString() : rows.lastError(); }},
    };
    // Each change is timed on its own and must give up within 250 ms.
    for (const auto &[name, change] : changes) {
        step.restart();
        const QString error = change();
        QVERIFY2(step.elapsed() < 250, qPrintable(name + QLatin1Char(' ') + QString::number(step.elapsed())));
        // The reason must be the store's own sentence naming the path, not the driver's "Unable to
        // fetch row" text.
        QVERIFY2(error.contains(QLatin1String("another program is writing")) && error.contains(m_path) &&
                     !error.contains(QLatin1String("Unable to fetch row")),
                 qPrintable(name + QStringLiteral(": ") + error));
    }
    // No refused change reached the file.
    QCOMPARE(fileRows(m_path), QStringList{QStringLiteral("1|'anna'|'10.0.0.1'|'Me'")});

    // Once the helper drops the lock, the same store through the same rows succeeds.
    QCOMPARE(locker.send({QStringLiteral("unlock")}), QStringLiteral("ok"));
    QVERIFY2(rows.store(0, {{QStringLiteral("NotifyName"), QStringLiteral("Ann")}}),
             qPrintable(rows.lastError()));
    QCOMPARE(ContactFile::storedOwnName(m_path), QStringLiteral("Ann"));
}

// The main window reads the first rows of the natural order, whole, and reads them again each time.
void TestContactStore::readFirstRowsReadsOnlyTheFirstRows()
{
    seed(m_path, {{QStringLiteral("first"), QStringLiteral("10.0.0.1"), QStringLiteral("Me")}});
    // Thirty more rows follow the first, each with an Ip built from the expression.
    ContactFile::appendMany(m_path, 30, QStringLiteral("'10.0.1.' || i"));
    // A later row that sorts first by name and by address.
    seed(m_path, {{QStringLiteral("aaron"), QStringLiteral("10.0.0.0"), null}});
    // 32 rows in all: "first", the thirty added and aaron last.
    ContactStore store(m_path);
    QVERIFY(store.open());
    const int id = store.columnIndex(QStringLiteral("ID"));
    const int person = store.columnIndex(QStringLiteral("Person"));
    const int notifyName = store.columnIndex(QStringLiteral("NotifyName"));

    QVector<ContactStore::Row> first;
    QVERIFY2(store.readFirstRows(20, &first), qPrintable(store.lastError()));
    // The limit of 20 is met exactly, out of 32 rows.
    QCOMPARE(first.size(), 20);
    for (int i = 0; i < first.size(); ++i) {
        QCOMPARE(first.at(i).values.size(), store.columnNames().size());
        // The first rows are IDs 1 to 20 in natural order, each with every column. Here the key
        // equals the ID.
        QCOMPARE(first.at(i).values.at(id).toInt(), i + 1);
        QCOMPARE(first.at(i).key, first.at(i).values.at(id).toLongLong());
    }
    QCOMPARE(first.first().values.at(person).toString(), QStringLiteral("first"));
    QCOMPARE(first.first().values.at(notifyName).toString(), QStringLiteral("Me"));
    // The 20th row is an appended one, so aaron, last in natural order though first by name and
    // address, is not among them.
    QCOMPARE(first.last().values.at(person).toString(), QStringLiteral("person 000019"));
    QVERIFY(first.last().values.at(notifyName).isValid());
    // The appended rows' NotifyName is a stored NULL: valid and null.
    QVERIFY(first.last().values.at(notifyName).isNull());

    // A limit of 0 succeeds and empties the vector that held the previous 20.
    QVERIFY(store.readFirstRows(0, &first));
    QVERIFY(first.isEmpty());

    // What was stored since, by this program or another, shows at the next read.
    QCOMPARE(store.setOwnName(QStringLiteral("Ann")), ContactStore::OwnNameResult::Stored);
    // The own name reached the file, read past the store.
    QCOMPARE(ContactFile::storedOwnName(m_path), QStringLiteral("Ann"));
    // A change by another connection, to be seen at the next read.
    runSql(m_path, QStringLiteral("UPDATE people SET Ip = '10.0.0.2' WHERE ID = 1"));
    // A limit above the row count returns every row: 1 + 30 + 1 = 32.
    QVERIFY2(store.readFirstRows(100, &first), qPrintable(store.lastError()));
    QCOMPARE(first.size(), 32);
    QCOMPARE(first.last().values.at(person).toString(), QStringLiteral("aaron"));
    QCOMPARE(first.first().values.at(notifyName).toString(), QStringLiteral("Ann"));
    // The lower-case name finds Ip, which shows the outside change.
    QCOMPARE(first.first().values.at(store.columnIndex(QStringLiteral("ip"))).toString(),
             QStringLiteral("10.0.0.2"));
}

// Keys read from one file name other rows in the file another program put at the path since: no change
// made with them may reach the new file, and the rows read again from it work.
void TestContactStore::changesToRowsReadFromAnotherFileAreRefused()
{
    seed(m_path, {{QStringLiteral("anna"), QStringLiteral("10.0.0.1"), QStringLiteral("Me")},
                  {QStringLiteral("bert"), QStringLiteral("10.0.0.2"), null}});
    ContactStore store(m_path);
    QVERIFY(store.open());
    ContactRows rows(&store);
    QVERIFY(rows.reload());
    QCOMPARE(columnOf(rows, QStringLiteral("Person")),
             (QStringList{QStringLiteral("anna"), QStringLiteral("bert")}));
    QVector<ContactStore::Row> first;
    QVERIFY(store.readFirstRows(2, &first));
    // bert as read from the first file.
    const ContactStore::RowRef bert = refOf(store, first.at(1));
    // Nothing has replaced the file yet.
    QVERIFY(!rows.isStale());

    const QString restored = m_path + QStringLiteral(".restored");
    // A different database with two other rows, written at a separate path.
    seed(restored, {{QStringLiteral("cid"), QStringLiteral("10.0.0.3"), QStringLiteral("Restored")},
                    {QStringLiteral("dan"), QStringLiteral("10.0.0.4"), null}});
    // rename puts the new file at the path in one step, while the store and rows still hold what
    // they read from the old one.
    QCOMPARE(::rename(QFile::encodeName(restored).constData(), QFile::encodeName(m_path).constData()), 0);
    // The new file's rows, to show nothing below reaches them.
    const QStringList before = fileRows(m_path);

    const QHash<QString, QVariant> ip{{QStringLiteral("Ip"), QStringLiteral("10.9.9.9")}};
    // The first change after the replacement is refused with a reason saying the file is not the
    // one read.
    QVERIFY(!rows.store(1, ip));
    QVERIFY2(rows.lastError().contains(QLatin1String("not the one the list was read from")),
             qPrintable(rows.lastError()));
    // The store's generation has moved past the one bert carries.
    QVERIFY(store.generation() > bert.generation);
    // The rows now report themselves stale.
    QVERIFY(rows.isStale());
    QVERIFY(!rows.remove(1));
    QVERIFY(!rows.append(ip));
    // Rows read from another file cannot say whether their row is gone, so they answer not gone.
    QVERIFY(!rows.isRowGone(1));
    // Through the store too, a ref of the older generation is refused for storing, deleting and
    // adding, and is not called gone.
    QVERIFY(!store.storeRow(bert, ip));
    QVERIFY(!store.deleteRow(bert));
    QCOMPARE(store.insertRow(bert.generation, ip), -1);
    QVERIFY(!store.isRowGone(bert));
    QCOMPARE(fileRows(m_path), before);

    QVERIFY(rows.reload());
    // A reload reads the new file and clears the stale state.
    QVERIFY(!rows.isStale());
    QCOMPARE(columnOf(rows, QStringLiteral("Person")),
             (QStringList{QStringLiteral("cid"), QStringLiteral("dan")}));
    // Changes through the freshly read rows land in the new file.
    QVERIFY2(rows.store(1, ip), qPrintable(rows.lastError()));
    QCOMPARE(fileRows(m_path), (QStringList{QStringLiteral("1|'cid'|'10.0.0.3'|'Restored'"),
                                            QStringLiteral("2|'dan'|'10.9.9.9'|NULL")}));
}

void TestContactStore::rowDeletedByAnotherProgramIsToldGone_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("gone");

    // An empty change runs no statement.
    QTest::newRow("nothing changed") << QString() << false;
    // A row whose values changed counts as gone as well, not only a deleted one.
    QTest::newRow("another value changed")
        << QStringLiteral("UPDATE people SET Ip = '10.0.0.7' WHERE Person = 'bob'") << true;

    // Deleted outright.
    QTest::newRow("deleted") << QStringLiteral("DELETE FROM people WHERE Person = 'bob'") << true;
    // Without an INTEGER PRIMARY KEY the next row added takes the key of the last row deleted.
    QTest::newRow("deleted, its key taken by another contact")
        << QStringLiteral(
               "DELETE FROM people WHERE Person = 'bob'; INSERT INTO people VALUES (9, 'eve', NULL, NULL)")
        << true;
}

// Told apart through the store and through the rows; a row gone or changed is never stored into, even when
// its key now names another contact.
void TestContactStore::rowDeletedByAnotherProgramIsToldGone()
{
    QFETCH(QString, change);
    QFETCH(bool, gone);

    // ID is a plain INTEGER column, not a primary key, so the rowid is the row's key.
    runSql(m_path, QStringLiteral("CREATE TABLE people (ID INTEGER, Person TEXT, Ip TEXT, NotifyName TEXT)"));
    runSql(m_path,
           QStringLiteral("INSERT INTO people VALUES (1, 'ann', '10.0.0.1', 'Me'), (2, 'bob', '10.0.0.2', "
                          "NULL)"));
    ContactStore store(m_path);
    QVERIFY2(store.open(), qPrintable(store.lastError()));
    ContactRows rows(&store);
    QVERIFY(rows.reload());
    QVector<ContactStore::Row> first;
    QVERIFY(store.readFirstRows(2, &first));
    // bob, key 2, as read.
    const ContactStore::RowRef bob = refOf(store, first.at(1));
    QVERIFY(!store.isRowGone(bob));

    // The change may hold several statements separated by "; ", each run on its own.
    for (const QString &statement : change.split(QStringLiteral("; "), Qt::SkipEmptyParts))
        runSql(m_path, statement);
    // The store and the rows give the same answer for bob.
    QCOMPARE(store.isRowGone(bob), gone);
    QCOMPARE(rows.isRowGone(1), gone);
    // ann, untouched, is never gone.
    QCOMPARE(rows.isRowGone(0), false);

    // The file after the outside change, to show a refused store and delete add nothing.
    const QStringList before = fileRows(m_path);
    // The store lands only on a row that is not gone.
    QCOMPARE(rows.store(1, {{QStringLiteral("Ip"), QStringLiteral("10.9.9.9")}}), !gone);
    // The new Ip is in the file exactly once when the store landed, and nowhere when it was
    // refused.
    QCOMPARE(runSql(m_path, QStringLiteral("SELECT COUNT(*) FROM people WHERE Ip = '10.9.9.9'")),
             QStringList{gone ? QStringLiteral("0") : QStringLiteral("1")});
    if (gone) {
        // A gone row cannot be deleted through its ref either.
        QVERIFY(!store.deleteRow(bob));
        QCOMPARE(fileRows(m_path), before);
    }

    // Once the file is closed, that cannot be told.
    store.close();
    // A closed store cannot tell, so it answers not gone.
    QVERIFY(!store.isRowGone(bob));
}

void TestContactStore::changeLandsOnlyOnTheRowAsRead_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("state");

    // The states are kept as ints in the data table and compared as ints.
    const int asRead = int(ContactStore::RowState::AsRead);
    const int changed = int(ContactStore::RowState::Changed);
    const int deleted = int(ContactStore::RowState::Deleted);
    // Row 1 is bob: Ip null, Note the integer 5. Row 2 is cid.
    QTest::newRow("nothing changed") << 2 << QString() << asRead;
    QTest::newRow("nulls and an integer, unchanged") << 1 << QString() << asRead;
    // The own name, stored through a second store on the same connection, changes ann's NotifyName
    // but leaves her row as read.
    QTest::newRow("own name stored by this program") << 0 << QStringLiteral("own name") << asRead;
    QTest::newRow("deleted") << 2 << QStringLiteral("DELETE FROM people WHERE ID = 3") << deleted;
    // The reused key and ID make the row Changed rather than Deleted, because a row with that key
    // exists with other values.
    QTest::newRow("deleted, its key and ID given to another contact")
        << 2
        << QStringLiteral("DELETE FROM people WHERE ID = 3; INSERT INTO people VALUES (3, 'Intruder', "
                          "'10.0.0.3', NULL, 'x')")
        << changed;
    // Same key, ID and name but another Ip: still Changed.
    QTest::newRow("deleted, its key given to a contact of the same name")
        << 2
        << QStringLiteral("DELETE FROM people WHERE ID = 3; INSERT INTO people VALUES (3, 'cid', "
                          "'10.0.0.9', NULL, 'x')")
        << changed;
    // Every column counts, Note included, not only those the grid shows.
    QTest::newRow("a column the grid does not show changed")
        << 2 << QStringLiteral("UPDATE people SET Note = 'y' WHERE ID = 3") << changed;
    // NULL and the empty text count as different values.
    QTest::newRow("null became empty")
        << 1 << QStringLiteral("UPDATE people SET Ip = '' WHERE ID = 2") << changed;
    // The integer 5 and the text '5' count as different values.
    QTest::newRow("the integer 5 became the text 5")
        << 1 << QStringLiteral("UPDATE people SET Note = '5' WHERE ID = 2") << changed;
}

// In a table whose ID is an INTEGER PRIMARY KEY without AUTOINCREMENT another program can delete a row and
// add another under its number: a change made with the row as read lands only while the file still holds
// that row with those values, compared null for null and type for type.
void TestContactStore::changeLandsOnlyOnTheRowAsRead()
{
    QFETCH(int, row);
    QFETCH(QString, change);
    QFETCH(int, state);

    // With ID an INTEGER PRIMARY KEY, ID is the rowid, so a row added under number 3 takes the
    // deleted row's key.
    runSql(m_path, QStringLiteral("CREATE TABLE people (ID INTEGER PRIMARY KEY, Person TEXT, Ip TEXT, "
                                  "NotifyName TEXT, Note)"));
    runSql(m_path, QStringLiteral("INSERT INTO people VALUES (1, 'ann', '10.0.0.1', 'Me', NULL), (2, 'bob', "
                                  "NULL, NULL, 5), (3, 'cid', '10.0.0.3', NULL, 'x')"));
    // The whole file, every column quoted, in rowid order, to compare before and after each
    // change.
    const auto fileState = [this] {
        return runSql(m_path, QStringLiteral("SELECT quote(ID) || '|' || quote(Person) || '|' || quote(Ip) "
                                             "|| '|' || quote(NotifyName) || '|' || quote(Note) FROM people "
                                             "ORDER BY rowid"));
    };
    // One connection shared by the store and, in the own-name row, by the main window's store.
    PeopleDatabase database(m_path);
    ContactStore store(&database);
    QVERIFY2(store.open(), qPrintable(store.lastError()));
    ContactRows rows(&store);
    QVERIFY(rows.reload());
    // Note holds NULL, the integer 5 and the text 'x' as read.
    QCOMPARE(columnOf(rows, QStringLiteral("Note")),
             (QStringList{QStringLiteral("<null>"), QStringLiteral("5"), QStringLiteral("x")}));
    QVector<ContactStore::Row> first;
    QVERIFY(store.readFirstRows(3, &first));
    // The chosen row as read, before any change.
    const ContactStore::RowRef ref = refOf(store, first.at(row));

    if (change == QLatin1String("own name")) {
        // "My Name" of the main window, on the same connection as the grid.
        ContactStore main(&database);
        QVERIFY(main.open());
        QCOMPARE(main.setOwnName(QStringLiteral("Zed")), ContactStore::OwnNameResult::Stored);
    } else {
        for (const QString &statement : change.split(QStringLiteral("; "), Qt::SkipEmptyParts))
            runSql(m_path, statement);
    }
    // The store's answer for the ref and the rows' answer for the index must agree.
    QCOMPARE(int(store.rowState(ref)), state);
    QCOMPARE(int(rows.rowState(row)), state);
    const bool lands = state == int(ContactStore::RowState::AsRead);
    // A row counts as gone exactly when it is not as read.
    QCOMPARE(rows.isRowGone(row), !lands);

    const QStringList before = fileState();
    const QHash<QString, QVariant> person{{QStringLiteral("Person"), QStringLiteral("Edited")}};
    // The store lands only when the row is still as read.
    QCOMPARE(rows.store(row, person), lands);
    if (!lands) {
        QCOMPARE(fileState(), before);
        // The reason differs: a deleted row is no longer in the file, while a changed one was
        // changed by another program.
        QVERIFY2(rows.lastError().contains(state == int(ContactStore::RowState::Deleted)
                                               ? QLatin1String("no longer in the contact file")
                                               : QLatin1String("another program changed it")),
                 qPrintable(rows.lastError()));
        // The store and both deletions refuse too, and the file stays as it was.
        QVERIFY(!store.storeRow(ref, person));
        QVERIFY(!rows.remove(row));
        QVERIFY(!store.deleteRow(ref));
        QCOMPARE(fileState(), before);
        return;
    }
    QStringList edited = before;
    // Swaps the lower-case quoted name after the ID for 'Edited'. For example
    // "2|'bob'|NULL|NULL|5" becomes "2|'Edited'|NULL|NULL|5"; the other columns must be untouched.
    edited[row].replace(QRegularExpression(QStringLiteral("^(\\d+)\\|'[a-z]+'")),
                        QStringLiteral("\\1|'Edited'"));
    QCOMPARE(fileState(), edited);
    // The row as stored is the row as read from now on.
    QCOMPARE(rows.rowState(row), ContactStore::RowState::AsRead);
    // The stored values are now the row as read, so a deletion through the same index lands.
    QVERIFY2(rows.remove(row), qPrintable(rows.lastError()));
    // Three rows less the one deleted.
    QCOMPARE(fileState().size(), 2);
}

// main is written out so the child-mode check runs before any test.
int main(int argc, char *argv[])
{
    // The application object must exist before applicationFilePath is asked for and before qExec
    // runs.
    QCoreApplication app(argc, argv);
    const QString storeAndKill = qEnvironmentVariable(storeAndKillVariable);
    // In child mode the process stores one row and is killed, running no test.
    if (!storeAndKill.isEmpty())
        return storeThenDie(storeAndKill);
    TestContactStore test;
    // Records this source file's directory for QTest to find test data by.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_contactstore.moc"

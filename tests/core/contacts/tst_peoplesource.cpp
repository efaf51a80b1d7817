// Tests of the data source over the table people, on real SQLite files.
#include "contactfile.h"
#include "core/contacts/peoplesource.h"
#include "testsupport.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

using ContactFile::Row;
using ContactFile::runSql;
using ContactFile::seed;

// A default QVariant, used as a seeded cell that should hold no value; the tests expect such cells
// to read back as null rather than as an empty string.
const QVariant null;

// When this environment variable holds a path, main runs storeThenDie on it instead of the tests,
// so storedRowSurvivesAKilledProcess can start this same binary as its child.
const char storeAndKillVariable[] = "TST_PEOPLESOURCE_STORE_AND_KILL";

// Each loaded row's value of one column, in the source's order.
QStringList columnOf(const PeopleSource &source, const QString &column)
{
    // Reads through valueAt, so the source's current row is never moved while a column is
    // collected.
    QStringList values;
    for (int row = 0; row < source.recordCount(); ++row) {
        const QVariant value = source.valueAt(row, column);
        // Null cells become the marker "<null>" so they stay distinct from empty strings; an
        // invalid value also counts as null here. For example, the sorted test expects "<null>"
        // before "".
        values << (value.isNull() ? QStringLiteral("<null>") : value.toString());
    }
    return values;
}

QByteArray bytesOf(const QString &path)
{
    // If the file cannot be opened, an empty array is returned, so a missing file compares equal
    // to an empty one.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Run as a child process: stores one row, reports it, and is killed before it can close anything.
int storeThenDie(const QString &path)
{
    // The chain stops at the first failing step and returns 1, so the parent sees a normal exit
    // instead of the crash exit it expects.
    PeopleSource source(path);
    if (!source.open() || !source.addNew() ||
        !source.setValue(QStringLiteral("Person"), QStringLiteral("kept")) || !source.update())
        return 1;
    // The line goes through a QFile on stdout and is flushed before the kill, because a signal
    // that cannot be caught ends the process without flushing buffered output.
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    out.write("stored\n");
    out.flush();
    ::raise(SIGKILL);
    // This is only reached if the signal did not end the process.
    return 2;
}

} // namespace

// QtTest runs each private slot as a test and calls init before every one of them. A slot ending
// in _data supplies the rows for the test of the same name.
class TestPeopleSource : public QObject
{
    Q_OBJECT

private slots:
    // init gives every test, and every data row of a test, a file path of its own.
    void init();

    void stepsOnAnEmptyTableFailWithoutHarm();
    void navigationFollowsNaturalOrder();
    void columnNamesInAnyCase_data();
    void columnNamesInAnyCase();
    void nullIsToldApartFromEmpty();
    void ownNameRule_data();
    void ownNameRule();
    void deletingKeepsTheOwnName_data();
    void deletingKeepsTheOwnName();
    void twoSourcesSeeEachOthersChanges();
    void sortedSourceOrdersByPersonEmptyFirst();
    void setRecordSourceRefusesOtherText_data();
    void setRecordSourceRefusesOtherText();
    void editAddAndGoToLastModified();
    void editingStepsRefuseWhatTheyCannotDo();
    void storedRowSurvivesAKilledProcess();
    void openRefusesAFileAndLeavesItAlone_data();
    void openRefusesAFileAndLeavesItAlone();
    void tablesOfOtherToolsChangeOnlyTheChosenRow_data();
    void tablesOfOtherToolsChangeOnlyTheChosenRow();
    void anotherProgramWritingDelaysNoStepLong();
    void longTableIsReadAsItIsAskedFor_data();
    void longTableIsReadAsItIsAskedFor();
    void rowLimitReadsTheFirstRowsOnly();

private:
    // The directory lives as long as the test object, and every test file is placed inside it.
    QTemporaryDir m_dir;
    // init only chooses the path; the file exists once seed or open creates it.
    QString m_path;
};

void TestPeopleSource::init()
{
    // The counter is static, so names run people-1.db, people-2.db and so on across all calls, and
    // no test finds a file left by an earlier one.
    static int counter = 0;
    m_path = m_dir.filePath(QStringLiteral("people-%1.db").arg(++counter));
}

// Before open, refresh fails and sets an error. Open then creates the file with an empty people
// table. On zero rows every step fails, and the final count shows that none of them wrote a row.
void TestPeopleSource::stepsOnAnEmptyTableFailWithoutHarm()
{
    PeopleSource source(m_path);
    QVERIFY(!source.refresh());
    QVERIFY(!source.lastError().isEmpty());

    QString error;
    QVERIFY2(source.open(&error), qPrintable(error));
    // The file did not exist before open, so open must have created it.
    QVERIFY(QFileInfo::exists(m_path));
    QCOMPARE(source.recordCount(), 0);
    QCOMPARE(source.currentRow(), -1);
    QVERIFY(!source.moveFirst());
    QVERIFY(!source.moveLast());
    QVERIFY(!source.moveNext());
    QVERIFY(!source.moveTo(0));
    // With no current row, value gives an invalid variant and leaves an error.
    QVERIFY(!source.value(QStringLiteral("Ip")).isValid());
    QVERIFY(!source.lastError().isEmpty());
    QVERIFY(!source.edit());
    QVERIFY(!source.setValue(QStringLiteral("NotifyName"), QStringLiteral("Me")));
    QVERIFY(!source.update());
    QVERIFY(!source.deleteCurrent());
    QVERIFY(!source.goToLastModified());
    QCOMPARE(source.ownName(), QString());
    // With the file open, refresh succeeds even on an empty table.
    QVERIFY(source.refresh());
    QCOMPARE(runSql(m_path, QStringLiteral("SELECT COUNT(*) FROM people")), QStringList{QStringLiteral("0")});
}

// The rows are seeded in reverse alphabetical order of name and address, so only insertion order
// gives zoe, max, amy. Only zoe, the first row, holds a NotifyName.
void TestPeopleSource::navigationFollowsNaturalOrder()
{
    // Later rows sort first by name and by address, so only the order of adding gives this sequence.
    seed(m_path, {{QStringLiteral("zoe"), QStringLiteral("10.0.0.9"), QStringLiteral("Me")},
                  {QStringLiteral("max"), QStringLiteral("10.0.0.5"), null},
                  {QStringLiteral("amy"), QStringLiteral("10.0.0.1"), null}});
    PeopleSource source(m_path);
    QVERIFY(source.open());
    // Open places the current row on row 0 when rows exist.
    QCOMPARE(source.currentRow(), 0);
    QVERIFY(source.moveLast());
    QCOMPARE(source.recordCount(), 3);
    QCOMPARE(source.value(QStringLiteral("Person")).toString(), QStringLiteral("amy"));
    // moveNext on the last row fails and leaves the current row at 2.
    QVERIFY(!source.moveNext());
    QCOMPARE(source.currentRow(), 2);

    QVERIFY(source.moveFirst());
    QStringList addresses;
    // The column is asked for as "ip" in lower case. The result of moveNext is ignored because its
    // last call, past the end, is expected to fail.
    for (int i = 0; i < source.recordCount(); ++i) {
        addresses << source.value(QStringLiteral("ip")).toString();
        source.moveNext();
    }
    QCOMPARE(addresses, (QStringList{QStringLiteral("10.0.0.9"), QStringLiteral("10.0.0.5"),
                                     QStringLiteral("10.0.0.1")}));
    QVERIFY(source.moveTo(1));
    QCOMPARE(source.value(QStringLiteral("Person")).toString(), QStringLiteral("max"));
    // Both out-of-range moves fail and leave the current row at 1.
    QVERIFY(!source.moveTo(3));
    QVERIFY(!source.moveTo(-1));
    QCOMPARE(source.currentRow(), 1);
}

// Every spelling of a column finds the same value. An unknown or empty name gives an invalid
// variant. The ID of the only seeded row is 1.
void TestPeopleSource::columnNamesInAnyCase_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("ip") << QStringLiteral("ip") << QVariant(QStringLiteral("10.0.0.1"));
    QTest::newRow("IP") << QStringLiteral("IP") << QVariant(QStringLiteral("10.0.0.1"));
    QTest::newRow("Ip") << QStringLiteral("Ip") << QVariant(QStringLiteral("10.0.0.1"));
    QTest::newRow("notifyname") << QStringLiteral("notifyname") << QVariant(QStringLiteral("Me"));
    QTest::newRow("PERSON") << QStringLiteral("PERSON") << QVariant(QStringLiteral("anna"));
    QTest::newRow("id") << QStringLiteral("id") << QVariant(1);
    QTest::newRow("unknown column") << QStringLiteral("Phone") << QVariant();
    QTest::newRow("empty name") << QString() << QVariant();
}

void TestPeopleSource::columnNamesInAnyCase()
{
    QFETCH(QString, column);
    QFETCH(QVariant, expected);

    seed(m_path, {{QStringLiteral("anna"), QStringLiteral("10.0.0.1"), QStringLiteral("Me")}});
    PeopleSource source(m_path);
    QVERIFY(source.open());
    const QVariant value = source.value(column);
    // Validity and text are compared instead of the variants themselves, so the check does not
    // depend on which numeric type the ID comes back as.
    QCOMPARE(value.isValid(), expected.isValid());
    QCOMPARE(value.toString(), expected.toString());
    // valueAt is held to the same case-blind lookup as value.
    QCOMPARE(source.valueAt(0, column).toString(), expected.toString());

    // Writing goes by the same case-blind names.
    if (expected.isValid() && column.compare(QLatin1String("id"), Qt::CaseInsensitive) != 0) {
        QVERIFY(source.edit());
        QVERIFY(source.setValue(column, QStringLiteral("new")));
        QVERIFY2(source.update(), qPrintable(source.lastError()));
        // After update, the loaded row holds the stored text without a refresh.
        QCOMPARE(source.value(column).toString(), QStringLiteral("new"));
    }
}

// Seeds a null NotifyName on anna and an empty string on bert, then stores the reverse pair into
// anna.
void TestPeopleSource::nullIsToldApartFromEmpty()
{
    seed(m_path, {{QStringLiteral("anna"), QStringLiteral("10.0.0.1"), null},
                  {QStringLiteral("bert"), QStringLiteral("10.0.0.2"), QString(QLatin1String(""))}});
    PeopleSource source(m_path);
    QVERIFY(source.open());

    // A null cell is valid, because the column exists, but it is null.
    const QVariant stored = source.valueAt(0, QStringLiteral("NotifyName"));
    QVERIFY(stored.isValid());
    QVERIFY(stored.isNull());
    const QVariant empty = source.valueAt(1, QStringLiteral("NotifyName"));
    QVERIFY(!empty.isNull());
    QCOMPARE(empty.toString(), QString());
    // Row 2 is past the two seeded rows, so the result is invalid and not merely null.
    QVERIFY(!source.valueAt(2, QStringLiteral("NotifyName")).isValid());

    // Storing keeps the difference too.
    QVERIFY(source.moveFirst() && source.edit());
    QVERIFY(source.setValue(QStringLiteral("NotifyName"), QString(QLatin1String(""))));
    // An invalid QVariant is stored as SQL NULL.
    QVERIFY(source.setValue(QStringLiteral("Ip"), QVariant()));
    QVERIFY(source.update());
    // SQL quote() renders an empty string as '' and NULL as NULL, so the stored difference is
    // checked on the SQL side.
    QCOMPARE(runSql(m_path,
                    QStringLiteral("SELECT quote(NotifyName) || ',' || quote(Ip) FROM people WHERE ID = 1")),
             QStringList{QStringLiteral("'',NULL")});
    QVERIFY(!source.value(QStringLiteral("NotifyName")).isNull());
    QVERIFY(source.value(QStringLiteral("Ip")).isNull());
    QVERIFY(source.value(QStringLiteral("Ip")).isValid());
}

// The own name comes only from the NotifyName of the first row in natural order. A name in a later
// row never counts, and a null or empty first value both give an empty string.
void TestPeopleSource::ownNameRule_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QString>("ownName");

    const QString ip = QStringLiteral("10.0.0.1");
    QTest::newRow("empty table") << QList<Row>{} << QString();
    QTest::newRow("first row null") << QList<Row>{{QStringLiteral("anna"), ip, null}} << QString();
    QTest::newRow("first row empty") << QList<Row>{{QStringLiteral("anna"), ip, QString(QLatin1String(""))}}
                                     << QString();
    QTest::newRow("first row named") << QList<Row>{{QStringLiteral("anna"), ip, QStringLiteral("Ann")},
                                                   {QStringLiteral("bert"), ip, QStringLiteral("Bob")}}
                                     << QStringLiteral("Ann");
    QTest::newRow("only a later row named")
        << QList<Row>{{QStringLiteral("anna"), ip, null}, {QStringLiteral("bert"), ip, QStringLiteral("Bob")}}
        << QString();
}

void TestPeopleSource::ownNameRule()
{
    QFETCH(QList<Row>, rows);
    QFETCH(QString, ownName);

    // Renaming ID 1 to 'zed' sends it to the end of the sorted order. On the empty table the
    // UPDATE changes nothing and its result is ignored.
    seed(m_path, rows);
    // Put the natural first row elsewhere in the loaded order: the own name must not depend on it.
    runSql(m_path, QStringLiteral("UPDATE people SET Person = 'zed' WHERE ID = 1"));
    PeopleSource source(m_path);
    QVERIFY(source.open());
    // setRecordSource takes effect only on the next refresh, so both calls are needed.
    QVERIFY(source.setRecordSource(PeopleSource::sortedSource()));
    QVERIFY(source.refresh());
    QCOMPARE(source.ownName(), ownName);
}

// Three rows: carl holds "Ann", bert holds "old" and abby holds null. Each row names the record
// source, the person to delete, the own name expected afterwards and every NotifyName left in the
// file, listed in ID order.
void TestPeopleSource::deletingKeepsTheOwnName_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QString>("recordSource");
    QTest::addColumn<QString>("deletedPerson");
    QTest::addColumn<QString>("ownName");
    QTest::addColumn<QStringList>("notifyNamesAfter");

    const QString ip = QStringLiteral("10.0.0.1");
    const QList<Row> three{{QStringLiteral("carl"), ip, QStringLiteral("Ann")},
                           {QStringLiteral("bert"), ip, QStringLiteral("old")},
                           {QStringLiteral("abby"), ip, null}};
    // Deleting carl, the first row, carries "Ann" into bert, the new first row, replacing "old".
    // abby keeps null, which gives Ann, <null>.
    QTest::newRow("first row") << three << PeopleSource::tableSource() << QStringLiteral("carl")
                               << QStringLiteral("Ann")
                               << QStringList{QStringLiteral("Ann"), QStringLiteral("<null>")};
    // In the sorted source carl is loaded last (abby, bert, carl), yet the carry still follows the
    // natural order.
    QTest::newRow("first row through the sorted source")
        << three << PeopleSource::sortedSource() << QStringLiteral("carl") << QStringLiteral("Ann")
        << QStringList{QStringLiteral("Ann"), QStringLiteral("<null>")};
    // Deleting a later row touches no other NotifyName, so "Ann" stays on carl.
    QTest::newRow("a later row") << three << PeopleSource::tableSource() << QStringLiteral("bert")
                                 << QStringLiteral("Ann")
                                 << QStringList{QStringLiteral("Ann"), QStringLiteral("<null>")};
    // The first row's null is carried as well: bert loses "old" and the own name becomes empty.
    QTest::newRow("first row without a name")
        << QList<Row>{{QStringLiteral("carl"), ip, null}, {QStringLiteral("bert"), ip, QStringLiteral("old")}}
        << PeopleSource::tableSource() << QStringLiteral("carl") << QString()
        << QStringList{QStringLiteral("<null>")};
    // Deleting the only row leaves an empty table and no own name.
    QTest::newRow("the only row") << QList<Row>{{QStringLiteral("carl"), ip, QStringLiteral("Ann")}}
                                  << PeopleSource::tableSource() << QStringLiteral("carl") << QString()
                                  << QStringList{};
}

void TestPeopleSource::deletingKeepsTheOwnName()
{
    QFETCH(QList<Row>, rows);
    QFETCH(QString, recordSource);
    QFETCH(QString, deletedPerson);
    QFETCH(QString, ownName);
    QFETCH(QStringList, notifyNamesAfter);

    seed(m_path, rows);
    PeopleSource source(m_path);
    QVERIFY(source.open());
    QVERIFY(source.setRecordSource(recordSource));
    QVERIFY(source.refresh());
    // The row is found by person because its loaded position depends on the record source. If the
    // person is missing, indexOf gives -1 and moveTo fails.
    const int row = columnOf(source, QStringLiteral("Person")).indexOf(deletedPerson);
    QVERIFY(source.moveTo(row));
    // The spy starts after the moves, so it counts only what deleteCurrent emits.
    QSignalSpy changed(&source, &PeopleSource::changed);

    QVERIFY2(source.deleteCurrent(), qPrintable(source.lastError()));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(source.recordCount(), rows.size() - 1);
    QCOMPARE(source.ownName(), ownName);
    // ifnull uses the same "<null>" marker as columnOf, so the result compares directly with
    // notifyNamesAfter.
    QCOMPARE(runSql(m_path, QStringLiteral("SELECT ifnull(NotifyName, '<null>') FROM people ORDER BY ID")),
             notifyNamesAfter);
    QVERIFY(!columnOf(source, QStringLiteral("Person")).contains(deletedPerson));

    // The loaded rows agree with the file without a refresh.
    PeopleSource natural(m_path);
    QVERIFY(natural.open());
    QCOMPARE(columnOf(natural, QStringLiteral("NotifyName")), notifyNamesAfter);
    // Rows are matched by person because the two orders can differ. Each NotifyName, including one
    // carried into the new first row, must already be in the deleting source's loaded rows.
    for (int i = 0; i < source.recordCount(); ++i) {
        const QString person = source.valueAt(i, QStringLiteral("Person")).toString();
        const int there = columnOf(natural, QStringLiteral("Person")).indexOf(person);
        QCOMPARE(source.valueAt(i, QStringLiteral("NotifyName")),
                 natural.valueAt(there, QStringLiteral("NotifyName")));
    }
    // The current row stays inside the remaining rows, or becomes -1 when none are left.
    if (source.recordCount() > 0)
        QVERIFY(source.currentRow() >= 0 && source.currentRow() < source.recordCount());
    else
        QCOMPARE(source.currentRow(), -1);
}

void TestPeopleSource::twoSourcesSeeEachOthersChanges()
{
    seed(m_path, {{QStringLiteral("anna"), QStringLiteral("10.0.0.1"), QStringLiteral("Me")}});
    PeopleSource main(m_path);
    PeopleSource people(m_path);
    QVERIFY(main.open());
    QVERIFY(people.open());

    // The People window adds a contact while the main window stands in the middle of an edit.
    QVERIFY(main.edit());
    QElapsedTimer timer;
    timer.start();
    QVERIFY(people.addNew());
    QVERIFY(people.setValue(QStringLiteral("Person"), QStringLiteral("bert")));
    QVERIFY(people.setValue(QStringLiteral("Ip"), QStringLiteral("10.0.0.2")));
    QVERIFY2(people.update(), qPrintable(people.lastError()));
    // main still shows only its loaded row until it refreshes.
    QCOMPARE(main.recordCount(), 1);
    // main stores into row 1 even though the file gained a row after main loaded.
    QVERIFY(main.setValue(QStringLiteral("NotifyName"), QStringLiteral("Ann")));
    QVERIFY2(main.update(), qPrintable(main.lastError()));
    QVERIFY(timer.elapsed() < 1000);

    QVERIFY(main.refresh());
    QCOMPARE(columnOf(main, QStringLiteral("Ip")),
             (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")}));
    // people keeps its loaded "Me" until its own refresh picks up main's store.
    QCOMPARE(people.valueAt(0, QStringLiteral("NotifyName")).toString(), QStringLiteral("Me"));
    QVERIFY(people.refresh());
    QCOMPARE(people.valueAt(0, QStringLiteral("NotifyName")).toString(), QStringLiteral("Ann"));
    // The own name follows the value main stored into the first row.
    QCOMPARE(people.ownName(), QStringLiteral("Ann"));

    // A deletion through one is seen by the other after its refresh.
    QVERIFY(people.moveLast());
    QVERIFY(people.deleteCurrent());
    QCOMPARE(main.recordCount(), 2);
    QVERIFY(main.refresh());
    QCOMPARE(main.recordCount(), 1);

    // A row already gone from the file cannot be stored or deleted again through the other source.
    QVERIFY(people.moveFirst());
    QVERIFY(main.deleteCurrent());
    QVERIFY(people.edit());
    QVERIFY(people.setValue(QStringLiteral("Ip"), QStringLiteral("10.0.0.3")));
    // Storing into a row that is gone fails with a message containing "no longer". Deleting it
    // again also fails, and the count of 0 shows that nothing was written back.
    QVERIFY(!people.update());
    QVERIFY(people.lastError().contains(QLatin1String("no longer")));
    QVERIFY(!people.deleteCurrent());
    QCOMPARE(runSql(m_path, QStringLiteral("SELECT COUNT(*) FROM people")), QStringList{QStringLiteral("0")});
}

// The sorted source puts a null person first, then an empty one, then names in ascending order.
void TestPeopleSource::sortedSourceOrdersByPersonEmptyFirst()
{
    seed(m_path, {{QStringLiteral("carol"), QStringLiteral("10.0.0.3"), null},
                  {QStringLiteral("alice"), QStringLiteral("10.0.0.1"), null},
                  {QString(QLatin1String("")), QString(QLatin1String("")), null},
                  {QStringLiteral("bob"), QStringLiteral("10.0.0.2"), null},
                  {null, null, null}});
    PeopleSource source(m_path);
    QVERIFY(source.open());
    // A newly opened source reads the table in natural order.
    QCOMPARE(source.recordSource(), PeopleSource::tableSource());
    QVERIFY(source.setRecordSource(PeopleSource::sortedSource()));
    QCOMPARE(source.recordSource(), PeopleSource::sortedSource());
    // Nothing changes until the next refresh.
    QCOMPARE(columnOf(source, QStringLiteral("Person")).first(), QStringLiteral("carol"));

    QVERIFY(source.refresh());
    // A refresh returns the current row to 0.
    QCOMPARE(source.currentRow(), 0);
    QCOMPARE(columnOf(source, QStringLiteral("Person")),
             (QStringList{QStringLiteral("<null>"), QString(), QStringLiteral("alice"), QStringLiteral("bob"),
                          QStringLiteral("carol")}));

    QVERIFY(source.setRecordSource(PeopleSource::tableSource()));
    QVERIFY(source.refresh());
    QCOMPARE(columnOf(source, QStringLiteral("Person")).first(), QStringLiteral("carol"));
}

// Only the exact text of tableSource or sortedSource is accepted. A change of case, other SQL, an
// appended statement or a single trailing space is refused.
void TestPeopleSource::setRecordSourceRefusesOtherText_data()
{
    QTest::addColumn<QString>("source");

    QTest::newRow("empty") << QString();
    QTest::newRow("other case") << QStringLiteral("PEOPLE");
    QTest::newRow("other query") << QStringLiteral("SELECT * FROM people");
    QTest::newRow("other order") << QStringLiteral("SELECT * FROM people ORDER BY Person DESC");
    QTest::newRow("appended statement") << QStringLiteral("people; DROP TABLE people");
    QTest::newRow("sorted with a trailing space") << PeopleSource::sortedSource() + QLatin1Char(' ');
}

void TestPeopleSource::setRecordSourceRefusesOtherText()
{
    QFETCH(QString, source);

    seed(m_path, {{QStringLiteral("anna"), QStringLiteral("10.0.0.1"), null}});
    PeopleSource people(m_path);
    QVERIFY(people.open());
    QVERIFY(people.setRecordSource(PeopleSource::sortedSource()));
    // A refusal sets an error and keeps the sorted source chosen before it, which still refreshes
    // to the one row.
    QVERIFY(!people.setRecordSource(source));
    QVERIFY(!people.lastError().isEmpty());
    QCOMPARE(people.recordSource(), PeopleSource::sortedSource());
    QVERIFY(people.refresh());
    QCOMPARE(people.recordCount(), 1);
}

void TestPeopleSource::editAddAndGoToLastModified()
{
    seed(m_path, {{QStringLiteral("carl"), QStringLiteral("10.0.0.3"), QStringLiteral("Me")},
                  {QStringLiteral("bert"), QStringLiteral("10.0.0.2"), null}});
    PeopleSource source(m_path);
    QVERIFY(source.open());
    QSignalSpy changed(&source, &PeopleSource::changed);

    // A changed row is on disk when update returns, with the text stored as given.
    const QString tricky = QStringLiteral("O'Brien\"); DROP TABLE people; --");
    QVERIFY(source.moveTo(1));
    QVERIFY(source.edit());
    QVERIFY(source.setValue(QStringLiteral("Person"), tricky));
    QVERIFY2(source.update(), qPrintable(source.lastError()));
    QCOMPARE(runSql(m_path, QStringLiteral("SELECT Person FROM people WHERE ID = 2")), QStringList{tricky});
    QCOMPARE(source.value(QStringLiteral("Person")).toString(), tricky);
    // A successful update ends edit mode.
    QCOMPARE(source.editMode(), PeopleSource::EditMode::None);

    // An empty added row gets the next ID, shows after the loaded rows and leaves the current row alone.
    QVERIFY(source.addNew());
    QVERIFY2(source.update(), qPrintable(source.lastError()));
    QCOMPARE(source.recordCount(), 3);
    // The current row stays on the row edited earlier, even though the new row was appended at
    // index 2.
    QCOMPARE(source.currentRow(), 1);
    // The new row's ID is 3 because IDs 1 and 2 are already taken.
    QCOMPARE(source.valueAt(2, QStringLiteral("ID")).toInt(), 3);
    QVERIFY(source.valueAt(2, QStringLiteral("Person")).isNull());
    // Each of the two updates emits changed exactly once.
    QCOMPARE(changed.count(), 2);

    // After a sorted refresh the new row is first and found again by its ID.
    QVERIFY(source.setRecordSource(PeopleSource::sortedSource()));
    QVERIFY(source.refresh());
    QVERIFY(source.moveLast());
    QVERIFY(source.goToLastModified());
    QCOMPARE(source.currentRow(), 0);
    QCOMPARE(source.value(QStringLiteral("ID")).toInt(), 3);

    // Deleting the last changed row leaves nothing to go to.
    QVERIFY(source.deleteCurrent());
    QVERIFY(!source.goToLastModified());
}

void TestPeopleSource::editingStepsRefuseWhatTheyCannotDo()
{
    seed(m_path, {{QStringLiteral("anna"), QStringLiteral("10.0.0.1"), QStringLiteral("Me")}});
    PeopleSource source(m_path);
    QVERIFY(source.open());

    // Without edit or addNew, neither update nor setValue is accepted.
    QVERIFY(!source.update());
    QVERIFY(!source.setValue(QStringLiteral("Ip"), QStringLiteral("10.0.0.9")));
    QVERIFY(source.edit());
    // The ID column and an unknown column are both refused during an edit.
    QVERIFY(!source.setValue(QStringLiteral("ID"), 5));
    QVERIFY(!source.setValue(QStringLiteral("Phone"), QStringLiteral("1")));
    QVERIFY(source.setValue(QStringLiteral("Ip"), QStringLiteral("10.0.0.9")));
    // cancelUpdate drops the pending value, so the following update has nothing to store.
    source.cancelUpdate();
    QVERIFY(!source.update());

    // Moving or refreshing drops an edit that was not stored.
    QVERIFY(source.edit());
    QVERIFY(source.setValue(QStringLiteral("Ip"), QStringLiteral("10.0.0.9")));
    // A refresh during an edit ends it. The file still holds the seeded values, so the dropped
    // edit never reached disk.
    QVERIFY(source.refresh());
    QCOMPARE(source.editMode(), PeopleSource::EditMode::None);
    QVERIFY(!source.update());
    QCOMPARE(runSql(m_path, QStringLiteral("SELECT Ip || NotifyName FROM people")),
             QStringList{QStringLiteral("10.0.0.1Me")});
    // Refused, cancelled and dropped edits do not count as changes for goToLastModified.
    QVERIFY(!source.goToLastModified());
}

// The reader opens the file before the child runs. The child stores a row and is killed without
// closing. CrashExit together with the "stored" line shows that update had returned before the
// kill, and the reader's refresh shows the row was on disk.
void TestPeopleSource::storedRowSurvivesAKilledProcess()
{
    PeopleSource reader(m_path);
    QVERIFY(reader.open());

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(storeAndKillVariable), m_path);
    child.setProcessEnvironment(environment);
    // applicationFilePath runs this test binary again; main sees the variable and goes to
    // storeThenDie.
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(child.readAllStandardOutput(), QByteArray("stored\n"));

    QVERIFY(reader.refresh());
    QCOMPARE(columnOf(reader, QStringLiteral("Person")), QStringList{QStringLiteral("kept")});
}

// true seeds a database and makes it read-only. false writes a file of 4096 'x' bytes that is not
// a database.
void TestPeopleSource::openRefusesAFileAndLeavesItAlone_data()
{
    QTest::addColumn<bool>("database");

    QTest::newRow("read-only database") << true;
    QTest::newRow("not a database") << false;
}

void TestPeopleSource::openRefusesAFileAndLeavesItAlone()
{
    QFETCH(bool, database);

    if (database) {
        seed(m_path, {{QStringLiteral("anna"), QStringLiteral("10.0.0.1"), QStringLiteral("Me")}});
        // Read permission only, for owner and group; open must refuse the file rather than open it
        // for reading alone.
        QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ReadGroup));
    } else {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    const QByteArray before = bytesOf(m_path);
    const QDateTime modified = QFileInfo(m_path).lastModified();
    // The pause lets any write by open show as a later modification time, even if it rewrote the
    // same bytes.
    QTest::qWait(20);

    PeopleSource source(m_path);
    QString error;
    QVERIFY(!source.open(&error));
    // The error must name the refused path, and lastError must hold the same text.
    QVERIFY2(error.contains(m_path), qPrintable(error));
    QCOMPARE(source.lastError(), error);
    QVERIFY(!source.isOpen());
    QVERIFY(!source.refresh());
    QVERIFY(!source.addNew());
    QCOMPARE(source.ownName(), QString());
    QCOMPARE(bytesOf(m_path), before);
    QCOMPARE(QFileInfo(m_path).lastModified(), modified);
    // Open must not create SQLite's write-ahead log file next to the refused file.
    QVERIFY(!QFileInfo::exists(m_path + QStringLiteral("-wal")));
}

// Each row gives a table definition and four ID values for Ann, Bob, Cid and Dan; the values are
// split on ", " and pasted into the INSERT.
void TestPeopleSource::tablesOfOtherToolsChangeOnlyTheChosenRow_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("ids");

    // IDs of Ann (who holds the own name), Bob, Cid and Dan, in the order they were written.
    QTest::newRow("ID INTEGER, repeated and null")
        << QStringLiteral("ID INTEGER, Person TEXT, Ip TEXT, NotifyName TEXT")
        << QStringLiteral("1, 1, NULL, NULL");
    // Here the ID column holds text twice, then NULL, then an integer.
    QTest::newRow("untyped columns") << QStringLiteral("ID, Person, Ip, NotifyName")
                                     << QStringLiteral("'a', 'a', NULL, 2");
    QTest::newRow("IDs out of order") << QStringLiteral("ID INTEGER, Person TEXT, Ip TEXT, NotifyName TEXT")
                                      << QStringLiteral("9, 1, 3, NULL");
    QTest::newRow("text primary key, null allowed")
        << QStringLiteral("ID TEXT PRIMARY KEY, Person TEXT, Ip TEXT, NotifyName TEXT")
        << QStringLiteral("'x', NULL, 'b', NULL");
    QTest::newRow("made by this program")
        << QStringLiteral("ID INTEGER PRIMARY KEY AUTOINCREMENT, Person TEXT, Ip "
                          "TEXT, NotifyName TEXT")
        << QStringLiteral("1, 2, 3, 4");
}

// Each edit and deletion reaches exactly the row chosen, and an added contact never becomes the first row
// that holds the own name, whatever another tool put into the ID column. Checked with the sqlite3 shell.
void TestPeopleSource::tablesOfOtherToolsChangeOnlyTheChosenRow()
{
    QFETCH(QString, table);
    QFETCH(QString, ids);
    TAVRIN_SKIP_UNLESS(ContactFile::shellAvailable(), "the sqlite3 shell is not installed");
    // Exactly four values are read from the split list, one for each inserted row.
    const QStringList id = ids.split(QStringLiteral(", "));
    ContactFile::shell(m_path, QStringLiteral("CREATE TABLE people (%1); INSERT INTO people VALUES "
                                              "(%2, 'Ann', '10.0.0.1', 'Me'), (%3, 'Bob', '10.0.0.2', NULL), "
                                              "(%4, 'Cid', '10.0.0.3', NULL), (%5, 'Dan', '10.0.0.4', NULL);")
                                   .arg(table, id.at(0), id.at(1), id.at(2), id.at(3)));

    PeopleSource source(m_path);
    QVERIFY2(source.open(), qPrintable(source.lastError()));
    // The loaded order is the insertion order whatever the IDs hold; for example, with IDs 9, 1
    // and 3, Ann still comes first.
    QCOMPARE(columnOf(source, QStringLiteral("Person")),
             (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Cid"),
                          QStringLiteral("Dan")}));
    // Bob shares ID 1 with Ann in the first case, and Dan's ID is null in several cases, so these
    // stores must reach only the chosen row.
    QVERIFY(source.moveTo(1) && source.edit() &&
            source.setValue(QStringLiteral("Person"), QStringLiteral("Bobby")));
    QVERIFY2(source.update(), qPrintable(source.lastError()));
    QVERIFY(source.moveTo(3) && source.edit() &&
            source.setValue(QStringLiteral("Ip"), QStringLiteral("10.0.0.44")));
    QVERIFY2(source.update(), qPrintable(source.lastError()));
    // Cid is deleted and Eve is added after it. Eve's NULL address and NotifyName in the expected
    // rows show that only Person was set.
    QVERIFY(source.moveTo(2));
    QVERIFY2(source.deleteCurrent(), qPrintable(source.lastError()));
    QVERIFY(source.addNew() && source.setValue(QStringLiteral("Person"), QStringLiteral("Eve")));
    QVERIFY2(source.update(), qPrintable(source.lastError()));

    const QStringList expected{QStringLiteral("'Ann'|'10.0.0.1'|'Me'"),
                               QStringLiteral("'Bobby'|'10.0.0.2'|NULL"),
                               QStringLiteral("'Dan'|'10.0.0.44'|NULL"), QStringLiteral("'Eve'|NULL|NULL")};
    // Ann still holds 'Me', so neither Bob's edit nor Eve's addition touched the first row.
    QCOMPARE(ContactFile::shellRows(m_path), expected);
    QCOMPARE(ContactFile::storedOwnName(m_path), QStringLiteral("Me"));
    QVERIFY(source.refresh());
    QCOMPARE(columnOf(source, QStringLiteral("Person")),
             (QStringList{QStringLiteral("Ann"), QStringLiteral("Bobby"), QStringLiteral("Dan"),
                          QStringLiteral("Eve")}));
    // The new contact gets an ID of its own, so no other row shares it.
    QCOMPARE(
        ContactFile::shell(m_path, QStringLiteral("SELECT COUNT(*) FROM people WHERE ID IS (SELECT ID FROM "
                                                  "people WHERE Person = 'Eve')")),
        QStringList{QStringLiteral("1")});
}

// A second process holds the write lock: opening and reading go on, a store gives up at once with a
// sentence saying why, and works again once the lock is gone.
void TestPeopleSource::anotherProgramWritingDelaysNoStepLong()
{
    seed(m_path, {{QStringLiteral("anna"), QStringLiteral("10.0.0.1"), QStringLiteral("Me")}});
    // A helper process answers each command with "ok". After "lock" it holds the write lock until
    // "unlock".
    ContactFile::Storer locker;
    QCOMPARE(locker.send({QStringLiteral("open"), m_path}), QStringLiteral("ok"));
    QCOMPARE(locker.send({QStringLiteral("lock")}), QStringLiteral("ok"));

    QElapsedTimer step;
    step.start();
    // Opening and reading the own name must still work while another process holds the lock.
    PeopleSource source(m_path);
    QVERIFY2(source.open(), qPrintable(source.lastError()));
    QCOMPARE(source.ownName(), QStringLiteral("Me"));
    QVERIFY(source.edit() && source.setValue(QStringLiteral("NotifyName"), QStringLiteral("Ann")));
    // The store fails instead of waiting; the 250 ms limit covers open, edit and the failed update
    // together.
    QVERIFY(!source.update());
    QVERIFY2(step.elapsed() < 250, qPrintable(QString::number(step.elapsed())));
    const QString error = source.lastError();
    // The message must give the cause and the path, not the driver's row-fetch text.
    QVERIFY2(error.contains(QLatin1String("another program is writing")) && error.contains(m_path) &&
                 !error.contains(QLatin1String("Unable to fetch row")),
             qPrintable(error));

    // Once the lock is released, the same edit is made and stored again, and it reaches the file.
    QCOMPARE(locker.send({QStringLiteral("unlock")}), QStringLiteral("ok"));
    QVERIFY(source.edit() && source.setValue(QStringLiteral("NotifyName"), QStringLiteral("Ann")));
    QVERIFY2(source.update(), qPrintable(source.lastError()));
    QCOMPARE(ContactFile::storedOwnName(m_path), QStringLiteral("Ann"));
}

void TestPeopleSource::longTableIsReadAsItIsAskedFor_data()
{
    QTest::addColumn<QString>("recordSource");
    QTest::newRow("natural order") << PeopleSource::tableSource();
    QTest::newRow("sorted by name") << PeopleSource::sortedSource();
}

// Rows far down are read when asked for, in any order and more than are kept at once: each is the row of
// its place, and a row another program deleted meanwhile is told to be gone and is never stored into.
void TestPeopleSource::longTableIsReadAsItIsAskedFor()
{
    QFETCH(QString, recordSource);
    // With the final true flag, names run against the natural order. Natural row r holds "person"
    // with count minus r (row 0 gives person 010000), and sorted row r holds r plus 1 (row 0 gives
    // person 000001), each padded to six digits.
    const int count = 10000;
    // Names run against the natural order, so the two orders are each other upside down.
    ContactFile::appendMany(m_path, count, QStringLiteral("'10.0.' || (i / 256) || '.' || (i % 256)"), true);
    PeopleSource source(m_path);
    QVERIFY(source.open());
    QVERIFY(source.setRecordSource(recordSource));
    QVERIFY(source.refresh());
    QCOMPARE(source.recordCount(), count);
    const bool sorted = recordSource == PeopleSource::sortedSource();
    const auto personAt = [&](int row) {
        return QStringLiteral("person %1").arg(sorted ? row + 1 : count - row, 6, 10, QLatin1Char('0'));
    };

    // Another connection deletes the person at place 6001 after the refresh, while the source
    // still counts 10000 rows.
    const int deleted = 6001;
    runSql(m_path, QStringLiteral("DELETE FROM people WHERE Person = ?"), {personAt(deleted)});
    const auto check = [&](int row) {
        const QVariant person = source.valueAt(row, QStringLiteral("Person"));
        // The deleted place reads as invalid and reports that the row no longer exists.
        if (row == deleted) {
            QVERIFY(!person.isValid());
            QVERIFY2(source.lastError().contains(QLatin1String("no longer")), qPrintable(source.lastError()));
        } else {
            QCOMPARE(person.toString(), personAt(row));
        }
    };
    // A backward pass in steps of 7 from row 9999, followed by a full forward pass, reaches rows
    // out of order and many more than one read brings in.
    for (int row = count - 1; row >= 0; row -= 7)
        check(row);
    for (int row = 0; row < count; ++row)
        check(row);
    // A store into the deleted place is refused.
    QVERIFY(source.moveTo(deleted) && source.edit());
    QVERIFY(source.setValue(QStringLiteral("Ip"), QStringLiteral("10.9.9.9")));
    QVERIFY(!source.update());
    // The neighbouring place stores into its own person, so places after the deleted row did not
    // shift onto other rows.
    QVERIFY(source.moveTo(deleted + 1) && source.edit());
    QVERIFY(source.setValue(QStringLiteral("Ip"), QStringLiteral("10.9.9.9")));
    QVERIFY2(source.update(), qPrintable(source.lastError()));
    QCOMPARE(runSql(m_path, QStringLiteral("SELECT Person FROM people WHERE Ip = '10.9.9.9'")),
             QStringList{personAt(deleted + 1)});
}

// The main window's source holds the first rows of the natural order, and still stores into the first.
void TestPeopleSource::rowLimitReadsTheFirstRowsOnly()
{
    // One seeded row plus 30 appended rows makes 31. The appended names ascend, so loaded row 19
    // is person 000019.
    seed(m_path, {{QStringLiteral("first"), QStringLiteral("10.0.0.1"), QStringLiteral("Me")}});
    ContactFile::appendMany(m_path, 30, QStringLiteral("'10.0.1.' || i"));
    PeopleSource source(m_path);
    // The limit is set before open, so open loads only the first 20 rows.
    source.setRowLimit(20);
    QVERIFY(source.open());
    QCOMPARE(source.recordCount(), 20);
    QVERIFY(source.moveLast());
    QCOMPARE(source.value(QStringLiteral("Person")).toString(), QStringLiteral("person 000019"));
    // moveNext stops at the limit even though the file holds more rows.
    QVERIFY(!source.moveNext());
    // The first row stays writable under a limit, and storing into it sets the own name.
    QVERIFY(source.moveFirst() && source.edit());
    QVERIFY(source.setValue(QStringLiteral("NotifyName"), QStringLiteral("Ann")));
    QVERIFY2(source.update(), qPrintable(source.lastError()));
    QCOMPARE(ContactFile::storedOwnName(m_path), QStringLiteral("Ann"));
    // A limit of 0 reads all 31 rows on the next refresh.
    source.setRowLimit(0);
    QVERIFY(source.refresh());
    QCOMPARE(source.recordCount(), 31);
}

int main(int argc, char *argv[])
{
    // The application object is created before either mode runs, so the child and the tests both
    // get the Qt event machinery that QProcess and QSignalSpy use.
    QCoreApplication app(argc, argv);
    const QString storeAndKill = qEnvironmentVariable(storeAndKillVariable);
    // In child mode the child's own exit code is returned and no test runs.
    if (!storeAndKill.isEmpty())
        return storeThenDie(storeAndKill);
    TestPeopleSource test;
    // The source path of main is recorded for QtTest's test-data lookup before qExec runs the
    // slots.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_peoplesource.moc"

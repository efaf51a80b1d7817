// Tests of a grid's rows over the contact store: their orders and reading rows as they are asked for.
#include "contactfile.h"
#include "core/contacts/contactrows.h"
#include "core/contacts/contactstore.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdio>

namespace {

using ContactFile::runSql;
using ContactFile::seed;

const QVariant null;

// Each row's value of one column, in the rows' order: <none> when it could not be read, <null> when stored
// null.
QStringList columnOf(const ContactRows &rows, const QString &column)
{
    QStringList values;
    for (int row = 0; row < rows.count(); ++row) {
        const QVariant value = rows.value(row, column);
        values << (!value.isValid() ? QStringLiteral("<none>")
                   : value.isNull() ? QStringLiteral("<null>")
                                    : value.toString());
    }
    return values;
}

QVector<qint64> keysOf(const ContactRows &rows)
{
    QVector<qint64> keys;
    for (int row = 0; row < rows.count(); ++row)
        keys << rows.keyAt(row);
    return keys;
}

} // namespace

class TestContactRows : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void naturalOrderIsTheOrderOfAdding();
    void byPersonPutsAnEmptyPersonFirstAndTiesInNaturalOrder();
    void longTableIsReadAsItIsAskedFor_data();
    void longTableIsReadAsItIsAskedFor();
    void columnAddedByAnotherProgramKeepsEveryValueInPlace();
    void ownChangesKeepEveryRowInPlaceOnPagesReadLater_data();
    void ownChangesKeepEveryRowInPlaceOnPagesReadLater();
    void placeOfARowNotYetReadIsCounted_data();
    void placeOfARowNotYetReadIsCounted();
    void pageFirstReadAfterAnotherProgramDeletedShowsTheFileAsItIs();
    void noPageIsReadFromAnotherFileAtThePath();
    void countedLaterAfterTheFirstPage_data();
    void countedLaterAfterTheFirstPage();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

void TestContactRows::init()
{
    static int counter = 0;
    m_path = m_dir.filePath(QStringLiteral("people-%1.db").arg(++counter));
}

void TestContactRows::naturalOrderIsTheOrderOfAdding()
{
    // Later rows sort first by name and by address, so only the order of adding gives this sequence.
    seed(m_path, {{QStringLiteral("zoe"), QStringLiteral("10.0.0.9"), QStringLiteral("Me")},
                  {QStringLiteral("max"), QStringLiteral("10.0.0.5"), null},
                  {QStringLiteral("amy"), QStringLiteral("10.0.0.1"), null}});
    ContactStore store(m_path);
    QVERIFY(store.open());
    ContactRows rows(&store);
    QCOMPARE(rows.order(), ContactStore::Order::Natural);
    QVERIFY(rows.reload());
    QCOMPARE(rows.count(), 3);
    QCOMPARE(
        columnOf(rows, QStringLiteral("ip")),
        (QStringList{QStringLiteral("10.0.0.9"), QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.1")}));
    QCOMPARE(columnOf(rows, QStringLiteral("Person")),
             (QStringList{QStringLiteral("zoe"), QStringLiteral("max"), QStringLiteral("amy")}));

    // The store reads the same keys, every one or the first of them.
    const QVector<qint64> keys = keysOf(rows);
    QVERIFY(std::is_sorted(keys.cbegin(), keys.cend()));
    QVector<qint64> read;
    QVERIFY(store.readKeys(ContactStore::Order::Natural, 0, &read));
    QCOMPARE(read, keys);
    QVERIFY(store.readKeys(ContactStore::Order::Natural, 2, &read));
    QCOMPARE(read, keys.mid(0, 2));

    QCOMPARE(rows.rowOfKey(keys.at(1)), 1);
    QCOMPARE(rows.rowOfKey(keys.last() + 1), -1);
    QCOMPARE(rows.rowOfKey(-1), -1);
    QCOMPARE(rows.keyAt(3), qint64(-1));
    QCOMPARE(rows.keyAt(-1), qint64(-1));
    for (const int outside : {3, -1}) {
        QVERIFY(!rows.value(outside, QStringLiteral("Person")).isValid());
        QVERIFY2(rows.lastError().contains(QLatin1String("no row")), qPrintable(rows.lastError()));
    }

    // A row another program added shows at the next reload, after the others.
    seed(m_path, {{QStringLiteral("abe"), QStringLiteral("10.0.0.0"), null}});
    QCOMPARE(rows.count(), 3);
    QVERIFY(rows.reload());
    QCOMPARE(columnOf(rows, QStringLiteral("Person")),
             (QStringList{QStringLiteral("zoe"), QStringLiteral("max"), QStringLiteral("amy"),
                          QStringLiteral("abe")}));
}

void TestContactRows::byPersonPutsAnEmptyPersonFirstAndTiesInNaturalOrder()
{
    // The second bob was added later but has the lower address.
    seed(m_path, {{QStringLiteral("carol"), QStringLiteral("10.0.0.3"), null},
                  {QStringLiteral("bob"), QStringLiteral("10.0.0.9"), null},
                  {QStringLiteral("alice"), QStringLiteral("10.0.0.1"), null},
                  {QString(QLatin1String("")), QString(QLatin1String("")), null},
                  {QStringLiteral("bob"), QStringLiteral("10.0.0.2"), null},
                  {null, null, null}});
    ContactStore store(m_path);
    QVERIFY(store.open());
    ContactRows rows(&store);
    QVERIFY(rows.reload());
    rows.setOrder(ContactStore::Order::ByPerson);
    QCOMPARE(rows.order(), ContactStore::Order::ByPerson);
    // Nothing changes until the next reload.
    QCOMPARE(columnOf(rows, QStringLiteral("Person")).first(), QStringLiteral("carol"));

    // The file is unchanged since the last reload, and still the rows are read in the new order.
    QVERIFY(rows.reload());
    QCOMPARE(columnOf(rows, QStringLiteral("Person")),
             (QStringList{QStringLiteral("<null>"), QString(), QStringLiteral("alice"), QStringLiteral("bob"),
                          QStringLiteral("bob"), QStringLiteral("carol")}));
    QCOMPARE(columnOf(rows, QStringLiteral("Ip")).mid(3, 2),
             (QStringList{QStringLiteral("10.0.0.9"), QStringLiteral("10.0.0.2")}));
    QVector<qint64> read;
    QVERIFY(store.readKeys(ContactStore::Order::ByPerson, 0, &read));
    QCOMPARE(read, keysOf(rows));
    QVERIFY(store.readKeys(ContactStore::Order::ByPerson, 2, &read));
    QCOMPARE(read, keysOf(rows).mid(0, 2));

    rows.setOrder(ContactStore::Order::Natural);
    QVERIFY(rows.reload());
    QCOMPARE(columnOf(rows, QStringLiteral("Person")).first(), QStringLiteral("carol"));
}

void TestContactRows::longTableIsReadAsItIsAskedFor_data()
{
    QTest::addColumn<bool>("byPerson");
    QTest::newRow("natural order") << false;
    QTest::newRow("by name") << true;
}

// Rows far down are read when asked for, in any order and more than are kept at once: each is the row of
// its place, and a row another program deleted after it was read is told to be gone and is never stored
// into.
void TestContactRows::longTableIsReadAsItIsAskedFor()
{
    QFETCH(bool, byPerson);
    const int count = 100000;
    // Names run against the natural order, so the two orders are each other upside down.
    ContactFile::appendMany(m_path, count,
                            QStringLiteral("'10.' || (i / 65536) || '.' || (i / 256 % 256) || '.' || "
                                           "(i % 256)"),
                            true);
    ContactStore store(m_path);
    QVERIFY(store.open());
    ContactRows rows(&store);
    rows.setOrder(byPerson ? ContactStore::Order::ByPerson : ContactStore::Order::Natural);
    QVERIFY(rows.reload());
    QCOMPARE(rows.count(), count);
    const auto personAt = [&](int row) {
        return QStringLiteral("person %1").arg(byPerson ? row + 1 : count - row, 6, 10, QLatin1Char('0'));
    };

    // Every page read once, from both ends.
    for (int row = count - 1; row >= 0; row -= 7)
        QCOMPARE(rows.value(row, QStringLiteral("Person")).toString(), personAt(row));
    const int deleted = 60001;
    runSql(m_path, QStringLiteral("DELETE FROM people WHERE Person = ?"), {personAt(deleted)});
    const auto check = [&](int row) {
        const QVariant person = rows.value(row, QStringLiteral("Person"));
        if (row == deleted) {
            QVERIFY(!person.isValid());
            QVERIFY2(rows.lastError().contains(QLatin1String("no longer")), qPrintable(rows.lastError()));
        } else {
            QCOMPARE(person.toString(), personAt(row));
        }
    };
    for (int row = count - 1; row >= 0; row -= 7)
        check(row);
    for (int row = 0; row < count; ++row)
        check(row);
    QVERIFY(rows.isRowGone(deleted));
    QVERIFY(!rows.isRowGone(deleted + 1));

    const QHash<QString, QVariant> ip{{QStringLiteral("Ip"), QStringLiteral("10.9.9.9")}};
    QVERIFY(!rows.store(deleted, ip));
    QVERIFY(!rows.remove(deleted));
    QCOMPARE(rows.count(), count);
    QVERIFY2(rows.store(deleted + 1, ip), qPrintable(rows.lastError()));
    QCOMPARE(runSql(m_path, QStringLiteral("SELECT Person FROM people WHERE Ip = '10.9.9.9'")),
             QStringList{personAt(deleted + 1)});
    QCOMPARE(runSql(m_path, QStringLiteral("SELECT COUNT(*) FROM people")),
             QStringList{QString::number(count - 1)});
}

// Another program adds a column while rows are read: the first rows read again and a page not yet read both
// keep each value under its own column.
void TestContactRows::columnAddedByAnotherProgramKeepsEveryValueInPlace()
{
    ContactFile::appendMany(m_path, 300, QStringLiteral("'10.0.' || (i / 256) || '.' || (i % 256)"));
    ContactStore store(m_path);
    QVERIFY(store.open());
    ContactRows rows(&store);
    QVERIFY(rows.reload());
    QVector<ContactStore::Row> first;
    QVERIFY(store.readFirstRows(20, &first));

    runSql(m_path, QStringLiteral("ALTER TABLE people ADD COLUMN Phone TEXT DEFAULT '555'"));
    // Row 299 is on a page the rows have not read yet.
    QCOMPARE(rows.value(299, QStringLiteral("Person")).toString(), QStringLiteral("person 000300"));
    QCOMPARE(rows.value(299, QStringLiteral("Ip")).toString(), QStringLiteral("10.0.1.44"));
    QVERIFY2(store.readFirstRows(20, &first), qPrintable(store.lastError()));
    QCOMPARE(first.size(), 20);
    QCOMPARE(first.at(19).values.value(store.columnIndex(QStringLiteral("Ip"))).toString(),
             QStringLiteral("10.0.0.20"));
    QCOMPARE(first.at(19).values.value(store.columnIndex(QStringLiteral("Phone"))).toString(),
             QStringLiteral("555"));
    QVERIFY(rows.reload());
    QCOMPARE(rows.value(299, QStringLiteral("Phone")).toString(), QStringLiteral("555"));
}

void TestContactRows::ownChangesKeepEveryRowInPlaceOnPagesReadLater_data()
{
    QTest::addColumn<bool>("byPerson");
    QTest::newRow("natural order") << false;
    QTest::newRow("by name") << true;
}

// A row stored with a name that sorts elsewhere, a removed row and an added one whose name sorts in the
// middle: pages read after them, from either end and more than are kept at once, still show every row in
// its place, and a change on a page read again lands on the row shown there.
void TestContactRows::ownChangesKeepEveryRowInPlaceOnPagesReadLater()
{
    QFETCH(bool, byPerson);
    const int count = 10000;
    ContactFile::appendMany(m_path, count, QStringLiteral("'10.0.' || (i / 256) || '.' || (i % 256)"), true);
    ContactStore store(m_path);
    QVERIFY(store.open());
    ContactRows rows(&store);
    rows.setOrder(byPerson ? ContactStore::Order::ByPerson : ContactStore::Order::Natural);
    QVERIFY(rows.reload());
    QStringList expected;
    for (int row = 0; row < count; ++row)
        expected
            << QStringLiteral("person %1").arg(byPerson ? row + 1 : count - row, 6, 10, QLatin1Char('0'));

    const int moved = 5000;
    QVERIFY2(rows.store(moved, {{QStringLiteral("Person"), QStringLiteral("aaa")}}),
             qPrintable(rows.lastError()));
    expected[moved] = QStringLiteral("aaa");
    const int removed = 2000;
    QCOMPARE(rows.value(removed, QStringLiteral("Person")).toString(), expected.at(removed));
    QVERIFY2(rows.remove(removed), qPrintable(rows.lastError()));
    expected.removeAt(removed);
    const QString added = QStringLiteral("person 007000x");
    QVERIFY2(rows.append({{QStringLiteral("Person"), added}}), qPrintable(rows.lastError()));
    expected << added;
    QCOMPARE(rows.count(), count);

    QCOMPARE(columnOf(rows, QStringLiteral("Person")), expected);
    // The values of the first rows are no longer kept; the keys keep their places.
    const int far = 9000;
    QCOMPARE(rows.rowOfKey(rows.keyAt(far)), far);
    QVERIFY2(rows.store(far, {{QStringLiteral("Ip"), QStringLiteral("10.9.9.9")}}),
             qPrintable(rows.lastError()));
    QCOMPARE(runSql(m_path, QStringLiteral("SELECT Person FROM people WHERE Ip = '10.9.9.9'")),
             QStringList{expected.at(far)});
    QVERIFY2(rows.store(10, {{QStringLiteral("Ip"), QStringLiteral("10.8.8.8")}}),
             qPrintable(rows.lastError()));
    QCOMPARE(runSql(m_path, QStringLiteral("SELECT Person FROM people WHERE Ip = '10.8.8.8'")),
             QStringList{expected.at(10)});
    QCOMPARE(rows.rowOfKey(rows.keyAt(moved)), moved);
    QCOMPARE(rows.rowOfKey(rows.keyAt(count - 1)), count - 1);
}

void TestContactRows::placeOfARowNotYetReadIsCounted_data()
{
    QTest::addColumn<bool>("byPerson");
    QTest::newRow("natural order") << false;
    QTest::newRow("by name") << true;
}

// The place of a row on a page not read is found by counting the rows before it, with null and empty names
// (a third are null, more than a page), names equal but for case or a trailing space, and after own changes
// that moved and removed rows.
void TestContactRows::placeOfARowNotYetReadIsCounted()
{
    QFETCH(bool, byPerson);
    const ContactStore::Order order = byPerson ? ContactStore::Order::ByPerson : ContactStore::Order::Natural;
    seed(m_path, {});
    runSql(m_path,
           QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 699) "
                          "INSERT INTO people (Person, Ip) SELECT CASE i * 5 % 9 WHEN 3 THEN '' "
                          "WHEN 4 THEN 'bob' WHEN 5 THEN 'Bob' WHEN 6 THEN 'bob ' WHEN 7 THEN 'alice' "
                          "WHEN 8 THEN 'carol' END, '10.0.0.' || (i % 256) FROM n"));
    ContactStore store(m_path);
    QVERIFY(store.open());
    QVector<qint64> all;
    QVERIFY(store.readKeys(order, 0, &all));

    // One row of each page, the last page first, each on rows that have read nothing but their first page.
    for (int row = 699; row >= 128; row -= 97) {
        ContactRows rows(&store);
        rows.setOrder(order);
        QVERIFY(rows.reload());
        QCOMPARE(rows.rowOfKey(all.at(row)), row);
    }

    ContactRows rows(&store);
    rows.setOrder(order);
    QVERIFY(rows.reload());
    // The first row, stored with a name that sorts last, stays in place; the second is removed.
    QVERIFY(rows.store(0, {{QStringLiteral("Person"), QStringLiteral("zzz")}}));
    QVERIFY(rows.remove(1));
    all.remove(1);
    for (const int row : {650, 400, 200}) {
        const qint64 key = all.at(row);
        QCOMPARE(rows.rowOfKey(key), row);
        QCOMPARE(rows.keyAt(row), key);
    }
    QCOMPARE(rows.rowOfKey(all.at(0)), 0);
    QCOMPARE(rows.rowOfKey(all.last() + 1000), -1);
}

// A row another program deleted before its page was read: the page shows the file as it is then, and a
// change made on it lands on the row shown, never on the row that was counted there.
void TestContactRows::pageFirstReadAfterAnotherProgramDeletedShowsTheFileAsItIs()
{
    ContactFile::appendMany(m_path, 1000, QStringLiteral("'10.0.' || (i / 256) || '.' || (i % 256)"));
    ContactStore store(m_path);
    QVERIFY(store.open());
    ContactRows rows(&store);
    QVERIFY(rows.reload());
    runSql(m_path, QStringLiteral("DELETE FROM people WHERE Person = 'person 000301'"));
    QCOMPARE(rows.count(), 1000);
    QCOMPARE(rows.value(300, QStringLiteral("Person")).toString(), QStringLiteral("person 000302"));
    QVERIFY(rows.store(300, {{QStringLiteral("Ip"), QStringLiteral("10.9.9.9")}}));
    QCOMPARE(runSql(m_path, QStringLiteral("SELECT Person FROM people WHERE Ip = '10.9.9.9'")),
             QStringList{QStringLiteral("person 000302")});
    // Counted from the start, the row is one place earlier than on its page, read from the end.
    const QStringList key =
        runSql(m_path, QStringLiteral("SELECT ID FROM people WHERE Person = 'person 000900'"));
    QCOMPARE(rows.rowOfKey(key.value(0).toLongLong()), 899);
    QCOMPARE(rows.value(899, QStringLiteral("Person")).toString(), QStringLiteral("person 000900"));
    // Half the file goes: a page read now has fewer rows in the file than places.
    runSql(m_path, QStringLiteral("DELETE FROM people WHERE Person > 'person 000500'"));
    QCOMPARE(rows.value(384, QStringLiteral("Person")).toString(), QStringLiteral("person 000386"));
    QVERIFY(!rows.value(511, QStringLiteral("Person")).isValid());
    QVERIFY2(rows.lastError().contains(QLatin1String("no longer")), qPrintable(rows.lastError()));
    QCOMPARE(rows.rowState(511), ContactStore::RowState::Deleted);
    QVERIFY(!rows.store(511, {{QStringLiteral("Ip"), QStringLiteral("10.7.7.7")}}));
    QCOMPARE(runSql(m_path, QStringLiteral("SELECT COUNT(*) FROM people WHERE Ip = '10.7.7.7'")),
             QStringList{QStringLiteral("0")});
    QVERIFY(rows.reload());
    QCOMPARE(rows.count(), 499);
}

// Another program put another file at the path: a page not yet read is not read from it, as its keys would
// name other rows.
void TestContactRows::noPageIsReadFromAnotherFileAtThePath()
{
    ContactFile::appendMany(m_path, 300, QStringLiteral("'10.0.' || (i / 256) || '.' || (i % 256)"));
    ContactStore store(m_path);
    QVERIFY(store.open());
    ContactRows rows(&store);
    QVERIFY(rows.reload());
    const QString other = m_path + QStringLiteral(".other");
    ContactFile::appendMany(other, 300, QStringLiteral("'10.1.' || (i / 256) || '.' || (i % 256)"));
    QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(m_path).constData()), 0);
    QVERIFY(store.checkFile());
    QVERIFY(rows.isStale());
    QCOMPARE(rows.keyAt(250), qint64(-1));
    QVERIFY2(rows.lastError().contains(QLatin1String("not the one the list was read from")),
             qPrintable(rows.lastError()));
    QVERIFY(!rows.value(250, QStringLiteral("Ip")).isValid());
    QCOMPARE(rows.rowOfKey(251), -1);
    QVERIFY(rows.reload());
    QCOMPARE(rows.value(250, QStringLiteral("Ip")).toString(), QStringLiteral("10.1.0.251"));
}

void TestContactRows::countedLaterAfterTheFirstPage_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<int>("counted");
    QTest::addColumn<bool>("countOk");
    QTest::addColumn<QString>("lastPerson");
    QTest::newRow("nothing, counted by the next reload") << "reload" << 300 << true << "person 000300";
    // An own row comes after every row counted, counted once.
    QTest::newRow("own row added") << "append" << 301 << true << "added";
    QTest::newRow("own row stored") << "store" << 300 << true << "person 000300";
    QTest::newRow("own row removed") << "remove" << 299 << true << "person 000300";
    // The rows read keep their places when another program deleted most of the file.
    QTest::newRow("another program deleted rows") << "delete" << 128 << true << "person 000128";
    QTest::newRow("another program added rows") << "insert" << 301 << true << "other";
    QTest::newRow("another file at the path") << "replace" << 128 << false << "person 000128";
}

// Counted later, the rows are the first page until the count; then every row in the file, in its place.
void TestContactRows::countedLaterAfterTheFirstPage()
{
    QFETCH(QString, meanwhile);
    QFETCH(int, counted);
    QFETCH(bool, countOk);
    QFETCH(QString, lastPerson);
    const QString small = m_path + QStringLiteral(".small");
    ContactFile::appendMany(small, 20, QStringLiteral("'10.0.0.' || i"));
    ContactStore smallStore(small);
    QVERIFY(smallStore.open());
    ContactRows few(&smallStore);
    QVERIFY(few.reload(ContactRows::Counting::Later));
    // A first page that is not full is the whole file.
    QVERIFY(few.isCounted());
    QCOMPARE(few.count(), 20);

    ContactFile::appendMany(m_path, 300, QStringLiteral("'10.0.' || (i / 256) || '.' || (i % 256)"));
    ContactStore store(m_path);
    QVERIFY(store.open());
    ContactRows rows(&store);
    QVERIFY(rows.reload(ContactRows::Counting::Later));
    QVERIFY(!rows.isCounted());
    QCOMPARE(rows.count(), 128);
    QCOMPARE(rows.keyAt(128), qint64(-1));
    QCOMPARE(rows.value(127, QStringLiteral("Person")).toString(), QStringLiteral("person 000128"));
    // Nothing changed: the rows as read stay, and so does what is left to count.
    QVERIFY(rows.reload(ContactRows::Counting::Later));
    QVERIFY(!rows.isCounted());

    bool changed = true;
    if (meanwhile == QLatin1String("reload"))
        changed = rows.reload();
    else if (meanwhile == QLatin1String("append"))
        changed = rows.append({{QStringLiteral("Person"), QStringLiteral("added")}});
    else if (meanwhile == QLatin1String("store"))
        changed = rows.store(5, {{QStringLiteral("Person"), QStringLiteral("stored")}});
    else if (meanwhile == QLatin1String("remove"))
        changed = rows.remove(5);
    else if (meanwhile == QLatin1String("delete"))
        runSql(m_path, QStringLiteral("DELETE FROM people WHERE Person > 'person 000050'"));
    else if (meanwhile == QLatin1String("insert"))
        runSql(m_path, QStringLiteral("INSERT INTO people (Person) VALUES ('other')"));
    else if (meanwhile == QLatin1String("replace")) {
        const QString other = m_path + QStringLiteral(".other");
        ContactFile::appendMany(other, 500, QStringLiteral("'10.1.0.' || (i % 256)"));
        QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(m_path).constData()), 0);
        QVERIFY(store.checkFile());
    }
    QVERIFY2(changed, qPrintable(rows.lastError()));
    // A reload that counts, and every own change, count first; another program's changes wait.
    const bool own = meanwhile == QLatin1String("reload") || meanwhile == QLatin1String("append") ||
                     meanwhile == QLatin1String("store") || meanwhile == QLatin1String("remove");
    QCOMPARE(rows.isCounted(), own);
    QCOMPARE(rows.finishCount(), countOk);
    QCOMPARE(rows.isCounted(), countOk);
    QCOMPARE(rows.count(), counted);
    if (!countOk)
        QVERIFY2(rows.lastError().contains(QLatin1String("not the one the list was read from")),
                 qPrintable(rows.lastError()));
    const QStringList persons = columnOf(rows, QStringLiteral("Person"));
    QCOMPARE(persons.last(), lastPerson);
    QCOMPARE(persons.at(4), QStringLiteral("person 000005"));
    // Every key once.
    QVector<qint64> keys = keysOf(rows);
    std::sort(keys.begin(), keys.end());
    QCOMPARE(std::adjacent_find(keys.cbegin(), keys.cend()), keys.cend());
}

QTEST_GUILESS_MAIN(TestContactRows)

#include "tst_contactrows.moc"

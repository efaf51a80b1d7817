// Tests of the People grid's table over a real SQLite file, checked by Qt's model tester throughout.
#include "contactfile.h"
#include "core/contacts/contactstore.h"
#include "core/contacts/peopledatabase.h"
#include "core/net/address.h"
#include "testsupport.h"
#include "ui/windows/peoplemodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using ContactFile::Row;
using ContactFile::storedContacts;

// Each test seeds a new SQLite file through open() and builds the model over it. A
// QAbstractItemModelTester then watches the model for the rest of the test. Through QtTest it
// fails the test on any breach of the model rules, during edits, inserts and refreshes alike.
class TestPeopleModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsContactsAndAnEmptyLine();
    void theEmptyLineBecomesAContact();
    void editsStoreAtOnceAndUnchangedCellsStoreNothing();
    void removeRowsDeletesFromTheFileLastFirst();
    void addEmptyRowThenSortedRefreshPutsItFirst();
    void contactChangedIsFoundAfterRefreshOnARowNotRead_data();
    void contactChangedIsFoundAfterRefreshOnARowNotRead();
    void rowsBeyondTheFirstPageComeWithTheCount_data();
    void rowsBeyondTheFirstPageComeWithTheCount();
    void refusedEditsStayUntilStored();
    void refusedEditFarDownStaysThroughARefresh();
    void gridFollowsAFileReplacedUnderIt();
    void usableAddress_data();
    void usableAddress();
    void paddedAddressIsMarkedWithTheAddressMeant();

private:
    void open(const QList<Row> &rows);
    // Display text of a model cell, with columns in model numbering, ID included.
    QString text(int row, int column) const { return m_model->index(row, column).data().toString(); }

    // Recreated for each test, so every test has a file of its own at m_path.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    std::unique_ptr<ContactStore> m_store;
    std::unique_ptr<PeopleModel> m_model;
    // Attached last in open() and reset first in cleanup, so it never watches a model being torn
    // down.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void TestPeopleModel::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("tavrin.db"));
}

void TestPeopleModel::cleanup()
{
    // The tester goes before the model, and the model before the store it was given.
    m_tester.reset();
    m_model.reset();
    m_store.reset();
    m_dir.reset();
}

// Each Row seeds one contact as Person, Ip and NotifyName; a QVariant() value stores NULL, which
// storedContacts shows as <null>.
void TestPeopleModel::open(const QList<Row> &rows)
{
    QString error;
    // The database is made ready before rows are seeded into it.
    QVERIFY2(PeopleDatabase::ensure(m_path, &error), qPrintable(error));
    ContactFile::seed(m_path, rows);
    m_store = std::make_unique<ContactStore>(m_path);
    QVERIFY2(m_store->open(&error), qPrintable(error));
    m_model = std::make_unique<PeopleModel>(m_store.get());
    m_tester = std::make_unique<QAbstractItemModelTester>(
        m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestPeopleModel::showsContactsAndAnEmptyLine()
{
    // Two contacts plus the empty line for a new one make three rows, with the empty line at row
    // 2.
    open({{QStringLiteral("Alice"), QStringLiteral("10.0.0.1"), QStringLiteral("Me")},
          {QVariant(), QVariant(), QVariant()}});
    QCOMPARE(m_model->rowCount(), 3);
    QCOMPARE(m_model->columnCount(), 3);
    QCOMPARE(m_model->contactCount(), 2);
    QVERIFY(m_model->isNewRow(2));
    QVERIFY(!m_model->isNewRow(1));
    // IDs come from the file; the first contact seeded gets 1.
    QCOMPARE(text(0, PeopleModel::IdColumn), QStringLiteral("1"));
    QCOMPARE(text(0, PeopleModel::PersonColumn), QStringLiteral("Alice"));
    QCOMPARE(text(0, PeopleModel::IpColumn), QStringLiteral("10.0.0.1"));
    QCOMPARE(text(1, PeopleModel::PersonColumn), QString());
    // The empty line has no contact yet, so it has no ID.
    QVERIFY(!m_model->index(2, PeopleModel::IdColumn).data().isValid());
    // The ID column is read-only, while the empty line's cells can be typed into.
    QVERIFY(!(m_model->flags(m_model->index(0, PeopleModel::IdColumn)) & Qt::ItemIsEditable));
    QVERIFY(m_model->flags(m_model->index(2, PeopleModel::IpColumn)) & Qt::ItemIsEditable);
    // The empty line is not marked for its missing address; a stored contact without one is.
    QVERIFY(!m_model->index(2, PeopleModel::IpColumn).data(Qt::ToolTipRole).isValid());
    QVERIFY(m_model->index(1, PeopleModel::IpColumn).data(Qt::ToolTipRole).isValid());
}

void TestPeopleModel::theEmptyLineBecomesAContact()
{
    open({{QStringLiteral("Alice"), QStringLiteral("10.0.0.1"), QVariant()}});
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    // Typing an address into the empty line, which is row 1 after one contact, stores a contact
    // with a NULL name.
    QVERIFY(m_model->setData(m_model->index(1, PeopleModel::IpColumn), QStringLiteral("10.0.0.2")));
    QCOMPARE(storedContacts(m_path),
             QStringList({QStringLiteral("Alice|10.0.0.1"), QStringLiteral("<null>|10.0.0.2")}));
    // Row 1 turns into the contact, and one new empty line is inserted after it at row 2; the
    // second argument of rowsInserted is the first row inserted.
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 2);
    QCOMPARE(m_model->rowCount(), 3);
    QCOMPARE(text(1, PeopleModel::IpColumn), QStringLiteral("10.0.0.2"));
    QVERIFY(m_model->isNewRow(2));

    // Row 1 is now that contact, so this name updates it instead of adding another.
    QVERIFY(m_model->setData(m_model->index(1, PeopleModel::PersonColumn), QStringLiteral("Bob")));
    QCOMPARE(storedContacts(m_path).last(), QStringLiteral("Bob|10.0.0.2"));
    // Nothing typed into the empty line adds nothing.
    QVERIFY(m_model->setData(m_model->index(2, PeopleModel::PersonColumn), QString()));
    QCOMPARE(storedContacts(m_path).size(), 2);
}

void TestPeopleModel::editsStoreAtOnceAndUnchangedCellsStoreNothing()
{
    // Alice's address is NULL in the file.
    open({{QStringLiteral("Alice"), QVariant(), QVariant()}});
    QSignalSpy stored(m_store.get(), &ContactStore::changed);
    // An empty string over a NULL address, and the same name again, both count as unchanged:
    // nothing is written and the store's changed signal stays silent.
    QVERIFY(m_model->setData(m_model->index(0, PeopleModel::IpColumn), QString()));
    QVERIFY(m_model->setData(m_model->index(0, PeopleModel::PersonColumn), QStringLiteral("Alice")));
    QCOMPARE(storedContacts(m_path), QStringList{QStringLiteral("Alice|<null>")});
    QCOMPARE(stored.size(), 0);

    QVERIFY(m_model->setData(m_model->index(0, PeopleModel::PersonColumn), QStringLiteral("Alicia")));
    QCOMPARE(storedContacts(m_path), QStringList{QStringLiteral("Alicia|<null>")});
    QCOMPARE(stored.size(), 1);
    // IDs cannot be set.
    QVERIFY(!m_model->setData(m_model->index(0, PeopleModel::IdColumn), 42));
}

void TestPeopleModel::removeRowsDeletesFromTheFileLastFirst()
{
    open({{QStringLiteral("Alice"), QStringLiteral("10.0.0.1"), QStringLiteral("Me")},
          {QStringLiteral("Bob"), QStringLiteral("10.0.0.2"), QVariant()},
          {QStringLiteral("Carol"), QStringLiteral("10.0.0.3"), QVariant()}});
    // Rows 2 and 3 are Carol and the empty line; a range that takes in the empty line is refused
    // as a whole and deletes nothing.
    QVERIFY(!m_model->removeRows(2, 2));
    QVERIFY(m_model->removeRows(0, 2));
    QCOMPARE(storedContacts(m_path), QStringList{QStringLiteral("Carol|10.0.0.3")});
    // Alice's row held NotifyName, and the own name survives her deletion.
    QCOMPARE(m_store->ownName().toString(), QStringLiteral("Me"));
    QCOMPARE(m_model->rowCount(), 2);
    QCOMPARE(text(0, PeopleModel::PersonColumn), QStringLiteral("Carol"));
}

void TestPeopleModel::addEmptyRowThenSortedRefreshPutsItFirst()
{
    open({{QStringLiteral("Bob"), QStringLiteral("10.0.0.2"), QVariant()},
          {QStringLiteral("Alice"), QStringLiteral("10.0.0.1"), QVariant()}});
    // ADD stores a contact with both fields NULL and shows it before the empty line: two contacts,
    // the new one and the line make four rows.
    QVERIFY(m_model->addEmptyRow());
    QCOMPARE(m_model->rowCount(), 4);
    QCOMPARE(text(2, PeopleModel::PersonColumn), QString());
    m_model->setOrder(ContactStore::Order::ByPerson);
    QVERIFY(m_model->refresh());
    // Sorted by name, the contact with no name comes first.
    QCOMPARE(text(0, PeopleModel::PersonColumn), QString());
    QCOMPARE(text(1, PeopleModel::PersonColumn), QStringLiteral("Alice"));
    QCOMPARE(text(2, PeopleModel::PersonColumn), QStringLiteral("Bob"));
    QCOMPARE(storedContacts(m_path).last(), QStringLiteral("<null>|<null>"));
}

void TestPeopleModel::contactChangedIsFoundAfterRefreshOnARowNotRead_data()
{
    QTest::addColumn<bool>("sorted");
    QTest::addColumn<int>("changedRow");
    QTest::addColumn<QString>("person");
    QTest::addColumn<int>("rowAfter");
    // Row 1900 is far beyond the rows first read. In natural order the changed contact keeps its
    // row, and row 1901 still holds the 1902nd contact appended.
    QTest::newRow("natural order, far down") << false << 1900 << QStringLiteral("x") << 1900;
    // The sixth name leaves the first page and sorts right after the 1,500th.
    QTest::newRow("sorted, moved down") << true << 5 << QStringLiteral("person 001500x") << 1499;
}

// After a refresh only the first rows are read; the contact last changed is found wherever it now sorts.
void TestPeopleModel::contactChangedIsFoundAfterRefreshOnARowNotRead()
{
    QFETCH(bool, sorted);
    QFETCH(int, changedRow);
    QFETCH(QString, person);
    QFETCH(int, rowAfter);
    QString error;
    QVERIFY2(PeopleDatabase::ensure(m_path, &error), qPrintable(error));
    // 2000 contacts, named person 000001 onwards in row order.
    ContactFile::appendMany(m_path, 2000, QStringLiteral("'10.0.' || (i / 256) || '.' || (i % 256)"));
    open({});
    // A changed row beyond the first page exists only once every row is counted.
    QVERIFY(m_model->ensureCounted());
    QVERIFY(m_model->setData(m_model->index(changedRow, PeopleModel::PersonColumn), person));
    QCOMPARE(m_model->lastChangedRow(), changedRow);
    m_model->setOrder(sorted ? ContactStore::Order::ByPerson : ContactStore::Order::Natural);
    QVERIFY(m_model->refresh());
    QCOMPARE(m_model->lastChangedRow(), rowAfter);
    QCOMPARE(text(rowAfter, PeopleModel::PersonColumn), person);
    QCOMPARE(text(rowAfter + 1, PeopleModel::PersonColumn),
             sorted ? QStringLiteral("person 001501") : QStringLiteral("person 001902"));
}

void TestPeopleModel::rowsBeyondTheFirstPageComeWithTheCount_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("lastChanged");
    QTest::addColumn<QStringList>("lastTwo");
    // With all 300 contacts counted the grid has 301 rows, and nothing has been changed, so
    // lastChangedRow stays -1.
    QTest::newRow("counted") << "count" << 301 << -1
                             << QStringList{QStringLiteral("person 000299"), QStringLiteral("person 000300")};
    // The empty line is at the end of the rows read; what is typed there still comes after every row.
    QTest::newRow("typed into the empty line")
        << "type" << 302 << 300 << QStringList{QStringLiteral("person 000300"), QStringLiteral("zed")};
    // ADD stores an unnamed contact, which also goes after every counted row, at row 300.
    QTest::newRow("ADD") << "add" << 302 << 300 << QStringList{QStringLiteral("person 000300"), QString()};
    // One contact fewer than counted leaves 299 contacts and the empty line.
    QTest::newRow("a contact deleted")
        << "delete" << 300 << -1
        << QStringList{QStringLiteral("person 000299"), QStringLiteral("person 000300")};
}

// With more contacts than the first page, the model first has the rows read; a change or the count brings
// the others, told to the grid as rows put in before the empty line.
void TestPeopleModel::rowsBeyondTheFirstPageComeWithTheCount()
{
    QFETCH(QString, first);
    QFETCH(int, rows);
    QFETCH(int, lastChanged);
    QFETCH(QStringList, lastTwo);
    QString error;
    QVERIFY2(PeopleDatabase::ensure(m_path, &error), qPrintable(error));
    ContactFile::appendMany(m_path, 300, QStringLiteral("'10.0.' || (i / 256) || '.' || (i % 256)"));
    open({});
    // Only the first page is read: 128 contacts, with the empty line at row 128.
    QVERIFY(!m_model->isCounted());
    QCOMPARE(m_model->rowCount(), 129);
    QVERIFY(m_model->isNewRow(128));
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);

    if (first == QLatin1String("count"))
        QVERIFY(m_model->ensureCounted());
    else if (first == QLatin1String("type"))
        QVERIFY(m_model->setData(m_model->index(128, PeopleModel::PersonColumn), QStringLiteral("zed")));
    else if (first == QLatin1String("add"))
        QVERIFY(m_model->addEmptyRow());
    else if (first == QLatin1String("delete"))
        QVERIFY(m_model->removeRows(5, 1));
    // Every action brings the count, a deletion included.
    QVERIFY(m_model->isCounted());
    // The 172 contacts beyond the page arrive as one insert of rows 128 to 299, before the empty
    // line; in each case that insert comes before the row the action itself adds or removes.
    QCOMPARE(inserted.value(0).value(1).toInt(), 128);
    QCOMPARE(inserted.value(0).value(2).toInt(), 299);
    QCOMPARE(m_model->rowCount(), rows);
    QVERIFY(m_model->isNewRow(rows - 1));
    QCOMPARE(text(rows - 3, PeopleModel::PersonColumn), lastTwo.at(0));
    QCOMPARE(text(rows - 2, PeopleModel::PersonColumn), lastTwo.at(1));
    // Row 128 holds the 129th contact, or the 130th once row 5 is gone.
    const QString after = first == QLatin1String("delete") ? QStringLiteral("person 000130")
                                                            : QStringLiteral("person 000129");
    QCOMPARE(text(128, PeopleModel::PersonColumn), after);
    QCOMPARE(m_model->lastChangedRow(), lastChanged);
    const QStringList stored = storedContacts(m_path);
    // The file holds every row except the empty line.
    QCOMPARE(stored.size(), rows - 1);
    // The last stored contact is the one typed (zed), the unnamed one ADD made (<null>), or person
    // 000300.
    QCOMPARE(stored.last().section(QLatin1Char('|'), 0, 0),
             lastTwo.at(1).isEmpty() ? QStringLiteral("<null>") : lastTwo.at(1));
}

void TestPeopleModel::refusedEditsStayUntilStored()
{
    open({{QStringLiteral("Bob"), QStringLiteral("10.0.0.2"), QVariant()},
          {QStringLiteral("Alice"), QStringLiteral("10.0.0.1"), QVariant()}});
    QSignalSpy failed(m_model.get(), &PeopleModel::failed);
    // From here the file refuses every change with this message.
    ContactFile::refuseChanges(m_path, true, QStringLiteral("no changes today"));
    QVERIFY(!m_model->setData(m_model->index(0, PeopleModel::IpColumn), QStringLiteral("10.0.0.22")));
    QCOMPARE(failed.size(), 1);
    // The message gives the file's reason and names the contact by its stored name.
    QVERIFY2(failed.first().first().toString().contains(QStringLiteral("no changes today")),
             qPrintable(failed.first().first().toString()));
    QVERIFY(failed.first().first().toString().contains(QStringLiteral("\"Bob\"")));
    // The typed address is held as unsaved rather than dropped.
    QVERIFY(m_model->hasUnsaved());
    // A second refused edit on the same contact also keeps the first one's text.
    QVERIFY(!m_model->setData(m_model->index(0, PeopleModel::PersonColumn), QStringLiteral("Bobby")));
    QCOMPARE(text(0, PeopleModel::IpColumn), QStringLiteral("10.0.0.22"));
    // The reason for the refusal is shown on the cell as its tooltip.
    QVERIFY(m_model->index(0, PeopleModel::IpColumn)
                .data(Qt::ToolTipRole)
                .toString()
                .contains(QStringLiteral("no changes today")));

    // The typed text follows its contact when the rows come back in another order.
    m_model->setOrder(ContactStore::Order::ByPerson);
    QVERIFY(m_model->refresh());
    // Bob, stored as such, sorts after Alice; his typed name and address move to row 1 with him.
    QCOMPARE(text(1, PeopleModel::PersonColumn), QStringLiteral("Bobby"));
    QCOMPARE(text(1, PeopleModel::IpColumn), QStringLiteral("10.0.0.22"));
    QCOMPARE(text(0, PeopleModel::PersonColumn), QStringLiteral("Alice"));
    // Storing still fails while the file refuses, and the file keeps Bob's old values.
    QVERIFY(!m_model->storeUnsaved());
    QCOMPARE(storedContacts(m_path).first(), QStringLiteral("Bob|10.0.0.2"));

    ContactFile::refuseChanges(m_path, false);
    QVERIFY(m_model->storeUnsaved());
    QVERIFY(!m_model->hasUnsaved());
    QCOMPARE(storedContacts(m_path).first(), QStringLiteral("Bobby|10.0.0.22"));
    // Once stored, the cell loses the font that marked it unsaved.
    QVERIFY(!m_model->index(1, PeopleModel::PersonColumn).data(Qt::FontRole).isValid());
}

// Typed text on a row beyond the first page stays on its row when the rows are read again, which reads only
// the first page: its contact is still in the file, so nothing is asked about it.
void TestPeopleModel::refusedEditFarDownStaysThroughARefresh()
{
    QString error;
    QVERIFY2(PeopleDatabase::ensure(m_path, &error), qPrintable(error));
    ContactFile::appendMany(m_path, 1000, QStringLiteral("'10.0.' || (i / 256) || '.' || (i % 256)"));
    open({});
    // Counted, so that row 700 exists to be edited.
    QVERIFY(m_model->ensureCounted());
    ContactFile::refuseChanges(m_path, true, QStringLiteral("no changes today"));
    QVERIFY(!m_model->setData(m_model->index(700, PeopleModel::IpColumn), QStringLiteral("10.9.9.9")));
    QVERIFY(m_model->hasUnsaved());
    QVERIFY(m_model->refresh());
    // The contact at row 700 is still in the file, so the refresh neither drops the typed text nor
    // reports it as vanished.
    QVERIFY(!m_model->hasVanishedEdit());
    QVERIFY(m_model->hasUnsaved());
    QCOMPARE(text(700, PeopleModel::IpColumn), QStringLiteral("10.9.9.9"));
    ContactFile::refuseChanges(m_path, false);
    QVERIFY(m_model->storeUnsaved());
    // Row 700 is the 701st contact appended.
    QCOMPARE(storedContacts(m_path).at(700), QStringLiteral("person 000701|10.9.9.9"));
}

namespace {

// Another program renames a file with other contacts over the path.
void replaceFile(const QString &path, const QString &person)
{
    // The copy is built next to the target and then renamed over it, as another program replacing
    // the file would do.
    const QString copy = path + QStringLiteral(".new");
    ContactFile::shell(copy,
                       QStringLiteral("CREATE TABLE people (ID INTEGER PRIMARY KEY, Person TEXT, Ip TEXT, "
                                      "NotifyName TEXT); INSERT INTO people (Person, Ip) VALUES ('%1', "
                                      "'10.0.0.9');")
                           .arg(person));
    // QFile::rename does not overwrite an existing file, so if it fails the target is removed and
    // the rename is tried again.
    QVERIFY(QFile::rename(copy, path) || (QFile::remove(path) && QFile::rename(copy, path)));
}

} // namespace

// The grid never writes a change meant for a row of the old file into the new one: it shows the new file,
// either as soon as the other window has noticed it, or after refusing the change it was given.
void TestPeopleModel::gridFollowsAFileReplacedUnderIt()
{
    TAVRIN_SKIP_UNLESS(ContactFile::shellAvailable(), "the sqlite3 shell is not installed");
    open({{QStringLiteral("Alice"), QStringLiteral("10.0.0.1"), QVariant()}});
    // A second store over the same database stands for the main window's store.
    ContactStore mainWindowStore(m_store->database());
    QVERIFY(mainWindowStore.open());
    QSignalSpy failures(m_model.get(), &PeopleModel::failed);

    // The main window notices first (Say Hello refreshes): the grid follows.
    replaceFile(m_path, QStringLiteral("Restored"));
    // checkFile on that other store is what notices the replaced file; the grid follows without an
    // edit of its own.
    QVERIFY(mainWindowStore.checkFile());
    QTRY_COMPARE(text(0, PeopleModel::PersonColumn), QStringLiteral("Restored"));
    QVERIFY(m_model->setData(m_model->index(0, PeopleModel::IpColumn), QStringLiteral("10.0.0.10")));
    // The edit reaches the new file's row, and NotifyName stays NULL.
    QCOMPARE(ContactFile::shellRows(m_path), QStringList{QStringLiteral("'Restored'|'10.0.0.10'|NULL")});

    // The grid notices itself: the change is refused and said so, and the grid shows the new file.
    replaceFile(m_path, QStringLiteral("Synced"));
    // Refused, because the grid was read from the file that has now been replaced.
    QVERIFY(!m_model->setData(m_model->index(0, PeopleModel::PersonColumn), QStringLiteral("Bob")));
    QCOMPARE(failures.size(), 1);
    QVERIFY2(
        failures.first().first().toString().contains(QLatin1String("not the one the list was read from")),
        qPrintable(failures.first().first().toString()));
    QTRY_COMPARE(text(0, PeopleModel::PersonColumn), QStringLiteral("Synced"));
    // The refused name never reached the new file.
    QCOMPARE(ContactFile::shellRows(m_path), QStringList{QStringLiteral("'Synced'|'10.0.0.9'|NULL")});
    // After the grid has re-read the new file, the same edit goes through.
    QVERIFY(m_model->setData(m_model->index(0, PeopleModel::PersonColumn), QStringLiteral("Bob")));
    QCOMPARE(ContactFile::shellRows(m_path), QStringList{QStringLiteral("'Bob'|'10.0.0.9'|NULL")});
}

void TestPeopleModel::usableAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("usable");
    QTest::newRow("IPv4") << QStringLiteral("127.0.0.1") << true;
    QTest::newRow("IPv6") << QStringLiteral("2001:db8::7") << true;
    // Leading and trailing white space is ignored.
    QTest::newRow("padded") << QStringLiteral("\t10.1.2.3 ") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("blank") << QStringLiteral("   ") << false;
    // Marked exactly as the endpoint judges an address: the short form would reach 10.1.0.2, so it is
    // refused.
    QTest::newRow("short IPv4 form") << QStringLiteral("10.1.2") << false;
    // Leading zeros in an octet make the text unusable.
    QTest::newRow("zero-padded") << QStringLiteral("192.168.001.010") << false;
    QTest::newRow("host name") << QStringLiteral("localhost") << false;
    QTest::newRow("with port") << QStringLiteral("10.0.0.1:3216") << false;
}

void TestPeopleModel::usableAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, usable);
    QCOMPARE(ContactAddress::isAddress(text), usable);
}

void TestPeopleModel::paddedAddressIsMarkedWithTheAddressMeant()
{
    open({{QStringLiteral("Alice"), QStringLiteral(" 192.168.001.010 "), QVariant()}});
    const QModelIndex address = m_model->index(0, PeopleModel::IpColumn);
    // Padding and leading zeros make the text unusable, so it is painted red.
    QCOMPARE(address.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    const QString tip = address.data(Qt::ToolTipRole).toString();
    // The tooltip names the address the text would be read as, without padding or leading zeros.
    QVERIFY2(tip.contains(QLatin1String("192.168.1.10")), qPrintable(tip));
    // The cell still shows the text exactly as stored.
    QCOMPARE(text(0, PeopleModel::IpColumn), QStringLiteral(" 192.168.001.010 "));
}

QTEST_MAIN(TestPeopleModel)
#include "tst_peoplemodel.moc"

// Tests of the contact database file: its default place, creation, and refusing files it must not touch.
#include "contacts/peopledatabase.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// A file's bytes and modification time, to prove that a refused file was not touched.
struct FileState
{
    // Read whole with readAll, so any change to the contents shows here even when the modification
    // time stays the same.
    QByteArray bytes;
    // Catches a write that restored the same bytes, since the time still moves on (the tests wait
    // 20 ms to make sure of that).
    QDateTime modified;
    bool operator==(const FileState &other) const
    {
        return bytes == other.bytes && modified == other.modified;
    }
};

// A file that cannot be opened for reading gives a default state (empty bytes, null time), so
// before and after still compare equal when the path never became a readable file.
FileState stateOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return {file.readAll(), QFileInfo(path).fileTime(QFileDevice::FileModificationTime)};
}

// Keeps only the permission bits (07777 drops the file-type bits), so a folder made owner-only
// reads back as 0700; gives -1 when stat fails, which never equals a mode.
int modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Runs statements on a file through a connection of its own, the way another program would.
bool runSql(const QString &path, const QStringList &statements, QStringList *firstColumn = nullptr)
{
    // Each call gets a fresh connection name, so addDatabase never replaces a connection that is
    // still open under the same name.
    static int counter = 0;
    const QString name = QStringLiteral("tst-sql-%1").arg(++counter);
    bool ok = true;
    {
        // The inner block ends db and query before removeDatabase, which Qt requires so that no
        // handle on the connection is still alive when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // If the file cannot be opened, ok is false and the loop stops before the first statement.
        ok = db.open();
        QSqlQuery query(db);
        for (const QString &statement : statements) {
            if (!ok)
                break;
            // The first failing statement is logged and ends the run; later statements are not
            // tried, and the result is that failure.
            ok = query.exec(statement);
            if (!ok)
                qWarning() << statement << query.lastError().text();
            // First-column values of every statement that returns rows are appended in order, e.g.
            // "SELECT ID FROM people" after two inserts gives "1", "2"; statements without rows
            // add nothing.
            while (ok && firstColumn && query.next())
                *firstColumn << query.value(0).toString();
        }
        // Releases the last statement so close leaves nothing open on the file.
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

// Every case works in a folder or file of its own under m_dir, so a permission change or a created
// file in one case is never seen by another.
class TestPeopleDatabase : public QObject
{
    Q_OBJECT

private slots:
    void defaultPathIsTheDataFolderOfTavrin();
    void createsFolderFileAndTable();
    void existingFileIsUsedAsItIs_data();
    void existingFileIsUsedAsItIs();
    void refusesAndLeavesTheFileAlone_data();
    void refusesAndLeavesTheFileAlone();

private:
    QTemporaryDir m_dir;
};

// Goes through the process environment, so the expected path can be built from the folder set
// here.
void TestPeopleDatabase::defaultPathIsTheDataFolderOfTavrin()
{
    // The test program's own application name must not leak into the path.
    QCOMPARE_NE(QCoreApplication::applicationName(), QStringLiteral("tavrin"));
    const QString home = m_dir.filePath(QStringLiteral("xdg-default"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home));
    QCOMPARE(PeopleDatabase::defaultPath(), home + QStringLiteral("/tavrin/tavrin.db"));
    // Unset so that later cases, which set the variable themselves, start from a clean
    // environment.
    qunsetenv("XDG_DATA_HOME");
}

void TestPeopleDatabase::createsFolderFileAndTable()
{
    // Neither the data folder nor its parent exists yet.
    const QString home = m_dir.filePath(QStringLiteral("xdg-create/share"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home));
    // The path is taken while the variable is set; ensure then gets the path itself, so the
    // variable can be unset at once.
    const QString path = PeopleDatabase::defaultPath();
    qunsetenv("XDG_DATA_HOME");

    QString error;
    QVERIFY2(PeopleDatabase::ensure(path, &error), qPrintable(error));
    // Only the owner may read, write or enter the data folder; its missing parent
    // "xdg-create/share" was made too.
    QCOMPARE(modeOf(home + QStringLiteral("/tavrin")), 0700);
    QVERIFY(QFileInfo(path).isFile());

    QStringList columns;
    QVERIFY(runSql(path, {QStringLiteral("SELECT name FROM pragma_table_info('people') ORDER BY cid")},
                   &columns));
    QCOMPARE(columns, PeopleDatabase::columnNames());
    QStringList ids;
    // DEFAULT VALUES succeeds only if no column requires a value; IDs 1 and 2 show ID is filled in
    // from 1 upward.
    QVERIFY(runSql(path,
                   {QStringLiteral("INSERT INTO people DEFAULT VALUES"),
                    QStringLiteral("INSERT INTO people (Person) VALUES ('anna')"),
                    QStringLiteral("SELECT ID FROM people")},
                   &ids));
    QCOMPARE(ids, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

    // A second call finds everything in place and keeps the rows.
    QVERIFY2(PeopleDatabase::ensure(path, &error), qPrintable(error));
    QStringList people;
    QVERIFY(runSql(path, {QStringLiteral("SELECT COUNT(*) FROM people")}, &people));
    QCOMPARE(people, QStringList{QStringLiteral("2")});
}

void TestPeopleDatabase::existingFileIsUsedAsItIs_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::addColumn<bool>("bytesKept");

    // quote() writes text in single quotes and null as NULL, so the rows read back look like these
    // strings.
    const QStringList rows{QStringLiteral("7|'anna'|'10.0.0.1'|'Me'|'x'"),
                           QStringLiteral("9|'bert'|'10.0.0.2'|''|NULL")};
    const QString insert7 = QStringLiteral("INSERT INTO people VALUES (7, 'anna', '10.0.0.1', 'Me', 'x')");
    const QString insert9 = QStringLiteral("INSERT INTO people VALUES (9, 'bert', '10.0.0.2', '', NULL)");
    QTest::newRow("table with rows and an extra column")
        << QStringList{QStringLiteral(
                           "CREATE TABLE people (ID INTEGER PRIMARY KEY AUTOINCREMENT, Person TEXT, "
                           "Ip TEXT, NotifyName TEXT, Note TEXT)"),
                       insert7, insert9}
        << rows << true;
    // SQLite matches table and column names without regard to case, so PEOPLE, id, person, IP and
    // notifyname must be taken as the expected columns.
    QTest::newRow("table and columns named in other case")
        << QStringList{QStringLiteral("CREATE TABLE PEOPLE (id INTEGER PRIMARY KEY, person TEXT, IP TEXT, "
                                      "notifyname TEXT, Note TEXT)"),
                       insert7, insert9}
        << rows << true;
    // Here ensure must add the table, so the bytes change, no rows are read, and the unrelated
    // table is expected to survive.
    QTest::newRow("database without the table")
        << QStringList{QStringLiteral("CREATE TABLE other (x TEXT)"),
                       QStringLiteral("INSERT INTO other VALUES ('y')")}
        << QStringList{} << false;
}

void TestPeopleDatabase::existingFileIsUsedAsItIs()
{
    QFETCH(QStringList, setup);
    QFETCH(QStringList, rowsAfter);
    QFETCH(bool, bytesKept);

    static int counter = 0;
    // A new file per data row, so one row's file never carries into the next.
    const QString path = m_dir.filePath(QStringLiteral("existing-%1.db").arg(++counter));
    QVERIFY(runSql(path, setup));
    const FileState before = stateOf(path);
    QTest::qWait(20); // a write now would give a later modification time

    QString error;
    QVERIFY2(PeopleDatabase::ensure(path, &error), qPrintable(error));
    // Equal states are required exactly when bytesKept is true; otherwise the file must have been
    // written.
    QCOMPARE(stateOf(path) == before, bytesKept);

    // Only the first two data rows declare a Note column; the third has no people table before
    // ensure.
    const bool extraColumn = setup.first().contains(QLatin1String("Note"));
    QStringList rows;
    // Builds the same "ID|quote(...)|..." shape as the expected rows; the Note part is added only
    // where that column exists, since selecting it otherwise would fail.
    QVERIFY(runSql(path,
                   {QStringLiteral("SELECT ID || '|' || quote(Person) || '|' || quote(Ip) || '|' || "
                                   "quote(NotifyName) %1 FROM people ORDER BY ID")
                        .arg(extraColumn ? QStringLiteral("|| '|' || quote(Note)") : QString())},
                   &rows));
    QCOMPARE(rows, rowsAfter);
    // Without the extra column this is the case with the unrelated table, which must still hold
    // its one row.
    if (!extraColumn) {
        QStringList other;
        QVERIFY(runSql(path, {QStringLiteral("SELECT x FROM other")}, &other));
        QCOMPARE(other, QStringList{QStringLiteral("y")});
    }
}

void TestPeopleDatabase::refusesAndLeavesTheFileAlone_data()
{
    // kind picks how the folder and file are prepared; reason is a piece the error text must
    // contain.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    QTest::newRow("read-only file") << QStringLiteral("readonly") << QStringLiteral("the file is read-only");
    QTest::newRow("text file") << QStringLiteral("text") << QStringLiteral("not an SQLite database");
    QTest::newRow("short binary file") << QStringLiteral("short") << QStringLiteral("not an SQLite database");
    QTest::newRow("table without Ip")
        << QStringLiteral("columns") << QStringLiteral("the table people has no column Ip");
    QTest::newRow("read-only folder, no file") << QStringLiteral("folder") << QStringLiteral("is read-only");
    QTest::newRow("a folder in place of the file") << QStringLiteral("dir") << QStringLiteral("not a file");
}

void TestPeopleDatabase::refusesAndLeavesTheFileAlone()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    const QString folder = m_dir.filePath(QStringLiteral("refuse-") + kind);
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/tavrin.db");
    if (kind == QLatin1String("readonly")) {
        QVERIFY(
            runSql(path, {QStringLiteral("CREATE TABLE people (ID INTEGER PRIMARY KEY, Person TEXT, Ip TEXT, "
                                         "NotifyName TEXT)"),
                          QStringLiteral("INSERT INTO people VALUES (1, 'anna', '10.0.0.1', 'Me')")}));
        // Read permission for everyone and write for no one, on a valid database with the right
        // columns, so only the permissions can cause the refusal.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    } else if (kind == QLatin1String("text") || kind == QLatin1String("short")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Either plain text, or six bytes that begin like an SQLite file but are far shorter than
        // the 100-byte SQLite header.
        file.write(kind == QLatin1String("text") ? QByteArray("Person;Ip\nanna;10.0.0.1\n")
                                                 : QByteArray("SQLite", 6));
    } else if (kind == QLatin1String("columns")) {
        // A people table without Ip or NotifyName; the expected reason names Ip.
        QVERIFY(runSql(path, {QStringLiteral("CREATE TABLE people (ID INTEGER PRIMARY KEY, Person TEXT)"),
                              QStringLiteral("INSERT INTO people VALUES (1, 'anna')")}));
    } else if (kind == QLatin1String("folder")) {
        // Owner may list and enter but not write, and the file does not exist, so creating it must
        // be refused.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    } else if (kind == QLatin1String("dir")) {
        QVERIFY(QDir().mkdir(path));
    }
    // Hidden entries are included so that a journal or other side file created next to the path
    // would show as a change.
    const QStringList entriesBefore =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const FileState before = stateOf(path);
    QTest::qWait(20); // a write now would give a later modification time

    QString error;
    QVERIFY(!PeopleDatabase::ensure(path, &error));
    QVERIFY2(error.contains(path), qPrintable(error));
    // The message must name both the path and the cause.
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY(stateOf(path) == before);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entriesBefore);

    // Gives the folder write permission back so the temporary folder can be removed at the end; on
    // the other kinds it only sets rwx for the owner.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A core application without a GUI; its application name is the test program's, which defaultPath
// must not use.
QTEST_GUILESS_MAIN(TestPeopleDatabase)

#include "tst_peopledatabase.moc"

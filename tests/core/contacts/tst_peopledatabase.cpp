// Tests of the contact database file: its default place, creation, and refusing files it must not touch.
#include "contactfile.h"
#include "core/contacts/peopledatabase.h"
#include "core/contacts/rewritecopy.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A file's bytes and modification time, to prove that a refused file was not touched.
struct FileState
{
    QByteArray bytes;
    QDateTime modified;
    bool operator==(const FileState &other) const
    {
        return bytes == other.bytes && modified == other.modified;
    }
};

FileState stateOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return {file.readAll(), QFileInfo(path).fileTime(QFileDevice::FileModificationTime)};
}

int modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Runs statements on a file through a connection of its own, the way another program would.
bool runSql(const QString &path, const QStringList &statements, QStringList *firstColumn = nullptr)
{
    static int counter = 0;
    const QString name = QStringLiteral("tst-sql-%1").arg(++counter);
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery query(db);
        for (const QString &statement : statements) {
            if (!ok)
                break;
            ok = query.exec(statement);
            if (!ok)
                qWarning() << statement << query.lastError().text();
            while (ok && firstColumn && query.next())
                *firstColumn << query.value(0).toString();
        }
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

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
    void defaultPathWithoutHomeIsTheAccountsHome();
    void outsideReaderSeesEveryStoreAndAKillLosesNone();
    void fileReplacedOrDeletedWhileRunning_data();
    void fileReplacedOrDeletedWhileRunning();
    void replacementThatCannotBeUsedIsNotWrittenTo_data();
    void replacementThatCannotBeUsedIsNotWrittenTo();
    void fullDiskLeavesThePathAsItWas_data();
    void fullDiskLeavesThePathAsItWas();
    void killDuringTheRewriteLeavesNothingTorn_data();
    void killDuringTheRewriteLeavesNothingTorn();
    void everyStoreReportedDoneSurvivesAKill();
    void fileBehindALinkIsWrittenAtItsTarget_data();
    void fileBehindALinkIsWrittenAtItsTarget();
    void linkIsCheckedAtItsTarget_data();
    void linkIsCheckedAtItsTarget();
    void leftoverCopiesOfEndedRunsAreRemovedAtStart();
    void rewriteIsOnTheDiskBeforeItTakesThePath_data();
    void rewriteIsOnTheDiskBeforeItTakesThePath();
    void fileSwappedAsItIsOpenedIsRefused();
    void fileSwappedForTheEmptyOneIsNotWrittenOver();
    void lockReplacedAsItIsOpenedKeepsItsCopy();
    void copyOfAnotherUsersRunningWriterIsKept();

private:
    QString freshPath(const QString &name);

    QTemporaryDir m_dir;
};

void TestPeopleDatabase::defaultPathIsTheDataFolderOfTavrin()
{
    // The test program's own application name must not leak into the path.
    QCOMPARE_NE(QCoreApplication::applicationName(), QStringLiteral("tavrin"));
    const QString home = m_dir.filePath(QStringLiteral("xdg-default"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home));
    QCOMPARE(PeopleDatabase::defaultPath(), home + QStringLiteral("/tavrin/tavrin.db"));
    qunsetenv("XDG_DATA_HOME");
}

void TestPeopleDatabase::createsFolderFileAndTable()
{
    // Neither the data folder nor its parent exists yet.
    const QString home = m_dir.filePath(QStringLiteral("xdg-create/share"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home));
    const QString path = PeopleDatabase::defaultPath();
    qunsetenv("XDG_DATA_HOME");

    QString error;
    QVERIFY2(PeopleDatabase::ensure(path, &error), qPrintable(error));
    QCOMPARE(modeOf(home + QStringLiteral("/tavrin")), 0700);
    QVERIFY(QFileInfo(path).isFile());

    QStringList columns;
    QVERIFY(runSql(path, {QStringLiteral("SELECT name FROM pragma_table_info('people') ORDER BY cid")},
                   &columns));
    QCOMPARE(columns, PeopleDatabase::columnNames());
    QStringList ids;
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
    QTest::newRow("table and columns named in other case")
        << QStringList{QStringLiteral("CREATE TABLE PEOPLE (id INTEGER PRIMARY KEY, person TEXT, IP TEXT, "
                                      "notifyname TEXT, Note TEXT)"),
                       insert7, insert9}
        << rows << true;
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
    const QString path = m_dir.filePath(QStringLiteral("existing-%1.db").arg(++counter));
    QVERIFY(runSql(path, setup));
    const FileState before = stateOf(path);
    QTest::qWait(20); // a write now would give a later modification time

    QString error;
    QVERIFY2(PeopleDatabase::ensure(path, &error), qPrintable(error));
    QCOMPARE(stateOf(path) == before, bytesKept);

    const bool extraColumn = setup.first().contains(QLatin1String("Note"));
    QStringList rows;
    QVERIFY(runSql(path,
                   {QStringLiteral("SELECT ID || '|' || quote(Person) || '|' || quote(Ip) || '|' || "
                                   "quote(NotifyName) %1 FROM people ORDER BY ID")
                        .arg(extraColumn ? QStringLiteral("|| '|' || quote(Note)") : QString())},
                   &rows));
    QCOMPARE(rows, rowsAfter);
    if (!extraColumn) {
        QStringList other;
        QVERIFY(runSql(path, {QStringLiteral("SELECT x FROM other")}, &other));
        QCOMPARE(other, QStringList{QStringLiteral("y")});
    }
}

void TestPeopleDatabase::refusesAndLeavesTheFileAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    QTest::newRow("read-only file") << QStringLiteral("readonly") << QStringLiteral("the file is read-only");
    QTest::newRow("text file") << QStringLiteral("text") << QStringLiteral("not an SQLite database");
    QTest::newRow("short binary file") << QStringLiteral("short") << QStringLiteral("not an SQLite database");
    QTest::newRow("table without Ip")
        << QStringLiteral("columns") << QStringLiteral("the table people has no column Ip");
    QTest::newRow("read-only folder, no file") << QStringLiteral("folder") << QStringLiteral("is read-only");
    QTest::newRow("a folder in place of the file") << QStringLiteral("dir") << QStringLiteral("not a file");
    QTest::newRow("people is a view") << QStringLiteral("view") << QStringLiteral("people is a view");
    QTest::newRow("WITHOUT ROWID table") << QStringLiteral("norowid") << QStringLiteral("WITHOUT ROWID");
    QTest::newRow("a device in place of the file")
        << QStringLiteral("device") << QStringLiteral("not a file");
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
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    } else if (kind == QLatin1String("text") || kind == QLatin1String("short")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kind == QLatin1String("text") ? QByteArray("Person;Ip\nanna;10.0.0.1\n")
                                                 : QByteArray("SQLite", 6));
    } else if (kind == QLatin1String("columns")) {
        QVERIFY(runSql(path, {QStringLiteral("CREATE TABLE people (ID INTEGER PRIMARY KEY, Person TEXT)"),
                              QStringLiteral("INSERT INTO people VALUES (1, 'anna')")}));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    } else if (kind == QLatin1String("device")) {
        TAVRIN_SKIP_UNLESS(::geteuid() == 0, "a device can be made only by root");
        QVERIFY(::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0);
    } else if (kind == QLatin1String("dir")) {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == QLatin1String("view")) {
        QVERIFY(
            runSql(path, {QStringLiteral("CREATE TABLE friends (ID INTEGER, Person TEXT, Ip TEXT, N TEXT)"),
                          QStringLiteral("CREATE VIEW people AS SELECT ID, Person, Ip, N AS NotifyName "
                                         "FROM friends")}));
    } else if (kind == QLatin1String("norowid")) {
        QVERIFY(
            runSql(path, {QStringLiteral("CREATE TABLE people (ID INTEGER NOT NULL, Person TEXT, Ip TEXT, "
                                         "NotifyName TEXT, PRIMARY KEY (ID, Person)) WITHOUT ROWID"),
                          QStringLiteral("INSERT INTO people VALUES (1, 'anna', '10.0.0.1', 'Me')")}));
    }
    const QStringList entriesBefore =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const FileState before = stateOf(path);
    QTest::qWait(20); // a write now would give a later modification time

    QString error;
    QVERIFY(!PeopleDatabase::ensure(path, &error));
    QVERIFY2(error.contains(path), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY(stateOf(path) == before);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entriesBefore);

    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString TestPeopleDatabase::freshPath(const QString &name)
{
    const QString folder = m_dir.filePath(name);
    if (!QDir().mkpath(folder))
        qFatal("cannot make %s", qPrintable(folder));
    return folder + QStringLiteral("/tavrin.db");
}

void TestPeopleDatabase::defaultPathWithoutHomeIsTheAccountsHome()
{
    const QByteArray home = qgetenv("HOME");
    qunsetenv("HOME");
    qunsetenv("XDG_DATA_HOME");
    const QString path = PeopleDatabase::defaultPath();
    qputenv("HOME", home);
    QVERIFY2(!path.startsWith(QLatin1String("//")) && !path.startsWith(QLatin1String("/.local")),
             qPrintable(path));
    QVERIFY2(path.endsWith(QLatin1String("/.local/share/tavrin/tavrin.db")), qPrintable(path));
    QCOMPARE(PeopleDatabase::shownPath(QStringLiteral("//.local/share/tavrin/tavrin.db")),
             QStringLiteral("/.local/share/tavrin/tavrin.db"));
}

namespace {

const QString TableSql =
    QStringLiteral("CREATE TABLE people (ID INTEGER PRIMARY KEY AUTOINCREMENT, Person TEXT, "
                   "Ip TEXT, NotifyName TEXT);");

} // namespace

// Opening the People window beside the main window once made the next outside client delete the log that
// every later store went to: nothing stored after that reached another program, and a kill lost it.
void TestPeopleDatabase::outsideReaderSeesEveryStoreAndAKillLosesNone()
{
    TAVRIN_SKIP_UNLESS(ContactFile::shellAvailable(), "the sqlite3 shell is not installed");
    const QString path = freshPath(QStringLiteral("outside-reader"));
    ContactFile::shell(
        path, TableSql + QStringLiteral("INSERT INTO people (Person, Ip) VALUES ('Ann', '10.0.0.1');"));

    ContactFile::Storer storer;
    QCOMPARE(storer.send({QStringLiteral("open"), path}), QStringLiteral("ok"));
    QCOMPARE(storer.send({QStringLiteral("people")}), QStringLiteral("ok"));
    QCOMPARE(ContactFile::shell(path, QStringLiteral("SELECT Person FROM people")),
             QStringList{QStringLiteral("Ann")});
    QCOMPARE(storer.send({QStringLiteral("name"), QStringLiteral("Zed")}), QStringLiteral("ok"));
    QCOMPARE(storer.send({QStringLiteral("add"), QStringLiteral("Bob"), QStringLiteral("10.0.0.2")}),
             QStringLiteral("ok"));

    const QStringList stored{QStringLiteral("'Ann'|'10.0.0.1'|'Zed'"),
                             QStringLiteral("'Bob'|'10.0.0.2'|NULL")};
    QCOMPARE(ContactFile::shellRows(path), stored);
    storer.kill();
    QCOMPARE(ContactFile::shellRows(path), stored);
    QCOMPARE(ContactFile::shell(path, QStringLiteral("PRAGMA integrity_check")),
             QStringList{QStringLiteral("ok")});
}

void TestPeopleDatabase::fileReplacedOrDeletedWhileRunning_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("noticeSays");
    QTest::addColumn<QStringList>("rowsAfter");

    QTest::newRow("a restored copy renamed over it")
        << QStringLiteral("replace") << QStringLiteral("replaced")
        << QStringList{QStringLiteral("'Cid'|'10.0.0.3'|'Zed'"), QStringLiteral("'Dan'|'10.0.0.4'|NULL")};
    const QStringList kept{QStringLiteral("'Ann'|'10.0.0.1'|'Zed'"), QStringLiteral("'Bob'|'10.0.0.2'|NULL"),
                           QStringLiteral("'Dan'|'10.0.0.4'|NULL")};
    QTest::newRow("file deleted") << QStringLiteral("delete") << QStringLiteral("deleted") << kept;
    QTest::newRow("folder deleted") << QStringLiteral("rmdir") << QStringLiteral("deleted") << kept;
    QTest::newRow("deleted, then the sqlite3 shell made an empty file")
        << QStringLiteral("shell-empty") << QStringLiteral("written it again") << kept;
    QTest::newRow("deleted, then a database without tables made")
        << QStringLiteral("no-table") << QStringLiteral("written it again") << kept;
}

// The program notices the file at the path is not the one it opened, says so once, writes only to the file
// at the path, and nothing stored after that is lost, not even to a kill.
void TestPeopleDatabase::fileReplacedOrDeletedWhileRunning()
{
    QFETCH(QString, change);
    QFETCH(QString, noticeSays);
    QFETCH(QStringList, rowsAfter);
    TAVRIN_SKIP_UNLESS(ContactFile::shellAvailable(), "the sqlite3 shell is not installed");

    const QString path = freshPath(QStringLiteral("changed-") + change);
    ContactFile::shell(path,
                       TableSql + QStringLiteral("INSERT INTO people (Person, Ip, NotifyName) VALUES "
                                                 "('Ann', '10.0.0.1', 'Me'), ('Bob', '10.0.0.2', NULL);"));
    ContactFile::Storer storer;
    QCOMPARE(storer.send({QStringLiteral("open"), path}), QStringLiteral("ok"));

    if (change == QLatin1String("replace")) {
        const QString copy = path + QStringLiteral(".restored");
        ContactFile::shell(copy,
                           TableSql + QStringLiteral("INSERT INTO people (Person, Ip, NotifyName) VALUES "
                                                     "('Cid', '10.0.0.3', 'Restored');"));
        QCOMPARE(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()), 0);
    } else if (change == QLatin1String("delete")) {
        QVERIFY(QFile::remove(path));
    } else if (change == QLatin1String("shell-empty")) {
        QVERIFY(QFile::remove(path));
        ContactFile::shell(path, QStringLiteral(".tables"));
        QCOMPARE(QFileInfo(path).size(), 0);
    } else if (change == QLatin1String("no-table")) {
        QVERIFY(QFile::remove(path));
        ContactFile::shell(path, QStringLiteral("PRAGMA user_version=7"));
        QVERIFY(QFileInfo(path).size() > 0);
    } else {
        QVERIFY(QDir(QFileInfo(path).absolutePath()).removeRecursively());
    }

    // Opening the People window, then "My Name" and a new contact.
    QCOMPARE(storer.send({QStringLiteral("people")}), QStringLiteral("ok"));
    QCOMPARE(storer.send({QStringLiteral("name"), QStringLiteral("Zed")}), QStringLiteral("ok"));
    QCOMPARE(storer.send({QStringLiteral("add"), QStringLiteral("Dan"), QStringLiteral("10.0.0.4")}),
             QStringLiteral("ok"));
    QCOMPARE(storer.notices().size(), 1);
    QVERIFY2(storer.notices().first().contains(noticeSays), qPrintable(storer.notices().first()));
    QVERIFY2(storer.notices().first().contains(path), qPrintable(storer.notices().first()));

    QCOMPARE(ContactFile::shellRows(path), rowsAfter);
    storer.kill();
    QCOMPARE(ContactFile::shellRows(path), rowsAfter);
    QCOMPARE(ContactFile::shell(path, QStringLiteral("PRAGMA integrity_check")),
             QStringList{QStringLiteral("ok")});
}

void TestPeopleDatabase::replacementThatCannotBeUsedIsNotWrittenTo_data()
{
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("reason");
    QTest::newRow("text file") << QStringLiteral("text") << QStringLiteral("not an SQLite database");
    QTest::newRow("another program's database")
        << QStringLiteral("foreign") << QStringLiteral("no table people");
}

// The file put at the path is left alone, and the contacts held open are not given up: they are written
// again once the path is free, and a usable file put there later is taken.
void TestPeopleDatabase::replacementThatCannotBeUsedIsNotWrittenTo()
{
    QFETCH(QString, replacement);
    QFETCH(QString, reason);
    TAVRIN_SKIP_UNLESS(ContactFile::shellAvailable(), "the sqlite3 shell is not installed");
    const QString path = freshPath(QStringLiteral("replaced-by-") + replacement);
    ContactFile::shell(
        path, TableSql + QStringLiteral("INSERT INTO people (Person, Ip) VALUES ('Ann', '10.0.0.1');"));
    ContactFile::Storer storer;
    QCOMPARE(storer.send({QStringLiteral("open"), path}), QStringLiteral("ok"));

    QVERIFY(QFile::remove(path));
    if (replacement == QLatin1String("text")) {
        QFile text(path);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("Person;Ip\nAnn;10.0.0.1\n");
    } else {
        ContactFile::shell(path,
                           QStringLiteral("CREATE TABLE notes (x TEXT); INSERT INTO notes VALUES ('y');"));
    }
    const FileState before = stateOf(path);
    const QString answer = storer.send({QStringLiteral("name"), QStringLiteral("Zed")});
    QVERIFY2(answer.startsWith(QLatin1String("fail ")) && answer.contains(reason) && answer.contains(path),
             qPrintable(answer));
    QVERIFY(stateOf(path) == before);
    QCOMPARE(storer.notices().size(), 0);

    // The path freed: what was held is written again.
    QVERIFY(QFile::remove(path));
    QCOMPARE(storer.send({QStringLiteral("name"), QStringLiteral("Zed")}), QStringLiteral("ok"));
    QCOMPARE(ContactFile::shellRows(path), QStringList{QStringLiteral("'Ann'|'10.0.0.1'|'Zed'")});

    // A usable file put there is taken, and the user is told.
    QVERIFY(QFile::remove(path));
    ContactFile::shell(
        path, TableSql + QStringLiteral("INSERT INTO people (Person, Ip) VALUES ('Cid', '10.0.0.3');"));
    QCOMPARE(storer.send({QStringLiteral("name"), QStringLiteral("Zed")}), QStringLiteral("ok"));
    QCOMPARE(storer.notices().size(), 2);
    QCOMPARE(ContactFile::shellRows(path), QStringList{QStringLiteral("'Cid'|'10.0.0.3'|'Zed'")});
}

namespace {

// What the file holds after the first `count` stores of the storer's sequence, as shellRows shows it.
QStringList sequenceState(int count)
{
    struct Row
    {
        QString person, ip, notify;
    };
    QList<Row> rows{{QStringLiteral("first"), QStringLiteral("10.0.0.1"), QString()}};
    for (int n = 1; n <= count; ++n) {
        switch (n % 4) {
        case 1:
            rows.append(
                {QStringLiteral("p%1").arg(n), QStringLiteral("10.0.%1.%2").arg(n / 256).arg(n % 256), {}});
            break;
        case 2:
            rows.last().person = QStringLiteral("e%1").arg(n);
            break;
        case 3:
            rows.first().notify = QStringLiteral("n%1").arg(n);
            break;
        default:
            if (rows.size() >= 3)
                rows.removeAt(1);
        }
    }
    QStringList shown;
    for (const Row &row : rows)
        shown << QStringLiteral("'%1'|'%2'|%3")
                     .arg(row.person, row.ip,
                          row.notify.isNull() ? QStringLiteral("NULL")
                                              : QStringLiteral("'%1'").arg(row.notify));
    return shown;
}

} // namespace

// A storer runs own-name stores, additions, edits and deletions while an outside reader comes and goes;
// it is killed at a random moment. Every store it had reported done is in the file, and the file is sound.
void TestPeopleDatabase::everyStoreReportedDoneSurvivesAKill()
{
    TAVRIN_SKIP_UNLESS(ContactFile::shellAvailable(), "the sqlite3 shell is not installed");
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("random seed %u", seed);
    QRandomGenerator random(seed);
    constexpr int Rounds = 12;
    int storesSeen = 0;
    for (int round = 0; round < Rounds; ++round) {
        const QString path = freshPath(QStringLiteral("crash-%1").arg(round));
        ContactFile::shell(path, TableSql + QStringLiteral("INSERT INTO people (Person, Ip) VALUES ('first', "
                                                           "'10.0.0.1');"));
        ContactFile::Storer storer;
        QCOMPARE(storer.send({QStringLiteral("open"), path}), QStringLiteral("ok"));
        storer.post({QStringLiteral("run"), QStringLiteral("1000000")});

        QElapsedTimer running;
        running.start();
        const int killAfter = random.bounded(30, 400);
        QStringList answers;
        while (running.elapsed() < killAfter) {
            QProcess reader;
            reader.start(QStringLiteral("sqlite3"), {path, QStringLiteral("SELECT COUNT(*) FROM people")});
            reader.waitForFinished(5000);
            answers << storer.readLines();
            QTest::qSleep(random.bounded(0, 15));
        }
        storer.kill();
        answers << storer.readLines();

        int done = 0;
        for (const QString &answer : std::as_const(answers)) {
            QVERIFY2(answer.startsWith(QLatin1String("done ")), qPrintable(answer));
            done = answer.mid(5).toInt();
        }
        storesSeen += done;
        QCOMPARE(ContactFile::shell(path, QStringLiteral("PRAGMA integrity_check")),
                 QStringList{QStringLiteral("ok")});
        // The store under way at the kill may have reached the file without being reported.
        const QStringList rows = ContactFile::shellRows(path);
        QVERIFY2(rows == sequenceState(done) || rows == sequenceState(done + 1),
                 qPrintable(QStringLiteral("round %1, %2 stores done: %3")
                                .arg(round)
                                .arg(done)
                                .arg(rows.join(QLatin1String(", ")))));
    }
    // The rounds must have killed the storer amid its work, not before it began.
    QVERIFY2(storesSeen > Rounds, qPrintable(QString::number(storesSeen)));
}

namespace {

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// count contacts, each about 2 * blobBytes + 20 bytes, the first with the own name 'Me'.
QString manyContactsSql(int count, int blobBytes)
{
    return TableSql +
           QStringLiteral("WITH RECURSIVE i(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM i WHERE n < %1) "
                          "INSERT INTO people (Person, Ip, NotifyName) SELECT printf('person %06d ', n) || "
                          "hex(randomblob(%2)), '10.1.' || (n / 256) || '.' || (n % 256), CASE n WHEN 1 THEN "
                          "'Me' END FROM i;")
               .arg(count)
               .arg(blobBytes);
}

// Deletes the file, and for `emptied` has the sqlite3 shell leave an empty file at the path, as pointing it
// at the missing file does.
void takeAway(const QString &path, bool emptied)
{
    QVERIFY(QFile::remove(path));
    if (emptied) {
        ContactFile::shell(path, QStringLiteral(".tables"));
        QCOMPARE(QFileInfo(path).size(), 0);
    }
}

} // namespace

void TestPeopleDatabase::fullDiskLeavesThePathAsItWas_data()
{
    QTest::addColumn<bool>("emptied");
    QTest::newRow("file deleted") << false;
    QTest::newRow("empty file made by the sqlite3 shell") << true;
}

// Writing the file again fails on a full disk: the path keeps what it had, no part of a copy is left, and
// the contacts held are written once there is room.
void TestPeopleDatabase::fullDiskLeavesThePathAsItWas()
{
    QFETCH(bool, emptied);
    TAVRIN_SKIP_UNLESS(ContactFile::shellAvailable(), "the sqlite3 shell is not installed");
    TAVRIN_SKIP_UNLESS(::geteuid() == 0, "a small file system to fill can be mounted only by root");
    const QString folder = m_dir.filePath(QStringLiteral("full-%1").arg(emptied));
    QVERIFY(QDir().mkpath(folder));
    QProcess mount;
    mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=1m"), QStringLiteral("tmpfs"), folder});
    const bool mounted = mount.waitForFinished() && mount.exitCode() == 0;
    TAVRIN_SKIP_UNLESS(mounted, "a tmpfs cannot be mounted here");
    const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {folder}); });

    // About 300 KB of contacts: writing them again needs as much room.
    const QString path = folder + QStringLiteral("/tavrin.db");
    ContactFile::shell(path, manyContactsSql(2000, 60));
    QStringList expected = ContactFile::shellRows(path);
    expected.first().replace(QLatin1String("|'Me'"), QLatin1String("|'Zed'"));
    ContactFile::Storer storer;
    QCOMPARE(storer.send({QStringLiteral("open"), path}), QStringLiteral("ok"));
    takeAway(path, emptied);

    // Full but for 64 KB, so that a copy is begun and cannot be ended.
    const QString fillerPath = folder + QStringLiteral("/filler");
    {
        QFile filler(fillerPath);
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        QVERIFY(filler.resize(filler.size() - 64 * 1024));
    }
    const QStringList entriesBefore = entriesOf(folder);
    const QString answer = storer.send({QStringLiteral("name"), QStringLiteral("Zed")});
    QVERIFY2(answer.startsWith(QLatin1String("fail ")) && answer.contains(QLatin1String("the disk is full")),
             qPrintable(answer));
    QCOMPARE(entriesOf(folder), entriesBefore);
    QCOMPARE(QFileInfo::exists(path), emptied);
    QCOMPARE(QFileInfo(path).size(), 0);

    QVERIFY(QFile::remove(fillerPath));
    QCOMPARE(storer.send({QStringLiteral("name"), QStringLiteral("Zed")}), QStringLiteral("ok"));
    QCOMPARE(ContactFile::shellRows(path), expected);
    QCOMPARE(entriesOf(folder), QStringList{QStringLiteral("tavrin.db")});
}

void TestPeopleDatabase::killDuringTheRewriteLeavesNothingTorn_data()
{
    fullDiskLeavesThePathAsItWas_data();
}

// A kill at any moment of writing the file again leaves at the path what was there before, or the whole file.
void TestPeopleDatabase::killDuringTheRewriteLeavesNothingTorn()
{
    QFETCH(bool, emptied);
    TAVRIN_SKIP_UNLESS(ContactFile::shellAvailable(), "the sqlite3 shell is not installed");
    // About 12 MB, so that writing it takes a while.
    constexpr int Contacts = 60000;
    const QString original = freshPath(QStringLiteral("kill-original-%1").arg(emptied));
    ContactFile::shell(original, manyContactsSql(Contacts, 80));

    constexpr int Rounds = 12;
    qint64 rewriteMs = 0;
    int killedBefore = 0;
    for (int round = 0; round < Rounds; ++round) {
        const QString path = freshPath(QStringLiteral("kill-%1-%2").arg(emptied).arg(round));
        QVERIFY(QFile::copy(original, path));
        ContactFile::Storer storer;
        QCOMPARE(storer.send({QStringLiteral("open"), path}), QStringLiteral("ok"));
        takeAway(path, emptied);
        QElapsedTimer clock;
        clock.start();
        if (round == 0) {
            // Measured once without a kill; the later rounds kill at moments spread over that time.
            QCOMPARE(storer.send({QStringLiteral("name"), QStringLiteral("Zed")}, 60000),
                     QStringLiteral("ok"));
            rewriteMs = clock.elapsed();
            qInfo("writing the file again took %lld ms", rewriteMs);
        } else {
            storer.post({QStringLiteral("name"), QStringLiteral("Zed")});
            QTest::qSleep(int(rewriteMs * (round - 1) / (Rounds - 2)));
            storer.kill();
        }

        const QString state = QStringLiteral("round %1 of %2 ms").arg(round).arg(rewriteMs);
        // The next start takes away whatever copy the killed run left beside the file.
        const auto startsClean = [&] {
            PeopleDatabase next(path);
            QString error;
            QVERIFY2(next.open(&error), qPrintable(error));
            // A journal SQLite had begun for a store after the rewrite is SQLite's own to deal with.
            const QStringList left = entriesOf(QFileInfo(path).absolutePath());
            QVERIFY2(left.filter(QStringLiteral(".rewrite-")).isEmpty() &&
                         left.contains(QStringLiteral("tavrin.db")),
                     qPrintable(state + QLatin1String(": ") + left.join(QLatin1String(", "))));
        };
        if (!QFileInfo::exists(path) || (emptied && QFileInfo(path).size() == 0)) {
            QVERIFY2(QFileInfo::exists(path) == emptied, qPrintable(state));
            ++killedBefore;
            startsClean();
            continue;
        }
        QStringList found;
        QVERIFY2(
            runSql(path,
                   {QStringLiteral("PRAGMA integrity_check"), QStringLiteral("SELECT count(*) FROM people")},
                   &found),
            qPrintable(state));
        QCOMPARE(found, (QStringList{QStringLiteral("ok"), QString::number(Contacts)}));
        startsClean();
    }
    QVERIFY2(killedBefore > 0, "no kill came while the file was written again");
}

void TestPeopleDatabase::fileBehindALinkIsWrittenAtItsTarget_data()
{
    QTest::addColumn<bool>("relative");
    QTest::addColumn<bool>("emptied");
    for (const bool relative : {false, true}) {
        QTest::addRow("%s link, target deleted", relative ? "relative" : "absolute") << relative << false;
        QTest::addRow("%s link, target emptied", relative ? "relative" : "absolute") << relative << true;
    }
}

// The contact file is a link into a synced folder. Its target deleted or emptied is written again there,
// with the contacts held; the link stays the same link, and nothing is left beside either.
void TestPeopleDatabase::fileBehindALinkIsWrittenAtItsTarget()
{
    QFETCH(bool, relative);
    QFETCH(bool, emptied);
    TAVRIN_SKIP_UNLESS(ContactFile::shellAvailable(), "the sqlite3 shell is not installed");
    const QString name = QStringLiteral("link-%1-%2").arg(relative).arg(emptied);
    const QString target = freshPath(name + QStringLiteral("/synced"));
    const QString path = freshPath(name + QStringLiteral("/data"));
    const QByteArray linkText = relative ? QByteArray("../synced/tavrin.db") : QFile::encodeName(target);
    QCOMPARE(::symlink(linkText.constData(), QFile::encodeName(path).constData()), 0);
    ContactFile::shell(
        target, TableSql + QStringLiteral("INSERT INTO people (Person, Ip) VALUES ('Ann', '10.0.0.1');"));

    ContactFile::Storer storer;
    QCOMPARE(storer.send({QStringLiteral("open"), path}), QStringLiteral("ok"));
    QVERIFY(QFile::remove(target));
    if (emptied) {
        // The shell pointed at the link follows it and leaves an empty file at the target.
        ContactFile::shell(path, QStringLiteral(".tables"));
        QCOMPARE(QFileInfo(target).size(), 0);
    }
    QCOMPARE(storer.send({QStringLiteral("name"), QStringLiteral("Zed")}), QStringLiteral("ok"));
    QCOMPARE(storer.notices().size(), 1);
    const QString notice = storer.notices().first();
    QVERIFY2(notice.contains(emptied ? QLatin1String("was emptied") : QLatin1String("was deleted")) &&
                 notice.contains(QLatin1String("has written it again")),
             qPrintable(notice));

    const QStringList rows{QStringLiteral("'Ann'|'10.0.0.1'|'Zed'")};
    QCOMPARE(ContactFile::shellRows(target), rows);
    QVERIFY(QFileInfo(path).isSymLink());
    QCOMPARE(QFile::encodeName(QFile::symLinkTarget(path)),
             QFile::encodeName(QFileInfo(target).absoluteFilePath()));
    QCOMPARE(entriesOf(QFileInfo(path).absolutePath()), QStringList{QStringLiteral("tavrin.db")});
    QCOMPARE(entriesOf(QFileInfo(target).absolutePath()), QStringList{QStringLiteral("tavrin.db")});

    // Later stores reach the target through the link, and a kill loses none of them.
    QCOMPARE(storer.send({QStringLiteral("add"), QStringLiteral("Bob"), QStringLiteral("10.0.0.2")}),
             QStringLiteral("ok"));
    storer.kill();
    QCOMPARE(ContactFile::shellRows(target), rows + QStringList{QStringLiteral("'Bob'|'10.0.0.2'|NULL")});
    QVERIFY(QFileInfo(path).isSymLink());
}

void TestPeopleDatabase::linkIsCheckedAtItsTarget_data()
{
    QTest::addColumn<QString>("readOnly");
    QTest::addColumn<QString>("reason");
    QTest::newRow("target's folder read-only") << QStringLiteral("target folder") << QStringLiteral("synced");
    QTest::newRow("target read-only") << QStringLiteral("target") << QStringLiteral("the file is read-only");
    QTest::newRow("link's folder read-only") << QStringLiteral("link folder") << QString();
}

// What is checked is what is written: the target and its folder, where the journal and the copy go; the
// folder that holds only the link is never written to.
void TestPeopleDatabase::linkIsCheckedAtItsTarget()
{
    QFETCH(QString, readOnly);
    QFETCH(QString, reason);
    const QString name =
        QStringLiteral("checked-") + QString(readOnly).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString target = freshPath(name + QStringLiteral("/synced"));
    const QString path = freshPath(name + QStringLiteral("/data"));
    QCOMPARE(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
    QVERIFY(runSql(target, {TableSql, QStringLiteral("INSERT INTO people (Person) VALUES ('Ann')")}));
    const QString shut = readOnly == QLatin1String("target")        ? target
                         : readOnly == QLatin1String("link folder") ? QFileInfo(path).absolutePath()
                                                                    : QFileInfo(target).absolutePath();
    const QFileDevice::Permissions before = QFile::permissions(shut);
    QVERIFY(QFile::setPermissions(shut, before & ~(QFile::WriteOwner | QFile::WriteUser)));
    const auto reopen = qScopeGuard([&] { QFile::setPermissions(shut, before); });

    PeopleDatabase database(path);
    QString error;
    if (!reason.isEmpty()) {
        QVERIFY(!database.open(&error));
        QVERIFY2(error.contains(path) && error.contains(reason), qPrintable(error));
        return;
    }
    QVERIFY2(database.open(&error), qPrintable(error));
    // Written again into the target's folder while the link's folder stays shut.
    QVERIFY(QFile::remove(target));
    QVERIFY2(database.checkFile(&error), qPrintable(error));
    QStringList people;
    QVERIFY(runSql(target, {QStringLiteral("SELECT Person FROM people")}, &people));
    QCOMPARE(people, QStringList{QStringLiteral("Ann")});
    QVERIFY(QFileInfo(path).isSymLink());
}

// Copies that a killed run was writing are removed at the next start: those whose writer no longer holds
// their lock, and those of an older kind without a lock whose process has ended. A copy whose writer still
// holds the lock stays, whatever its process number says (the writer may run on another machine), and so
// do files that only look alike.
void TestPeopleDatabase::leftoverCopiesOfEndedRunsAreRemovedAtStart()
{
    const QString path = freshPath(QStringLiteral("leftovers"));
    const QString folder = QFileInfo(path).absolutePath();
    QVERIFY(runSql(path, {TableSql}));
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    QVERIFY(ended > 0);
    QCOMPARE(::waitpid(ended, nullptr, 0), ended);

    const auto make = [&](const QString &file) {
        QFile made(folder + QLatin1Char('/') + file);
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.write("x");
    };
    const QString endedCopy = QStringLiteral("tavrin.db.rewrite-%1-0").arg(ended);
    const QString liveCopy = QStringLiteral("tavrin.db.rewrite-%1-0").arg(::getpid());
    const QString unlockedCopy = QStringLiteral("tavrin.db.rewrite-%1-7").arg(::getpid());
    const QString heldCopy = QStringLiteral("tavrin.db.rewrite-%1-3").arg(ended);
    for (const QString &file :
         QStringList{endedCopy, endedCopy + QStringLiteral("-journal"), liveCopy, unlockedCopy,
                     unlockedCopy + QStringLiteral("-journal"), unlockedCopy + QStringLiteral(".lock"),
                     heldCopy, heldCopy + QStringLiteral("-journal"), heldCopy + QStringLiteral(".lock"),
                     QStringLiteral("tavrin.db.rewrite-notes.txt"), QStringLiteral("other.db.rewrite-1-0")})
        make(file);
    // A writer holds its lock through an open file of its own.
    const int held =
        ::open(QFile::encodeName(folder + QLatin1Char('/') + heldCopy + QStringLiteral(".lock")).constData(),
               O_RDWR | O_CLOEXEC);
    QVERIFY(held >= 0);
    const auto release = qScopeGuard([&] { ::close(held); });
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);

    PeopleDatabase database(path);
    QString error;
    QVERIFY2(database.open(&error), qPrintable(error));
    QStringList expected{QStringLiteral("other.db.rewrite-1-0"),
                         QStringLiteral("tavrin.db"),
                         liveCopy,
                         heldCopy,
                         heldCopy + QStringLiteral("-journal"),
                         heldCopy + QStringLiteral(".lock"),
                         QStringLiteral("tavrin.db.rewrite-notes.txt")};
    expected.sort();
    QStringList found = entriesOf(folder);
    found.sort();
    QCOMPARE(found, expected);
}

void TestPeopleDatabase::rewriteIsOnTheDiskBeforeItTakesThePath_data()
{
    fullDiskLeavesThePathAsItWas_data();
}

// Watched from inside the storer: the copy is written, then synced, and only then renamed onto the path, and
// the folder is synced after the rename, so that a crash at any moment finds the path whole.
void TestPeopleDatabase::rewriteIsOnTheDiskBeforeItTakesThePath()
{
    QFETCH(bool, emptied);
    TAVRIN_SKIP_UNLESS(ContactFile::shellAvailable(), "the sqlite3 shell is not installed");
    const QString path = freshPath(QStringLiteral("sync-order-%1").arg(emptied));
    const QString folder = QFileInfo(path).absolutePath();
    ContactFile::shell(path, manyContactsSql(200, 40));
    const QString log = m_dir.filePath(QStringLiteral("sync-order-%1.log").arg(emptied));
    ContactFile::Storer storer({QStringLiteral("LD_PRELOAD=") + QStringLiteral(TAVRIN_SYNC_SHIM),
                                QStringLiteral("TAVRIN_SYNC_LOG=") + log,
                                QStringLiteral("TAVRIN_SYNC_WATCH=") + folder});
    QCOMPARE(storer.send({QStringLiteral("open"), path}), QStringLiteral("ok"));
    takeAway(path, emptied);
    QFile::remove(log);
    QCOMPARE(storer.send({QStringLiteral("name"), QStringLiteral("Zed")}), QStringLiteral("ok"));

    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    qsizetype renamed = -1;
    QString copy;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList f = lines.at(i).split(QLatin1Char(' '));
        if ((f.value(0) == QLatin1String("rename") || f.value(0) == QLatin1String("link")) &&
            f.value(2) == path && f.value(1).contains(QLatin1String(".rewrite-"))) {
            renamed = i;
            copy = f.value(1);
        }
    }
    QVERIFY2(renamed >= 0, qPrintable(lines.join(QLatin1Char('\n'))));
    const qsizetype lastWrite = lines.lastIndexOf(QStringLiteral("write ") + copy, renamed);
    const qsizetype synced = lines.lastIndexOf(QStringLiteral("sync ") + copy, renamed);
    QVERIFY2(lastWrite >= 0, qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY2(synced > lastWrite, qPrintable(lines.join(QLatin1Char('\n'))));
    // Nothing reaches the copy's name once it is in place, and the folder's new entry is synced next.
    QCOMPARE(lines.indexOf(QStringLiteral("write ") + copy, renamed), -1);
    QCOMPARE(lines.value(renamed + 1), QStringLiteral("sync ") + folder);
    QCOMPARE(ContactFile::shell(path, QStringLiteral("SELECT count(*) FROM people")),
             QStringList{QStringLiteral("200")});
}

// Another program renames a file onto the path between the checks of the file there and its opening: what was
// checked is not what would be written, so the open is refused and both files are left as they were.
void TestPeopleDatabase::fileSwappedAsItIsOpenedIsRefused()
{
    TAVRIN_SKIP_UNLESS(ContactFile::shellAvailable(), "the sqlite3 shell is not installed");
    const QString path = freshPath(QStringLiteral("swapped"));
    const QString other = path + QStringLiteral(".other");
    ContactFile::shell(
        path, TableSql + QStringLiteral("INSERT INTO people (Person, Ip) VALUES ('Ann', '10.0.0.1');"));
    ContactFile::shell(
        other, TableSql + QStringLiteral("INSERT INTO people (Person, Ip) VALUES ('Cid', '10.0.0.3');"));
    const QString log = m_dir.filePath(QStringLiteral("swapped.log"));
    ContactFile::Storer storer({QStringLiteral("LD_PRELOAD=") + QStringLiteral(TAVRIN_SYNC_SHIM),
                                QStringLiteral("TAVRIN_SYNC_LOG=") + log,
                                QStringLiteral("TAVRIN_SYNC_WATCH=") + QFileInfo(path).absolutePath(),
                                QStringLiteral("TAVRIN_SWAP_PATH=") + path,
                                QStringLiteral("TAVRIN_SWAP_WITH=") + other});
    const FileState swappedIn = stateOf(other);
    const QString answer = storer.send({QStringLiteral("open"), path});
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll().contains(QStringLiteral("swapped %1").arg(path).toLocal8Bit()),
             "the file was not put in place as the path was opened");
    QVERIFY2(answer.startsWith(QLatin1String("fail ")) && answer.contains(QLatin1String("replaced")),
             qPrintable(answer));
    QVERIFY(stateOf(path) == swappedIn);
    QCOMPARE(ContactFile::shellRows(path), QStringList{QStringLiteral("'Cid'|'10.0.0.3'|NULL")});
}

// The file was replaced by an empty one; while its contacts are written again beside it, another file is
// renamed onto the path. That file is taken as it is, never replaced by the copy.
void TestPeopleDatabase::fileSwappedForTheEmptyOneIsNotWrittenOver()
{
    TAVRIN_SKIP_UNLESS(ContactFile::shellAvailable(), "the sqlite3 shell is not installed");
    const QString path = freshPath(QStringLiteral("emptied-then-swapped"));
    const QString other = path + QStringLiteral(".other");
    ContactFile::shell(
        path, TableSql + QStringLiteral("INSERT INTO people (Person, Ip) VALUES ('Ann', '10.0.0.1');"));
    ContactFile::shell(
        other, TableSql + QStringLiteral("INSERT INTO people (Person, Ip) VALUES ('Cid', '10.0.0.3');"));
    const QString log = m_dir.filePath(QStringLiteral("emptied-then-swapped.log"));
    ContactFile::Storer storer({QStringLiteral("LD_PRELOAD=") + QStringLiteral(TAVRIN_SYNC_SHIM),
                                QStringLiteral("TAVRIN_SYNC_LOG=") + log,
                                QStringLiteral("TAVRIN_SYNC_WATCH=") + QFileInfo(path).absolutePath(),
                                QStringLiteral("TAVRIN_SWAP_PATH=") + path,
                                QStringLiteral("TAVRIN_SWAP_WITH=") + other,
                                QStringLiteral("TAVRIN_SWAP_WHEN=") + path + QStringLiteral(".rewrite-")});
    QCOMPARE(storer.send({QStringLiteral("open"), path}), QStringLiteral("ok"));
    takeAway(path, true);

    QCOMPARE(storer.send({QStringLiteral("name"), QStringLiteral("Zed")}), QStringLiteral("ok"));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll().contains(QStringLiteral("swapped %1").arg(path).toLocal8Bit()),
             "the file was not put in place while the copy was written");
    storer.kill();
    QCOMPARE(ContactFile::shellRows(path), QStringList{QStringLiteral("'Cid'|'10.0.0.3'|'Zed'")});
}

// A leftover copy's lock is opened, and at that moment another writer's lock, held, is put at its name: the
// lock taken is no longer the one at the path, so the copy is left to its writer.
void TestPeopleDatabase::lockReplacedAsItIsOpenedKeepsItsCopy()
{
    const QString path = freshPath(QStringLiteral("lock-replaced"));
    const QString folder = QFileInfo(path).absolutePath();
    QVERIFY(runSql(path, {TableSql}));
    const QString copy = QStringLiteral("tavrin.db.rewrite-%1-5").arg(::getpid());
    const QString lock = folder + QLatin1Char('/') + copy + QStringLiteral(".lock");
    const QString heldLock = folder + QStringLiteral("/held.lock");
    for (const QString &name :
         QStringList{copy, copy + QStringLiteral("-journal"), copy + QStringLiteral(".lock")}) {
        QFile made(folder + QLatin1Char('/') + name);
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.write("x");
    }
    const int held = ::open(QFile::encodeName(heldLock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(held >= 0);
    const auto release = qScopeGuard([&] { ::close(held); });
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);

    const QString log = m_dir.filePath(QStringLiteral("lock-replaced.log"));
    ContactFile::Storer storer(
        {QStringLiteral("LD_PRELOAD=") + QStringLiteral(TAVRIN_SYNC_SHIM),
         QStringLiteral("TAVRIN_SYNC_LOG=") + log, QStringLiteral("TAVRIN_SYNC_WATCH=") + folder,
         QStringLiteral("TAVRIN_SWAP_PATH=") + lock, QStringLiteral("TAVRIN_SWAP_WITH=") + heldLock,
         QStringLiteral("TAVRIN_SWAP_AFTER=1")});
    QCOMPARE(storer.send({QStringLiteral("open"), path}), QStringLiteral("ok"));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll().contains(QStringLiteral("swapped %1").arg(lock).toLocal8Bit()),
             "the held lock was not put in place as the leftover's lock was opened");
    QStringList found = entriesOf(folder);
    found.sort();
    QStringList expected{QStringLiteral("tavrin.db"), copy, copy + QStringLiteral("-journal"),
                         copy + QStringLiteral(".lock")};
    expected.sort();
    QCOMPARE(found, expected);
}

// A copy without a lock file is kept while a process of its number runs, also one of another user, which the
// system tells this user about only as "not permitted".
void TestPeopleDatabase::copyOfAnotherUsersRunningWriterIsKept()
{
    TAVRIN_SKIP_UNLESS(::geteuid() == 0, "needs root to look at the copies as another user");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    QVERIFY(::chmod(QFile::encodeName(base.path()).constData(), 0711) == 0);
    const QString folder = base.filePath(QStringLiteral("another-user"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    QCOMPARE(::waitpid(ended, nullptr, 0), ended);
    // This test runs as root; the copy named after it belongs to a running writer of another user.
    const QString running = QStringLiteral("tavrin.db.rewrite-%1-0").arg(::getpid());
    const QString endedCopy = QStringLiteral("tavrin.db.rewrite-%1-0").arg(ended);
    for (const QString &name : {running, endedCopy}) {
        QFile made(folder + QLatin1Char('/') + name);
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.write("x");
    }

    const pid_t looker = ::fork();
    if (looker == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        RewriteCopy::removeLeftovers(folder + QStringLiteral("/tavrin.db"));
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(looker, &status, 0), looker);
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the look as another user did not run");
    QCOMPARE(entriesOf(folder), QStringList{running});
}

QTEST_GUILESS_MAIN(TestPeopleDatabase)

#include "tst_peopledatabase.moc"

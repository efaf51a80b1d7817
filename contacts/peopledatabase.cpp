// The contact database file: where it lives, and making sure it exists with a usable table people.
#include "contacts/peopledatabase.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

namespace {

// The 16 bytes every SQLite 3 database file begins with, the trailing NUL included.
const QByteArray sqliteHeader("SQLite format 3\0", 16);

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool refuse(const QString &path, const QString &reason, QString *error)
{
    // With a null error pointer only the false result remains; callers return this value directly.
    if (error)
        *error = QCoreApplication::translate("PeopleDatabase", "The contact database %1 cannot be used: %2.")
                     .arg(shown(path), reason);
    return false;
}

bool ownerMayWrite(const QString &path)
{
    return QFileInfo(path).permissions().testFlag(QFileDevice::WriteOwner);
}

// Creates the missing folder readable by its owner only; its missing parents get the usual mode.
bool makeFolder(const QString &folder, QString *reason)
{
    // Missing parent folders get the default mode; only the last folder is created with S_IRWXU,
    // owner only and further limited by the umask.
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QDir().mkpath(parent)) {
        *reason = QCoreApplication::translate("PeopleDatabase", "the folder %1 could not be created")
                      .arg(shown(parent));
        return false;
    }
    // EEXIST counts as success, so a folder made meanwhile by another process is accepted.
    if (::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) != 0 && errno != EEXIST) {
        *reason = QCoreApplication::translate("PeopleDatabase", "the folder %1 could not be created (%2)")
                      .arg(shown(folder), qt_error_string(errno));
        return false;
    }
    return true;
}

void removeCreatedFiles(const QString &path)
{
    // The file itself and the side files SQLite may create beside it: rollback journal,
    // write-ahead log and shared-memory index. Removing a file that is absent does nothing.
    for (const QLatin1String suffix :
         {QLatin1String(""), QLatin1String("-journal"), QLatin1String("-wal"), QLatin1String("-shm")})
        QFile::remove(path + suffix);
}

// Runs on an open connection: takes the write lock (which proves the file writable), creates the
// table when missing and checks its columns, without changing anything that exists.
bool prepareTable(QSqlDatabase &db, QString *reason)
{
    QSqlQuery query(db);
    const auto failed = [&](const QString &what) {
        *reason = QStringLiteral("%1 (%2)").arg(what, query.lastError().text());
        return false;
    };
    // BEGIN IMMEDIATE takes the write lock at once, so a file that cannot be written, or is held
    // by a writer past the busy timeout, fails here before anything is read or created.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failed(QCoreApplication::translate("PeopleDatabase", "the file cannot be opened for writing"));

    // Every failure after BEGIN ends through rollBack, so an existing file keeps its content; a
    // fresh query runs the ROLLBACK because query may still hold a result.
    const auto rollBack = [&]() {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    // The name is matched without regard to case, so an existing PEOPLE table is used as it is.
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND "
                                   "lower(name) = 'people'")) ||
        !query.next()) {
        failed(QCoreApplication::translate("PeopleDatabase", "the file cannot be read as a database"));
        return rollBack();
    }
    const bool hasTable = query.value(0).toInt() > 0;
    // finish() releases the result set before the same query runs the next statement.
    query.finish();
    // Created only when missing; an existing table is never altered, only checked.
    if (!hasTable && !query.exec(QStringLiteral("CREATE TABLE people (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                                "Person TEXT, Ip TEXT, NotifyName TEXT)"))) {
        failed(QCoreApplication::translate("PeopleDatabase", "the table people cannot be created"));
        return rollBack();
    }
    if (!query.exec(QStringLiteral("PRAGMA table_info(people)"))) {
        failed(
            QCoreApplication::translate("PeopleDatabase", "the columns of the table people cannot be read"));
        return rollBack();
    }
    QStringList present;
    // Column 1 of each table_info row is the column's name.
    while (query.next())
        present << query.value(1).toString();
    query.finish();
    const QStringList required = PeopleDatabase::columnNames();
    // Extra columns are allowed; each of ID, Person, Ip and NotifyName must be present, in any
    // letter case.
    for (const QString &column : required) {
        if (!present.contains(column, Qt::CaseInsensitive)) {
            *reason = QCoreApplication::translate("PeopleDatabase", "the table people has no column %1")
                          .arg(column);
            return rollBack();
        }
    }
    if (!query.exec(QStringLiteral("COMMIT"))) {
        failed(
            QCoreApplication::translate("PeopleDatabase", "the table people cannot be written to the file"));
        return rollBack();
    }
    return true;
}

} // namespace

namespace PeopleDatabase {

QString tableName()
{
    return QStringLiteral("people");
}

QStringList columnNames()
{
    return {QStringLiteral("ID"), QStringLiteral("Person"), QStringLiteral("Ip"),
            QStringLiteral("NotifyName")};
}

QString defaultPath()
{
    // Named explicitly so that the path does not depend on the application or organization name set.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/tavrin/tavrin.db");
}

// The checks run in order: a name given, the folder present or made, a folder, owner-writable,
// then for an existing file not a folder, owner-writable, readable and starting with the SQLite
// header; only then is it opened through the driver.
bool ensure(const QString &path, QString *error)
{
    if (path.isEmpty())
        return refuse(path, QCoreApplication::translate("PeopleDatabase", "no file name was given"), error);

    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    QString reason;
    if (!QFileInfo::exists(folder) && !makeFolder(folder, &reason))
        return refuse(path, reason, error);
    if (!QFileInfo(folder).isDir())
        return refuse(path,
                      QCoreApplication::translate("PeopleDatabase", "%1 is not a folder").arg(shown(folder)),
                      error);
    if (!ownerMayWrite(folder))
        return refuse(
            path,
            QCoreApplication::translate("PeopleDatabase", "the folder %1 is read-only").arg(shown(folder)),
            error);

    const bool existed = file.exists();
    if (existed) {
        if (file.isDir())
            return refuse(path, QCoreApplication::translate("PeopleDatabase", "it is a folder, not a file"),
                          error);
        if (!ownerMayWrite(path))
            return refuse(path, QCoreApplication::translate("PeopleDatabase", "the file is read-only"),
                          error);
        QFile raw(path);
        if (!raw.open(QIODevice::ReadOnly))
            return refuse(path,
                          QCoreApplication::translate("PeopleDatabase", "the file cannot be read (%1)")
                              .arg(raw.errorString()),
                          error);
        // An empty file passes, as SQLite treats a zero-length file as a new database.
        if (raw.size() > 0 && raw.read(sqliteHeader.size()) != sqliteHeader)
            return refuse(path,
                          QCoreApplication::translate("PeopleDatabase", "the file is not an SQLite database"),
                          error);
    }

    // The counter makes each connection name unique, so calls at the same time from several
    // threads never share a connection.
    static QAtomicInt counter;
    const QString connection = QStringLiteral("tavrin-people-check-%1").arg(counter.fetchAndAddRelaxed(1));
    bool ok = false;
    {
        // The handle lives in a block, so it is destroyed before removeDatabase is called for its
        // name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        // Waits up to 3000 ms for a lock held by another connection before the open or the BEGIN
        // fails.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000"));
        if (!db.open())
            reason = QCoreApplication::translate("PeopleDatabase", "the file cannot be opened (%1)")
                         .arg(db.lastError().text());
        else
            ok = prepareTable(db, &reason);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!ok) {
        // Only a file this call created is removed, with its side files; a file that already
        // existed stays in place.
        if (!existed)
            removeCreatedFiles(path);
        return refuse(path, reason, error);
    }
    return true;
}

} // namespace PeopleDatabase

// The contact database file: where it lives, its checks, and the one connection every store on it shares.
#include "core/contacts/peopledatabase.h"

#include "core/contacts/contactslog.h"
#include "core/contacts/rewritecopy.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// SQLite's primary result codes that get a sentence of their own.
enum SqliteCode
{
    Busy = 5,
    Locked = 6,
    NoMemory = 7,
    ReadOnly = 8,
    IoError = 10,
    Corrupt = 11,
    Full = 13,
    CannotOpen = 14,
    Constraint = 19,
    NotADatabase = 26,
};

int primaryCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}

bool refuse(const QString &path, const QString &reason, QString *error)
{
    if (error)
        *error = PeopleDatabase::tr("The contact file %1 cannot be used: %2.")
                     .arg(PeopleDatabase::shownPath(path), reason);
    return false;
}

bool ownerMayWrite(const QString &path)
{
    return QFileInfo(path).permissions().testFlag(QFileDevice::WriteOwner);
}

// Creates the missing folder readable by its owner only; its missing parents get the usual mode.
bool makeFolder(const QString &folder, QString *reason)
{
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QDir().mkpath(parent)) {
        *reason =
            PeopleDatabase::tr("the folder %1 could not be created").arg(PeopleDatabase::shownPath(parent));
        return false;
    }
    if (::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) != 0 && errno != EEXIST) {
        *reason = PeopleDatabase::tr("the folder %1 could not be created: %2")
                      .arg(PeopleDatabase::shownPath(folder), qt_error_string(errno));
        return false;
    }
    return true;
}

void removeCreatedFiles(const QString &path)
{
    for (const QLatin1String suffix :
         {QLatin1String(""), QLatin1String("-journal"), QLatin1String("-wal"), QLatin1String("-shm")})
        QFile::remove(path + suffix);
}

// The file a path names, with links followed to their end; the end need not exist (a link whose target was
// deleted). Written out by hand: the kernel resolves ".." after a linked folder, which cleaning a path would
// not.
QString followLinks(const QString &path)
{
    QString current = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    // As many links as the kernel follows in one path; a loop is left for the calls on the path to report.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info;
        const QByteArray name = QFile::encodeName(current);
        if (::lstat(name.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(name.constData(), target.data(), size_t(target.size()));
        if (length <= 0 || length >= target.size())
            return current;
        target.truncate(length);
        const QString next = QFile::decodeName(target);
        current = QDir::isAbsolutePath(next) ? next
                                             : current.left(current.lastIndexOf(QLatin1Char('/')) + 1) + next;
    }
    return current;
}

QString folderOf(const QString &file)
{
    const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : file.left(slash);
}

bool identityOf(const QString &path, dev_t *device, ino_t *inode, int *failure = nullptr)
{
    struct stat info;
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &info) != 0) {
        if (failure)
            *failure = errno;
        return false;
    }
    *device = info.st_dev;
    *inode = info.st_ino;
    return true;
}

QString newConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("tavrin-people-%1").arg(counter.fetchAndAddRelaxed(1));
}

// What the file now at the path holds, looked at through a read-only connection of its own.
enum class Holding
{
    Contacts,     // a table people: it can be taken over
    Nothing,      // no table at all; a 0-byte file is such an empty database
    SomethingElse // another program's tables, or a file that is no database: never written to
};

Holding holdingOf(const QString &path, QString *reason)
{
    const QString connection = newConnectionName();
    Holding holding = Holding::SomethingElse;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1")
                                 .arg(PeopleDatabase::BusyTimeoutMs));
        if (!db.open()) {
            *reason = PeopleDatabase::reasonOf(db.lastError());
        } else {
            QSqlQuery query(db);
            if (query.exec(
                    QStringLiteral("SELECT count(*), count(CASE WHEN lower(name) = 'people' THEN 1 END) "
                                   "FROM sqlite_master")) &&
                query.next()) {
                if (query.value(1).toInt() > 0)
                    holding = Holding::Contacts;
                else if (query.value(0).toInt() == 0)
                    holding = Holding::Nothing;
                else
                    *reason = PeopleDatabase::tr("it holds tables of another kind and no table people, and "
                                                 "TAVRIN does not write over them");
            } else {
                *reason = PeopleDatabase::reasonOf(query.lastError());
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return holding;
}

// Makes the renamed file's entry in the folder survive a crash as well.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString homeFolder()
{
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty())
        return QFile::decodeName(home);
    if (const passwd *account = ::getpwuid(::getuid()); account && account->pw_dir)
        return QFile::decodeName(account->pw_dir);
    return QDir::homePath();
}

struct TableFacts
{
    QString rowKey;
    bool idIsRowKey = false;
};

// Runs on an open connection: reads what is there, creates the table when missing and checks that its
// rows can be told apart. Only the creation writes, so a file in use by another program can be opened.
bool prepareTable(QSqlDatabase &db, TableFacts *facts, QString *reason)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT type, sql FROM sqlite_master WHERE type IN ('table', 'view') AND "
                                   "lower(name) = 'people'"))) {
        *reason = PeopleDatabase::reasonOf(query.lastError());
        return false;
    }
    const bool hasTable = query.next();
    const QString type = hasTable ? query.value(0).toString() : QString();
    const QString sql = hasTable ? query.value(1).toString() : QString();
    query.finish();
    if (type == QLatin1String("view")) {
        *reason = PeopleDatabase::tr("people is a view, and TAVRIN can keep contacts only in a table");
        return false;
    }
    if (sql.startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive)) {
        *reason = PeopleDatabase::tr("people is a virtual table, and TAVRIN can keep contacts only in an "
                                     "ordinary table");
        return false;
    }
    if (!hasTable) {
        const auto giveUp = [&] {
            *reason = PeopleDatabase::reasonOf(query.lastError());
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            return false;
        };
        if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return giveUp();
        if (!query.exec(
                QStringLiteral("CREATE TABLE IF NOT EXISTS people (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "Person TEXT, Ip TEXT, NotifyName TEXT)")) ||
            !query.exec(PeopleDatabase::personIndexStatement()) || !query.exec(QStringLiteral("COMMIT")))
            return giveUp();
    }

    if (!query.exec(QStringLiteral("PRAGMA table_info(people)"))) {
        *reason = PeopleDatabase::reasonOf(query.lastError());
        return false;
    }
    QStringList present;
    int keyColumns = 0;
    bool idIsIntegerKey = false;
    while (query.next()) {
        const QString name = query.value(1).toString();
        present << name;
        if (query.value(5).toInt() > 0) {
            ++keyColumns;
            idIsIntegerKey =
                name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0 &&
                query.value(2).toString().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
        }
    }
    query.finish();
    for (const QString &column : PeopleDatabase::columnNames()) {
        if (!present.contains(column, Qt::CaseInsensitive)) {
            *reason = PeopleDatabase::tr("the table people has no column %1").arg(column);
            return false;
        }
    }

    // An edit or deletion must reach exactly the row chosen, whatever the ID column holds.
    facts->rowKey.clear();
    for (const QLatin1String key : {QLatin1String("rowid"), QLatin1String("_rowid_"), QLatin1String("oid")}) {
        if (!present.contains(key, Qt::CaseInsensitive)) {
            facts->rowKey = key;
            break;
        }
    }
    if (facts->rowKey.isEmpty()) {
        *reason = PeopleDatabase::tr("the table people has columns named rowid, _rowid_ and oid, so TAVRIN "
                                     "cannot tell its rows apart");
        return false;
    }
    if (!query.exec(QStringLiteral("SELECT %1 FROM people LIMIT 0").arg(facts->rowKey))) {
        *reason = PeopleDatabase::tr("the table people is a WITHOUT ROWID table, so TAVRIN cannot tell its "
                                     "rows apart");
        return false;
    }
    facts->idIsRowKey = keyColumns == 1 && idIsIntegerKey;
    return true;
}

// Checks the path and opens a connection under the given name; on failure the connection is removed again
// and a file that did not exist before is removed.
bool openChecked(const QString &path, const QString &connection, TableFacts *facts, QString *error)
{
    if (path.isEmpty())
        return refuse(path, PeopleDatabase::tr("no file name was given"), error);

    // A link is followed: its target is the file checked, and the folder where the journal is written.
    const QString target = followLinks(path);
    const QFileInfo file(target);
    const QString folder = folderOf(target);
    QString reason;
    if (!QFileInfo::exists(folder) && !makeFolder(folder, &reason))
        return refuse(path, reason, error);
    if (!QFileInfo(folder).isDir())
        return refuse(path, PeopleDatabase::tr("%1 is not a folder").arg(PeopleDatabase::shownPath(folder)),
                      error);
    if (!ownerMayWrite(folder))
        return refuse(path,
                      PeopleDatabase::tr("the folder %1 is read-only").arg(PeopleDatabase::shownPath(folder)),
                      error);

    const bool existed = file.exists();
    if (existed) {
        if (file.isDir())
            return refuse(path, PeopleDatabase::tr("it is a folder, not a file"), error);
        // SQLite would write its journal beside whatever a device or a link to one is called.
        if (!file.isFile())
            return refuse(path, PeopleDatabase::tr("it is a device or a pipe, not a file"), error);
        if (!ownerMayWrite(target))
            return refuse(path, PeopleDatabase::tr("the file is read-only"), error);
    }

    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(PeopleDatabase::BusyTimeoutMs));
        if (!db.open())
            reason = PeopleDatabase::reasonOf(db.lastError());
        else
            ok = prepareTable(db, facts, &reason);
        if (!ok)
            db.close();
    }
    if (!ok) {
        QSqlDatabase::removeDatabase(connection);
        if (!existed)
            removeCreatedFiles(target);
        return refuse(path, reason, error);
    }
    return true;
}

} // namespace

QString PeopleDatabase::tableName()
{
    return QStringLiteral("people");
}

QString PeopleDatabase::personIndexStatement()
{
    return QStringLiteral("CREATE INDEX IF NOT EXISTS people_person ON people(Person)");
}

QStringList PeopleDatabase::columnNames()
{
    return {QStringLiteral("ID"), QStringLiteral("Person"), QStringLiteral("Ip"),
            QStringLiteral("NotifyName")};
}

QString PeopleDatabase::defaultPath()
{
    // Named explicitly so that the path does not depend on the application or organization name set.
    const QString dataHome = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    const QString base =
        QDir::isAbsolutePath(dataHome) ? dataHome : homeFolder() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/tavrin/tavrin.db"));
}

QString PeopleDatabase::shownPath(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

bool PeopleDatabase::ensure(const QString &path, QString *error)
{
    const QString connection = newConnectionName();
    TableFacts facts;
    if (!openChecked(path, connection, &facts, error))
        return false;
    QSqlDatabase::database(connection, false).close();
    QSqlDatabase::removeDatabase(connection);
    return true;
}

PeopleDatabase::PeopleDatabase(const QString &path, QObject *parent)
    : QObject(parent), m_path(path), m_encodedPath(QFile::encodeName(path)),
      m_encodedLogPath(QFile::encodeName(path + QStringLiteral("-wal")))
{
}

PeopleDatabase::~PeopleDatabase()
{
    close();
}

bool PeopleDatabase::open(QString *error)
{
    if (isOpen())
        return true;
    // Copies that an ended run was writing when it was killed; ones beside the link itself come from runs
    // that wrote there.
    const QString target = followLinks(m_path);
    for (const QString &file : target == m_path ? QStringList{target} : QStringList{target, m_path}) {
        for (const QString &removed : RewriteCopy::removeLeftovers(file))
            qCDebug(lcContacts).noquote() << "removed the leftover" << removed;
    }
    return openConnection(error);
}

bool PeopleDatabase::openConnection(QString *error)
{
    dev_t device = 0;
    ino_t inode = 0;
    const bool existed = identityOf(m_path, &device, &inode);
    const QString connection = newConnectionName();
    TableFacts facts;
    if (!openChecked(m_path, connection, &facts, error))
        return false;
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    QSqlQuery query(db);
    // A rollback journal leaves nothing beside the file between writes, so a file put in its place by
    // another program never meets a log of this one. FULL makes a stored row survive a crash.
    if (query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next() &&
        query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0) {
        query.finish();
        // Possible only while no other program has the file open; otherwise it stays in WAL mode.
        query.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    query.finish();
    dev_t openedDevice = 0;
    ino_t openedInode = 0;
    if (!query.exec(QStringLiteral("PRAGMA synchronous=FULL")) ||
        !identityOf(m_path, &openedDevice, &openedInode) ||
        (existed && (openedDevice != device || openedInode != inode))) {
        const QString reason = query.lastError().isValid()
                                   ? reasonOf(query.lastError())
                                   : tr("another program replaced or removed it while it was being opened");
        query.finish();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
        return refuse(m_path, reason, error);
    }
    query.finish();
    m_connectionName = connection;
    m_rowKey = facts.rowKey;
    m_idIsRowKey = facts.idIsRowKey;
    m_device = openedDevice;
    m_inode = openedInode;
    ++m_generation;
    return true;
}

bool PeopleDatabase::isOpen() const
{
    return !m_connectionName.isEmpty();
}

void PeopleDatabase::close()
{
    if (m_connectionName.isEmpty())
        return;
    m_versionQuery.reset();
    m_changesQuery.reset();
    QSqlDatabase::database(m_connectionName, false).close();
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
}

QString PeopleDatabase::path() const
{
    return m_path;
}

QSqlDatabase PeopleDatabase::connection() const
{
    return m_connectionName.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(m_connectionName, false);
}

QString PeopleDatabase::rowKey() const
{
    return m_rowKey;
}

bool PeopleDatabase::idIsRowKey() const
{
    return m_idIsRowKey;
}

int PeopleDatabase::generation() const
{
    return m_generation;
}

ContentStamp PeopleDatabase::contentStamp()
{
    if (!isOpen())
        return {};
    if (!m_versionQuery) {
        // Two plain statements: a table-valued pragma would set up a virtual table at every step.
        auto version = std::make_unique<QSqlQuery>(connection());
        auto changes = std::make_unique<QSqlQuery>(connection());
        if (!version->prepare(QStringLiteral("PRAGMA data_version")) ||
            !changes->prepare(QStringLiteral("SELECT total_changes()")))
            return {};
        m_versionQuery = std::move(version);
        m_changesQuery = std::move(changes);
    }
    ContentStamp stamp;
    if (m_versionQuery->exec() && m_versionQuery->next() && m_changesQuery->exec() &&
        m_changesQuery->next()) {
        stamp.generation = m_generation;
        stamp.dataVersion = m_versionQuery->value(0).toLongLong();
        stamp.ownChanges = m_changesQuery->value(0).toLongLong();
    }
    // A finished statement holds no lock on the file.
    m_versionQuery->finish();
    m_changesQuery->finish();
    return stamp;
}

FileStamp PeopleDatabase::fileStamp() const
{
    FileStamp stamp;
    struct stat info;
    timespec now;
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || ::stat(m_encodedPath.constData(), &info) != 0)
        return stamp;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    stamp.changedNs = qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
    const qint64 nowNs = qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    stamp.racy = FileStamp::racyAt(stamp.modifiedNs, stamp.changedNs, nowNs);
    struct stat log;
    stamp.besideLog = ::stat(m_encodedLogPath.constData(), &log) == 0 || errno != ENOENT;
    return stamp;
}

bool PeopleDatabase::checkFile(QString *error)
{
    if (!isOpen()) {
        // An earlier write-back left no connection; the file there now may be usable.
        if (!openConnection(error))
            return false;
        emit fileNotice(tr("The contact file %1 was replaced by another program while TAVRIN was running. "
                           "TAVRIN now uses the new file: contacts and your name are read from it and stored "
                           "in it.")
                            .arg(shownPath(m_path)));
        return true;
    }
    // Another program may put something at the path while the file is written again; then look again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        FileIdentity found;
        int failure = 0;
        if (!identityOf(m_path, &found.device, &found.inode, &failure)) {
            if (failure != ENOENT) {
                if (error)
                    *error = tr("The contact file %1 cannot be reached: %2.")
                                 .arg(shownPath(m_path), qt_error_string(failure));
                return false;
            }
            const Rewrite rewrite = writeAgain(nullptr, error);
            if (rewrite != Rewrite::PathChanged)
                return rewrite == Rewrite::Written;
            continue;
        }
        if (found.device == m_device && found.inode == m_inode)
            return true;

        QString reason;
        switch (holdingOf(m_path, &reason)) {
        case Holding::Contacts:
            if (!adopt(&reason))
                break;
            emit fileNotice(
                tr("The contact file %1 was replaced by another program while TAVRIN was running. "
                   "TAVRIN now uses the new file: contacts and your name are read from it and "
                   "stored in it.")
                    .arg(shownPath(m_path)));
            return true;
        case Holding::Nothing: {
            // An empty file holds nothing to take over, so the contacts still held are written over it.
            const Rewrite rewrite = writeAgain(&found, error);
            if (rewrite != Rewrite::PathChanged)
                return rewrite == Rewrite::Written;
            continue;
        }
        case Holding::SomethingElse:
            refuse(m_path, reason, &reason);
            break;
        }
        // The file held open stays the only copy, and the file at the path is left as it is.
        if (error)
            *error = tr("The contact file %1 was replaced by another program, and TAVRIN cannot use the "
                        "new file. %2")
                         .arg(shownPath(m_path), reason);
        return false;
    }
    if (error)
        *error = tr("The contact file %1 keeps being changed by another program; TAVRIN tries again at the "
                    "next change.")
                     .arg(shownPath(m_path));
    return false;
}

bool PeopleDatabase::adopt(QString *error)
{
    const QString previous = m_connectionName;
    // The prepared statements belong to the previous connection.
    m_versionQuery.reset();
    m_changesQuery.reset();
    QString reason;
    if (!openConnection(&reason)) {
        if (error)
            *error = reason;
        return false;
    }
    QSqlDatabase::database(previous, false).close();
    QSqlDatabase::removeDatabase(previous);
    return true;
}

// The connection still holds the deleted or emptied file, so everything in it can be written to the path
// again: into a new file beside it first, which takes the path only once it is complete and on the disk.
PeopleDatabase::Rewrite PeopleDatabase::writeAgain(const FileIdentity *replacing, QString *error)
{
    // Through a link the target is written: the link stays, and the copy is made in the target's folder so
    // that renaming it is a move within one file system.
    const QString target = followLinks(m_path);
    const QString folder = folderOf(target);
    QString reason;
    bool ok = QFileInfo::exists(folder) || makeFolder(folder, &reason);
    bool pathChanged = false;
    std::optional<RewriteCopy> copy;
    if (ok) {
        copy.emplace(target);
        ok = copy->isReserved();
        if (!ok)
            reason = copy->error();
    }
    const QString temporary = copy ? copy->path() : QString();
    if (ok) {
        QSqlQuery query(connection());
        query.prepare(QStringLiteral("VACUUM INTO ?"));
        query.addBindValue(temporary);
        ok = query.exec();
        if (!ok)
            reason = reasonOf(query.lastError());
    }
    ok = ok && settle(temporary, &reason);
    if (ok) {
        const QByteArray from = QFile::encodeName(temporary);
        const QByteArray to = QFile::encodeName(target);
        int failure = 0;
        if (replacing) {
            // Only the empty file looked at is replaced, never one put there since.
            FileIdentity now;
            pathChanged = !identityOf(target, &now.device, &now.inode) || now.device != replacing->device ||
                          now.inode != replacing->inode;
            if (!pathChanged && ::rename(from.constData(), to.constData()) != 0)
                failure = errno;
        } else if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
            failure = errno;
            // Without RENAME_NOREPLACE on this file system, a link does not replace either.
            if (failure == EINVAL && ::link(from.constData(), to.constData()) == 0) {
                failure = 0;
                ::unlink(from.constData());
            } else if (failure == EINVAL) {
                failure = errno;
            }
        }
        if (failure == EEXIST)
            pathChanged = true;
        else if (failure != 0)
            reason = qt_error_string(failure);
        ok = !pathChanged && failure == 0;
    }
    if (!ok) {
        copy.reset();
        if (pathChanged)
            return Rewrite::PathChanged;
        if (error)
            *error = (replacing ? tr("The contact file %1 was emptied by another program, and TAVRIN cannot "
                                     "write it again: %2.")
                                : tr("The contact file %1 was deleted by another program, and TAVRIN cannot "
                                     "write it again: %2."))
                         .arg(shownPath(m_path), reason);
        return Rewrite::Failed;
    }
    syncFolder(folder);
    if (!adopt(&reason)) {
        if (error)
            *error = (replacing ? tr("The contact file %1 was emptied by another program; TAVRIN wrote it "
                                     "again but cannot open it. %2")
                                : tr("The contact file %1 was deleted by another program; TAVRIN wrote it "
                                     "again but cannot open it. %2"))
                         .arg(shownPath(m_path), reason);
        return Rewrite::Failed;
    }
    emit fileNotice((replacing ? tr("The contact file %1 was emptied by another program while TAVRIN was "
                                    "running. TAVRIN has written it again with the contacts and the name it "
                                    "held, and goes on using it.")
                               : tr("The contact file %1 was deleted by another program while TAVRIN was "
                                    "running. TAVRIN has written it again with the contacts and the name it "
                                    "held, and goes on using it."))
                        .arg(shownPath(m_path)));
    return Rewrite::Written;
}

// Checks the copy just written and puts it on the disk: VACUUM INTO syncs it only as far as the connection's
// synchronous setting goes, and older versions of SQLite not at all.
bool PeopleDatabase::settle(const QString &copy, QString *reason)
{
    const QString name = newConnectionName();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(copy);
        if (!db.open()) {
            *reason = reasonOf(db.lastError());
        } else {
            QSqlQuery query(db);
            const auto run = [&](const QString &statement) {
                if (query.exec(statement))
                    return true;
                *reason = reasonOf(query.lastError());
                return false;
            };
            ok = run(QStringLiteral("PRAGMA synchronous=FULL")) &&
                 run(QStringLiteral("PRAGMA quick_check")) && query.next() &&
                 query.value(0).toString() == QLatin1String("ok") &&
                 run(QStringLiteral("PRAGMA user_version")) && query.next();
            if (ok) {
                // Writing the header again makes the commit sync the whole file.
                const qint64 version = query.value(0).toLongLong();
                query.finish();
                ok = run(QStringLiteral("BEGIN IMMEDIATE")) &&
                     run(QStringLiteral("PRAGMA user_version=%1").arg(version)) &&
                     run(QStringLiteral("COMMIT"));
                if (!ok)
                    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            } else if (reason->isEmpty()) {
                *reason = tr("the copy written did not read back whole");
            }
            query.finish();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

QString PeopleDatabase::describe(const QString &what, const QSqlError &error) const
{
    return tr("TAVRIN could not %1 in the contact file %2: %3.")
        .arg(what, shownPath(m_path), reasonOf(error));
}

PeopleDatabase::NoWait::NoWait(PeopleDatabase *database) : m_database(database)
{
    QSqlQuery(m_database->connection()).exec(QStringLiteral("PRAGMA busy_timeout = 0"));
}

PeopleDatabase::NoWait::~NoWait()
{
    QSqlQuery(m_database->connection()).exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(BusyTimeoutMs));
}

bool PeopleDatabase::isBusy(const QSqlError &error)
{
    const int code = primaryCode(error);
    return code == Busy || code == Locked;
}

QString PeopleDatabase::reasonOf(const QSqlError &error)
{
    switch (primaryCode(error)) {
    case Busy:
    case Locked:
        return tr("another program is writing to the file right now; wait a moment and try again");
    case ReadOnly:
        return tr("the file or its folder is read-only");
    case IoError:
        return tr("the disk reported an error while reading or writing it");
    case Corrupt:
        return tr("the file is damaged");
    case Full:
        return tr("the disk is full");
    case CannotOpen:
        return tr("the file cannot be opened");
    case NoMemory:
        return tr("there was not enough memory");
    case NotADatabase:
        return tr("the file is not an SQLite database");
    case Constraint:
        // A rule kept in the file itself (a trigger or a constraint) says why in its own words.
        return tr("the file refuses the change (%1)").arg(error.databaseText());
    default:
        break;
    }
    const QString text = error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    return text.isEmpty() ? tr("the database gave no reason") : tr("the database reported \"%1\"").arg(text);
}

// Helpers for tests on a contact file: reading and writing it from outside, the way another program would.
#include "contactfile.h"

#include "core/contacts/contactrows.h"
#include "core/contacts/contactstore.h"
#include "core/contacts/peopledatabase.h"

#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <csignal>

namespace ContactFile {

namespace {

// Nulls are shown as "<null>" so they stay distinct from empty strings in comparisons.
QString shown(const QVariant &value)
{
    return value.isNull() ? QStringLiteral("<null>") : value.toString();
}

// Any failure to open aborts the test program instead of handing back a store that cannot be used.
std::unique_ptr<ContactStore> openStore(const QString &path)
{
    auto store = std::make_unique<ContactStore>(path);
    QString error;
    if (!store->open(&error))
        qFatal("%s", qPrintable(error));
    return store;
}

} // namespace

Connection::Connection(const QString &path)
{
    // Qt registers connections by name process-wide, so each Connection takes a fresh name;
    // reusing one would replace a connection still in use.
    static int counter = 0;
    m_name = QStringLiteral("tst-contactfile-%1").arg(++counter);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(path);
    if (!db.open())
        qFatal("cannot open %s", qPrintable(path));
}

Connection::~Connection()
{
    // The handle from database() is a temporary destroyed before removeDatabase runs, so no handle
    // to the connection is left open.
    QSqlDatabase::database(m_name).close();
    QSqlDatabase::removeDatabase(m_name);
}

QStringList Connection::exec(const QString &statement, const QVariantList &values)
{
    QSqlQuery query(QSqlDatabase::database(m_name));
    // Values are bound positionally to the ? markers, in list order.
    query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
    QStringList firstColumn;
    // Only the first column of each result row is kept; statements without results give an empty
    // list.
    while (query.next())
        firstColumn << shown(query.value(0));
    return firstColumn;
}

QStringList runSql(const QString &path, const QString &statement, const QVariantList &values)
{
    // The temporary Connection lives until the end of the statement, so the file is closed again
    // right after.
    return Connection(path).exec(statement, values);
}

void seed(const QString &path, const QList<Row> &rows)
{
    QString error;
    // The file and its table are created first if needed.
    if (!PeopleDatabase::ensure(path, &error))
        qFatal("%s", qPrintable(error));
    Connection db(path);
    for (const Row &row : rows)
        db.exec(QStringLiteral("INSERT INTO people (Person, Ip, NotifyName) VALUES (?, ?, ?)"), row);
}

void appendMany(const QString &path, int count, const QString &ipOfI, bool descending)
{
    QString error;
    if (!PeopleDatabase::ensure(path, &error))
        qFatal("%s", qPrintable(error));
    // The bound limit is the value the recursion stops at; the start is bound as the first value.
    const QString step =
        descending ? QStringLiteral("i - 1 FROM n WHERE i > ?") : QStringLiteral("i + 1 FROM n WHERE i < ?");
    // For count 3, ascending starts at 1 and steps while i < 3, giving 1, 2, 3; descending starts
    // at 3 and steps while i > 1, giving 3, 2, 1. The ip expression is spliced into the SQL text,
    // not bound, so it may refer to i.
    Connection(path).exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT ? UNION ALL SELECT %1) INSERT INTO people "
                       "(Person, Ip) SELECT printf('person %06d', i), %2 FROM n")
            .arg(step, ipOfI),
        {descending ? count : 1, descending ? 1 : count});
}

std::unique_ptr<ContactStore> filledStore(const QString &path, const QList<Row> &rows)
{
    QString error;
    if (!PeopleDatabase::ensure(path, &error))
        qFatal("%s", qPrintable(error));
    std::unique_ptr<ContactStore> store = openStore(path);
    for (const Row &row : rows) {
        // QList::value gives a default QVariant for a missing position, so a short Row stores
        // nulls.
        const QHash<QString, QVariant> values{{QStringLiteral("Person"), row.value(0)},
                                              {QStringLiteral("Ip"), row.value(1)},
                                              {QStringLiteral("NotifyName"), row.value(2)}};
        // Rows are added at the store's current generation; a negative result aborts the test
        // program.
        if (store->insertRow(store->generation(), values) < 0)
            qFatal("%s", qPrintable(store->lastError()));
    }
    return store;
}

void refuseChanges(const QString &path, bool refuse, const QString &reason)
{
    Connection db(path);
    for (const QLatin1String step :
         {QLatin1String("INSERT"), QLatin1String("UPDATE"), QLatin1String("DELETE")}) {
        // Any earlier trigger is dropped first, so calling with refuse false lifts the refusal and
        // calling twice does not fail.
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_%1").arg(step));
        if (refuse) {
            QString quoted = reason;
            // Single quotes are doubled because the reason is spliced into an SQL string literal.
            quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
            // RAISE(ABORT) stops the statement with the reason as its error message.
            db.exec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON people BEGIN "
                                   "SELECT RAISE(ABORT, '%2'); END")
                        .arg(step, quoted));
        }
    }
}

QStringList storedContacts(const QString &path)
{
    const std::unique_ptr<ContactStore> store = openStore(path);
    ContactRows rows(store.get());
    // The rows are loaded through ContactRows, so the order matches what that class presents.
    if (!rows.reload())
        qFatal("%s", qPrintable(rows.lastError()));
    QStringList contacts;
    for (int row = 0; row < rows.count(); ++row)
        contacts << shown(rows.value(row, QStringLiteral("Person"))) + QLatin1Char('|') +
                        shown(rows.value(row, QStringLiteral("Ip")));
    return contacts;
}

QString storedOwnName(const QString &path)
{
    // A null own name comes back as an empty string.
    return openStore(path)->ownName().toString();
}

bool shellAvailable()
{
    // Tests that need the outside shell can check this first and skip when sqlite3 is not on the
    // PATH.
    return !QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty();
}

QStringList shell(const QString &path, const QString &sql)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path, sql});
    // A timeout after 20 seconds, a crash or a nonzero exit all abort with the shell's error
    // output.
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        qFatal("sqlite3 %s \"%s\" failed: %s", qPrintable(path), qPrintable(sql),
               process.readAllStandardError().constData());
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList shellRows(const QString &path)
{
    return shell(path, QStringLiteral("SELECT quote(Person) || '|' || quote(Ip) || '|' || quote(NotifyName) "
                                      "FROM people ORDER BY rowid"));
}

Storer::Storer(const QStringList &environment)
{
    // The child's error output goes straight to the test's own, leaving standard output for
    // answers.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!environment.isEmpty())
        m_process.setEnvironment(QProcess::systemEnvironment() + environment);
    m_process.start(QStringLiteral(TAVRIN_STORER), QStringList{});
    if (!m_process.waitForStarted())
        qFatal("cannot start %s", TAVRIN_STORER);
}

Storer::~Storer()
{
    if (m_process.state() != QProcess::NotRunning)
        kill();
}

void Storer::post(const QStringList &fields)
{
    m_process.write(fields.join(QLatin1Char('\t')).toUtf8() + '\n');
    // Waits until the line is handed to the child, so a kill right after cannot lose the command.
    m_process.waitForBytesWritten();
}

QStringList Storer::readLines()
{
    // Only complete lines are taken; a partial line waits for its newline.
    while (m_process.canReadLine()) {
        const QString line = QString::fromUtf8(m_process.readLine()).chopped(1);
        // Lines starting with "notice " are kept apart without that prefix; all others are
        // answers.
        if (line.startsWith(QLatin1String("notice ")))
            m_notices << line.mid(7);
        else
            m_pending << line;
    }
    // Answers held back earlier are returned together with the new ones, and the pending list is
    // emptied.
    const QStringList lines = m_pending;
    m_pending.clear();
    return lines;
}

QString Storer::nextLine(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        m_pending << readLines();
        // Lines are taken one at a time; later answers stay in m_pending for the next call.
        if (!m_pending.isEmpty())
            return m_pending.takeFirst();
        // A timeout or a finished child yields a line starting with "fail", so callers compare
        // answers instead of hanging.
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return QStringLiteral("fail no answer from the storer");
        // remainingTime is -1 for a deadline that never expires; qMax turns that, and an expired
        // 0, into a short poll.
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

QString Storer::send(const QStringList &fields, int timeoutMs)
{
    post(fields);
    return nextLine(timeoutMs);
}

void Storer::kill()
{
    ::kill(pid_t(m_process.processId()), SIGKILL);
    m_process.waitForFinished();
    // Whatever the child wrote before it died is still collected, for readLines to return.
    m_pending << readLines();
}

} // namespace ContactFile

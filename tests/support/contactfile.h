// Helpers for tests on a contact file: reading and writing it from outside, the way another program would.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <QProcess>

#include <memory>

class ContactStore;

namespace ContactFile {

// A contact as stored: Person, Ip, NotifyName; a default QVariant stands for a stored null.
using Row = QVariantList;

// A connection of its own to the file; it stays open, and holds any lock it takes, until destroyed.
class Connection
{
public:
    explicit Connection(const QString &path);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Runs one statement with its values bound in order; returns the rows' first column, null as <null>.
    QStringList exec(const QString &statement, const QVariantList &values = {});

private:
    QString m_name;
};

// Runs one statement on the file through a connection opened and closed for it.
QStringList runSql(const QString &path, const QString &statement, const QVariantList &values = {});

// Creates the file and its table if needed and inserts the rows as they are, in order.
void seed(const QString &path, const QList<Row> &rows);

// Appends count contacts in one statement: Person "person " and i with six digits, Ip the value of the SQL
// expression ipOfI for i; i counts from 1 up to count, or down from count when descending.
void appendMany(const QString &path, int count, const QString &ipOfI, bool descending = false);

// Opens a store on the file, created if needed, and adds the rows through it; no NotifyName is null.
std::unique_ptr<ContactStore> filledStore(const QString &path, const QList<Row> &rows);

// Makes the file refuse every insert, update and delete with the reason, as a read-only medium would.
void refuseChanges(const QString &path, bool refuse,
                   const QString &reason = QStringLiteral("the medium refuses writes"));

// "Person|Ip" of each stored contact in natural order, read through a store of its own; null as <null>.
QStringList storedContacts(const QString &path);

// The own name as a store of its own reads it from the file.
QString storedOwnName(const QString &path);

// Runs the sqlite3 shell, an outside program, on the file; returns its output lines, or fails the test.
QStringList shell(const QString &path, const QString &sql);
bool shellAvailable();

// Every row as the sqlite3 shell sees it, in natural order: quote(Person)|quote(Ip)|quote(NotifyName).
QStringList shellRows(const QString &path);

// A separate process (tests/support/storer.cpp) storing into the file on command.
class Storer
{
public:
    // The environment gets the extra entries, NAME=value.
    explicit Storer(const QStringList &environment = {});
    ~Storer();
    Storer(const Storer &) = delete;
    Storer &operator=(const Storer &) = delete;

    // Sends one command (fields joined by tabs) and waits for its answer line; notices are collected.
    QString send(const QStringList &fields, int timeoutMs = 10000);
    // Sends a command without waiting; lines come with readLines().
    void post(const QStringList &fields);
    QStringList readLines();
    // The answers and notices collected so far.
    QStringList notices() const { return m_notices; }
    // Ends the process with SIGKILL, as a crash or a logout would, and collects what it had written.
    void kill();

private:
    QString nextLine(int timeoutMs);
    QProcess m_process;
    QStringList m_pending;
    QStringList m_notices;
};

} // namespace ContactFile

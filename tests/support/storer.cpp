// A separate process that stores into a contact file on command, so that tests can kill it at any moment.
//
// Reads one command a line from stdin, fields separated by tabs, and answers each with one line:
//   open <path>           a store on the file, as the main window has
//   people                a second store on the same connection, as the People window has
//   name <text>           stores the own name the way "My Name" does
//   add <person> <ip>     adds a contact
//   edit <row> <person>   changes Person of the row (natural order, from 0)
//   delete <row>          deletes the row
//   run <count>           the sequence of stores of storeSequence(), each retried until it is stored
//   lock / unlock         a connection of its own holds / gives back the write lock
// Answers are "ok", "fail <reason>" or, for run, "done <n>" after store n. A notice of the file shows as
// "notice <text>" when it is given.
#include "core/contacts/contactrows.h"
#include "core/contacts/contactstore.h"
#include "core/contacts/peopledatabase.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(QString(line).replace(QLatin1Char('\n'), QLatin1Char(' ')) + QLatin1Char('\n')),
               stdout);
    std::fflush(stdout);
}

QString lastError;

bool storeName(ContactStore &store, const QString &name)
{
    const bool ok = store.setOwnName(name) == ContactStore::OwnNameResult::Stored;
    lastError = store.lastError();
    return ok;
}

bool add(ContactStore &store, const QString &person, const QString &ip)
{
    const bool ok = store.insertRow(store.generation(),
                                    {{QStringLiteral("Person"), person}, {QStringLiteral("Ip"), ip}}) >= 0;
    lastError = store.lastError();
    return ok;
}

bool edit(ContactRows &rows, int row, const QString &person)
{
    const bool ok = rows.store(row, {{QStringLiteral("Person"), person}});
    lastError = rows.lastError();
    return ok;
}

bool reload(ContactRows &rows)
{
    const bool ok = rows.reload();
    lastError = rows.lastError();
    return ok;
}

bool remove(ContactRows &rows, int row)
{
    const bool ok = rows.remove(row);
    lastError = rows.lastError();
    return ok;
}

// Store n of the sequence, the same steps the crash test expects (see its model).
bool sequenceStep(ContactStore &store, int n)
{
    ContactRows rows(&store);
    switch (n % 4) {
    case 1:
        return add(store, QStringLiteral("p%1").arg(n),
                   QStringLiteral("10.0.%1.%2").arg(n / 256).arg(n % 256));
    case 2:
        return reload(rows) && edit(rows, rows.count() - 1, QStringLiteral("e%1").arg(n));
    case 3:
        return storeName(store, QStringLiteral("n%1").arg(n));
    default:
        return reload(rows) && (rows.count() < 3 || remove(rows, 1));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::unique_ptr<PeopleDatabase> database;
    std::unique_ptr<ContactStore> main;
    std::unique_ptr<ContactStore> people;
    const QString lockName = QStringLiteral("storer-lock");

    QTextStream in(stdin);
    QString line;
    while (in.readLineInto(&line)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        const QString command = f.value(0);
        bool ok = true;
        if (command == QLatin1String("open")) {
            database = std::make_unique<PeopleDatabase>(f.value(1));
            QObject::connect(database.get(), &PeopleDatabase::fileNotice,
                             [](const QString &text) { say(QStringLiteral("notice ") + text); });
            main = std::make_unique<ContactStore>(database.get());
            ok = main->open(&lastError);
        } else if (!main) {
            say(QStringLiteral("fail nothing is open"));
            continue;
        } else if (command == QLatin1String("people")) {
            people = std::make_unique<ContactStore>(database.get());
            ok = people->open(&lastError);
        } else if (command == QLatin1String("name")) {
            ok = storeName(*main, f.value(1));
        } else if (command == QLatin1String("add")) {
            ok = add(*main, f.value(1), f.value(2));
        } else if (command == QLatin1String("edit")) {
            ContactRows rows(main.get());
            ok = reload(rows) && edit(rows, f.value(1).toInt(), f.value(2));
        } else if (command == QLatin1String("delete")) {
            ContactRows rows(main.get());
            ok = reload(rows) && remove(rows, f.value(1).toInt());
        } else if (command == QLatin1String("run")) {
            for (int n = 1; n <= f.value(1).toInt(); ++n) {
                while (!sequenceStep(*main, n)) {
                }
                say(QStringLiteral("done %1").arg(n));
            }
            continue;
        } else if (command == QLatin1String("lock")) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), lockName);
            db.setDatabaseName(main->databasePath());
            ok = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE"));
            lastError = db.lastError().text();
        } else if (command == QLatin1String("unlock")) {
            ok = QSqlQuery(QSqlDatabase::database(lockName)).exec(QStringLiteral("ROLLBACK"));
        } else {
            say(QStringLiteral("fail unknown command ") + command);
            continue;
        }
        say(ok ? QStringLiteral("ok") : QStringLiteral("fail ") + lastError);
    }
    return 0;
}

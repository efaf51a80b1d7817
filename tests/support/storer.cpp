// A separate process that stores into a contact file on command, so that tests can kill it at any moment.
//
// Reads one command a line from stdin, fields separated by tabs, and answers each with one line:
//   open <path>           a data source on the file, as the main window has
//   people                a second data source on the same connection, as the People window has
//   name <text>           stores the own name the way "My Name" does
//   add <person> <ip>     adds a contact
//   edit <row> <person>   changes Person of the row (natural order, from 0)
//   delete <row>          deletes the row
//   run <count>           the sequence of stores of storeSequence(), each retried until it is stored
//   lock / unlock         a connection of its own holds / gives back the write lock
// Answers are "ok", "fail <reason>" or, for run, "done <n>" after store n. A notice of the file shows as
// "notice <text>" when it is given.
#include "core/contacts/peopledatabase.h"
#include "core/contacts/peoplesource.h"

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

bool storeName(PeopleSource &source, const QString &name)
{
    return source.refresh() && source.moveFirst() && source.edit() &&
           source.setValue(QStringLiteral("NotifyName"), name) && source.update();
}

bool add(PeopleSource &source, const QString &person, const QString &ip)
{
    return source.addNew() && source.setValue(QStringLiteral("Person"), person) &&
           source.setValue(QStringLiteral("Ip"), ip) && source.update();
}

bool edit(PeopleSource &source, int row, const QString &person)
{
    return source.refresh() && source.moveTo(row) && source.edit() &&
           source.setValue(QStringLiteral("Person"), person) && source.update();
}

bool remove(PeopleSource &source, int row)
{
    return source.refresh() && source.moveTo(row) && source.deleteCurrent();
}

// Store n of the sequence, the same steps the crash test expects (see its model).
bool sequenceStep(PeopleSource &source, int n)
{
    switch (n % 4) {
    case 1:
        return add(source, QStringLiteral("p%1").arg(n),
                   QStringLiteral("10.0.%1.%2").arg(n / 256).arg(n % 256));
    case 2:
        return source.refresh() && edit(source, source.recordCount() - 1, QStringLiteral("e%1").arg(n));
    case 3:
        return storeName(source, QStringLiteral("n%1").arg(n));
    default:
        return source.refresh() && (source.recordCount() < 3 || remove(source, 1));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::unique_ptr<PeopleDatabase> database;
    std::unique_ptr<PeopleSource> main;
    std::unique_ptr<PeopleSource> people;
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
            main = std::make_unique<PeopleSource>(database.get());
            ok = main->open();
        } else if (!main) {
            say(QStringLiteral("fail nothing is open"));
            continue;
        } else if (command == QLatin1String("people")) {
            people = std::make_unique<PeopleSource>(database.get());
            ok = people->open();
        } else if (command == QLatin1String("name")) {
            ok = storeName(*main, f.value(1));
        } else if (command == QLatin1String("add")) {
            ok = add(*main, f.value(1), f.value(2));
        } else if (command == QLatin1String("edit")) {
            ok = edit(*main, f.value(1).toInt(), f.value(2));
        } else if (command == QLatin1String("delete")) {
            ok = remove(*main, f.value(1).toInt());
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
        } else if (command == QLatin1String("unlock")) {
            ok = QSqlQuery(QSqlDatabase::database(lockName)).exec(QStringLiteral("ROLLBACK"));
        } else {
            say(QStringLiteral("fail unknown command ") + command);
            continue;
        }
        say(ok ? QStringLiteral("ok") : QStringLiteral("fail ") + main->lastError());
    }
    return 0;
}

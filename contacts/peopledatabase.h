// The contact database file: where it lives, and making sure it exists with a usable table people.
#pragma once

#include <QString>
#include <QStringList>

namespace PeopleDatabase {

// The table and the columns every data source relies on.
QString tableName();
QStringList columnNames();

// tavrin.db in the per-user data folder of the application "tavrin" (on Linux $XDG_DATA_HOME/tavrin).
QString defaultPath();

// Creates the folder (owner only), the file and the table when missing; an existing file or table is
// used as it is. Refuses a read-only file or folder (owner-write bit off), a file that is not an SQLite
// database and a table without the expected columns; then *error names the file and the reason, and
// the file is left exactly as it was.
bool ensure(const QString &path, QString *error);

} // namespace PeopleDatabase

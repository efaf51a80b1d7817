// The contact database file: where it lives, its checks, and the one connection every store on it shares.
#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <sys/types.h>

class QSqlError;
class QSqlQuery;

// Tells whether the file's contents may have changed between two reads: equal stamps mean nothing was stored
// in between, by this program or by any other.
struct ContentStamp
{
    int generation = -1;
    qint64 dataVersion = -1; // changes with every commit by another connection
    qint64 ownChanges = -1;  // rows changed through this connection so far
    bool isValid() const { return generation >= 0 && dataVersion >= 0 && ownChanges >= 0; }
    friend bool operator==(const ContentStamp &a, const ContentStamp &b)
    {
        return a.generation == b.generation && a.dataVersion == b.dataVersion && a.ownChanges == b.ownChanges;
    }
    friend bool operator!=(const ContentStamp &a, const ContentStamp &b) { return !(a == b); }
};

// What the file system tells of the file at the path without opening it: which file it is, its size and its
// change times, and whether a write-ahead log lies beside it. Equal stamps that are not racy mean no program
// has written to the file in between.
struct FileStamp
{
    // How long after a change of the file its stamp stays racy: coarser than any local file system's times
    // (FAT keeps two seconds), and far shorter than a person takes between two presses.
    static constexpr qint64 RacyNs = 2'500'000'000;

    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    // A log beside the file takes commits without touching the file itself; a stamp then tells nothing.
    bool besideLog = false;
    // The file changed so shortly before the stamp was taken that a write right after it could leave the
    // times as they are (file systems keep coarse times); such a stamp tells nothing either.
    bool racy = true;
    // Whether a stamp of a file with these times, taken at the time (all in ns since 1970), is racy. A time
    // in the future (another computer's clock) is racy too.
    static bool racyAt(qint64 modifiedNs, qint64 changedNs, qint64 nowNs)
    {
        return nowNs - std::max(modifiedNs, changedNs) < RacyNs;
    }
    bool tellsNothingChangedSince(const FileStamp &earlier) const
    {
        return size >= 0 && !besideLog && !earlier.racy && device == earlier.device &&
               inode == earlier.inode && size == earlier.size && modifiedNs == earlier.modifiedNs &&
               changedNs == earlier.changedNs;
    }
};

class PeopleDatabase : public QObject
{
    Q_OBJECT
public:
    // The table and the columns every store relies on.
    static QString tableName();
    static QStringList columnNames();
    // Makes the index that lets rows be read a page at a time in the order by Person, when missing.
    static QString personIndexStatement();

    // tavrin.db in the per-user data folder of the application "tavrin" (on Linux $XDG_DATA_HOME/tavrin,
    // else ~/.local/share/tavrin with the home folder of the user's account when HOME is unset).
    static QString defaultPath();
    // The path as messages show it.
    static QString shownPath(const QString &path);

    // How long a statement waits for another program's lock before it gives up.
    static constexpr int BusyTimeoutMs = 100;

    // Creates the folder (owner only), the file and the table when missing; an existing file or table is
    // used as it is. Refuses a read-only file or folder (owner-write bit off), a file that is not an SQLite
    // database, a table without the expected columns and a table whose rows cannot be told apart (a view,
    // WITHOUT ROWID); then *error names the file and the reason, and the file is left exactly as it was.
    // Everything is read through SQLite: the file is never opened by other means.
    static bool ensure(const QString &path, QString *error);

    explicit PeopleDatabase(const QString &path, QObject *parent = nullptr);
    ~PeopleDatabase() override;

    // Runs ensure's checks and keeps the connection open.
    bool open(QString *error = nullptr);
    bool isOpen() const;
    void close();
    QString path() const;
    QSqlDatabase connection() const;

    // The name under which rows are told apart (SQLite's rowid, or one of its other names when the table has
    // a column called rowid).
    QString rowKey() const;
    // ID is the table's INTEGER PRIMARY KEY, so SQLite gives a new row its number.
    bool idIsRowKey() const;

    // Makes sure the connection is on the file now at the path. When the path holds nothing usable (no file,
    // an empty file, a database without any table) the file is written again from the still open connection;
    // a file with a table people put there by another program is opened in its place. Either is told once
    // through fileNotice. Fails when the file at the path cannot be used; then nothing may be written, and
    // the connection held stays open, so its contents are not lost.
    bool checkFile(QString *error);
    // Counts the files the connection has been on; it grows when checkFile moves to another file.
    int generation() const;
    // The stamp of the contents now, read without reading any row; invalid when it cannot be read, and then
    // nothing may be taken as unchanged. Take it before reading rows, so a change made meanwhile shows later.
    ContentStamp contentStamp();
    // The file's stamp from the file system alone: a stat of the file and of where its log would be, no
    // query and no lock. Take it before reading rows, so a change made meanwhile shows later.
    FileStamp fileStamp() const;

    // While one lives, statements on the connection give up at once on another program's lock instead of
    // waiting BusyTimeoutMs: for reads on a path that runs for every datagram, which keep what they had.
    class NoWait
    {
    public:
        explicit NoWait(PeopleDatabase *database);
        ~NoWait();
        NoWait(const NoWait &) = delete;
        NoWait &operator=(const NoWait &) = delete;

    private:
        PeopleDatabase *m_database;
    };

    // "what could not be done" in the file, and why, as one sentence.
    QString describe(const QString &what, const QSqlError &error) const;
    static QString reasonOf(const QSqlError &error);
    static bool isBusy(const QSqlError &error);

signals:
    // A sentence for the user: the file was replaced or deleted while the program ran, and what was done.
    void fileNotice(const QString &message);

private:
    struct FileIdentity
    {
        dev_t device = 0;
        ino_t inode = 0;
    };
    enum class Rewrite
    {
        Written,
        Failed,
        PathChanged // another file came to the path meanwhile; nothing was written over it
    };

    bool openConnection(QString *error);
    // Moves to the file at the path; on failure the connection held stays as it was.
    bool adopt(QString *error);
    // Writes the file again over nothing, or over the empty file `replacing`.
    Rewrite writeAgain(const FileIdentity *replacing, QString *error);
    static bool settle(const QString &copy, QString *reason);

    QString m_path;
    QByteArray m_encodedPath;
    QByteArray m_encodedLogPath;
    QString m_connectionName;
    QString m_rowKey;
    bool m_idIsRowKey = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    int m_generation = 0;
    // Prepared once per connection: the stamp is asked for before every announcement.
    std::unique_ptr<QSqlQuery> m_versionQuery;
    std::unique_ptr<QSqlQuery> m_changesQuery;
};

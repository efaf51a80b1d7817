// The copy of the contact file written beside it before it is renamed into place: a name of its own, a lock
// its writer holds while the copy exists, and removing the copies that writers which ended left behind.
#pragma once

#include <QString>

class RewriteCopy
{
public:
    // Reserves a copy beside the file: `file`.rewrite-<pid>-<n>, with the lock file `copy`.lock created and
    // locked. isReserved() is false when that could not be done; error() says why.
    explicit RewriteCopy(const QString &file);
    // Removes the copy and its journal when they are still there (the copy was not renamed into place), then
    // the lock file.
    ~RewriteCopy();
    RewriteCopy(const RewriteCopy &) = delete;
    RewriteCopy &operator=(const RewriteCopy &) = delete;

    bool isReserved() const { return m_lockFd >= 0; }
    QString error() const { return m_error; }
    QString path() const { return m_path; }

    // Removes the copies beside the file, with their journals and lock files, that no running writer holds
    // (on this machine or another one sharing the folder). Returns the names removed; failures to remove are
    // logged and left for the next start.
    static QStringList removeLeftovers(const QString &file);

private:
    QString m_path;
    QString m_lockPath;
    int m_lockFd = -1;
    QString m_error;
};

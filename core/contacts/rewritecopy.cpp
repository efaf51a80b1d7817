// The copy of the contact file written beside it before it is renamed into place: a name of its own, a lock
// its writer holds while the copy exists, and removing the copies that writers which ended left behind.
#include "core/contacts/rewritecopy.h"

#include "core/contacts/contactslog.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QLatin1String LockSuffix(".lock");
const QLatin1String CopyFiles[] = {QLatin1String(""), QLatin1String("-journal"), QLatin1String("-wal"),
                                   QLatin1String("-shm")};

bool unlinkPath(const QString &path)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
}

// The descriptor still names the file at the path: a remover that took the lock before us has not unlinked
// it.
bool stillAtPath(int fd, const QString &path)
{
    struct stat opened;
    struct stat named;
    return ::fstat(fd, &opened) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool removeCopyFiles(const QString &copy, QStringList *removed)
{
    bool ok = true;
    for (const QLatin1String suffix : CopyFiles) {
        const QString name = copy + suffix;
        if (!QFileInfo::exists(name))
            continue;
        if (unlinkPath(name)) {
            if (removed)
                *removed << name;
        } else {
            qCWarning(lcContacts, "The leftover copy %s cannot be removed: %s", qPrintable(name),
                      qPrintable(qt_error_string(errno)));
            ok = false;
        }
    }
    return ok;
}

} // namespace

RewriteCopy::RewriteCopy(const QString &file)
{
    static QAtomicInt counter;
    // A name left by an ended process of the same number is skipped; one in use by a cleaner is too.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString copy =
            QStringLiteral("%1.rewrite-%2-%3").arg(file).arg(::getpid()).arg(counter.fetchAndAddRelaxed(1));
        const QString lock = copy + LockSuffix;
        const int fd =
            ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            m_error = qt_error_string(errno);
            return;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillAtPath(fd, lock)) {
            m_path = copy;
            m_lockPath = lock;
            m_lockFd = fd;
            // Whatever an ended process of the same number left under this name is not ours to keep.
            removeCopyFiles(copy, nullptr);
            return;
        }
        ::close(fd);
    }
    m_error = QStringLiteral("no free name for a copy beside %1").arg(file);
}

RewriteCopy::~RewriteCopy()
{
    if (m_lockFd < 0)
        return;
    removeCopyFiles(m_path, nullptr);
    // Unlinked while still locked, so that a remover that opened it meanwhile finds it no longer at the path.
    unlinkPath(m_lockPath);
    ::close(m_lockFd);
}

QStringList RewriteCopy::removeLeftovers(const QString &file)
{
    const QFileInfo info(file);
    const QDir folder = info.absoluteDir();
    const QRegularExpression pattern(
        QStringLiteral("^%1\\.rewrite-(\\d+)-(\\d+)(?:-journal|-wal|-shm|\\.lock)?$")
            .arg(QRegularExpression::escape(info.fileName())));
    QStringList copies;
    QHash<QString, qint64> writers;
    const QStringList names = folder.entryList({info.fileName() + QStringLiteral(".rewrite-*")},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        const QString copy = folder.filePath(
            QStringLiteral("%1.rewrite-%2-%3").arg(info.fileName(), match.captured(1), match.captured(2)));
        if (!copies.contains(copy)) {
            copies << copy;
            writers.insert(copy, match.captured(1).toLongLong());
        }
    }

    QStringList removed;
    for (const QString &copy : std::as_const(copies)) {
        const QString lock = copy + LockSuffix;
        const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            // Its writer holds the lock for as long as it runs, wherever it runs; the system lets it go at
            // any end, a kill as well.
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillAtPath(fd, lock) &&
                removeCopyFiles(copy, &removed) && unlinkPath(lock))
                removed << lock;
            ::close(fd);
            continue;
        }
        if (errno != ENOENT) {
            qCWarning(lcContacts, "The lock %s of a leftover copy cannot be opened: %s", qPrintable(lock),
                      qPrintable(qt_error_string(errno)));
            continue;
        }
        // A copy without a lock file comes from a version that took none: its writer is told only by its
        // process number, and a process of that number that runs now keeps it.
        const qint64 writer = writers.value(copy);
        if (writer > 0 && pid_t(writer) == writer && ::kill(pid_t(writer), 0) != 0 && errno == ESRCH)
            removeCopyFiles(copy, &removed);
    }
    return removed;
}

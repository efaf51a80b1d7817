// This copy's own key pair and the counter that only grows, both kept in the settings folder.
#include "core/presence/identity.h"

#include "core/presence/presencelog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns an errno value into the system's readable message, used in every error text below.
QString describe(int error)
{
    return qt_error_string(error);
}

// Reads a small file that only this user may read or write; *missing when there is none.
bool readOwnerOnly(const QString &path, qsizetype maxSize, QByteArray *out, bool *missing, QString *error)
{
    *missing = false;
    // The path is shown with the platform's separators in every message this function sets.
    const QString shown = QDir::toNativeSeparators(path);
    // O_NOFOLLOW makes open fail with ELOOP when the last path component is a symbolic link, which
    // gets its own message below. O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is not an error here: *error is left as it was, and the caller decides
        // what to do, as open() does by making a new key.
        if (errno == ENOENT) {
            *missing = true;
            return false;
        }
        *error = errno == ELOOP ? Identity::tr("%1 is a symbolic link, not a file").arg(shown)
                                : Identity::tr("%1 cannot be read: %2").arg(shown, describe(errno));
        return false;
    }
    // The checks run on the open descriptor, so they describe the same file that is then read,
    // whatever the path is made to name later.
    struct stat facts;
    bool ok = false;
    // The first check that fails sets *error and leaves ok false. The checks run in order: the
    // stat works, the file is regular, it belongs to the effective user, it has no group or other
    // bits (0640 fails since 0640 & 077 is 040), and it is no larger than maxSize.
    if (::fstat(fd, &facts) != 0)
        *error = Identity::tr("%1 cannot be read: %2").arg(shown, describe(errno));
    else if (!S_ISREG(facts.st_mode))
        *error = Identity::tr("%1 is not a regular file").arg(shown);
    else if (facts.st_uid != ::geteuid())
        *error = Identity::tr("%1 belongs to another user").arg(shown);
    else if ((facts.st_mode & 077) != 0)
        *error = Identity::tr("%1 may be read or changed by other users (its mode is %2; it must be 600)")
                     .arg(shown)
                     .arg(facts.st_mode & 0777, 3, 8, QLatin1Char('0'));
    else if (facts.st_size > maxSize)
        *error = Identity::tr("%1 is larger than it can be").arg(shown);
    else
        ok = true;
    if (ok) {
        // The buffer is sized from the stat; a file that shrinks before the read makes read return
        // 0.
        out->resize(qsizetype(facts.st_size));
        qsizetype done = 0;
        while (done < out->size()) {
            const ssize_t got = ::read(fd, out->data() + done, std::size_t(out->size() - done));
            // A read cut short by a signal is simply tried again.
            if (got < 0 && errno == EINTR)
                continue;
            // Zero means the file ended before the size the stat gave; EIO is then given as the
            // reason.
            if (got <= 0) {
                *error = Identity::tr("%1 cannot be read: %2").arg(shown, describe(got < 0 ? errno : EIO));
                ok = false;
                break;
            }
            done += got;
        }
    }
    ::close(fd);
    // On any refusal *out may be resized or partly filled; callers wipe it because it may hold key
    // bytes.
    return ok;
}

// Flushes the folder's entry list so that a rename or link just made in it survives a crash; if
// the folder cannot be opened or synced, that is ignored.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes the bytes into a new owner-only file beside the path, on the disk before it takes the path. Without
// replace, a file already at the path stays and the write fails.
bool writeOwnerOnly(const QString &folder, const QString &name, const QByteArray &bytes, bool replace,
                    QString *error)
{
    // The process id and this running count give each temporary its own name, for example
    // .identity.counter.new-4321-1, then -2, so writers in this process and in others never share
    // one.
    static int made = 0;
    const QString path = folder + QLatin1Char('/') + name;
    const QString temporary =
        QStringLiteral("%1/.%2.new-%3-%4").arg(folder, name).arg(::getpid()).arg(++made);
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(path);
    // O_EXCL refuses a temporary that already exists, and O_NOFOLLOW refuses one that is a link.
    const int fd = ::open(from.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // failure keeps the first errno seen; each later step runs only while it is still zero.
    int failure = fd < 0 ? errno : 0;
    if (fd >= 0) {
        // The mode asked for at creation is narrowed by the umask, never widened; this makes it exact.
        if (::fchmod(fd, 0600) != 0)
            failure = errno;
        qsizetype done = 0;
        while (failure == 0 && done < bytes.size()) {
            const ssize_t put = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                failure = errno;
            else
                done += put;
        }
        // The data reaches the disk before any name points to it, so the path never names a partly
        // written file.
        if (failure == 0 && ::fsync(fd) != 0)
            failure = errno;
        // A close error counts only when nothing failed before it.
        if (::close(fd) != 0 && failure == 0)
            failure = errno;
        if (failure == 0) {
            // rename replaces the path in one step. link fails with EEXIST when the path exists,
            // which is how an existing key file is never overwritten.
            if (replace) {
                if (::rename(from.constData(), to.constData()) != 0)
                    failure = errno;
            } else if (::link(from.constData(), to.constData()) != 0) {
                failure = errno;
            }
        }
        ::unlink(from.constData());
    }
    if (failure != 0) {
        *error =
            Identity::tr("%1 cannot be written: %2").arg(QDir::toNativeSeparators(path), describe(failure));
        return false;
    }
    // The folder is synced only after a success.
    syncFolder(folder);
    return true;
}

// Decimal digits and a newline, for example 7048 gives "7048\n"; open() trims the text before
// parsing it.
QByteArray counterText(quint64 value)
{
    return QByteArray::number(value) + '\n';
}

} // namespace

std::unique_ptr<Identity> Identity::open(const QString &folder, QString *error)
{
    QString reason;
    // Every refusal goes through here. It fills *error only when the caller passed one, and it
    // returns a null pointer.
    const auto refuse = [&](const QString &why) {
        if (error)
            *error = Identity::tr("TAVRIN cannot use its key: %1.").arg(why);
        return nullptr;
    };
    if (!Companion::ready())
        return refuse(Identity::tr("the cryptography library does not work on this system"));
    // mkdir makes the folder with mode 0700. mkpath is the fallback, for example when parent
    // folders are missing, and it takes no mode from here.
    if (!QFileInfo::exists(folder) && ::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 &&
        !QDir().mkpath(folder))
        return refuse(Identity::tr("the folder %1 cannot be made").arg(QDir::toNativeSeparators(folder)));

    // The constructor is private, so the object is made with new inside this member rather than
    // with make_unique.
    std::unique_ptr<Identity> identity(new Identity);
    identity->m_folder = folder;
    const QString keyPath = folder + QLatin1Char('/') + keyFileName();
    QByteArray stored;
    bool missing = false;
    // Because maxSize is the key size, the read refuses a longer file; a shorter one is read and
    // refused below. The buffer is wiped before each refusal since it may hold key bytes.
    if (!readOwnerOnly(keyPath, qsizetype(Companion::SecretKeySize), &stored, &missing, &reason) &&
        !missing) {
        sodium_memzero(stored.data(), std::size_t(stored.size()));
        return refuse(reason);
    }
    if (missing) {
        // A libsodium signing secret key is the seed followed by the public key, and only that
        // secret key is stored; the check below relies on this layout.
        crypto_sign_keypair(identity->m_publicKey.data(), identity->m_secretKey.data());
        stored = QByteArray(reinterpret_cast<const char *>(identity->m_secretKey.data()),
                            qsizetype(Companion::SecretKeySize));
        // Without replace, this fails when another file took the path first.
        const bool written = writeOwnerOnly(folder, keyFileName(), stored, false, &reason);
        sodium_memzero(stored.data(), std::size_t(stored.size()));
        if (!written) {
            // Another copy may have made one at the same moment: that one is the key.
            if (!readOwnerOnly(keyPath, qsizetype(Companion::SecretKeySize), &stored, &missing, &reason))
                return refuse(reason);
            // missing is cleared so the other copy's file goes through the check below. After a
            // successful write missing stays true, and the pair just made is used as it is.
            missing = false;
        } else {
            qCInfo(lcPresence).noquote()
                << "made this copy's key pair in" << QDir::toNativeSeparators(keyPath)
                << "; its fingerprint is" << identity->fingerprint();
        }
    }
    if (!missing) {
        if (stored.size() != qsizetype(Companion::SecretKeySize)) {
            sodium_memzero(stored.data(), std::size_t(stored.size()));
            return refuse(Identity::tr("%1 does not hold a key pair").arg(QDir::toNativeSeparators(keyPath)));
        }
        // The file holds the seed and the public key; the key pair made from the seed again must match it.
        Companion::PublicKey derived{};
        // Both keys are derived again from the file's first crypto_sign_SEEDBYTES, which
        // overwrites m_secretKey. The derived public key must equal the file's tail.
        crypto_sign_seed_keypair(derived.data(), identity->m_secretKey.data(),
                                 reinterpret_cast<const unsigned char *>(stored.constData()));
        // sodium_memcmp takes the same time whatever the bytes are.
        const bool matches =
            sodium_memcmp(derived.data(), stored.constData() + crypto_sign_SEEDBYTES, derived.size()) == 0;
        sodium_memzero(stored.data(), std::size_t(stored.size()));
        if (!matches)
            return refuse(Identity::tr("%1 does not hold a key pair").arg(QDir::toNativeSeparators(keyPath)));
        identity->m_publicKey = derived;
    }

    QByteArray counter;
    // A missing counter file leaves m_next at 1. A present one must hold, after trimming, a number
    // below 2^62, or the whole identity is refused.
    if (readOwnerOnly(folder + QLatin1Char('/') + counterFileName(), 32, &counter, &missing, &reason)) {
        bool ok = false;
        const quint64 value = counter.trimmed().toULongLong(&ok);
        if (!ok || value >= (quint64(1) << 62))
            return refuse(Identity::tr("%1 does not hold a counter")
                              .arg(QDir::toNativeSeparators(folder + QLatin1Char('/') + counterFileName())));
        identity->m_next = value;
    } else if (!missing) {
        return refuse(reason);
    }
    // A lost counter file must not bring old values back: the counter never starts behind the clock.
    identity->m_next =
        std::max<quint64>(identity->m_next, quint64(QDateTime::currentMSecsSinceEpoch()) * 1000);
    // With m_reserved equal to m_next, the first nextCounter() writes a new block before it hands
    // out any value.
    identity->m_reserved = identity->m_next;
    return identity;
}

Identity::~Identity()
{
    // The secret key is wiped when the object goes.
    sodium_memzero(m_secretKey.data(), m_secretKey.size());
}

bool Identity::reserve(quint64 upTo, QString *error)
{
    QString reason;
    // m_reserved moves only after the file holds the new bound.
    if (!writeOwnerOnly(m_folder, counterFileName(), counterText(upTo), true, &reason)) {
        if (error)
            *error = reason;
        return false;
    }
    m_reserved = upTo;
    return true;
}

// For example, with m_next and m_reserved both 5000, the first call writes 6024 and returns 5000.
// The next 1023 calls write nothing, and the call at 6024 writes 7048. 0 can only mean failure,
// since m_next starts at 1 or more.
quint64 Identity::nextCounter(QString *error)
{
    // Written before the value is used, so that a crash can skip values but never hand one out twice.
    if (m_next >= m_reserved && !reserve(m_next + CounterBlock, error))
        return 0;
    return m_next++;
}

QByteArray Identity::companion(Companion::Kind kind, const QByteArray &keyUtf8, quint32 intervalSeconds,
                               QString *error)
{
    Companion::Fields fields;
    fields.kind = kind;
    fields.publicKey = m_publicKey;
    fields.nameDigest = Companion::nameDigest(keyUtf8);
    fields.intervalSeconds = intervalSeconds;
    fields.counter = nextCounter(error);
    // A zero counter means the reservation failed, and *error was already set by nextCounter().
    if (fields.counter == 0)
        return QByteArray();
    return Companion::make(fields, m_secretKey);
}

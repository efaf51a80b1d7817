// Tests of this copy's key pair and counter: made once and kept owner-only, refused when anyone else could
// read or change them, and a counter that never hands out a value twice, even after a crash.
#include "core/net/companion.h"
#include "core/presence/identity.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString keyPath(const QTemporaryDir &dir)
{
    return dir.filePath(Identity::keyFileName());
}
QString counterPath(const QTemporaryDir &dir)
{
    return dir.filePath(Identity::counterFileName());
}

// lstat reports a symbolic link's own mode rather than its target's, and the 07777 mask keeps the
// permission, setuid, setgid and sticky bits while dropping the file-type bits. A path that cannot
// be examined gives 0, which never equals the expected 0600 or 0700.
mode_t modeOf(const QString &path)
{
    struct stat facts;
    return ::lstat(QFile::encodeName(path).constData(), &facts) == 0 ? facts.st_mode & 07777 : 0;
}

// Reads the counter as decimal text after trimming the trailing newline. A file that cannot be
// opened, or text that is not a number, gives 0, which fails every check against the large seeded
// values.
quint64 storedCounter(const QTemporaryDir &dir)
{
    QFile file(counterPath(dir));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toULongLong() : 0;
}

// The mode is set with chmod after writing because the mode a new file gets depends on the process
// umask.
void writeFile(const QString &path, const QByteArray &bytes, mode_t mode)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

} // namespace

// Each slot works in its own QTemporaryDir, so no test sees key or counter files left by another.
class TestIdentity : public QObject
{
    Q_OBJECT
private slots:
    void madeOnceOwnerOnlyAndKept()
    {
        QTemporaryDir dir;
        // With the umask cleared, the owner-only modes checked below can only come from Identity
        // itself, not from a restrictive umask.
        const mode_t oldMask = ::umask(0);
        QString error;
        // The tavrin subfolder does not exist yet, so this open must create both the folder and
        // the key file.
        auto first = Identity::open(dir.path() + QStringLiteral("/tavrin"), &error);
        ::umask(oldMask);
        QVERIFY2(first, qPrintable(error));
        const QString folder = dir.path() + QStringLiteral("/tavrin");
        QCOMPARE(modeOf(folder + QLatin1Char('/') + Identity::keyFileName()), mode_t(0600));
        QCOMPARE(modeOf(folder), mode_t(0700));
        // The rows of refusesKeyFilesOthersCouldTouch treat the first 32 of these 64 bytes as the
        // secret part and byte 40 as part of the public half.
        QCOMPARE(QFileInfo(folder + QLatin1Char('/') + Identity::keyFileName()).size(), 64);
        const Companion::PublicKey key = first->publicKey();
        // The first identity is released before reopening, so the second open must read back what
        // the first left on disk.
        first.reset();

        auto again = Identity::open(folder, &error);
        QVERIFY2(again, qPrintable(error));
        QCOMPARE(again->publicKey(), key);
        QVERIFY(again->fingerprint() == Companion::fingerprint(key));
    }

    void companionIsSignedByTheKey()
    {
        QTemporaryDir dir;
        QString error;
        auto identity = Identity::open(dir.path(), &error);
        QVERIFY2(identity, qPrintable(error));
        // The 60 passed here is the interval that must come back as intervalSeconds.
        const QByteArray payload = identity->companion(Companion::Kind::Hello, QByteArrayLiteral(" Ann"), 60);
        Companion::Fields fields;
        QCOMPARE(Companion::parse(payload, &fields), Companion::Parse::Ok);
        QVERIFY(Companion::signatureValid(payload));
        QCOMPARE(fields.publicKey, identity->publicKey());
        QCOMPARE(fields.nameDigest, Companion::nameDigest(QByteArrayLiteral(" Ann")));
        QCOMPARE(fields.intervalSeconds, 60u);
        // The secret part never travels.
        QFile secret(dir.filePath(Identity::keyFileName()));
        QVERIFY(secret.open(QIODevice::ReadOnly));
        QVERIFY(!payload.contains(secret.readAll().left(32)));
    }

    void refusesKeyFilesOthersCouldTouch_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("readable by the group") << "mode 640";
        QTest::newRow("readable by everyone") << "mode 604";
        QTest::newRow("writable by the group") << "mode 620";
        QTest::newRow("executable by others") << "mode 601";
        QTest::newRow("another user's file") << "owner";
        QTest::newRow("a symbolic link to a good key") << "link";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("one byte short") << "short";
        QTest::newRow("public half not of the seed") << "mismatch";
        QTest::newRow("counter file readable by others") << "counter mode";
        QTest::newRow("counter file holding no number") << "counter text";
    }
    void refusesKeyFilesOthersCouldTouch()
    {
        QFETCH(QString, damage);
        QTemporaryDir dir;
        QString error;
        // This first open's temporary is dropped at once. The second open calls nextCounter, which
        // writes the counter file, so the counter rows have a file to damage.
        QVERIFY(Identity::open(dir.path(), &error));
        QVERIFY(Identity::open(dir.path(), &error)->nextCounter() > 0);
        const QString key = keyPath(dir);
        QFile file(key);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray good = file.readAll();
        file.close();

        if (damage.startsWith(QLatin1String("mode "))) {
            // mid(5) drops "mode " and the rest parses as octal, so "640" becomes 0640.
            QCOMPARE(::chmod(QFile::encodeName(key).constData(), damage.mid(5).toUInt(nullptr, 8)), 0);
        } else if (damage == QLatin1String("owner")) {
            if (::geteuid() != 0)
                QSKIP("giving the file to another user needs root");
            QCOMPARE(::chown(QFile::encodeName(key).constData(), 65534, 65534), 0);
        } else if (damage == QLatin1String("link")) {
            // The good key is moved aside and a link to it takes its place, so the contents are
            // valid and only the path is a link.
            QVERIFY(QFile::rename(key, key + QStringLiteral(".real")));
            QVERIFY(QFile::link(key + QStringLiteral(".real"), key));
        } else if (damage == QLatin1String("folder")) {
            QVERIFY(QFile::remove(key));
            QVERIFY(QDir().mkdir(key));
        } else if (damage == QLatin1String("short")) {
            writeFile(key, good.left(63), 0600);
        } else if (damage == QLatin1String("mismatch")) {
            QByteArray bad = good;
            // Flipping the lowest bit of byte 40 leaves the length at 64 but breaks the match
            // between the public half and the seed.
            bad[40] = char(bad[40] ^ 1);
            writeFile(key, bad, 0600);
        } else if (damage == QLatin1String("counter mode")) {
            QCOMPARE(::chmod(QFile::encodeName(counterPath(dir)).constData(), 0644), 0);
        } else if (damage == QLatin1String("counter text")) {
            writeFile(counterPath(dir), "twelve\n", 0600);
        }
        error.clear();
        // A refusal must name the cause with the fixed prefix and the folder, so a user knows
        // which files to look at.
        QVERIFY(!Identity::open(dir.path(), &error));
        QVERIFY2(error.startsWith(QLatin1String("TAVRIN cannot use its key:")), qPrintable(error));
        QVERIFY2(error.contains(dir.path()), qPrintable(error));
        // Nothing was written over what is there.
        if (damage.startsWith(QLatin1String("mode ")))
            QCOMPARE(modeOf(key), mode_t(damage.mid(5).toUInt(nullptr, 8)));
    }

    void counterOnlyGrowsAcrossRuns()
    {
        QTemporaryDir dir;
        QString error;
        // Far ahead of the clock, so that only the stored value can carry the counter on.
        writeFile(counterPath(dir), "4000000000000000000\n", 0600);
        quint64 last = 0;
        // Each run reopens the folder while last carries over, so every value must exceed all
        // values handed out in earlier runs, not just in its own run.
        for (int run = 0; run < 3; ++run) {
            auto identity = Identity::open(dir.path(), &error);
            QVERIFY2(identity, qPrintable(error));
            for (int i = 0; i < 5; ++i) {
                const quint64 value = identity->nextCounter(&error);
                QVERIFY2(value > last, qPrintable(QStringLiteral("%1 after %2").arg(value).arg(last)));
                QVERIFY(value >= 4000000000000000000ULL);
                // Kept before it was handed out: a crash right now cannot bring it back.
                QVERIFY(storedCounter(dir) > value);
                last = value;
            }
            // The run ends without any goodbye to the file, as a crash would.
        }
    }

    void counterWrittenAheadInBlocks()
    {
        QTemporaryDir dir;
        QString error;
        writeFile(counterPath(dir), "4000000000000000000\n", 0600);
        auto identity = Identity::open(dir.path(), &error);
        QVERIFY(identity);
        const quint64 first = identity->nextCounter();
        const quint64 stored = storedCounter(dir);
        // With a block of N, the first call returns v and stores v+N. Calls 2 to N return v+1 to
        // v+N-1 with no write. Call N+1 returns v+N, the stored value, and stores v+2N.
        QCOMPARE(stored, first + Identity::CounterBlock);
        for (quint64 i = 1; i < Identity::CounterBlock; ++i)
            identity->nextCounter();
        QCOMPARE(storedCounter(dir), stored);
        QCOMPARE(identity->nextCounter(), stored);
        QCOMPARE(storedCounter(dir), stored + Identity::CounterBlock);
        // Rewriting the counter must keep it owner-only, or the next open would refuse it.
        QCOMPARE(modeOf(counterPath(dir)), mode_t(0600));
    }

    void counterRefusesWhenItCannotBeKept()
    {
        QTemporaryDir dir;
        QString error;
        auto identity = Identity::open(dir.path(), &error);
        QVERIFY(identity);
        // A folder in the counter file's place cannot be replaced, not even by root.
        QVERIFY(QDir().mkpath(counterPath(dir) + QStringLiteral("/in-the-way")));
        // Zero is the failure value, and the error must name the counter file.
        QCOMPARE(identity->nextCounter(&error), quint64(0));
        QVERIFY2(error.contains(Identity::counterFileName()), qPrintable(error));
        // No signed payload may be made without a counter that could be kept.
        QVERIFY(identity->companion(Companion::Kind::Hello, QByteArrayLiteral(" Ann"), 0).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestIdentity)
#include "tst_identity.moc"

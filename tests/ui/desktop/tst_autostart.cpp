// Tests of the start-at-login entry: written, read back, switched off by the session, removed.
#include "ui/desktop/autostart.h"

#include "testsupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {
// Returns the file's bytes decoded as UTF-8, or an empty string when it cannot be opened, so a
// missing entry makes the later contains checks fail with an empty text instead of stopping the
// test.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// desktop-file-validate's verdict on an entry: empty when it finds nothing wrong.
QString validate(const QString &path)
{
    QProcess validator;
    validator.start(QStringLiteral("desktop-file-validate"), {path});
    // A validator that cannot start or runs past 30 seconds gives a non-empty verdict that names
    // the reason, so the caller's check fails with that message rather than passing.
    if (!validator.waitForFinished(30000))
        return QStringLiteral("desktop-file-validate did not run: ") + validator.errorString();
    // Output and error are joined because a complaint may come on either stream; only exit status
    // 0 with nothing but whitespace printed counts as no complaint, so a warning printed with
    // status 0 still fails the test.
    const QString said =
        QString::fromLocal8Bit(validator.readAllStandardOutput() + validator.readAllStandardError());
    return validator.exitCode() == 0 && said.trimmed().isEmpty() ? QString() : said;
}

// Looks the tool up on PATH, so machines without desktop-file-validate can skip the external check
// instead of failing it.
bool haveValidator()
{
    return !QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty();
}
} // namespace

// Each slot writes entries into its own temporary folder, so no test touches the real autostart
// folder of the account running the tests.
class TestAutostart : public QObject
{
    Q_OBJECT

private slots:
    void followsXdgConfigHome();
    void writtenAndRemoved();
    void execLineQuotesTheProgram_data();
    void execLineQuotesTheProgram();
    void entrySwitchedOffBySessionIsNotEnabled();
    void unwritableFolderIsReported();
};

// The variable is put back before the comparison, because a failing QCOMPARE returns at once and
// would otherwise leave it pointing at a removed temporary folder for the later tests.
void TestAutostart::followsXdgConfigHome()
{
    QTemporaryDir dir;
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    const QString folder = Autostart::defaultFolder();
    qputenv("XDG_CONFIG_HOME", old);
    QCOMPARE(folder, dir.path() + QStringLiteral("/autostart"));
}

void TestAutostart::writtenAndRemoved()
{
    QTemporaryDir dir;
    // The folder does not exist yet on a fresh account.
    const QString folder = dir.filePath(QStringLiteral("config/autostart"));
    // The entry path is only computed here; nothing is written yet, so isEnabled is false until
    // setEnabled(true) creates both missing folders and the file.
    Autostart autostart(folder);
    QCOMPARE(autostart.entryPath(), folder + QStringLiteral("/net.tavrin.Tavrin.desktop"));
    QVERIFY(!autostart.isEnabled());

    QString error;
    QVERIFY2(autostart.setEnabled(true, &error), qPrintable(error));
    QVERIFY(autostart.isEnabled());
    const QString text = readAll(autostart.entryPath());
    // The newline on each side means the key must fill a whole line, so a line such as
    // "Exec=tavrin --tray --other" would not pass.
    QVERIFY2(text.contains(QStringLiteral("\nExec=tavrin --tray\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("\nTryExec=tavrin\n")), qPrintable(text));
    QVERIFY2(text.startsWith(QStringLiteral("[Desktop Entry]\n")), qPrintable(text));
    TAVRIN_SKIP_UNLESS(haveValidator(),
                       "desktop-file-validate is missing (Debian package desktop-file-utils)");
    const QString verdict = validate(autostart.entryPath());
    QVERIFY2(verdict.isEmpty(), qPrintable(verdict));

    // Switching on twice leaves one entry; switching off removes it, also when it is already gone.
    QVERIFY2(autostart.setEnabled(true, &error), qPrintable(error));
    // Hidden files are listed too, so a temporary or backup file left beside the entry by the
    // second write would fail the comparison.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("net.tavrin.Tavrin.desktop")});
    QVERIFY2(autostart.setEnabled(false, &error), qPrintable(error));
    QVERIFY(!QFileInfo::exists(autostart.entryPath()));
    QVERIFY(!autostart.isEnabled());
    QVERIFY2(autostart.setEnabled(false, &error), qPrintable(error));
}

// Each row gives the program passed to Autostart and the Exec and TryExec lines expected verbatim;
// Exec adds quotes only where the path needs them, and TryExec is never quoted.
void TestAutostart::execLineQuotesTheProgram_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("execLine");
    QTest::addColumn<QString>("tryExecLine");

    QTest::newRow("name in PATH") << QStringLiteral("tavrin") << QStringLiteral("Exec=tavrin --tray")
                                  << QStringLiteral("TryExec=tavrin");
    QTest::newRow("plain path") << QStringLiteral("/usr/bin/tavrin")
                                << QStringLiteral("Exec=/usr/bin/tavrin --tray")
                                << QStringLiteral("TryExec=/usr/bin/tavrin");
    // Example: a path with a space is quoted in Exec so the space does not split the command,
    // while TryExec keeps it bare because the whole rest of the line is the value.
    QTest::newRow("space") << QStringLiteral("/home/ann/my programs/tavrin")
                           << QStringLiteral("Exec=\"/home/ann/my programs/tavrin\" --tray")
                           << QStringLiteral("TryExec=/home/ann/my programs/tavrin");
    // Inside quotes $ and " take a backslash, and every backslash is doubled once more for the value.
    QTest::newRow("dollar and quote")
        << QStringLiteral("/opt/$x/\"t\"") << QStringLiteral("Exec=\"/opt/\\\\$x/\\\\\"t\\\\\"\" --tray")
        << QStringLiteral("TryExec=/opt/$x/\"t\"");
    // Example: for /opt/a\b, quoting turns the backslash into two and value escaping doubles that
    // to four, giving Exec="/opt/a\\\\b" --tray; TryExec gets only value escaping, giving
    // /opt/a\\b.
    QTest::newRow("backslash") << QStringLiteral("/opt/a\\b")
                               << QStringLiteral("Exec=\"/opt/a\\\\\\\\b\" --tray")
                               << QStringLiteral("TryExec=/opt/a\\\\b");
}

void TestAutostart::execLineQuotesTheProgram()
{
    QFETCH(QString, program);
    QFETCH(QString, execLine);
    QFETCH(QString, tryExecLine);

    QTemporaryDir dir;
    // The second argument replaces the program name written into the entry; the folder here is the
    // temporary folder itself, which already exists.
    Autostart autostart(dir.path(), program);
    QString error;
    QVERIFY2(autostart.setEnabled(true, &error), qPrintable(error));
    // Splitting on newlines makes each expected line match a whole line of the file exactly.
    const QStringList lines = readAll(autostart.entryPath()).split(QLatin1Char('\n'));
    QVERIFY2(lines.contains(execLine), qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY2(lines.contains(tryExecLine), qPrintable(lines.join(QLatin1Char('\n'))));
    TAVRIN_SKIP_UNLESS(haveValidator(),
                       "desktop-file-validate is missing (Debian package desktop-file-utils)");
    const QString verdict = validate(autostart.entryPath());
    QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
}

// Desktop settings switch an entry off by marking it rather than removing it.
void TestAutostart::entrySwitchedOffBySessionIsNotEnabled()
{
    QTemporaryDir dir;
    Autostart autostart(dir.path());
    QString error;
    QVERIFY2(autostart.setEnabled(true, &error), qPrintable(error));
    // Each mark is appended to the entry rewritten by the previous setEnabled(true), so the second
    // pass checks the GNOME key on its own without Hidden=true left over from the first.
    for (const char *mark : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        QFile file(autostart.entryPath());
        QVERIFY(file.open(QIODevice::Append));
        file.write(QByteArray(mark) + '\n');
        file.close();
        QVERIFY2(!autostart.isEnabled(), mark);
        // Switching on again writes a fresh entry.
        QVERIFY2(autostart.setEnabled(true, &error), qPrintable(error));
        QVERIFY(autostart.isEnabled());
        QVERIFY(!readAll(autostart.entryPath()).contains(QString::fromLatin1(mark)));
    }
}

void TestAutostart::unwritableFolderIsReported()
{
    QTemporaryDir dir;
    // A file where the folder should be stops even root.
    const QString blocker = dir.filePath(QStringLiteral("autostart"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    // Making the autostart folder fails because a plain file already has its name, so the test
    // does not depend on file permissions.
    Autostart autostart(blocker);
    QString error;
    QVERIFY(!autostart.setEnabled(true, &error));
    // The error must name the entry path, and a failed write must not leave anything that
    // isEnabled would report as on.
    QVERIFY2(error.contains(autostart.entryPath()), qPrintable(error));
    QVERIFY(!autostart.isEnabled());
}

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"

// Tests of the command line, run against the real program: statuses, printed texts, and what is left behind.
#include "testsupport.h"

#include <QDir>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>

namespace {
// Limits every wait on the program: for it to end, for its socket to appear, and in cleanup for a
// terminated copy to exit.
constexpr int StartTimeoutMs = 15000;

// A UDP port nobody holds right now (there is a small window in which another program could take it).
quint16 freePort()
{
    // Binding port 0 lets the system choose an unused port; the probe closes on return, freeing
    // the port for the program, and 0 marks failure, which callers check.
    QUdpSocket probe;
    if (!probe.bind(QHostAddress::LocalHost, 0))
        return 0;
    return probe.localPort();
}

// Entries of a folder, hidden ones included.
QStringList entries(const QString &folder)
{
    // NoDotAndDotDot keeps "." and ".." out, so a folder with nothing in it gives an empty list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}
} // namespace

// Runs the built program as a separate process with a clean environment and compares exit status,
// printed text and the files it leaves in the temporary home, work and runtime folders.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void printsAndEndsBeforeTouchingAnything_data();
    void printsAndEndsBeforeTouchingAnything();
    void ownPortAndDatabaseMakeAnIndependentCopy();
    void helpThatCannotBeWrittenIsAFailure();
    void speaksTheUsersLanguage_data();
    void speaksTheUsersLanguage();

private:
    // A process of the real program with a fresh HOME and session folders inside m_dir, in the language of
    // the locale `lang` whatever the machine's own is.
    QProcess *program(const QStringList &arguments, const QString &runtimeDir, bool withDisplay,
                      const QString &lang = QStringLiteral("C.UTF-8"));
    // home, work and runtime (owner only, or Qt looks for another one).
    bool makeFolders();

    // Replaced in init before every test function and data row, which gives each run fresh, empty
    // folders; the previous QTemporaryDir is destroyed when the pointer is reassigned.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCommandLine::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
}

// Every process from program() has this object as parent, so findChildren finds them all; running
// copies are asked to end, killed if they do not within the timeout, and deleted, so no copy keeps
// a port or socket into the next test.
void TestCommandLine::cleanup()
{
    for (QProcess *process : findChildren<QProcess *>()) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(StartTimeoutMs))
                process->kill();
            process->waitForFinished();
        }
        delete process;
    }
}

// mkpath succeeds on folders that already exist; any failure returns false, which callers pass to
// QVERIFY.
bool TestCommandLine::makeFolders()
{
    for (const QString &folder :
         {QStringLiteral("home"), QStringLiteral("runtime"), QStringLiteral("work")}) {
        if (!QDir(m_dir->path()).mkpath(folder))
            return false;
    }
    return QFile::setPermissions(m_dir->filePath(QStringLiteral("runtime")),
                                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QProcess *TestCommandLine::program(const QStringList &arguments, const QString &runtimeDir, bool withDisplay,
                                   const QString &lang)
{
    // The test object as parent is what lets cleanup find and stop this process.
    auto *process = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without the display variables no window can open unless withDisplay asks for one; without
    // the XDG folders every default path falls under the fresh HOME; without LANGUAGE, LC_ALL and
    // LC_MESSAGES, which take precedence over LANG, the language comes from LANG alone.
    for (const char *name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
          "XDG_CACHE_HOME", "XDG_STATE_HOME", "QT_LOGGING_RULES", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LANG"), lang);
    env.insert(QStringLiteral("HOME"), m_dir->filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    // The offscreen platform lets copies that build their interface run without any real display.
    if (withDisplay)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(m_dir->filePath(QStringLiteral("work")));
    process->setProgram(QStringLiteral(TAVRIN_BINARY));
    process->setArguments(arguments);
    return process;
}

void TestCommandLine::printsAndEndsBeforeTouchingAnything_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    // Matched against the whole of standard output and of standard error.
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    // A regular expression: the brackets are escaped, \S* allows a directory before the program
    // name, and the .* parts let the three options appear anywhere in the output as long as they
    // come in this order.
    const QString usage = QStringLiteral("Usage: \\S*tavrin \\[options\\]\n.*--tray.*--database <file>.*"
                                         "--port <number>.*");
    // Dots in the version are escaped, so a version of 1.2 does not also match the output 1x2.
    const QString version = QStringLiteral("tavrin ") +
                            QStringLiteral(TAVRIN_VERSION).replace(QLatin1Char('.'), QLatin1String("\\.")) +
                            QStringLiteral("\n");
    // One line, and where the options are told; never the whole help.
    const auto wrong = [](const QString &line) -> QString {
        // The line passed in must already be a pattern; this adds the program prefix and the hint,
        // whose final period is escaped.
        return QStringLiteral("tavrin: ") + line +
               QStringLiteral("\nTry 'tavrin --help' for more information\\.\n");
    };

    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << usage << QString();
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << 0 << usage << QString();
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0 << version << QString();
    QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << 0 << version << QString();
    // --version ends the run even when other valid options surround it, so --port 4000 here must
    // not start anything.
    QTest::newRow("--version with other options")
        << QStringList{QStringLiteral("--tray"), QStringLiteral("--version"), QStringLiteral("--port"),
                       QStringLiteral("4000")}
        << 0 << version << QString();
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << 2 << QString()
                                    << wrong(QStringLiteral("Unknown option 'bogus'\\."));
    // An unknown option outweighs --help: status 2, nothing on standard output, and only the short
    // hint on standard error.
    QTest::newRow("unknown option beside --help")
        << QStringList{QStringLiteral("--help"), QStringLiteral("--bogus")} << 2 << QString()
        << wrong(QStringLiteral("Unknown option 'bogus'\\."));
    // --help-all is refused like any other unknown option.
    QTest::newRow("Qt's --help-all") << QStringList{QStringLiteral("--help-all")} << 2 << QString()
                                     << wrong(QStringLiteral("Unknown option 'help-all'\\."));
    QTest::newRow("argument") << QStringList{QStringLiteral("people.db")} << 2 << QString()
                              << wrong(QStringLiteral("Unexpected argument 'people\\.db'\\."));
    // Qt's own options, with one dash as Qt documents them, are taken (the application object reads them).
    QTest::newRow("Qt's -platform") << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb"),
                                                   QStringLiteral("--version")}
                                    << 0 << version << QString();
    QTest::newRow("Qt's -display and -style=")
        << QStringList{QStringLiteral("-display"), QStringLiteral(":9"), QStringLiteral("-style=fusion"),
                       QStringLiteral("-reverse"), QStringLiteral("-v")}
        << 0 << version << QString();
    // A Qt option that takes a value is checked for that value like the program's own --port.
    QTest::newRow("Qt's -platform without value")
        << QStringList{QStringLiteral("-platform")} << 2 << QString()
        << wrong(QStringLiteral("Missing value after '-platform'\\."));
    QTest::newRow("unknown one-dash word") << QStringList{QStringLiteral("-bogus")} << 2 << QString()
                                           << wrong(QStringLiteral("Unknown option 'bogus'\\."));
    QTest::newRow("--port without value") << QStringList{QStringLiteral("--port")} << 2 << QString()
                                          << wrong(QStringLiteral("Missing value after '--port'\\."));
    // Rejected port texts: zero and 65536 lie outside 1 to 65535, signs, a trailing letter, the
    // empty text and a leading space are refused, and 99999999999 is larger than 4294967295; each
    // is run through escape so the empty and space rows still build a valid pattern.
    for (const char *port : {"0", "65536", "-1", "+80", "12a", "", " 80", "99999999999"}) {
        QTest::addRow("--port '%s'", port)
            << QStringList{QStringLiteral("--port"), QString::fromLatin1(port)} << 2 << QString()
            << wrong(QStringLiteral("'%1' is not a UDP port \\(1 to 65535\\)\\.")
                         .arg(QRegularExpression::escape(QString::fromLatin1(port))));
    }
    QTest::newRow("--port twice") << QStringList{QStringLiteral("--port=4000"), QStringLiteral("--port=4001")}
                                  << 2 << QString()
                                  << wrong(QStringLiteral("Option 'port' is given more than once\\."));
    QTest::newRow("--database empty")
        << QStringList{QStringLiteral("--database"), QString()} << 2 << QString()
        << wrong(QStringLiteral("The contact file name is empty\\."));
    // Refused as a contact file; the end of the test also checks that no -journal file appeared
    // beside /dev/null.
    QTest::newRow("--database a device")
        << QStringList{QStringLiteral("--database"), QStringLiteral("/dev/null")} << 2 << QString()
        << wrong(QStringLiteral("/dev/null is not a file that can hold contacts\\."));
    // "." resolves to the work folder, because each process runs there.
    QTest::newRow("--database a folder")
        << QStringList{QStringLiteral("--database=.")} << 2 << QString()
        << wrong(QStringLiteral("\\. is not a file that can hold contacts\\."));
    QTest::newRow("--database twice")
        << QStringList{QStringLiteral("--database=a.db"), QStringLiteral("--database=b.db")} << 2 << QString()
        << wrong(QStringLiteral("Option 'database' is given more than once\\."));
}

// No display is there, so a window would make the program fail; a running copy listens but is not called.
void TestCommandLine::printsAndEndsBeforeTouchingAnything()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    const QString runtimeDir = m_dir->filePath(QStringLiteral("runtime"));
    QVERIFY(makeFolders());
    // A fake running copy listens at tavrin.socket; if the program tried to reach a running copy,
    // the connection would wait here and the check near the end would fail.
    QLocalServer runningCopy;
    QVERIFY2(runningCopy.listen(runtimeDir + QStringLiteral("/tavrin.socket")),
             qPrintable(runningCopy.errorString()));

    QProcess *process = program(arguments, runtimeDir, false);
    process->start();
    // The program must end by itself; one that tried to open a window without a display, or kept
    // running, fails here instead of hanging the test.
    QVERIFY2(process->waitForFinished(StartTimeoutMs), "the program did not end by itself");
    const QString stdOut = QString::fromLocal8Bit(process->readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(process->readAllStandardError());
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    // anchoredPattern makes the pattern cover the whole output and DotMatchesEverythingOption lets
    // .* cross lines, so an empty expected string demands empty output.
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(out),
                                QRegularExpression::DotMatchesEverythingOption)
                 .match(stdOut)
                 .hasMatch(),
             qPrintable(QStringLiteral("standard output:\n") + stdOut));
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(err),
                                QRegularExpression::DotMatchesEverythingOption)
                 .match(stdErr)
                 .hasMatch(),
             qPrintable(QStringLiteral("standard error:\n") + stdErr));
    // The texts are compared before the status, so a wrong status fails after the printed output
    // has already been checked and shown.
    QCOMPARE(process->exitCode(), status);

    QCOMPARE(entries(m_dir->filePath(QStringLiteral("home"))), QStringList());
    QCOMPARE(entries(m_dir->filePath(QStringLiteral("work"))), QStringList());
    // Home and work must stay empty and the runtime folder must hold only the fake copy's socket,
    // so no files were created before the program ended.
    QCOMPARE(entries(runtimeDir), QStringList{QStringLiteral("tavrin.socket")});
    // A timeout of 0 only checks for a pending connection without waiting.
    QVERIFY2(!runningCopy.waitForNewConnection(0), "the program called the running copy");
    QVERIFY2(!QFileInfo::exists(QStringLiteral("/dev/null-journal")), "a journal was left beside /dev/null");
}

// A copy on its own port with its own file runs beside another copy, and a second start on the same port
// hands over to the copy already there.
void TestCommandLine::ownPortAndDatabaseMakeAnIndependentCopy()
{
    const QString runtimeDir = m_dir->filePath(QStringLiteral("runtime"));
    QVERIFY(makeFolders());
    const quint16 firstPort = freePort();
    QVERIFY(firstPort != 0);

    // A relative name is taken from the working folder, and missing folders are made.
    QProcess *first = program({QStringLiteral("--port"), QString::number(firstPort),
                               QStringLiteral("--database"), QStringLiteral("new/first.db")},
                              runtimeDir, true);
    // The relative name new/first.db is resolved in the work folder, where neither the folder nor
    // the file exists yet.
    first->start();
    QVERIFY2(first->waitForStarted(), qPrintable(first->errorString()));
    const QString firstFile = m_dir->filePath(QStringLiteral("work/new/first.db"));
    // The port is part of the socket name, which is how copies on different ports share one
    // runtime folder.
    const QString firstSocket = runtimeDir + QStringLiteral("/tavrin-%1.socket").arg(firstPort);
    // Polls until the socket exists or the timeout runs out; the program's error output becomes
    // the failure message.
    QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo::exists(firstSocket), first->readAllStandardError().constData(),
                              StartTimeoutMs);
    QVERIFY(QFileInfo::exists(firstFile));
    // With --database given, the default file under HOME must not be created.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("home/.local/share/tavrin/tavrin.db"))));
    QUdpSocket taken;
    // DontShareAddress makes the bind fail while the running copy holds the port, so a failed bind
    // shows the copy really took it.
    QVERIFY2(!taken.bind(QHostAddress::Any, firstPort, QUdpSocket::DontShareAddress),
             "the copy does not hold the port it was given");

    // Same port: the running copy is asked to come forward, and the new start ends at once.
    QProcess *again =
        program({QStringLiteral("--port"), QString::number(firstPort), QStringLiteral("--database"),
                 m_dir->filePath(QStringLiteral("work/other.db"))},
                runtimeDir, true);
    // Status 0 and no other.db: the new start reached the running copy on the same port and ended
    // before opening its own contact file.
    again->start();
    QVERIFY(again->waitForFinished(StartTimeoutMs));
    QCOMPARE(again->exitCode(), 0);
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("work/other.db"))));

    // Another port: a second copy runs beside the first.
    const quint16 secondPort = freePort();
    // The first copy holds firstPort, so the system should offer a different one; the check guards
    // the test against a reused number.
    QVERIFY(secondPort != 0 && secondPort != firstPort);
    QProcess *second =
        program({QStringLiteral("--port"), QString::number(secondPort), QStringLiteral("--database"),
                 m_dir->filePath(QStringLiteral("work/second.db"))},
                runtimeDir, true);
    second->start();
    QTRY_VERIFY_WITH_TIMEOUT(
        QFileInfo::exists(runtimeDir + QStringLiteral("/tavrin-%1.socket").arg(secondPort)), StartTimeoutMs);
    QVERIFY(QFileInfo::exists(m_dir->filePath(QStringLiteral("work/second.db"))));
    // Both copies must still be running after the second one has started.
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(second->state(), QProcess::Running);
}

// The usage text and the program's own complaints come in the user's language.
// A full disk or a closed pipe: the help did not reach its reader, so the program must not report success.
void TestCommandLine::helpThatCannotBeWrittenIsAFailure()
{
    // On Linux, /dev/full is a device on which every write fails for lack of space.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full on this system");
    QVERIFY(makeFolders());
    QProcess *process =
        program({QStringLiteral("--help")}, m_dir->filePath(QStringLiteral("runtime")), false);
    // Standard output goes to /dev/full, so printing the help fails; status 1 keeps this failure
    // apart from the status 2 of a wrong command line.
    process->setStandardOutputFile(QStringLiteral("/dev/full"));
    process->start();
    QVERIFY2(process->waitForFinished(StartTimeoutMs), "the program did not end by itself");
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 1);
    const QString stdErr = QString::fromLocal8Bit(process->readAllStandardError());
    // Only the start is compared, because the rest is the system's error text.
    QVERIFY2(stdErr.startsWith(QStringLiteral("tavrin: Cannot write to standard output: ")),
             qPrintable(stdErr));
}

void TestCommandLine::speaksTheUsersLanguage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    // Rows for the German locale: out must appear somewhere in standard output, and err must begin
    // standard error.
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0
                            << QStringLiteral("Sagt Ihren Kontakten, wann Sie an Ihrem Computer sind")
                            << QString();
    QTest::newRow("--help: value names")
        << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("--port <Zahl>") << QString();
    // The German rows use the quotation marks U+201E and U+201C around the quoted text.
    QTest::newRow("--port 0") << QStringList{QStringLiteral("--port"), QStringLiteral("0")} << 2 << QString()
                              << QStringLiteral("tavrin: \u201e0\u201c ist kein UDP-Port (1 bis 65535).\n"
                                                "Weitere Informationen mit \u201etavrin --help\u201c.\n");
    // Only the first line is given, so the check does not depend on what follows it.
    QTest::newRow("argument") << QStringList{QStringLiteral("people.db")} << 2 << QString()
                              << QStringLiteral("tavrin: Unerwartetes Argument \u201epeople.db\u201c.\n");
}

void TestCommandLine::speaksTheUsersLanguage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    const QString runtimeDir = m_dir->filePath(QStringLiteral("runtime"));
    QVERIFY(makeFolders());
    // The German locale is selected through LANG alone, because program() removes the variables
    // that would take precedence over it.
    QProcess *process = program(arguments, runtimeDir, false, QStringLiteral("de_DE.UTF-8"));
    process->start();
    QVERIFY2(process->waitForFinished(StartTimeoutMs), "the program did not end by itself");
    // The output is decoded as UTF-8, which the child's locale asks for, instead of the test's own
    // local encoding, which may not be UTF-8.
    const QString stdOut = QString::fromUtf8(process->readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(process->readAllStandardError());
    QCOMPARE(process->exitCode(), status);
    // Only the line meant is sought: the usage text after an error mixes Qt's texts with the program's.
    QVERIFY2(out.isEmpty() || stdOut.contains(out),
             qPrintable(QStringLiteral("standard output:\n") + stdOut));
    QVERIFY2(err.isEmpty() || stdErr.startsWith(err),
             qPrintable(QStringLiteral("standard error:\n") + stdErr));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"

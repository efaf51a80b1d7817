// The program's command line: its options, --help, --version and what a wrong option says.
#include "ui/desktop/commandline.h"

#include "ui/desktop/appinfo.h"
#include "ui/desktop/translations.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace {
constexpr int UsageErrorStatus = 2;

CommandLineOutcome usageError(const QString &message, const QString &usage)
{
    CommandLineOutcome outcome;
    outcome.exitStatus = UsageErrorStatus;
    outcome.standardError =
        QCoreApplication::applicationName() + QStringLiteral(": ") + message + QLatin1Char('\n') + usage;
    return outcome;
}

void print(FILE *stream, const QString &text)
{
    if (text.isEmpty())
        return;
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}
} // namespace

CommandLineOutcome parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QCoreApplication::translate("CommandLine",
                                    "Tells your contacts when you are at your computer, and you "
                                    "when they are, over UDP port %1.")
            .arg(PresencePort));
    // Not Qt's own help option: its --help-all would list Qt's options, which this program does not take.
    const QCommandLineOption helpOption(
        {QStringLiteral("h"), QStringLiteral("help")},
        QCoreApplication::translate("CommandLine", "Print these options and end."));
    const QCommandLineOption versionOption(
        {QStringLiteral("v"), QStringLiteral("version")},
        QCoreApplication::translate("CommandLine", "Print the version and end."));
    const QCommandLineOption trayOption(
        QStringLiteral("tray"),
        QCoreApplication::translate("CommandLine",
                                    "Start hidden in the system tray (minimized where there is "
                                    "no tray)."));
    const QCommandLineOption databaseOption(
        QStringLiteral("database"),
        QCoreApplication::translate("CommandLine", "Use this contact file instead of the usual one; it is "
                                                   "created when missing."),
        QCoreApplication::translate("CommandLine", "file"));
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QCoreApplication::translate("CommandLine",
                                    "Listen on and send to this UDP port instead of %1; every copy "
                                    "that is to meet must use the same port.")
            .arg(PresencePort),
        QCoreApplication::translate("CommandLine", "number"));
    parser.addOptions({helpOption, versionOption, trayOption, databaseOption, portOption});

    const QString usage = parser.helpText();
    if (!parser.parse(arguments))
        return usageError(parser.errorText(), usage);

    CommandLineOutcome outcome;
    if (parser.isSet(helpOption)) {
        outcome.exitStatus = 0;
        outcome.standardOutput = usage;
        return outcome;
    }
    if (parser.isSet(versionOption)) {
        outcome.exitStatus = 0;
        outcome.standardOutput = QCoreApplication::applicationName() + QLatin1Char(' ') +
                                 QCoreApplication::applicationVersion() + QLatin1Char('\n');
        return outcome;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return usageError(QCoreApplication::translate("CommandLine", "Unexpected argument '%1'.")
                              .arg(parser.positionalArguments().constFirst()),
                          usage);
    }
    // A repeated option would leave it unclear which value counts.
    for (const QString &name : {QStringLiteral("database"), QStringLiteral("port")}) {
        if (parser.values(name).size() > 1)
            return usageError(
                QCoreApplication::translate("CommandLine", "Option '%1' is given more than once.").arg(name),
                usage);
    }

    outcome.options.tray = parser.isSet(trayOption);
    if (parser.isSet(databaseOption)) {
        const QString file = parser.value(databaseOption);
        if (file.isEmpty())
            return usageError(QCoreApplication::translate("CommandLine", "The contact file name is empty."),
                              usage);
        outcome.options.databasePath = QDir::current().absoluteFilePath(file);
        // A device, a pipe or a folder is never a contact file; a missing file is created.
        struct stat info;
        if (::stat(QFile::encodeName(outcome.options.databasePath).constData(), &info) == 0 &&
            !S_ISREG(info.st_mode))
            return usageError(
                QCoreApplication::translate("CommandLine", "%1 is not a file that can hold contacts.")
                    .arg(QDir::toNativeSeparators(file)),
                usage);
    }
    if (parser.isSet(portOption)) {
        const QString text = parser.value(portOption);
        // Digits only: toUInt() alone would also take spaces and signs around them.
        const bool digits = !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
        bool ok = false;
        const uint port = text.toUInt(&ok);
        if (!digits || !ok || port < 1 || port > 65535)
            return usageError(
                QCoreApplication::translate("CommandLine", "'%1' is not a UDP port (1 to 65535).").arg(text),
                usage);
        outcome.options.port = static_cast<quint16>(port);
    }
    return outcome;
}

std::optional<int> handleCommandLine(int argc, char **argv, StartOptions *options)
{
    // A display-free application object: --help and --version must work where no window can open.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrin"));
    QCoreApplication::setApplicationVersion(AppInfo::version());
    installTranslations(&app, QLocale::system());
    const CommandLineOutcome outcome = parseCommandLine(QCoreApplication::arguments());
    print(stdout, outcome.standardOutput);
    print(stderr, outcome.standardError);
    *options = outcome.options;
    return outcome.exitStatus;
}

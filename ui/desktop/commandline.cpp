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
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {
constexpr int UsageErrorStatus = 2;

constexpr int WriteErrorStatus = 1;

// One line saying what is wrong, and where the options are told.
CommandLineOutcome usageError(const QString &message)
{
    const QString name = QCoreApplication::applicationName();
    CommandLineOutcome outcome;
    outcome.exitStatus = UsageErrorStatus;
    outcome.standardError =
        name + QStringLiteral(": ") + message + QLatin1Char('\n') +
        QCoreApplication::translate("CommandLine", "Try '%1 --help' for more information.").arg(name) +
        QLatin1Char('\n');
    return outcome;
}

// False when the text could not be written whole (a full disk, a closed pipe).
bool print(FILE *stream, const QString &text)
{
    if (text.isEmpty())
        return true;
    const QByteArray bytes = text.toLocal8Bit();
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size()) &&
           std::fflush(stream) == 0;
}

// Qt's own options for every window program, handled by the application object once the window system is
// reached; given with one dash and a value, as Qt documents them, or as a flag.
const QStringList &qtOptionsWithValue()
{
    static const QStringList names{QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
                                   QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
                                   QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
                                   QStringLiteral("qwindowtitle"),    QStringLiteral("session"),
                                   QStringLiteral("display"),         QStringLiteral("name"),
                                   QStringLiteral("geometry"),        QStringLiteral("style"),
                                   QStringLiteral("stylesheet")};
    return names;
}
const QStringList &qtFlags()
{
    static const QStringList names{QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                   QStringLiteral("nograb"), QStringLiteral("dograb"),
                                   QStringLiteral("sync")};
    return names;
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
    // Qt's options are known, so that they reach the application object instead of being refused, and not
    // listed, as Qt documents them itself.
    for (const QString &name : qtOptionsWithValue()) {
        QCommandLineOption option(name);
        option.setValueName(name);
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const QString &name : qtFlags()) {
        QCommandLineOption option(name);
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // "-platform xcb" is one option with a value, as Qt reads it, not the letters p, l, a, t, f, o, r, m.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);

    if (!parser.parse(arguments))
        return usageError(parser.errorText());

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
                              .arg(parser.positionalArguments().constFirst()));
    }
    // A repeated option would leave it unclear which value counts.
    for (const QString &name : {QStringLiteral("database"), QStringLiteral("port")}) {
        if (parser.values(name).size() > 1)
            return usageError(
                QCoreApplication::translate("CommandLine", "Option '%1' is given more than once.").arg(name));
    }

    outcome.options.tray = parser.isSet(trayOption);
    if (parser.isSet(databaseOption)) {
        const QString file = parser.value(databaseOption);
        if (file.isEmpty())
            return usageError(QCoreApplication::translate("CommandLine", "The contact file name is empty."));
        outcome.options.databasePath = QDir::current().absoluteFilePath(file);
        // A device, a pipe or a folder is never a contact file; a missing file is created.
        struct stat info;
        if (::stat(QFile::encodeName(outcome.options.databasePath).constData(), &info) == 0 &&
            !S_ISREG(info.st_mode))
            return usageError(
                QCoreApplication::translate("CommandLine", "%1 is not a file that can hold contacts.")
                    .arg(QDir::toNativeSeparators(file)));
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
                QCoreApplication::translate("CommandLine", "'%1' is not a UDP port (1 to 65535).").arg(text));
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
    if (!print(stdout, outcome.standardOutput)) {
        const int error = errno;
        print(stderr, QCoreApplication::applicationName() + QStringLiteral(": ") +
                          QCoreApplication::translate("CommandLine", "Cannot write to standard output: %1")
                              .arg(QString::fromLocal8Bit(std::strerror(error))) +
                          QLatin1Char('\n'));
        return WriteErrorStatus;
    }
    print(stderr, outcome.standardError);
    *options = outcome.options;
    return outcome.exitStatus;
}

// Start-up of the program: the one-copy guard, the endpoint, the database and the main window.
#include "shell/application.h"

#include "contacts/peopledatabase.h"
#include "contacts/peoplesource.h"
#include "presence/announcer.h"
#include "presence/incominghandler.h"
#include "presence/udpendpoint.h"
#include "shell/appicons.h"
#include "shell/appinfo.h"
#include "shell/commandline.h"
#include "shell/desktopnotifier.h"
#include "shell/fontwarmup.h"
#include "shell/mainwindow.h"
#include "shell/sessionguard.h"
#include "shell/settings.h"
#include "shell/shelllog.h"
#include "shell/singleinstance.h"
#include "shell/translations.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>

namespace {
int failStart(const QString &message)
{
    showStartupError(message);
    return 1;
}
} // namespace

void nameApplication()
{
    QApplication::setOrganizationName(QStringLiteral("tavrin"));
    QApplication::setApplicationName(QStringLiteral("tavrin"));
    // No display name: Qt would add it to every caption the window manager shows.
    QApplication::setDesktopFileName(AppInfo::applicationId());
    QApplication::setApplicationVersion(AppInfo::version());
}

void showStartupError(const QString &message)
{
    QApplication::setWindowIcon(telephoneWindowIcon());
    QMessageBox::critical(nullptr, QStringLiteral("TAVRIN"), message);
}

int runApplication(int argc, char **argv)
{
    StartOptions options;
    if (const std::optional<int> status = handleCommandLine(argc, argv, &options))
        return *status;

    QApplication app(argc, argv);
    nameApplication();
    installTranslations(&app, QLocale::system());
    // The main window lives on in the tray with no window shown; only Exit or its close box end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance guard(SingleInstance::defaultFolder(), options.port);
    switch (guard.start()) {
    case SingleInstance::Start::Running:
        break;
    case SingleInstance::Start::HandedOver:
        return 0;
    case SingleInstance::Start::NoAnswer:
        return failStart(QObject::tr("TAVRIN is already running for you, but it does not answer.\n\n"
                                     "Wait a moment and start it again, or end the running copy first."));
    }
    // Read while the endpoint, the contact file and the settings are opened; made after the application, so
    // that it is done before the application, which lets go of the fonts, ends.
    FontWarmUp fonts;

    auto *endpoint = new UdpEndpoint(options.port, options.port);
    if (!endpoint->isListening()) {
        const QString reason = endpoint->errorString();
        delete endpoint;
        return failStart(
            QObject::tr("TAVRIN cannot receive presence messages: UDP port %1 is already in use by "
                        "another program or by another user's copy of TAVRIN.\n\n%2")
                .arg(options.port)
                .arg(reason));
    }

    // Opening creates the file and its table when they are missing.
    const QString databasePath =
        options.databasePath.isEmpty() ? PeopleDatabase::defaultPath() : options.databasePath;
    auto *source = new PeopleSource(databasePath);
    // The main window needs the first rows only (it keeps this limit): opening reads no more either.
    source->setRowLimit(Announcer::MaxAddresses);
    QString error;
    if (!source->open(&error)) {
        delete source;
        delete endpoint;
        return failStart(QObject::tr("TAVRIN cannot open its contact list.\n\n%1").arg(error));
    }

    Settings *settings = Settings::openUserSettings(&app);
    // Every window has the icon from its first map on: docks and task bars never show a generic one.
    QApplication::setWindowIcon(telephoneWindowIcon());
    fonts.wait();
    MainWindow window(source, endpoint, Announcer::systemComputerName(), settings);
    QObject::connect(&window, &MainWindow::quitRequested, &app, &QApplication::exit);

    // A logout, shutdown or kill says goodbye as "Exit" does; the close box still does not.
    SessionGuard sessionGuard;
    if (!sessionGuard.isActive())
        qWarning("%s", qPrintable(sessionGuard.errorString()));
    QObject::connect(&sessionGuard, &SessionGuard::endRequested, &window, &MainWindow::exitAndSayGoodbye);

    DesktopNotifier notifier;
    notifier.setEnabled(settings->notifications());
    QObject::connect(settings, &Settings::notificationsChanged, &notifier, &DesktopNotifier::setEnabled);
    QObject::connect(window.incomingHandler(), &IncomingHandler::nameArrived, &notifier,
                     &DesktopNotifier::personArrived);
    QObject::connect(window.incomingHandler(), &IncomingHandler::nameLeft, &notifier,
                     &DesktopNotifier::personLeft);
    QObject::connect(&notifier, &DesktopNotifier::failed,
                     [](const QString &reason) { qWarning("%s", qPrintable(reason)); });

    QString guardError;
    if (guard.listen(&guardError))
        QObject::connect(&guard, &SingleInstance::activationRequested, &window, &MainWindow::bringBack);
    else
        qWarning("%s", qPrintable(guardError));

    qCDebug(lcShell).noquote() << "started on UDP port" << options.port << "with the contact file"
                               << databasePath;
    if (options.tray)
        window.startInTray();
    else
        window.show();
    QTimer::singleShot(0, &window, &MainWindow::sayHelloIfChosenAtStart);
    return app.exec();
}

// Start-up of the program: the one-copy guard, the endpoint, the database, the core, and the views and
// desktop ties composed around it.
#include "app/application.h"

#include "app/absences.h"

#include "core/contacts/contactstore.h"
#include "core/contacts/peopledatabase.h"
#include "core/net/udpendpoint.h"
#include "core/presence/announcer.h"
#include "core/presence/identity.h"
#include "core/presence/presencecore.h"
#include "core/presence/verification.h"
#include "core/settings/settings.h"
#include "ui/common/appicons.h"
#include "ui/common/shelllog.h"
#include "ui/desktop/appinfo.h"
#include "ui/desktop/commandline.h"
#include "ui/desktop/desktopnotifier.h"
#include "ui/desktop/fontwarmup.h"
#include "ui/desktop/loginwatcher.h"
#include "ui/desktop/networkwatcher.h"
#include "ui/desktop/screensaverwatcher.h"
#include "ui/desktop/sessionguard.h"
#include "ui/desktop/singleinstance.h"
#include "ui/desktop/translations.h"
#include "ui/windows/mainwindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>

namespace {
constexpr int FarewellWaitMs = 1000;

int failStart(const QString &message)
{
    showStartupError(message);
    return 1;
}

// Docks and window lists match a window to its menu entry by the class in WM_CLASS, which Qt takes from the
// application name when it makes the first native window and keeps for every later one. The name goes back
// to the one panels show (nameApplication()).
void makeNativeWindowOfTheEntry(QWidget *window)
{
    const QString name = QApplication::applicationName();
    QApplication::setApplicationName(AppInfo::applicationId());
    window->winId();
    QApplication::setApplicationName(name);
}
} // namespace

void nameApplication()
{
    QApplication::setOrganizationName(QStringLiteral("tavrin"));
    // D-Bus panels show it as the tray item's title and take it as the item's id, and the X11 tray window
    // carries it as its name; the settings and the contact file name their folders themselves.
    QApplication::setApplicationName(QStringLiteral("TAVRIN"));
    // No display name: Qt would add it to every caption the window manager shows.
    // The desktop entry's name, which is also the installed icon's (telephoneIcon()).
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

    QString folderError;
    const QString guardFolder = SingleInstance::defaultFolder(&folderError);
    if (guardFolder.isEmpty())
        qWarning("%s", qPrintable(folderError));
    SingleInstance guard(guardFolder, options.port);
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
    auto *store = new ContactStore(databasePath);
    QString error;
    if (!store->open(&error)) {
        delete store;
        delete endpoint;
        return failStart(QObject::tr("TAVRIN cannot open its contact list.\n\n%1").arg(error));
    }

    Settings *settings = Settings::openUserSettings(&app);
    // Every window has the icon from its first map on: docks and task bars never show a generic one.
    QApplication::setWindowIcon(telephoneWindowIcon());
    fonts.wait();
    PresenceCore core(store, endpoint, Announcer::systemComputerName(), settings);
    // The own key lives beside the settings, in the user's settings folder.
    QString keyError;
    if (!settings->fileName().isEmpty()) {
        std::unique_ptr<Identity> identity =
            Identity::open(QFileInfo(settings->fileName()).absolutePath(), &keyError);
        if (identity)
            core.verification()->setIdentity(std::move(identity));
        else
            core.verification()->refuseIdentity(keyError);
    }
    MainWindow window(&core);
    makeNativeWindowOfTheEntry(&window);
    QObject::connect(&window, &MainWindow::quitRequested, &app, &QApplication::exit);

    // A logout, shutdown or kill says goodbye as "Exit" does; the close box still does not.
    SessionGuard sessionGuard;
    if (!sessionGuard.isActive())
        qWarning("%s", qPrintable(sessionGuard.errorString()));
    QObject::connect(&sessionGuard, &SessionGuard::endRequested, &window, &MainWindow::endSession);

    DesktopNotifier notifier;
    notifier.setEnabled(settings->notifications());
    QObject::connect(settings, &Settings::notificationsChanged, &notifier, &DesktopNotifier::setEnabled);
    QObject::connect(&core, &PresenceCore::nameArrived, &notifier, &DesktopNotifier::personArrived);
    QObject::connect(&core, &PresenceCore::nameLeft, &notifier, &DesktopNotifier::personLeft);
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
    QTimer::singleShot(0, &core, &PresenceCore::sayHelloIfChosenAtStart);

    // Sleep, the screen lock and the network drive the core's absences and returns; the core follows the
    // options.
    LoginWatcher login;
    ScreenSaverWatcher screenSaver;
    NetworkWatcher network;
    followAbsences(&core, settings, &login, &screenSaver, &network);
    const int status = app.exec();
    // Farewells still waiting for room in the system's send buffer get a moment to go out.
    endpoint->flush(FarewellWaitMs);
    return status;
}

// Start-up of the program: the one-copy guard, the endpoint, the database and the main window.
#include "shell/application.h"

#include "contacts/peopledatabase.h"
#include "contacts/peoplesource.h"
#include "presence/announcer.h"
#include "presence/incominghandler.h"
#include "presence/udpendpoint.h"
#include "shell/appicons.h"
#include "shell/desktopnotifier.h"
#include "shell/mainwindow.h"
#include "shell/sessionguard.h"
#include "shell/settings.h"
#include "shell/singleinstance.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace {
int failStart(const QString &message)
{
    QMessageBox::critical(nullptr, QStringLiteral("TAVRIN"), message);
    return 1;
}
} // namespace

int runApplication(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("tavrin"));
    QApplication::setApplicationName(QStringLiteral("tavrin"));
    QApplication::setApplicationDisplayName(QStringLiteral("TAVRIN"));
    QApplication::setDesktopFileName(QStringLiteral("tavrin"));
    QApplication::setWindowIcon(telephoneIcon());
    // The main window lives on in the tray with no window shown; only Exit or its close box end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance guard(SingleInstance::defaultSocketPath());
    if (guard.handOverToRunningCopy())
        return 0;

    auto *endpoint = new UdpEndpoint(PresencePort, PresencePort);
    if (!endpoint->isListening()) {
        const QString reason = endpoint->errorString();
        delete endpoint;
        return failStart(QObject::tr("TAVRIN cannot receive presence messages: UDP port %1 is already in use by "
                                     "another program or by another user's copy of TAVRIN.\n\n%2")
                             .arg(PresencePort)
                             .arg(reason));
    }

    // Opening creates the file and its table when they are missing.
    auto *source = new PeopleSource(PeopleDatabase::defaultPath());
    QString error;
    if (!source->open(&error)) {
        delete source;
        delete endpoint;
        return failStart(QObject::tr("TAVRIN cannot open its contact list.\n\n%1").arg(error));
    }

    Settings *settings = Settings::openUserSettings(&app);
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

    window.show();
    QTimer::singleShot(0, &window, &MainWindow::sayHelloIfChosenAtStart);
    return app.exec();
}

// Start-up of the program: the one-copy guard, the endpoint, the database and the main window.
#include "shell/application.h"

#include "contacts/peopledatabase.h"
#include "contacts/peoplesource.h"
#include "presence/announcer.h"
#include "presence/udpendpoint.h"
#include "shell/appicons.h"
#include "shell/mainwindow.h"
#include "shell/singleinstance.h"

#include <QApplication>
#include <QMessageBox>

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
    QApplication::setApplicationName(QStringLiteral("tavrin"));
    QApplication::setApplicationDisplayName(QStringLiteral("TAVRIN"));
    QApplication::setDesktopFileName(QStringLiteral("tavrin"));
    QApplication::setWindowIcon(telephoneIcon());
    // The main window lives on in the tray with no window shown; only Exit or its close box end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance guard(SingleInstance::defaultFolder());
    switch (guard.start()) {
    case SingleInstance::Start::Running:
        break;
    case SingleInstance::Start::HandedOver:
        return 0;
    case SingleInstance::Start::NoAnswer:
        return failStart(QObject::tr("TAVRIN is already running for you, but it does not answer.\n\n"
                                     "Wait a moment and start it again, or end the running copy first."));
    }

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

    MainWindow window(source, endpoint, Announcer::systemComputerName());
    QObject::connect(&window, &MainWindow::quitRequested, &app, &QApplication::exit);

    QString guardError;
    if (guard.listen(&guardError))
        QObject::connect(&guard, &SingleInstance::activationRequested, &window, &MainWindow::bringBack);
    else
        qWarning("%s", qPrintable(guardError));

    window.show();
    return app.exec();
}

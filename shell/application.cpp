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
#include <QTimer>

namespace {
int failStart(const QString &message)
{
    QApplication::setWindowIcon(telephoneIcon());
    QMessageBox::critical(nullptr, QStringLiteral("TAVRIN"), message);
    return 1;
}

// Drawing the program's icon at the four sizes the window manager is offered costs about as much as building
// the whole main window, so the icon goes to every window right after the main window's first frame.
class IconAfterFirstFrame : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                QApplication::setWindowIcon(telephoneIcon());
                deleteLater();
            });
        }
        return false;
    }
};

void giveIconAfterFirstFrame(QWidget *window)
{
    window->installEventFilter(new IconAfterFirstFrame(window));
}
} // namespace

int runApplication(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tavrin"));
    QApplication::setApplicationDisplayName(QStringLiteral("TAVRIN"));
    QApplication::setDesktopFileName(QStringLiteral("tavrin"));
    // The main window lives on in the tray with no window shown; only Exit or its close box end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance guard(SingleInstance::defaultSocketPath());
    if (guard.handOverToRunningCopy())
        return 0;

    auto *endpoint = new UdpEndpoint(PresencePort, PresencePort);
    if (!endpoint->isListening()) {
        const QString reason = endpoint->errorString();
        delete endpoint;
        return failStart(
            QObject::tr("TAVRIN cannot receive presence messages: UDP port %1 is already in use by "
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
    giveIconAfterFirstFrame(&window);
    return app.exec();
}

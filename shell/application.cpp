// Start-up of the program: the one-copy guard, the database, the endpoint and the main window.
#include "shell/application.h"

#include "presence/udpendpoint.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

int runApplication(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tavrin"));
    UdpEndpoint endpoint;
    if (!endpoint.isListening()) {
        QMessageBox::critical(nullptr, QStringLiteral("TAVRIN"), endpoint.errorString());
        return 1;
    }
    QLabel placeholder(QStringLiteral("TAVRIN"));
    placeholder.show();
    return app.exec();
}

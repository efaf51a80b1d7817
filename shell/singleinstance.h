// One copy per user and desktop session: a later start hands over to the running copy through a local socket.
#pragma once

#include "presence/udpendpoint.h"

#include <QObject>
#include <QString>

class QLocalServer;

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // The socket in the session's runtime folder. Copies on different ports may run side by side, so a port
    // other than the usual one gets its own socket.
    static QString defaultSocketPath(quint16 port = PresencePort);

    explicit SingleInstance(const QString &socketPath, QObject *parent = nullptr);

    // True when a running copy answered and was asked to come forward.
    bool handOverToRunningCopy();
    // Starts answering later starts; false with *error when the socket cannot be made.
    bool listen(QString *error);

signals:
    void activationRequested();

private:
    QString m_socketPath;
    QLocalServer *m_server = nullptr;
};

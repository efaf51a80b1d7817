// One copy per user and desktop session: a lock decides which copy runs, a local socket carries the
// hand-over.
#pragma once

#include "core/net/udpendpoint.h"

#include <QObject>
#include <QString>

class QLocalServer;

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Start
    {
        Running,    // this copy holds the lock and is to run
        HandedOver, // the running copy took the request to come forward; this one is to end
        NoAnswer,   // another copy holds the lock and does not answer
    };

    // How long a copy that is listening may take to answer, and how long a copy that is still starting up
    // may take before it listens.
    static constexpr int AnswerTimeoutMs = 1000;
    static constexpr int StartUpTimeoutMs = 10000;

    // The longest request a connecting copy may send; a connection sending more is dropped.
    static constexpr qint64 MaxRequestBytes = 256;

    // Where the lock and the socket live: the session's runtime folder when only this user has access to it,
    // else tavrin-<uid> in the temporary folder, made owner-only. Empty, with *error, when that one belongs
    // to another user or others have access to it; then there is no lock and no socket.
    static QString defaultFolder(QString *error = nullptr);

    // Copies on different ports may run side by side, so a port other than the usual one has a lock and a
    // socket of its own.
    explicit SingleInstance(const QString &folder, quint16 port = PresencePort, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock, or asks the copy holding it to come forward. The lock is held until this object
    // goes; the copy that holds it may still be starting and listen later.
    Start start();
    // Starts answering later starts; false with *error when the socket cannot be made.
    bool listen(QString *error);

    QString socketPath() const;
    QString lockPath() const;

signals:
    void activationRequested();

private:
    bool tryLock();
    enum class Answer
    {
        Taken,
        NotListening,
        Silent
    };
    Answer askRunningCopy();

    QString m_folder;
    QString m_name;
    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
};

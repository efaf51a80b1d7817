// This copy's own key pair and the counter that only grows, both kept in the settings folder.
#pragma once

#include "core/net/companion.h"

#include <QCoreApplication>
#include <QString>

#include <array>
#include <memory>

class Identity
{
    Q_DECLARE_TR_FUNCTIONS(Identity)
public:
    // Values are taken from the file this many at a time: the file always names a value no earlier run used.
    static constexpr quint64 CounterBlock = 1024;
    static QString keyFileName() { return QStringLiteral("identity.key"); }
    static QString counterFileName() { return QStringLiteral("identity.counter"); }

    // Reads the key pair from the folder, or makes one when there is none (the folder is made owner-only when
    // missing). Refuses, with *error saying why, a key file that is not a regular file of this user readable
    // by nobody else, or that does not hold one whole key pair; nothing is changed then.
    static std::unique_ptr<Identity> open(const QString &folder, QString *error);
    ~Identity();
    Identity(const Identity &) = delete;
    Identity &operator=(const Identity &) = delete;

    const Companion::PublicKey &publicKey() const { return m_publicKey; }
    QString fingerprint() const { return Companion::fingerprint(m_publicKey); }

    // The next counter value, never handed out before, in this run or any earlier one; 0 when the file that
    // keeps it cannot be written (then *error says why and nothing may be signed).
    quint64 nextCounter(QString *error = nullptr);

    // A companion datagram for the kind and roster key, with the next counter; empty when none can be made.
    QByteArray companion(Companion::Kind kind, const QByteArray &keyUtf8, quint32 intervalSeconds,
                         QString *error = nullptr);

private:
    Identity() = default;
    bool reserve(quint64 upTo, QString *error);

    QString m_folder;
    std::array<quint8, Companion::SecretKeySize> m_secretKey{};
    Companion::PublicKey m_publicKey{};
    quint64 m_next = 1;
    quint64 m_reserved = 1;
};

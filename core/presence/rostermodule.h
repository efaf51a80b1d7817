// The roster of present names: 20 slots of roster keys, the last datagram's text, and the roster text.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

enum class AddResult
{
    Listed,
    Added,
    Full
};

class RosterModule : public QObject
{
    Q_OBJECT
public:
    static constexpr int SlotCount = 20;

    explicit RosterModule(QObject *parent = nullptr);

    // Looks for the key in every slot, then fills the lowest free slot. An empty key is never
    // stored: it counts as listed while a slot is free. The sender is kept with a name that is added.
    AddResult addName(QStringView key, const QHostAddress &sender = QHostAddress());
    // The same, asking for the sender only when the name is added; *added then holds the key as stored.
    AddResult addName(QStringView key, const std::function<QHostAddress()> &senderOf, QString *added = nullptr);
    // Where the listed name came from; false when it is not listed.
    bool setSender(QStringView key, const QHostAddress &sender);
    // The address the listed name came from; null when unknown or not listed.
    QHostAddress sender(QStringView key) const;
    // Frees the slot holding the key; nothing happens when no slot holds it. True when a listed name went;
    // *removed then holds the key it held.
    bool removeName(QStringView key, QString *removed = nullptr);
    // Marks the roster text out of date and tells the listeners; called after every change of a slot.
    void rebuildRosterText();

    // Every occupied slot in slot order, one per line, with CR LF after each while a slot is free. Built
    // when asked for, once per change.
    QString rosterText() const;
    // Slot 1 to SlotCount; empty when free.
    QString slot(int number) const;
    // A number that is new whenever slot 1 to SlotCount takes a name; 0 while the slot is free.
    quint64 slotSerial(int number) const;
    int occupiedCount() const;
    // Whether a slot holds this key; the empty key is never listed.
    bool isListed(QStringView key) const;
    // The keys of the occupied slots, in slot order.
    QStringList names() const;

    // The text of the last datagram handled, whatever it held.
    QString incomingText() const { return m_incomingText; }
    void setIncomingText(const QString &text) { m_incomingText = text; }

signals:
    // A slot took or gave up a name. Listeners read what they need when they catch up.
    void changed();

private:
    // The slot holding the key, or -1.
    int find(QStringView key, size_t hash) const;

    std::array<QString, SlotCount> m_roster;
    // Each slot's key hashed, so that a look-up compares other names only where the hash matches.
    std::array<size_t, SlotCount> m_hashes{};
    std::array<quint64, SlotCount> m_serials{};
    std::array<QHostAddress, SlotCount> m_senders;
    quint64 m_lastSerial = 0;
    size_t m_seed;
    QString m_incomingText;
    mutable QString m_rosterText;
    mutable bool m_textStale = false;
};

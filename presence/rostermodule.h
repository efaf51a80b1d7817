// The roster of present names: 20 slots of roster keys, the last datagram's text, and the roster text.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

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
    // stored: it counts as listed while a slot is free.
    AddResult AddName(const QString &key);
    // Frees the slot holding the key; nothing happens when no slot holds it. True when a listed name went.
    bool RemoveName(const QString &key);
    // Every occupied slot in slot order, one per line, with CR LF after each while a slot is free.
    void RebuildRosterText();

    QString rosterText() const { return m_rosterText; }
    // Slot 1 to SlotCount; empty when free.
    QString slot(int number) const;
    int occupiedCount() const;
    // Whether a slot holds this key; the empty key is never listed.
    bool isListed(const QString &key) const;
    // The keys of the occupied slots, in slot order.
    QStringList names() const;

    QString IncomingText;

signals:
    void rosterTextChanged(const QString &text);

private:
    std::array<QString, SlotCount> m_roster;
    QString m_rosterText;
    QString m_spareText;
};

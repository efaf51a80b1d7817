// Tests of the roster: slot order, listed and full, exact keys, gaps left by removals, the roster text.
#include "core/presence/rostermodule.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <array>

namespace {
// Builds a key in the form the roster stores, with one leading space: key("Ann") gives " Ann". The
// roster matches keys exactly, so the tests always pass them through this helper.
QString key(const char *name)
{
    return QLatin1Char(' ') + QLatin1String(name);
}

// Adds " p1" up to " p<count>" in that order, and each must be answered Added. With 20, every slot
// is taken, and later tests treat that as the full roster.
void fill(RosterModule &roster, int count)
{
    // A failed QCOMPARE returns from this helper only, and the calling test goes on with a partly
    // filled roster.
    for (int i = 1; i <= count; ++i)
        QCOMPARE(roster.addName(QStringLiteral(" p%1").arg(i)), AddResult::Added);
}
} // namespace

class TestRosterModule : public QObject
{
    Q_OBJECT
private slots:
    // Slots are numbered from 1 and handed out in the order names arrive, with one changed signal
    // for each name that takes a slot.
    void fillsSlotsInArrivalOrder()
    {
        RosterModule roster;
        QSignalSpy changes(&roster, &RosterModule::changed);
        // An empty roster gives an empty text, not a lone line break.
        QCOMPARE(roster.rosterText(), QString());
        QCOMPARE(roster.addName(key("Ann")), AddResult::Added);
        QCOMPARE(roster.addName(key("Bob")), AddResult::Added);
        QCOMPARE(roster.addName(key("Cy")), AddResult::Added);
        QCOMPARE(roster.slot(1), key("Ann"));
        QCOMPARE(roster.slot(2), key("Bob"));
        QCOMPARE(roster.slot(3), key("Cy"));
        // While any slot is free, every listed name is followed by CRLF, the last one included.
        QCOMPARE(roster.rosterText(), QStringLiteral(" Ann\r\n Bob\r\n Cy\r\n"));
        QCOMPARE(changes.count(), 3);
    }

    // The spy starts after the first add, so it sees only the repeat. Listed means the exact key
    // is already held and nothing moves.
    void repeatedKeyIsListedAndChangesNothing()
    {
        RosterModule roster;
        roster.addName(key("Bob"));
        QSignalSpy changes(&roster, &RosterModule::changed);
        QCOMPARE(roster.addName(key("Bob")), AddResult::Listed);
        QCOMPARE(roster.occupiedCount(), 1);
        QCOMPARE(changes.count(), 0);
    }

    // Each row differs from " Ann" in one way only: letter case, the missing leading space, or a
    // trailing space.
    void keysAreExact_data()
    {
        QTest::addColumn<QString>("other");
        QTest::newRow("case") << QStringLiteral(" ann");
        QTest::newRow("no leading space") << QStringLiteral("Ann");
        QTest::newRow("trailing space") << QStringLiteral(" Ann ");
    }
    void keysAreExact()
    {
        QFETCH(QString, other);
        RosterModule roster;
        roster.addName(key("Ann"));
        // None of them matches " Ann", so each takes a second slot.
        QCOMPARE(roster.addName(other), AddResult::Added);
        QCOMPARE(roster.occupiedCount(), 2);
    }

    void fullRosterRefusesAndKeepsText()
    {
        RosterModule roster;
        fill(roster, 20);
        const QString full = roster.rosterText();
        // With all twenty slots taken, the text has nineteen separators and no CRLF after the last
        // name, unlike a roster with room left.
        QVERIFY(!full.endsWith(QLatin1String("\r\n")));
        QCOMPARE(full.count(QLatin1String("\r\n")), 19);
        QCOMPARE(roster.addName(key("Zed")), AddResult::Full);
        // A key already held is answered Listed even on a full roster, so the held check comes
        // before the full check.
        QCOMPARE(roster.addName(QStringLiteral(" p7")), AddResult::Listed);
        QCOMPARE(roster.rosterText(), full);
    }

    void emptyKeyIsNeverStored()
    {
        RosterModule roster;
        // An empty key never takes a slot. It is answered Listed while any slot is free and Full
        // once all twenty are taken.
        QCOMPARE(roster.addName(QString()), AddResult::Listed);
        QCOMPARE(roster.occupiedCount(), 0);
        fill(roster, 20);
        QCOMPARE(roster.addName(QString()), AddResult::Full);
    }

    void removalOfUnknownKeyChangesNothing()
    {
        RosterModule roster;
        roster.addName(key("Ann"));
        QSignalSpy changes(&roster, &RosterModule::changed);
        // Removing a key that is not held, or the empty key, leaves the text as it was and emits
        // no change.
        roster.removeName(key("Bob"));
        roster.removeName(QString());
        QCOMPARE(roster.rosterText(), QStringLiteral(" Ann\r\n"));
        QCOMPARE(changes.count(), 0);
    }

    void gapKeepsLaterNamesVisibleAndUnique()
    {
        RosterModule roster;
        roster.addName(key("Ann"));
        roster.addName(key("Bob"));
        roster.addName(key("Cy"));
        roster.removeName(key("Bob"));
        // Removal leaves slot 2 empty instead of moving Cy down.
        QCOMPARE(roster.slot(2), QString());
        QCOMPARE(roster.rosterText(), QStringLiteral(" Ann\r\n Cy\r\n"));
        // Cy stands after the free slot and must not be stored twice.
        QCOMPARE(roster.addName(key("Cy")), AddResult::Listed);
        // A new name takes the lowest free slot, here 2, so the text follows slot order rather
        // than arrival order: Dee comes before Cy.
        QCOMPARE(roster.addName(key("Dee")), AddResult::Added);
        QCOMPARE(roster.slot(2), key("Dee"));
        QCOMPARE(roster.rosterText(), QStringLiteral(" Ann\r\n Dee\r\n Cy\r\n"));
        roster.removeName(key("Ann"));
        roster.removeName(key("Dee"));
        roster.removeName(key("Cy"));
        // Once every name is removed, the text is empty again.
        QCOMPARE(roster.rosterText(), QString());
    }

    void fullRosterWithGapTakesTheFreedSlot()
    {
        RosterModule roster;
        fill(roster, 20);
        roster.removeName(QStringLiteral(" p5"));
        // With one of twenty slots freed, nineteen names remain, and each is followed by CRLF.
        QCOMPARE(roster.rosterText().count(QLatin1String("\r\n")), 19);
        QVERIFY(roster.rosterText().endsWith(QLatin1String("\r\n")));
        // p20 still sits in slot 20, behind the gap, and is found there.
        QCOMPARE(roster.addName(QStringLiteral(" p20")), AddResult::Listed);
        QCOMPARE(roster.addName(key("Zed")), AddResult::Added);
        // Zed takes the freed slot 5, which fills the roster again.
        QCOMPARE(roster.slot(5), key("Zed"));
        QCOMPARE(roster.addName(key("Yo")), AddResult::Full);
    }

    // Long names that differ only at their end, added and removed in a random order as copies of their own:
    // every answer, every slot, each slot's serial and the text (asked for now and then, after one change or
    // several) stay what the plain rules give.
    void staysExactThroughManyChangesOfLongNames()
    {
        // Thirty names share these 5000 characters and differ only in the number after them. The
        // extra name has 4999 of them and then 'y', so it differs at the last shared position and
        // is one character shorter. With 31 names and 20 slots, adds also meet Full.
        const QString prefix(5000, QLatin1Char('x'));
        QStringList pool;
        for (int i = 0; i < 30; ++i)
            pool << prefix + QString::number(i);
        pool << prefix.left(4999) + QLatin1Char('y');

        RosterModule roster;
        QSignalSpy changes(&roster, &RosterModule::changed);
        // Models the slots by the rules: an added name takes the first empty entry, and a removed
        // name empties its entry. Serials start at zero, the value an empty slot reports.
        std::array<QString, RosterModule::SlotCount> expected; // the slots as the plain rules fill them
        std::array<quint64, RosterModule::SlotCount> serials{};
        // The fixed seed makes every run take the same 3000 steps.
        QRandomGenerator random(12);
        for (int step = 0; step < 3000; ++step) {
            // A fresh copy, so no look-up can succeed by sharing the stored string.
            const QString name = QString(pool.at(random.bounded(int(pool.size()))).constData());
            // held is where the model keeps this name; free is the model's first empty entry,
            // where an added name must land.
            const auto held = std::find(expected.begin(), expected.end(), name);
            const auto free = std::find(expected.begin(), expected.end(), QString());
            const qsizetype before = changes.count();
            if (random.bounded(2)) {
                // The expected answer keeps the order shown earlier: a held name is Listed even
                // when the roster is full, and otherwise having no free entry means Full.
                const AddResult result = held != expected.end()   ? AddResult::Listed
                                         : free == expected.end() ? AddResult::Full
                                                                  : AddResult::Added;
                QCOMPARE(roster.addName(name), result);
                if (result == AddResult::Added)
                    *free = name;
            } else {
                // removeName reports true only when the name was held.
                QCOMPARE(roster.removeName(name), held != expected.end());
                if (held != expected.end())
                    held->clear();
            }
            QCOMPARE(roster.isListed(name),
                     std::find(expected.begin(), expected.end(), name) != expected.end());
            bool slotChanged = false;
            // Each slot must hold what the model holds and report serial 0 exactly when it is
            // empty. Any serial that moved since the last step is noted.
            for (int i = 0; i < RosterModule::SlotCount; ++i) {
                QCOMPARE(roster.slot(i + 1), expected[std::size_t(i)]);
                const quint64 serial = roster.slotSerial(i + 1);
                QCOMPARE(serial == 0, expected[std::size_t(i)].isEmpty());
                slotChanged |= serial != serials[std::size_t(i)];
                serials[std::size_t(i)] = serial;
            }
            // A step sends one changed signal when some serial moved, and none when every serial
            // stayed.
            QCOMPARE(changes.count() - before, slotChanged ? 1 : 0);
            // About one step in three also compares the whole text and names().
            if (random.bounded(3) == 0) {
                QStringList listed;
                for (const QString &slot : expected)
                    if (!slot.isEmpty())
                        listed << slot;
                QString text = listed.join(QStringLiteral("\r\n"));
                // A trailing CRLF comes only when at least one name is listed and a slot is still
                // free. A full roster ends without one, and an empty roster gives the empty
                // string.
                if (!listed.isEmpty() && listed.size() < RosterModule::SlotCount)
                    text += QStringLiteral("\r\n");
                QCOMPARE(roster.rosterText(), text);
                QCOMPARE(roster.names(), listed);
            }
        }
        // More than 500 signals in 3000 steps shows the run spent much of its time changing slots,
        // not only meeting Listed and Full.
        QVERIFY(changes.count() > 500);
    }
};

// Runs the tests without a GUI application. The moc include supplies the meta-object code for the
// class defined in this file.
QTEST_GUILESS_MAIN(TestRosterModule)
#include "tst_rostermodule.moc"

// Tests of the roster: slot order, listed and full, exact keys, gaps left by removals, the roster text.
#include "presence/rostermodule.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
// The tests' keys begin with a space, so key("Ann") gives " Ann".
QString key(const char *name)
{
    return QLatin1Char(' ') + QLatin1String(name);
}

// Fills slots 1 to count with " p1", " p2" and so on, and requires each to be Added; a count of 20
// makes the roster full.
void fill(RosterModule &roster, int count)
{
    for (int i = 1; i <= count; ++i)
        QCOMPARE(roster.AddName(QStringLiteral(" p%1").arg(i)), AddResult::Added);
}
} // namespace

class TestRosterModule : public QObject
{
    Q_OBJECT
private slots:
    void fillsSlotsInArrivalOrder()
    {
        RosterModule roster;
        QSignalSpy changes(&roster, &RosterModule::rosterTextChanged);
        QCOMPARE(roster.rosterText(), QString());
        QCOMPARE(roster.AddName(key("Ann")), AddResult::Added);
        QCOMPARE(roster.AddName(key("Bob")), AddResult::Added);
        QCOMPARE(roster.AddName(key("Cy")), AddResult::Added);
        QCOMPARE(roster.slot(1), key("Ann"));
        QCOMPARE(roster.slot(2), key("Bob"));
        QCOMPARE(roster.slot(3), key("Cy"));
        // Names are joined by CRLF in slot order, with a trailing CRLF while the roster is not
        // full.
        QCOMPARE(roster.rosterText(), QStringLiteral(" Ann\r\n Bob\r\n Cy\r\n"));
        // Each of the three adds emits rosterTextChanged once, and the signal's argument is the
        // new roster text.
        QCOMPARE(changes.count(), 3);
        QCOMPARE(changes.last().at(0).toString(), roster.rosterText());
    }

    void repeatedKeyIsListedAndChangesNothing()
    {
        RosterModule roster;
        roster.AddName(key("Bob"));
        QSignalSpy changes(&roster, &RosterModule::rosterTextChanged);
        QCOMPARE(roster.AddName(key("Bob")), AddResult::Listed);
        QCOMPARE(roster.occupiedCount(), 1);
        QCOMPARE(changes.count(), 0);
    }

    // Keys match only when identical: case, a missing leading space or an extra trailing space
    // each make a different key.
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
        roster.AddName(key("Ann"));
        QCOMPARE(roster.AddName(other), AddResult::Added);
        QCOMPARE(roster.occupiedCount(), 2);
    }

    void fullRosterRefusesAndKeepsText()
    {
        RosterModule roster;
        fill(roster, 20);
        const QString full = roster.rosterText();
        // A full roster of 20 names has 19 separators and no trailing CRLF.
        QVERIFY(!full.endsWith(QLatin1String("\r\n")));
        QCOMPARE(full.count(QLatin1String("\r\n")), 19);
        QCOMPARE(roster.AddName(key("Zed")), AddResult::Full);
        // A key already present is reported as Listed even on a full roster, so the duplicate
        // check comes before the fullness check.
        QCOMPARE(roster.AddName(QStringLiteral(" p7")), AddResult::Listed);
        QCOMPARE(roster.rosterText(), full);
    }

    void emptyKeyIsNeverStored()
    {
        RosterModule roster;
        // An empty key takes no slot and is reported as Listed, but on a full roster Full is
        // reported instead.
        QCOMPARE(roster.AddName(QString()), AddResult::Listed);
        QCOMPARE(roster.occupiedCount(), 0);
        fill(roster, 20);
        QCOMPARE(roster.AddName(QString()), AddResult::Full);
    }

    void removalOfUnknownKeyChangesNothing()
    {
        RosterModule roster;
        roster.AddName(key("Ann"));
        QSignalSpy changes(&roster, &RosterModule::rosterTextChanged);
        roster.RemoveName(key("Bob"));
        roster.RemoveName(QString());
        QCOMPARE(roster.rosterText(), QStringLiteral(" Ann\r\n"));
        QCOMPARE(changes.count(), 0);
    }

    void gapKeepsLaterNamesVisibleAndUnique()
    {
        RosterModule roster;
        roster.AddName(key("Ann"));
        roster.AddName(key("Bob"));
        roster.AddName(key("Cy"));
        // The removal leaves slot 2 empty rather than moving Cy up; the roster text simply skips
        // the gap.
        roster.RemoveName(key("Bob"));
        QCOMPARE(roster.slot(2), QString());
        QCOMPARE(roster.rosterText(), QStringLiteral(" Ann\r\n Cy\r\n"));
        // Cy stands after the free slot and must not be stored twice.
        QCOMPARE(roster.AddName(key("Cy")), AddResult::Listed);
        // A new name takes the lowest free slot, here the gap at 2, so Dee appears before Cy in
        // the text.
        QCOMPARE(roster.AddName(key("Dee")), AddResult::Added);
        QCOMPARE(roster.slot(2), key("Dee"));
        QCOMPARE(roster.rosterText(), QStringLiteral(" Ann\r\n Dee\r\n Cy\r\n"));
        roster.RemoveName(key("Ann"));
        roster.RemoveName(key("Dee"));
        roster.RemoveName(key("Cy"));
        QCOMPARE(roster.rosterText(), QString());
    }

    void fullRosterWithGapTakesTheFreedSlot()
    {
        RosterModule roster;
        fill(roster, 20);
        roster.RemoveName(QStringLiteral(" p5"));
        // With p5 removed, 19 names remain, each followed by CRLF, including a trailing one
        // because the roster is no longer full.
        QCOMPARE(roster.rosterText().count(QLatin1String("\r\n")), 19);
        QVERIFY(roster.rosterText().endsWith(QLatin1String("\r\n")));
        // p20 stands after the gap and is still found, so it is not stored a second time.
        QCOMPARE(roster.AddName(QStringLiteral(" p20")), AddResult::Listed);
        QCOMPARE(roster.AddName(key("Zed")), AddResult::Added);
        QCOMPARE(roster.slot(5), key("Zed"));
        // Zed filled the only free slot, so the roster is full again.
        QCOMPARE(roster.AddName(key("Yo")), AddResult::Full);
    }
};

QTEST_GUILESS_MAIN(TestRosterModule)
#include "tst_rostermodule.moc"

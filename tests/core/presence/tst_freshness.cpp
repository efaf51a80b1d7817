// Tests of when a listed name whose hellos stopped repeating is taken as gone: named cases, and random
// histories against a model that decides from each name's whole history.
#include "core/presence/freshness.h"

#include <QRandomGenerator>
#include <QtTest>

#include <map>
#include <vector>

namespace {

constexpr qint64 Minute = 60 * 1000;

// A hello from a name at a time; an empty name asks which names are gone by then.
struct Event
{
    QString name;
    qint64 at;
};

// Decides from each name's hellos since it was last listed, with no state carried between questions.
class Model
{
public:
    void hello(const QString &name, qint64 at) { m_hellos[name].push_back(at); }
    void forget(const QString &name) { m_hellos.erase(name); }

    // The time at which a name is gone, or Never.
    static qint64 goneAt(const std::vector<qint64> &hellos)
    {
        qint64 last = hellos.front();
        qint64 interval = 0;
        for (std::size_t i = 1; i < hellos.size(); ++i) {
            const qint64 gap = hellos[i] - last;
            if (gap < Freshness::ShortestGapMs && interval == 0)
                continue;
            if (gap >= Freshness::ShortestGapMs)
                interval = gap <= Freshness::LongestGapMs ? gap : 0;
            last = hellos[i];
        }
        return interval ? last + 3 * interval : Freshness::Never;
    }

    QStringList takeGone(qint64 now)
    {
        QStringList gone;
        for (auto it = m_hellos.begin(); it != m_hellos.end();) {
            if (goneAt(it->second) <= now) {
                gone << it->first;
                it = m_hellos.erase(it);
            } else {
                ++it;
            }
        }
        return gone;
    }

    qint64 next() const
    {
        qint64 next = Freshness::Never;
        for (const auto &[name, hellos] : m_hellos)
            next = std::min(next, goneAt(hellos));
        return next;
    }

private:
    std::map<QString, std::vector<qint64>> m_hellos;
};

QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

} // namespace

class TestFreshness : public QObject
{
    Q_OBJECT
private slots:
    void silenceAfterRepeats_data()
    {
        QTest::addColumn<QList<qint64>>("hellos"); // seconds
        QTest::addColumn<qint64>("askedAt");       // seconds
        QTest::addColumn<bool>("gone");
        const qint64 m = 60;
        QTest::newRow("one hello, never repeated, stays") << QList<qint64>{0} << 24 * 60 * m << false;
        QTest::newRow("repeating every 5 minutes: listed until 15 silent minutes")
            << QList<qint64>{0, 5 * m, 10 * m} << 25 * m - 1 << false;
        QTest::newRow("repeating every 5 minutes: gone after 15 silent minutes")
            << QList<qint64>{0, 5 * m, 10 * m} << 25 * m << true;
        QTest::newRow("two hellos are enough") << QList<qint64>{0, 5 * m} << 20 * m << true;
        QTest::newRow("a little jitter") << QList<qint64>{0, 5 * m - 10, 10 * m - 15} << 25 * m - 30 << true;
        QTest::newRow("every minute, the shortest interval") << QList<qint64>{0, m, 2 * m} << 5 * m << true;
        QTest::newRow("every 60 minutes, the longest") << QList<qint64>{0, 60 * m} << 240 * m - 1 << false;
        QTest::newRow("every 60 minutes, gone at 180 silent") << QList<qint64>{0, 60 * m} << 240 * m << true;
        QTest::newRow("a button pressed twice is no repeating")
            << QList<qint64>{0, 10} << 24 * 60 * m << false;
        QTest::newRow("hours apart is no repeating") << QList<qint64>{0, 120 * m} << 24 * 60 * m << false;
        QTest::newRow("the interval follows the latest gap")
            << QList<qint64>{0, 5 * m, 12 * m} << 33 * m - 1 << false;
        QTest::newRow("the latest gap, expired") << QList<qint64>{0, 5 * m, 12 * m} << 33 * m << true;
        QTest::newRow("the same hello heard twice keeps a repeating name")
            << QList<qint64>{0, 5 * m, 10 * m, 10 * m + 30} << 25 * m << false;
        QTest::newRow("... but keeps its interval")
            << QList<qint64>{0, 5 * m, 10 * m, 10 * m + 30} << 25 * m + 30 << true;
    }
    void silenceAfterRepeats()
    {
        QFETCH(QList<qint64>, hellos);
        QFETCH(qint64, askedAt);
        QFETCH(bool, gone);
        Freshness freshness;
        for (const qint64 at : hellos) {
            QCOMPARE(freshness.takeExpired(at * 1000), QStringList());
            freshness.heard(QStringLiteral("Ann"), at * 1000);
        }
        QCOMPARE(freshness.nextExpiry() <= askedAt * 1000, gone);
        QCOMPARE(freshness.takeExpired(askedAt * 1000),
                 gone ? QStringList{QStringLiteral("Ann")} : QStringList());
        if (gone)
            QCOMPARE(freshness.nextExpiry(), Freshness::Never);
    }

    // A name gone and heard again starts afresh: one hello is an ordinary arrival, not a repeat.
    void lateRepeatComesBackAsANewArrival()
    {
        Freshness freshness;
        freshness.heard(QStringLiteral("Ann"), 0);
        freshness.heard(QStringLiteral("Ann"), 5 * Minute);
        QCOMPARE(freshness.takeExpired(20 * Minute), QStringList{QStringLiteral("Ann")});
        freshness.heard(QStringLiteral("Ann"), 21 * Minute);
        QCOMPARE(freshness.nextExpiry(), Freshness::Never);
        freshness.heard(QStringLiteral("Ann"), 26 * Minute);
        QCOMPARE(freshness.nextExpiry(), 41 * Minute);
    }

    // A signed hello states its interval: it decides from the first hello on, and plain hellos in between
    // neither change it nor teach another one.
    void statedIntervalDecides_data()
    {
        QTest::addColumn<qint64>("stated");
        QTest::addColumn<QList<qint64>>("plainHellos");
        QTest::addColumn<qint64>("expiry");
        const qint64 minute = 60 * 1000;
        QTest::newRow("one signed hello") << 7 * minute << QList<qint64>{} << 21 * minute;
        QTest::newRow("plain hellos at another pace")
            << 7 * minute << QList<qint64>{minute, 2 * minute} << 2 * minute + 21 * minute;
        QTest::newRow("stated as not repeating")
            << qint64(0) << QList<qint64>{minute, 2 * minute, 3 * minute} << Freshness::Never;
    }
    void statedIntervalDecides()
    {
        QFETCH(qint64, stated);
        QFETCH(QList<qint64>, plainHellos);
        QFETCH(qint64, expiry);
        Freshness freshness;
        freshness.heardEvery(QStringLiteral(" Ann"), 0, stated);
        for (const qint64 at : plainHellos)
            freshness.heard(QStringLiteral(" Ann"), at);
        QCOMPARE(freshness.nextExpiry(), expiry);
        if (expiry != Freshness::Never) {
            QVERIFY(freshness.takeExpired(expiry - 1).isEmpty());
            QCOMPARE(freshness.takeExpired(expiry), QStringList{QStringLiteral(" Ann")});
        }
    }

    void forgottenNameNeverExpires()
    {
        Freshness freshness;
        freshness.heard(QStringLiteral("Ann"), 0);
        freshness.heard(QStringLiteral("Ann"), 5 * Minute);
        freshness.heard(QStringLiteral("Bob"), 0);
        freshness.heard(QStringLiteral("Bob"), 10 * Minute);
        QCOMPARE(freshness.nextExpiry(), 20 * Minute);
        freshness.forget(QStringLiteral("Ann"));
        QCOMPARE(freshness.nextExpiry(), 40 * Minute);
        QCOMPARE(freshness.takeExpired(39 * Minute), QStringList());
        QCOMPARE(freshness.takeExpired(40 * Minute), QStringList{QStringLiteral("Bob")});
    }

    // Many names, gaps around every edge of the rule, and questions at random times: the rule and the model
    // agree on who is gone when, and on the next time to look.
    void randomHistoriesAgreeWithTheModel()
    {
        QRandomGenerator random(21);
        const QStringList names{QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Cy"),
                                QStringLiteral("Di")};
        const QList<qint64> gaps{0,
                                 1000,
                                 Freshness::ShortestGapMs - 1,
                                 Freshness::ShortestGapMs,
                                 Minute,
                                 5 * Minute,
                                 5 * Minute + 1,
                                 15 * Minute,
                                 Freshness::LongestGapMs,
                                 Freshness::LongestGapMs + 1};
        for (int round = 0; round < 200; ++round) {
            Freshness freshness;
            Model model;
            std::map<QString, qint64> lastOf;
            qint64 now = 0;
            for (int step = 0; step < 60; ++step) {
                const QString name = names.at(int(random.bounded(names.size())));
                const auto last = lastOf.find(name);
                const qint64 gap = gaps.at(int(random.bounded(gaps.size())));
                now = std::max(now, (last == lastOf.end() ? now : last->second) + gap);
                if (random.bounded(4) == 0)
                    now += random.bounded(int(4 * Freshness::LongestGapMs));
                const QStringList gone = sorted(freshness.takeExpired(now));
                QCOMPARE(gone, sorted(model.takeGone(now)));
                for (const QString &n : gone)
                    lastOf.erase(n);
                QCOMPARE(freshness.nextExpiry(), model.next());
                if (random.bounded(8) == 0 && lastOf.count(name)) {
                    freshness.forget(name);
                    lastOf.erase(name);
                    model.forget(name);
                    continue;
                }
                freshness.heard(name, now);
                model.hello(name, now);
                lastOf[name] = now;
                QCOMPARE(freshness.nextExpiry(), model.next());
            }
        }
    }

    // A copy that keeps repeating at its interval is never taken as gone, whatever hellos it says in
    // between (presses, wakes, answers to one contact), by a hearer that listened from the start, one that
    // began at any later hello, or the contact it answers. The same histories with the repeat timer alone
    // (each hello to all starting it again, no plan) do lose copies: the check has teeth.
    void aCopyThatKeepsRepeatingIsNeverTakenAsGone()
    {
        QCOMPARE(falselyGone(true), 0);
        QVERIFY(falselyGone(false) > 0);
    }

    // A hearer's deadline as the plan keeps it, case by case.
    void thePlanRepeatsBeforeEveryHearersDeadline_data()
    {
        QTest::addColumn<QList<qint64>>("toAll");     // seconds
        QTest::addColumn<QList<qint64>>("toContact"); // seconds
        QTest::addColumn<qint64>("latest");           // seconds, the next repeat at the latest
        const qint64 m = 60;
        QTest::newRow("nothing said: no repeat") << QList<qint64>{} << QList<qint64>{} << qint64(-1);
        QTest::newRow("one hello: an interval later") << QList<qint64>{0} << QList<qint64>{} << 5 * m;
        QTest::newRow("a press a minute later: before 2.7 minutes of it")
            << QList<qint64>{0, m} << QList<qint64>{} << m + 162;
        QTest::newRow("a press within the shortest gap changes nothing")
            << QList<qint64>{0, 10} << QList<qint64>{} << 10 + 5 * m;
        QTest::newRow("an answer a minute after the hello")
            << QList<qint64>{0} << QList<qint64>{m} << m + 162;
        QTest::newRow("a hearer who began at the press")
            << QList<qint64>{0, 4 * m, 4 * m + 30, 4 * m + 80} << QList<qint64>{} << 4 * m + 80 + 135;
        QTest::newRow("short gaps that add up for a hearer who began between them")
            << QList<qint64>{0, 100, 130, 150} << QList<qint64>{} << qint64(150 + 135);
    }
    void thePlanRepeatsBeforeEveryHearersDeadline()
    {
        QFETCH(QList<qint64>, toAll);
        QFETCH(QList<qint64>, toContact);
        QFETCH(qint64, latest);
        RepeatPlan plan;
        QList<std::pair<qint64, bool>> said;
        for (const qint64 at : toAll)
            said.append({at, true});
        for (const qint64 at : toContact)
            said.append({at, false});
        std::sort(said.begin(), said.end());
        for (const auto &[at, toEveryone] : said)
            toEveryone ? plan.saidToAll(at * 1000) : plan.saidTo(QStringLiteral("c"), at * 1000);
        const qint64 next = plan.nextRepeat(5 * Minute);
        QCOMPARE(next, latest < 0 ? Freshness::Never : latest * 1000);
    }

private:
    // Copies repeating at random intervals, with random hellos in between, heard by three hearers each;
    // returns how many copies some hearer took as gone while they still repeated.
    static int falselyGone(bool planned)
    {
        QRandomGenerator random(7);
        const QList<qint64> intervals{1, 2, 5, 10, 30, 60};
        int lost = 0;
        for (int copy = 0; copy < 500; ++copy) {
            const qint64 interval = intervals.at(int(random.bounded(intervals.size()))) * Minute;
            RepeatPlan plan;
            // Heard by: everyone from the start, hearers who begin at each of the first hellos to all, the
            // contact answered.
            Freshness fromStart;
            std::vector<Freshness> later(24);
            Freshness answered;
            const QString key = QStringLiteral(" Bob");
            std::size_t hellosToAll = 0;
            bool gone = false;
            qint64 now = 0;
            qint64 lastToAll = 0;
            qint64 nextRepeat = 0;
            const auto hear = [&](Freshness &hearer, qint64 at) {
                if (!hearer.takeExpired(at).isEmpty())
                    gone = true;
                hearer.heard(key, at + qint64(random.bounded(200)));
            };
            const auto schedule = [&] {
                const qint64 early = random.bounded(int(interval / 10 + 1));
                nextRepeat = planned
                                 ? std::min(plan.nextRepeat(interval - early), lastToAll + interval - early)
                                 : lastToAll + interval - early;
            };
            const auto sayToAll = [&](qint64 at) {
                plan.saidToAll(at);
                lastToAll = at;
                hear(fromStart, at);
                hear(answered, at);
                for (std::size_t i = 0; i < std::min(++hellosToAll, later.size()); ++i)
                    hear(later[i], at);
                schedule();
            };
            sayToAll(0);
            while (now < 30 * interval && !gone) {
                // Something else said before the repeat is due, now and then: a press, a wake or an answer,
                // sometimes right after the last hello.
                const qint64 extraAt = now + random.bounded(int(interval + Freshness::ShortestGapMs));
                if (random.bounded(3) == 0 && extraAt < nextRepeat) {
                    now = extraAt;
                    if (random.bounded(2) == 0) {
                        sayToAll(now);
                    } else {
                        plan.saidTo(QStringLiteral("c"), now);
                        hear(answered, now);
                        if (planned)
                            schedule();
                    }
                } else {
                    now = nextRepeat;
                    sayToAll(now);
                }
            }
            lost += gone ? 1 : 0;
        }
        return lost;
    }
};

QTEST_GUILESS_MAIN(TestFreshness)
#include "tst_freshness.moc"

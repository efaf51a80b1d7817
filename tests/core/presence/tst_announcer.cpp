// Tests of Say Hello and Exit against a real contact file and real UDP receivers on loopback addresses.
#include "contactfile.h"
#include "core/contacts/contactaddresses.h"
#include "core/contacts/contactrows.h"
#include "core/contacts/contactstore.h"
#include "core/contacts/peopledatabase.h"
#include "core/net/udpendpoint.h"
#include "core/presence/announcer.h"

#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include "testsupport.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Receivers on 127.0.0.2, 127.0.0.3, ... all on one port, as every copy listens on the same port.
class Receivers
{
public:
    // Binding starts with m_port at 0, so the first socket gets a port chosen by the system and
    // every later socket binds that same port on the next loopback address. A bind that fails ends
    // the whole test run through qFatal rather than letting later checks fail obscurely.
    explicit Receivers(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto socket = std::make_unique<QUdpSocket>();
            if (!socket->bind(QHostAddress(address(i)), m_port))
                qFatal("cannot bind a receiver on %s", qPrintable(address(i)));
            // After the first socket this assignment leaves m_port unchanged, because every later
            // bind asks for the port already taken.
            m_port = socket->localPort();
            m_sockets.push_back(std::move(socket));
        }
    }
    static QString address(int i) { return QStringLiteral("127.0.0.%1").arg(i + 2); }
    // Meaningful only once at least one socket is bound; with a count of zero it stays 0.
    quint16 port() const { return m_port; }
    // Everything that has arrived at receiver i; sends on loopback are delivered before sendto returns.
    QStringList take(int i)
    {
        // Taking empties the socket's queue, so a second call returns an empty list; tests call it
        // to discard earlier hellos. The index must be below the count given to the constructor.
        QStringList texts;
        while (m_sockets[std::size_t(i)]->hasPendingDatagrams())
            texts << QString::fromUtf8(m_sockets[std::size_t(i)]->receiveDatagram().data());
        return texts;
    }

private:
    // Zero until the first bind, and zero is what asks the system for a free port.
    quint16 m_port = 0;
    // Sockets are held through unique_ptr because QUdpSocket, as a QObject, can be neither copied
    // nor moved into the vector.
    std::vector<std::unique_ptr<QUdpSocket>> m_sockets;
};

} // namespace

// Each private slot is run by QtTest as one test function; the temporary directory and file
// counter are shared by all of them.
class TestAnnouncer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counts the contact files made so far, so each table gets a fresh name in the temporary
    // directory.
    int m_fileNumber = 0;

    // Contacts are Person, Ip and an optional NotifyName, added through the returned store.
    std::unique_ptr<ContactStore> openTable(const QList<ContactFile::Row> &contacts)
    {
        // The counter is incremented before use, so the first table is "people1.db", the next
        // "people2.db", and so on.
        return ContactFile::filledStore(m_dir.filePath(QStringLiteral("people%1.db").arg(++m_fileNumber)),
                                        contacts);
    }

    // Members are destroyed in reverse order of declaration, so the announcer goes first and never
    // outlives the store and endpoint it was given pointers to.
    struct Told
    {
        std::unique_ptr<ContactStore> source;
        std::unique_ptr<UdpEndpoint> endpoint;
        std::unique_ptr<Announcer> announcer;
    };

    // A table whose first row names Ann at receiver 0, told once.
    Told tellAnn(Receivers *receivers)
    {
        // Receiver 1 is deliberately left out of the table, so a later move of the first row to
        // receiver 1 shows as the only datagram reaching it.
        Told told;
        told.source = openTable({{QStringLiteral("Bo"), Receivers::address(0), QStringLiteral("Ann")},
                                 {QStringLiteral("Cy"), Receivers::address(2)}});
        // The second argument is the port the receivers listen on, so datagrams sent to their
        // addresses land on their sockets.
        told.endpoint = std::make_unique<UdpEndpoint>(0, receivers->port(), QHostAddress::LocalHost);
        told.announcer =
            std::make_unique<Announcer>(told.source.get(), told.endpoint.get(), QStringLiteral("DESK1"));
        // Because the check runs in a helper, a failing QCOMPARE there returns from the helper
        // only; QtTest records the failure and tellAnn still returns the bundle.
        tellAnnAgain(told, receivers);
        return told;
    }
    void tellAnnAgain(const Told &told, Receivers *receivers)
    {
        // Two rows, two sends; each carries "### " followed by the first row's NotifyName, so both
        // contacts hear "### Ann" and the take calls leave both receivers empty for the next step.
        QCOMPARE(told.announcer->sayHello(), 2);
        QCOMPARE(receivers->take(0), QStringList{QStringLiteral("### Ann")});
        QCOMPARE(receivers->take(2), QStringList{QStringLiteral("### Ann")});
    }

    // The first row changed by `changedBy` to name Bea at receiver 1.
    void changeToBea(const Told &told, const QString &changedBy)
    {
        // The path is read before the change, since the "replaced" way puts a different file under
        // the same name.
        const QString path = told.source->databasePath();
        // The WHERE clause picks the row with the smallest rowid, which is the first row the
        // announcer reads, and moves it to receiver 1 with the own name Bea.
        const QString update = QStringLiteral("UPDATE people SET Ip = '%1', NotifyName = 'Bea' WHERE rowid = "
                                              "(SELECT min(rowid) FROM people)")
                                   .arg(Receivers::address(1));
        // Four routes: a separate sqlite3 process, a second connection from this process, a second
        // store on the announcer's own database handle, and a whole new file renamed over the old
        // one.
        if (changedBy == QLatin1String("shell")) {
            ContactFile::shell(path, update);
        } else if (changedBy == QLatin1String("connection")) {
            ContactFile::runSql(path, update);
        } else if (changedBy == QLatin1String("shared")) {
            // The window shares the announcer store's database handle, so the change is made
            // through the very connection the announcer reads from.
            ContactStore window(told.source->database());
            ContactRows rows(&window);
            // Row 0 of the reloaded rows is the first row; any failure to open, reload or store
            // ends the run with the rows' error text.
            if (!window.open() || !rows.reload() ||
                !rows.store(0, {{QStringLiteral("Ip"), Receivers::address(1)},
                                {QStringLiteral("NotifyName"), QStringLiteral("Bea")}}))
                qFatal("the window's change was not stored: %s", qPrintable(rows.lastError()));
        } else {
            // The new file sits beside the old one, so the rename is made within one directory;
            // Cy's NotifyName is written as an explicit null.
            const QString other = path + QStringLiteral(".new");
            ContactFile::seed(other, {{QStringLiteral("Bo"), Receivers::address(1), QStringLiteral("Bea")},
                                      {QStringLiteral("Cy"), Receivers::address(2), QVariant()}});
            // After the rename the path names a different file with the changed rows, while the
            // old file's contents are never edited.
            if (std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) != 0)
                qFatal("cannot put the new file in place");
        }
    }

private slots:
    // Three contacts, one datagram each; every one carries the first row's name Ann, and ipList
    // keeps the addresses in the order of the table's rows.
    void helloGoesToEveryContactInTableOrder()
    {
        Receivers receivers(3);
        auto source = openTable({{QStringLiteral("Bo"), Receivers::address(0), QStringLiteral("Ann")},
                                 {QStringLiteral("Cy"), Receivers::address(1)},
                                 {QStringLiteral("Al"), Receivers::address(2)}});
        UdpEndpoint endpoint(0, receivers.port(), QHostAddress::LocalHost);
        Announcer announcer(source.get(), &endpoint, QStringLiteral("DESK1"));

        QCOMPARE(announcer.sayHello(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(announcer.ipList()[std::size_t(i)], Receivers::address(i));
            QCOMPARE(receivers.take(i), QStringList{QStringLiteral("### Ann")});
        }
    }

    // A null and an empty NotifyName must both fall back to the computer name given to the
    // constructor.
    void emptyOwnNameAnnouncesTheComputerName_data()
    {
        QTest::addColumn<QVariant>("notifyName");
        QTest::newRow("null") << QVariant();
        QTest::newRow("empty") << QVariant(QString(QLatin1String("")));
    }
    // Hello and goodbye are both sent to every contact, so each receiver holds exactly the "###
    // DESK1" and "*** DESK1" pair in that order.
    void emptyOwnNameAnnouncesTheComputerName()
    {
        QFETCH(QVariant, notifyName);
        Receivers receivers(2);
        auto source = openTable({{QStringLiteral("Bo"), Receivers::address(0), notifyName},
                                 {QStringLiteral("Cy"), Receivers::address(1)}});
        UdpEndpoint endpoint(0, receivers.port(), QHostAddress::LocalHost);
        Announcer announcer(source.get(), &endpoint, QStringLiteral("DESK1"));

        QCOMPARE(announcer.sayHello(), 2);
        QCOMPARE(announcer.sayGoodbye(), 2);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(receivers.take(i),
                     (QStringList{QStringLiteral("### DESK1"), QStringLiteral("*** DESK1")}));
    }

    // With no rows nothing is sent, so port 9 is never reached and no receivers are needed; the
    // sender name still falls back to "DESK1" when there is no first row to take it from.
    void emptyTableSendsNothing()
    {
        auto source = openTable({});
        UdpEndpoint endpoint(0, 9, QHostAddress::LocalHost);
        Announcer announcer(source.get(), &endpoint, QStringLiteral("DESK1"));
        QCOMPARE(announcer.sayHello(), 0);
        QCOMPARE(announcer.sayGoodbye(), 0);
        QCOMPARE(announcer.senderName(), QStringLiteral("DESK1"));
    }

    void unusableAddressIsSkipped()
    {
        Receivers receivers(1);
        auto source =
            openTable({{QStringLiteral("Bo"), QStringLiteral("not.an address"), QStringLiteral("Ann")},
                       {QStringLiteral("Cy"), QStringLiteral("300.1.2.3")},
                       {QStringLiteral("Al"), Receivers::address(0)}});
        UdpEndpoint endpoint(0, receivers.port(), QHostAddress::LocalHost);
        Announcer announcer(source.get(), &endpoint, QStringLiteral("DESK1"));
        QCOMPARE(announcer.sayHello(), 1);
        QCOMPARE(receivers.take(0), QStringList{QStringLiteral("### Ann")});
    }

    // With the log switched on, each contact's fate is one line in plain words, and walking past the last row
    // is no refusal.
    void logTellsWhatIsSentAndWhatNot()
    {
        // Same shape as the test above, but the second row holds only a space, which must count as
        // no address rather than as an unparsable one.
        Receivers receivers(1);
        auto source =
            openTable({{QStringLiteral("Bo"), QStringLiteral("not.an address"), QStringLiteral("Ann")},
                       {QStringLiteral("Cy"), QStringLiteral(" ")},
                       {QStringLiteral("Al"), Receivers::address(0)}});
        UdpEndpoint endpoint(0, receivers.port(), QHostAddress::LocalHost);
        Announcer announcer(source.get(), &endpoint, QStringLiteral("DESK1"));
        // Static so that the capture-free lambda, which can be installed as a plain message
        // handler, can reach it; cleared because a static keeps its contents across runs.
        static QStringList lines;
        lines.clear();
        // Switches on debug output for every category whose name begins with "tavrin.".
        QLoggingCategory::setFilterRules(QStringLiteral("tavrin.*.debug=true"));
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &line) { lines << line; });
        // The guard restores the previous handler and filter rules when the function returns,
        // including an early return from a failed QCOMPARE.
        const auto quiet = qScopeGuard([previous] {
            qInstallMessageHandler(previous);
            QLoggingCategory::setFilterRules(QString());
        });
        QCOMPARE(announcer.sayHello(), 1);
        // Two presses, so each expected line must appear exactly twice: the second press logs each
        // contact's fate just as the first did.
        QCOMPARE(announcer.sayHello(), 1);
        const QStringList once{QStringLiteral("contact 1 not told: \"not.an address\" is not an IP address"),
                               QStringLiteral("contact 2 has no address: not told"),
                               QStringLiteral("sent \"### Ann\" to 127.0.0.2")};
        for (const QString &line : once)
            QCOMPARE(lines.count(line), 2);
        // On failure the message shows every captured line, joined one per line.
        QVERIFY2(lines.filter(QStringLiteral("refused")).isEmpty(),
                 qPrintable(lines.join(QLatin1Char('\n'))));
    }

    // Rows 0 to 19 point at receiver 0 and rows 20 to 24 at receiver 1, so twenty datagrams at
    // receiver 0 and none at receiver 1 show where the reading stops.
    void onlyTheFirstTwentyRowsAreTold()
    {
        Receivers receivers(2);
        QList<ContactFile::Row> contacts;
        for (int i = 0; i < 25; ++i)
            contacts.append(
                ContactFile::Row{QStringLiteral("p%1").arg(i), Receivers::address(i < 20 ? 0 : 1)});
        auto source = openTable(contacts);
        UdpEndpoint endpoint(0, receivers.port(), QHostAddress::LocalHost);
        Announcer announcer(source.get(), &endpoint, QStringLiteral("DESK1"));

        QCOMPARE(announcer.sayHello(), 20);
        QCOMPARE(receivers.take(0).size(), 20);
        QCOMPARE(receivers.take(1).size(), 0);
    }

    // Rows read for one announcement are kept for the next while nothing was stored; a change from anywhere
    // must reach the next announcement: its address and the own name. Made right after a press, while the
    // file's times cannot tell it apart, and made after a quiet spell, when only the file's times tell.
    void everyAnnouncementSeesTheFileAsItIsNow_data()
    {
        // Each row names one route taken by changeToBea.
        QTest::addColumn<QString>("changedBy");
        QTest::newRow("another program") << QStringLiteral("shell");
        QTest::newRow("another connection") << QStringLiteral("connection");
        QTest::newRow("a window sharing the connection") << QStringLiteral("shared");
        QTest::newRow("a file put in its place") << QStringLiteral("replaced");
    }

    // The change comes straight after the hello in tellAnn, within the span when the file's times
    // cannot show it; goodbye must still go to receivers 1 and 2 with the name Bea, and never to
    // the old receiver 0.
    void everyAnnouncementSeesTheFileAsItIsNow()
    {
        QFETCH(QString, changedBy);
        // Only the shell route needs the sqlite3 program, so only that row is skipped when it is
        // absent.
        if (changedBy == QLatin1String("shell"))
            TAVRIN_SKIP_UNLESS(ContactFile::shellAvailable(), "the sqlite3 shell is not installed");
        Receivers receivers(3);
        const Told told = tellAnn(&receivers);
        changeToBea(told, changedBy);
        QCOMPARE(told.announcer->sayGoodbye(), 2);
        QCOMPARE(receivers.take(0), QStringList());
        QCOMPARE(receivers.take(1), QStringList{QStringLiteral("*** Bea")});
        QCOMPARE(receivers.take(2), QStringList{QStringLiteral("*** Bea")});
    }

    // Every way of changing at once, so that the quiet spell is waited for once.
    void afterAQuietSpellTheFileIsStillSeenAsItIsNow()
    {
        // The shell route goes last and only when the sqlite3 program exists, so index i of ways
        // always matches index i of told and receivers.
        QStringList ways{QStringLiteral("connection"), QStringLiteral("shared"), QStringLiteral("replaced")};
        if (ContactFile::shellAvailable())
            ways << QStringLiteral("shell");
        // Each Receivers set binds its own fresh port, so sets on the same loopback addresses
        // never hear each other's datagrams.
        std::vector<std::unique_ptr<Receivers>> receivers;
        std::vector<Told> told;
        for (int i = 0; i < ways.size(); ++i) {
            receivers.push_back(std::make_unique<Receivers>(3));
            told.push_back(tellAnn(receivers.back().get()));
        }
        // RacyNs divided by one million gives milliseconds; waiting that long plus 200 ms means
        // stamps taken at the next presses are no longer racy, so only a real difference in the
        // file's stamp can reveal the change.
        QTest::qWait(int(FileStamp::RacyNs / 1'000'000) + 200);
        for (std::size_t i = 0; i < told.size(); ++i) {
            // Pressing again after the wait renews each announcer's stamp before its file is
            // changed.
            tellAnnAgain(told[i], receivers[i].get());
            changeToBea(told[i], ways.at(int(i)));
        }
        for (std::size_t i = 0; i < told.size(); ++i) {
            QCOMPARE(told[i].announcer->sayGoodbye(), 2);
            QVERIFY2(receivers[i]->take(0).isEmpty(), qPrintable(ways.at(int(i))));
            QCOMPARE(receivers[i]->take(1), QStringList{QStringLiteral("*** Bea")});
            QCOMPARE(receivers[i]->take(2), QStringList{QStringLiteral("*** Bea")});
        }
    }

    // Only the first 20 rows are looked at, however long the table; of those, each row with an address is
    // told in order.
    void helloAndGoodbyeGoToTheValidAddressesOfTheFirstTwentyRows_data()
    {
        // The same twenty rows lead both tables; only the number of rows after them differs.
        QTest::addColumn<int>("rows");
        QTest::newRow("25 rows") << 25;
        QTest::newRow("100,000 rows") << 100000;
    }
    void helloAndGoodbyeGoToTheValidAddressesOfTheFirstTwentyRows()
    {
        QFETCH(int, rows);
        // One receiver hears every loopback address, so the order of all sends shows.
        QUdpSocket receiver;
        // A socket bound to every IPv4 address hears datagrams sent to any loopback address on its
        // port, and the destination address shows which contact each one was meant for.
        QVERIFY(receiver.bind(QHostAddress::AnyIPv4, 0));
        const QString path = m_dir.filePath(QStringLiteral("people%1.db").arg(++m_fileNumber));
        QList<ContactFile::Row> first;
        QStringList told;
        // Rows 3, 7 and 12 get an unparsable, a null and an empty address and are left out of
        // told; every other row i gets the address ending in i + 2, for example row 0 gets
        // 127.0.0.2.
        for (int i = 0; i < Announcer::MaxAddresses; ++i) {
            QVariant ip = QStringLiteral("127.0.0.%1").arg(i + 2);
            if (i == 3)
                ip = QStringLiteral("not an address");
            else if (i == 7)
                ip = QVariant();
            else if (i == 12)
                ip = QString(QLatin1String(""));
            else
                told << ip.toString();
            // Only row 0 has a NotifyName, so every message carries "Ann".
            first.append(
                {QStringLiteral("p%1").arg(i), ip, i == 0 ? QVariant(QStringLiteral("Ann")) : QVariant()});
        }
        ContactFile::seed(path, first);
        // Every later row has an address that would be heard if it were told.
        ContactFile::appendMany(path, rows - Announcer::MaxAddresses,
                                QStringLiteral("'127.0.1.' || (i % 200 + 1)"));
        // Unlike openTable, the store is made and opened here directly, and a failed open reports
        // the store's error.
        ContactStore source(path);
        QVERIFY2(source.open(), qPrintable(source.lastError()));
        UdpEndpoint endpoint(0, receiver.localPort(), QHostAddress::LocalHost);
        Announcer announcer(&source, &endpoint, QStringLiteral("DESK1"));

        // Each datagram becomes its destination address, a space and its text, in arrival order.
        const auto heard = [&receiver] {
            QStringList texts;
            while (receiver.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = receiver.receiveDatagram();
                texts << datagram.destinationAddress().toString() + QLatin1Char(' ') +
                             QString::fromUtf8(datagram.data());
            }
            return texts;
        };
        // Builds the expected list in the order of told, so the list comparison checks the order
        // of sends as well as which were sent.
        const auto expected = [&told](const QString &message) {
            QStringList texts;
            for (const QString &address : told)
                texts << address + QLatin1Char(' ') + message;
            return texts;
        };
        // Both the count and the datagrams must match the rows that have usable addresses among
        // the first twenty.
        QCOMPARE(announcer.sayHello(), told.size());
        QCOMPARE(heard(), expected(QStringLiteral("### Ann")));
        QCOMPARE(announcer.sayGoodbye(), told.size());
        QCOMPARE(heard(), expected(QStringLiteral("*** Ann")));
    }

    void rowWithoutAddressIsPassedOver_data()
    {
        QTest::addColumn<QVariant>("ip");
        QTest::newRow("null") << QVariant();
        QTest::newRow("empty") << QVariant(QString(QLatin1String("")));
        QTest::newRow("spaces") << QVariant(QStringLiteral("   "));
    }
    // Hello first reaches both contacts; then Cy's address is blanked in one of three ways through
    // rows on the same store, and goodbye must reach Ann's receiver only.
    void rowWithoutAddressIsPassedOver()
    {
        QFETCH(QVariant, ip);
        Receivers receivers(2);
        auto source = openTable({{QStringLiteral("Bo"), Receivers::address(0), QStringLiteral("Ann")},
                                 {QStringLiteral("Cy"), Receivers::address(1)}});
        UdpEndpoint endpoint(0, receivers.port(), QHostAddress::LocalHost);
        Announcer announcer(source.get(), &endpoint, QStringLiteral("DESK1"));
        QCOMPARE(announcer.sayHello(), 2);
        // The take calls discard the hellos, so only goodbye datagrams remain to be checked.
        receivers.take(0);
        receivers.take(1);

        // Cy's address is removed; the position it filled must not be told again.
        ContactRows rows(source.get());
        QVERIFY(rows.reload());
        QVERIFY2(rows.store(1, {{QStringLiteral("Ip"), ip}}), qPrintable(rows.lastError()));

        QCOMPARE(announcer.sayGoodbye(), 1);
        QCOMPARE(receivers.take(0), QStringList{QStringLiteral("*** Ann")});
        QCOMPARE(receivers.take(1), QStringList());
    }

    void ownAddressInTableReachesOwnEndpoint()
    {
        // Binding and then closing a probe finds a port that was free a moment ago on 127.0.0.1.
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
        const quint16 port = probe.localPort();
        probe.close();
        UdpEndpoint endpoint(port, port, QHostAddress::LocalHost);
        QVERIFY2(endpoint.isListening(), qPrintable(endpoint.errorString()));
        QStringList heard;
        // dataArrived is handled through the event loop, which is why the check below waits with
        // QTRY_COMPARE rather than comparing at once.
        connect(&endpoint, &UdpEndpoint::dataArrived, this, [&] { heard << endpoint.readText(); });

        auto source = openTable({{QStringLiteral("me"), QStringLiteral("127.0.0.1"), QStringLiteral("Ann")}});
        Announcer announcer(source.get(), &endpoint, QStringLiteral("DESK1"));
        QCOMPARE(announcer.sayHello(), 1);
        QTRY_COMPARE(heard, QStringList{QStringLiteral("### Ann")});
    }

    void answerGoesToTheOneContactThatWrote_data()
    {
        // Each row gives the address a hello claims to come from and the index of the receiver
        // that must hear the answer.
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("answered"); // receiver index, or -1 for none
        QTest::newRow("a contact") << Receivers::address(1) << 1;
        // The IPv4-mapped IPv6 form of receiver 1's address must be matched to the same contact.
        QTest::newRow("the same contact through an IPv6 socket") << QStringLiteral("::ffff:127.0.0.3") << 1;
        // Row 24, after Bo, Cy and 22 fillers, is beyond the twenty rows that Say Hello reads, yet
        // must still be answered.
        QTest::newRow("the 25th contact, past those told on Say Hello") << Receivers::address(2) << 2;
        QTest::newRow("an address in no row") << QStringLiteral("127.0.0.9") << -1;
        // An empty string makes a null QHostAddress, which must match no row.
        QTest::newRow("no sender") << QString() << -1;
    }
    void answerGoesToTheOneContactThatWrote()
    {
        QFETCH(QString, sender);
        QFETCH(int, answered);
        Receivers receivers(3);
        QList<ContactFile::Row> rows{
            {QStringLiteral("Bo"), Receivers::address(0), QStringLiteral("Ann")},
            {QStringLiteral("Cy"), QString(QStringLiteral(" ") + Receivers::address(1))}};
        for (int i = 2; i < 24; ++i)
            rows.append({QStringLiteral("Filler"), QStringLiteral("192.0.2.%1").arg(i)});
        rows.append({QStringLiteral("Late"), Receivers::address(2)});
        auto source = openTable(rows);
        UdpEndpoint endpoint(0, receivers.port(), QHostAddress::LocalHost);
        ContactAddresses addresses(source->database());
        // The answering announcer is given a ContactAddresses built on the same database, which
        // covers every row rather than the first twenty.
        Announcer announcer(source.get(), &endpoint, QStringLiteral("DESK1"), &addresses);

        // answerHello returns true only when an answer was sent; time 0 is the first answer to
        // anyone, so no gap applies.
        QCOMPARE(announcer.answerHello(QHostAddress(sender), 0), answered >= 0);
        // Only the answered receiver holds one "### Ann"; the other two stay empty.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(receivers.take(i),
                     i == answered ? QStringList{QStringLiteral("### Ann")} : QStringList());
    }

    // However many hellos claim to come from a contact, it hears one answer per gap: a forged sender
    // address never turns a flood into a larger one towards that contact. Each contact has its own gap.
    void answersToOneContactNeverComeFasterThanTheGap()
    {
        Receivers receivers(2);
        auto source = openTable({{QStringLiteral("Bo"), Receivers::address(0), QStringLiteral("Ann")},
                                 {QStringLiteral("Cy"), Receivers::address(1)}});
        UdpEndpoint endpoint(0, receivers.port(), QHostAddress::LocalHost);
        ContactAddresses addresses(source->database());
        Announcer announcer(source.get(), &endpoint, QStringLiteral("DESK1"), &addresses);
        const QHostAddress bo(Receivers::address(0));
        const QHostAddress cy(Receivers::address(1));
        // Times in the steps are in the same units as AnswerGapMs and stand for the moment each
        // hello arrives.
        const qint64 gap = Announcer::AnswerGapMs;
        struct Step
        {
            const QHostAddress *from;
            qint64 at;
            bool answered;
        };
        // Trace: Bo is answered at 1000, refused again at 1000 and at 1000 + gap - 1, and answered
        // at 1000 + gap, so refused hellos do not restart the gap; Cy keeps a gap of its own; Bo
        // at 1000 + gap + 1 is refused because its last answer was at 1000 + gap.
        const Step steps[] = {{&bo, 1000, true},
                              {&bo, 1000, false},
                              {&bo, 1000 + gap - 1, false},
                              {&cy, 1001, true},
                              {&bo, 1000 + gap, true},
                              {&cy, 1001 + gap - 1, false},
                              {&bo, 1000 + gap + 1, false},
                              {&cy, 1001 + 2 * gap, true}};
        // Counts the answers expected per contact; the steps above give two to each.
        int toBo = 0;
        int toCy = 0;
        for (const Step &step : steps) {
            QCOMPARE(announcer.answerHello(*step.from, step.at), step.answered);
            (step.from == &bo ? toBo : toCy) += step.answered ? 1 : 0;
        }
        // QStringList(n, text) makes n copies, so each receiver must hold exactly as many answers
        // as were counted for it.
        QCOMPARE(receivers.take(0), QStringList(toBo, QStringLiteral("### Ann")));
        QCOMPARE(receivers.take(1), QStringList(toCy, QStringLiteral("### Ann")));
    }

    // Once read, the own name and the addresses are what this copy is: a file that cannot be read later
    // never turns the name into the computer's (peers would list a second name for ever), and hello, answer
    // and goodbye still reach the contacts read before, with the reason kept for the window.
    void aFileThatCannotBeReadNeverChangesWhoThisCopyIs_data()
    {
        QTest::addColumn<QString>("broken");
        QTest::newRow("a folder at the path") << QStringLiteral("folder");
        QTest::newRow("another program's tables at the path") << QStringLiteral("other tables");
        QTest::newRow("bytes that are no database") << QStringLiteral("garbage");
    }
    // The announcer and the answering announcer both read the intact file first, so the own name
    // Ann and the two addresses are known before the file is broken.
    void aFileThatCannotBeReadNeverChangesWhoThisCopyIs()
    {
        QFETCH(QString, broken);
        Receivers receivers(3);
        const Told told = tellAnn(&receivers);
        ContactAddresses addresses(told.source->database());
        Announcer answering(told.source.get(), told.endpoint.get(), QStringLiteral("DESK1"), &addresses);
        QCOMPARE(addresses.size(), 2);
        const QString path = told.source->databasePath();
        // The good file is moved aside and something unreadable takes its path.
        QVERIFY(QFile::rename(path, path + QStringLiteral(".away")));
        if (broken == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(path));
        } else if (broken == QLatin1String("other tables")) {
            ContactFile::runSql(path, QStringLiteral("CREATE TABLE orders (id INTEGER, what TEXT)"));
        } else {
            QFile garbage(path);
            QVERIFY(garbage.open(QIODevice::WriteOnly));
            // 4096 bytes of 'x' have no database header.
            garbage.write(QByteArray(4096, 'x'));
        }

        // Two rounds show that a press after a failed read still uses the contacts and name read
        // before, and that each press keeps a read error for the window.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(told.announcer->sayHello(), 2);
            QVERIFY(!told.announcer->lastReadError().isEmpty());
            QCOMPARE(told.announcer->senderName(), QStringLiteral("Ann"));
            QCOMPARE(receivers.take(0), QStringList{QStringLiteral("### Ann")});
            QCOMPARE(receivers.take(2), QStringList{QStringLiteral("### Ann")});
        }
        // Time 0 is this announcer's first answer, so the gap cannot refuse it.
        QVERIFY(answering.answerHello(QHostAddress(Receivers::address(0)), 0));
        QCOMPARE(receivers.take(0), QStringList{QStringLiteral("### Ann")});
        QCOMPARE(told.announcer->sayGoodbye(), 2);
        QCOMPARE(receivers.take(0), QStringList{QStringLiteral("*** Ann")});
        QCOMPARE(receivers.take(2), QStringList{QStringLiteral("*** Ann")});
    }

    // A name stored through this copy is the name from then on; the computer's name only where the file
    // holds none. Until the contacts were read once, nobody is told, and the reason is kept.
    void theNameIsTheOneStoredAndNothingIsSentUnread()
    {
        // Bo's row has no NotifyName, so the computer name is used until a name is stored through
        // this copy.
        Receivers receivers(1);
        auto source = openTable({{QStringLiteral("Bo"), Receivers::address(0)}});
        UdpEndpoint endpoint(0, receivers.port(), QHostAddress::LocalHost);
        Announcer announcer(source.get(), &endpoint, QStringLiteral("DESK1"));
        // The constructor reads the contacts once, so hasRead is already true here.
        QVERIFY(announcer.hasRead());
        QCOMPARE(announcer.senderName(), QStringLiteral("DESK1"));
        // The stored name takes effect at once, without reading the file again.
        announcer.ownNameStored(QStringLiteral("Ann"));
        QCOMPARE(announcer.senderName(), QStringLiteral("Ann"));

        // This table's path becomes a folder before the announcer is made, so its first read
        // fails.
        auto unread = openTable({{QStringLiteral("Bo"), Receivers::address(0), QStringLiteral("Ann")}});
        const QString path = unread->databasePath();
        QVERIFY(QFile::rename(path, path + QStringLiteral(".away")));
        QVERIFY(QDir().mkdir(path));
        Announcer late(unread.get(), &endpoint, QStringLiteral("DESK1"));
        // Never having read, the late announcer sends neither hello nor goodbye, and keeps the
        // reason; receiver 0 hears nothing from either announcer.
        QVERIFY(!late.hasRead());
        QCOMPARE(late.sayHello(), 0);
        QCOMPARE(late.sayGoodbye(), 0);
        QVERIFY(!late.lastReadError().isEmpty());
        QCOMPARE(receivers.take(0), QStringList());
    }

    // Say Hello reads the contacts again only when the file's stamp shows a change. On a file system whose
    // times are coarse (FAT keeps two seconds), an edit just after a press can leave the times as they
    // were; a stamp taken that soon after a change is racy and tells nothing, so every such edit still
    // reaches the next press. Every order of edit, press, edit, press on a grid of times, at each
    // granularity.
    void onCoarseFileTimesAnEditSoonAfterAPressStillReachesTheNext()
    {
        // Nanoseconds per millisecond; the granularities below are 1 ns, one second and two
        // seconds.
        constexpr qint64 Ms = 1'000'000;
        for (const qint64 granularity : {qint64(1), 1000 * Ms, 2000 * Ms}) {
            // Builds a stamp for a file last edited at editedNs and looked at at nowNs; device,
            // inode and size never change, so only the times and the racy flag can tell two stamps
            // apart.
            const auto stampAt = [granularity](qint64 editedNs, qint64 nowNs) {
                FileStamp stamp;
                stamp.device = 1;
                stamp.inode = 2;
                stamp.size = 8192;
                // Truncating to the granularity copies a coarse file system: with 2000 ms, edits
                // at 60 ms and 1300 ms after start both record start itself, giving identical
                // times.
                stamp.modifiedNs = stamp.changedNs = editedNs - editedNs % granularity;
                stamp.besideLog = false;
                stamp.racy = FileStamp::racyAt(stamp.modifiedNs, stamp.changedNs, nowNs);
                return stamp;
            };
            // The start is 10^15 ns, a multiple of two seconds, so truncation steps fall on whole
            // offsets from it.
            const qint64 start = 1'000'000 * 1000 * Ms;
            // First edits at 0 to 1750 ms in steps of 250, presses 50 to 3950 ms after in steps of
            // 150, second edits 10 to 2090 ms after the press in steps of 130: 8 × 27 × 17 = 3672
            // cases for each of the three granularities.
            for (qint64 firstEdit = 0; firstEdit < 2000 * Ms; firstEdit += 250 * Ms) {
                for (qint64 press = firstEdit + 50 * Ms; press < firstEdit + 4000 * Ms; press += 150 * Ms) {
                    const FileStamp atPress = stampAt(start + firstEdit, start + press);
                    for (qint64 edit = press + 10 * Ms; edit < press + 2100 * Ms; edit += 130 * Ms) {
                        // The next stamp is taken 20 ms after the second edit; with identical
                        // recorded times, only a racy stamp at the press can keep the comparison
                        // from saying nothing changed.
                        const FileStamp atNext = stampAt(start + edit, start + edit + 20 * Ms);
                        QVERIFY2(
                            !atNext.tellsNothingChangedSince(atPress),
                            qPrintable(QStringLiteral("granularity %1 ms: edit at %2 ms, press at %3 ms, "
                                                      "edit at %4 ms")
                                           .arg(granularity / Ms)
                                           .arg(firstEdit / Ms)
                                           .arg(press / Ms)
                                           .arg(edit / Ms)));
                    }
                }
            }
        }
    }

    // The fallback name must be usable even when the system reports one made only of spaces.
    void computerNameIsNeverEmpty() { QVERIFY(!Announcer::systemComputerName().trimmed().isEmpty()); }
};

// Runs the tests under a QCoreApplication without a GUI, whose event loop serves qWait and
// QTRY_COMPARE; the moc include is needed because the Q_OBJECT class lives in this file.
QTEST_GUILESS_MAIN(TestAnnouncer)
#include "tst_announcer.moc"

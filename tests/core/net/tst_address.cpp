// Tests of the contact address rule, which the People grid, the announcements and the endpoint share.
#include "core/net/address.h"
#include "core/net/udpendpoint.h"

#include <QtTest>

// Each row is checked against ContactAddress and against UdpEndpoint, so the grid's rule and the
// endpoint's rule are tested to agree.
class TestAddress : public QObject
{
    Q_OBJECT
private slots:
    // One rule for the People grid and for the announcements; the older readings of these texts would send to
    // a different host, so they are refused and the address most likely meant is named.
    void addressRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("meant");
        QTest::newRow("ordinary IPv4") << "192.168.1.10" << true << "";
        // Blanks around the text are allowed, but a space inside a part is not, as the "space
        // inside" row shows.
        QTest::newRow("IPv4 with spaces around") << " \t10.0.0.8 " << true << "";
        QTest::newRow("zeros and 255") << "0.0.0.255" << true << "";
        QTest::newRow("zero-padded") << "192.168.001.010" << false << "192.168.1.10";
        QTest::newRow("zero-padded public") << "010.213.000.002" << false << "10.213.0.2";
        QTest::newRow("padded with spaces around") << "  010.213.000.002 " << false << "10.213.0.2";
        QTest::newRow("zero before 8") << "10.0.0.08" << false << "10.0.0.8";
        QTest::newRow("hex part") << "0x0a.0.0.1" << false << "10.0.0.1";
        QTest::newRow("single integer") << "167772161" << false << "10.0.0.1";
        QTest::newRow("short form") << "10.1" << false << "10.0.0.1";
        QTest::newRow("three parts") << "10.1.2" << false << "10.1.0.2";
        // Texts for which no reading names a host give an empty meant.
        QTest::newRow("out of range") << "192.0.2.256" << false << "";
        QTest::newRow("five parts") << "1.2.3.4.5" << false << "";
        QTest::newRow("empty part") << "1.2..4" << false << "";
        QTest::newRow("sign") << "+1.2.3.4" << false << "";
        QTest::newRow("other digits") << "\u0661.2.3.4" << false << "";
        QTest::newRow("space inside") << "1.2.3. 4" << false << "";
        QTest::newRow("with port") << "10.0.0.1:3216" << false << "";
        QTest::newRow("host name") << "localhost" << false << "";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("blank") << "  " << false << "";
        QTest::newRow("trailing junk") << "192.0.2.7; rm" << false << "";
        QTest::newRow("IPv6 compressed") << "2001:db8::1" << true << "";
        QTest::newRow("IPv6 full") << "2001:0db8:0000:0000:0000:0000:0000:0001" << true << "";
        QTest::newRow("IPv6 loopback with spaces") << " ::1 " << true << "";
        QTest::newRow("IPv6 unspecified") << "::" << true << "";
        // An IPv4 tail inside IPv6 is accepted only in plain decimal; the padded tail below is
        // refused.
        QTest::newRow("IPv6 IPv4 tail") << "::ffff:192.0.2.7" << true << "";
        QTest::newRow("IPv6 zone") << "fe80::1%lo" << true << "";
        QTest::newRow("IPv6 padded IPv4 tail") << "::ffff:192.000.2.7" << false << "";
        QTest::newRow("IPv6 two gaps") << "1::2::3" << false << "";
        QTest::newRow("IPv6 five digits") << "2001:db8::10000" << false << "";
        QTest::newRow("IPv6 nine groups") << "1:2:3:4:5:6:7:8:9" << false << "";
        QTest::newRow("IPv6 seven groups") << "1:2:3:4:5:6:7" << false << "";
        // Brackets and a zone with no name are refused, while a named zone above is accepted.
        QTest::newRow("IPv6 brackets") << "[::1]" << false << "";
        QTest::newRow("IPv6 empty zone") << "fe80::1%" << false << "";
    }
    void addressRule()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QString, meant);
        QCOMPARE(ContactAddress::isAddress(text), accepted);
        QCOMPARE(ContactAddress::likelyMeantAddress(text), meant);

        // The endpoint is first set to a known good host, so a refused text can be seen to leave
        // it unchanged while an accepted one replaces it.
        UdpEndpoint endpoint(0, 0, QHostAddress::LocalHost);
        QVERIFY(endpoint.setRemoteHost(QStringLiteral("127.0.0.9")));
        QCOMPARE(endpoint.setRemoteHost(text), accepted);
        if (!accepted)
            QCOMPARE(endpoint.remoteHost(), QStringLiteral("127.0.0.9"));
    }

    // sameHost compares hosts, not spellings: a mapped IPv4 equals its IPv4, two IPv6 spellings of
    // one address are equal, and a null address matches nothing, not even another null.
    void sameHost_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("equal IPv4") << "10.0.0.5"
                                    << "10.0.0.5" << true;
        QTest::newRow("IPv4-mapped IPv6") << "::ffff:10.0.0.5"
                                          << "10.0.0.5" << true;
        QTest::newRow("other IPv4") << "10.0.0.5"
                                    << "10.0.0.6" << false;
        QTest::newRow("IPv6 spellings") << "2001:db8::1"
                                        << "2001:0db8:0:0:0:0:0:1" << true;
        QTest::newRow("IPv4 and other IPv6") << "10.0.0.5"
                                             << "2001:db8::a00:5" << false;
        QTest::newRow("null") << ""
                              << "" << false;
    }
    void sameHost()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        // Each pair is compared both ways round, so the rule must give the same answer in either
        // order.
        QCOMPARE(ContactAddress::sameHost(QHostAddress(a), QHostAddress(b)), same);
        QCOMPARE(ContactAddress::sameHost(QHostAddress(b), QHostAddress(a)), same);
    }
};

QTEST_GUILESS_MAIN(TestAddress)
#include "tst_address.moc"

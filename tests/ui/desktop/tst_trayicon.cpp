// Tests of the tray icon on a real X server with a real tray host, clicked with real pointer events.
#include "testsupport.h"
#include "ui/desktop/trayicon.h"
#include "xdesktop.h"

#include <QtTest>

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QStyleHints>
#include <QSystemTrayIcon>

// Each test gets a fresh TrayIcon from init, and cleanup deletes it and then waits until the tray
// holds no icon window. That way every test starts with an empty tray and sees only its own icon.
class TestTrayIcon : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void availabilityFollowsTheTrayHost();
    void aTrayThatComesAndGoesIsFollowed();
    void showPutsTheIconIntoTheTray();
    void doubleClickIsReportedOnce();
    void otherClicksDoNothing_data();
    void otherClicksDoNothing();
    void hideTakesTheIconOut();
    void tipNamesWhoIsPresent_data();
    void tipNamesWhoIsPresent();

private:
    static void waitPastDoubleClickTime();
    QPoint showAndLocate();

    TrayIcon *m_tray = nullptr;
};

void TestTrayIcon::initTestCase()
{
    TAVRIN_SKIP_UNLESS(XDesktop::underHarness(),
                       "needs a private X server: run through tests/support/with-desktop");
    // The checks look up X windows and send X pointer events, so Qt must run on its xcb platform
    // for its icon to exist as an X window at all.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

void TestTrayIcon::init()
{
    // This caption comes back later as the system icon's tool tip and as the first line of
    // toolTipText.
    m_tray = new TrayIcon(QStringLiteral("I AM TAVRIN"));
    // Clicks of one test must not pair up with clicks of the test before into a double click.
    waitPastDoubleClickTime();
}

void TestTrayIcon::cleanup()
{
    delete m_tray;
    m_tray = nullptr;
    // The pointer is sent off the tray, so the next test's clicks start from a place away from any
    // icon.
    XDesktop::movePointerAway();
    // Waiting here lets the next test's trayIconWindows().isEmpty() and waitForTrayIcon() see only
    // the icon that test shows itself.
    QVERIFY(XDesktop::waitForNoTrayIcon());
}

void TestTrayIcon::waitPastDoubleClickTime()
{
    // The 200 ms margin sits on top of the platform's interval. With an interval of 400 ms, for
    // example, the wait is 600 ms.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 200);
}

QPoint TestTrayIcon::showAndLocate()
{
    m_tray->show();
    const WId icon = XDesktop::waitForTrayIcon();
    // No icon window within the wait, or no known geometry, both give a null point, which callers
    // check with isNull().
    if (!icon)
        return {};
    const std::optional<QRect> place = XDesktop::windowGeometry(icon);
    return place ? place->center() : QPoint();
}

void TestTrayIcon::availabilityFollowsTheTrayHost()
{
    TAVRIN_SKIP_UNLESS(XDesktop::underHarness(),
                       "needs a private X server: run through tests/support/with-desktop");
    // The tray host has claimed its selection before the harness starts us, but Qt learns of it by events.
    if (XDesktop::hasTrayHost())
        QTRY_VERIFY(m_tray->isAvailable());
    else
        QVERIFY(!m_tray->isAvailable());
}

// Told by the X server's events alone: the tray's announcement when it comes, its window's end when it goes.
void TestTrayIcon::aTrayThatComesAndGoesIsFollowed()
{
    // With no host at the start, the spies count only the hosts this test starts itself.
    TAVRIN_SKIP_UNLESS(!XDesktop::hasTrayHost(), "runs where no tray host is present at the start");
    QSignalSpy appeared(m_tray, &TrayIcon::hostAppeared);
    QSignalSpy lost(m_tray, &TrayIcon::hostLost);
    QVERIFY(!m_tray->isAvailable());

    // The counts add up across rounds. In round 2, appeared must reach 2 while lost is still 1,
    // and lost reaches 2 only after the second kill. This shows a second host is followed after
    // the first one ended.
    for (int round = 1; round <= 2; ++round) {
        QProcess trayer;
        // The arguments give trayer a 200 by 32 pixel strip at the top right.
        trayer.start(QStringLiteral("trayer"),
                     {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                      QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                      QStringLiteral("--width"), QStringLiteral("200"), QStringLiteral("--heighttype"),
                      QStringLiteral("pixel"), QStringLiteral("--height"), QStringLiteral("32")});
        QVERIFY2(trayer.waitForStarted(), qPrintable(trayer.errorString()));
        // The 10 second timeout covers trayer starting and claiming the tray.
        QTRY_COMPARE_WITH_TIMEOUT(appeared.count(), round, 10000);
        QVERIFY(m_tray->isAvailable());
        QCOMPARE(lost.count(), round - 1);

        // kill ends trayer with no orderly shutdown, so the loss has to be noticed from the host
        // window's end alone.
        trayer.kill();
        trayer.waitForFinished();
        QTRY_COMPARE_WITH_TIMEOUT(lost.count(), round, 10000);
        QVERIFY(!m_tray->isAvailable());
        QCOMPARE(appeared.count(), round);
    }
}

void TestTrayIcon::showPutsTheIconIntoTheTray()
{
    QVERIFY(XDesktop::hasTrayHost());
    // This relies on the previous cleanup having waited for its icon to go.
    QVERIFY(XDesktop::trayIconWindows().isEmpty());
    QVERIFY(!m_tray->isShown());

    m_tray->show();
    // isShown() is already true right after show(), before the icon window turns up in the tray.
    QVERIFY(m_tray->isShown());
    const WId icon = XDesktop::waitForTrayIcon();
    QVERIFY2(icon, "no icon window of this process inside the tray host");

    // The icon sits inside the tray host's strip on the screen.
    const std::optional<QRect> place = XDesktop::windowGeometry(icon);
    const std::optional<QRect> host = XDesktop::windowGeometry(XDesktop::trayHostWindow());
    QVERIFY(place && host);
    QVERIFY2(host->contains(*place), qPrintable(QStringLiteral("icon %1,%2 %3x%4 outside the tray")
                                                    .arg(place->x())
                                                    .arg(place->y())
                                                    .arg(place->width())
                                                    .arg(place->height())));

    // And it shows a picture there, not an empty patch of the tray.
    const auto coloursOnScreen = [&place] {
        // Grabbing window 0 takes from the whole screen, so the icon's geometry is used as screen
        // coordinates, the same ones checked against the host above.
        const QImage shown = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, place->x(), place->y(), place->width(), place->height())
                                 .toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                colours.insert(shown.pixel(x, y));
        // More than four distinct colours tells a drawn picture apart from a flat patch with a few
        // edge shades. QTRY below waits for the painting to catch up.
        return colours.size();
    };
    QTRY_VERIFY(coloursOnScreen() > 4);

    // The TrayIcon holds a QSystemTrayIcon child, which is found here to read the tool tip it was
    // given.
    const QSystemTrayIcon *systemIcon = m_tray->findChild<QSystemTrayIcon *>();
    QVERIFY(systemIcon);
    QCOMPARE(systemIcon->toolTip(), QStringLiteral("I AM TAVRIN"));

    const QString shot = qEnvironmentVariable("TAVRIN_SCREENSHOT_DIR");
    if (!shot.isEmpty()) {
        // The short wait lets the tray finish drawing. The test then expects an empty string back
        // from screenshot, meaning no error.
        QTest::qWait(300);
        QCOMPARE(XDesktop::screenshot(shot + QStringLiteral("/tray.png")), QString());
    }
}

void TestTrayIcon::doubleClickIsReportedOnce()
{
    QSignalSpy doubleClicked(m_tray, &TrayIcon::restoreRequested);
    const QPoint centre = showAndLocate();
    QVERIFY(!centre.isNull());

    // Two clicks with the default button, the left one as rows 1 of the click data show, at the
    // icon's centre.
    QVERIFY(XDesktop::click(centre, 2));
    QTRY_COMPARE(doubleClicked.count(), 1);
    waitPastDoubleClickTime();
    // Checking again after the interval proves the pair of clicks was not reported a second time.
    QCOMPARE(doubleClicked.count(), 1);
    QVERIFY(m_tray->isShown()); // the owner decides what a double click does
}

void TestTrayIcon::otherClicksDoNothing_data()
{
    // Buttons are X pointer button numbers: 1 is left, 2 is middle and 3 is right, as the row
    // names say. count is how many clicks are sent.
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("count");
    QTest::newRow("left single click") << 1 << 1;
    QTest::newRow("right single click") << 3 << 1;
    QTest::newRow("right double click") << 3 << 2;
    QTest::newRow("middle double click") << 2 << 2;
}

void TestTrayIcon::otherClicksDoNothing()
{
    QFETCH(int, button);
    QFETCH(int, count);
    QSignalSpy doubleClicked(m_tray, &TrayIcon::restoreRequested);
    const QPoint centre = showAndLocate();
    QVERIFY(!centre.isNull());
    // The spy on the activated signal proves each click reached the icon, so a zero count of
    // restoreRequested is not just a missed click.
    QSignalSpy activated(m_tray->findChild<QSystemTrayIcon *>(), &QSystemTrayIcon::activated);

    QVERIFY(XDesktop::click(centre, count, button));
    // The click did reach the icon...
    QTRY_VERIFY(!activated.isEmpty());
    waitPastDoubleClickTime();
    // ...but is not a double click with the left button.
    QCOMPARE(doubleClicked.count(), 0);
    QVERIFY(m_tray->isShown());
}

void TestTrayIcon::hideTakesTheIconOut()
{
    QVERIFY(!showAndLocate().isNull());
    // hide() must clear isShown() at once, while the icon window leaves the tray only later, so
    // the test waits for that.
    m_tray->hide();
    QVERIFY(!m_tray->isShown());
    QVERIFY(XDesktop::waitForNoTrayIcon());

    // Shown again, it comes back.
    QVERIFY(!showAndLocate().isNull());
}

void TestTrayIcon::tipNamesWhoIsPresent_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("tip");
    const QString caption = QStringLiteral("I AM TAVRIN");
    // Each name is isolated from its neighbours' writing direction, as on every surface.
    const auto n = [](const char *name) -> QString {
        return QChar(0x2068) + QString::fromUtf8(name) + QChar(0x2069);
    };
    QTest::newRow("nobody: the caption alone") << QStringList() << caption;
    // Keys carry a leading space, which toolTipText drops before showing the name.
    QTest::newRow("one, without the key's leading space")
        << QStringList{QStringLiteral(" Ann")} << QStringLiteral("I AM TAVRIN\n1 present: ") + n("Ann");
    QTest::newRow("three") << QStringList{QStringLiteral(" Ann"), QStringLiteral(" Bob"),
                                          QStringLiteral(" Cy")}
                           << QStringLiteral("I AM TAVRIN\n3 present: ") + n("Ann") + QStringLiteral(", ") +
                                  n("Bob") + QStringLiteral(", ") + n("Cy");
    // Past three names, only the first three are listed and the rest are counted. Five keys give
    // three names and "and 2 more".
    QTest::newRow("five: the first three and the count of the rest")
        << QStringList{QStringLiteral(" Ann"), QStringLiteral(" Bob"), QStringLiteral(" Cy"),
                       QStringLiteral(" Di"), QStringLiteral(" Ed")}
        << QStringLiteral("I AM TAVRIN\n5 present: ") + n("Ann") + QStringLiteral(", ") + n("Bob") +
               QStringLiteral(", ") + n("Cy") + QStringLiteral(" and 2 more");
    // %1 and %n must come out literally, not be replaced the way a Qt format string would be.
    QTest::newRow("a name that looks like a placeholder stays as typed")
        << QStringList{QStringLiteral(" %1 %n")} << QStringLiteral("I AM TAVRIN\n1 present: ") + n("%1 %n");
    // Three names of 65,000 characters with line breaks: one line of names, a few hundred characters long.
    const QString huge = QStringLiteral(" x\r\ny") + QString(65000, QLatin1Char('z'));
    // Each long name loses its leading space, shows CR and LF as the visible symbols U+240D and
    // U+240A, and is cut to 64 characters before an ellipsis. That is x, ␍, ␊ and y, then 60 z,
    // then the ellipsis. With only three names there is no "more" count.
    const QString cut = QChar(0x2068) + QStringLiteral("x\u240d\u240ay") + QString(64 - 4, QLatin1Char('z')) +
                        QChar(0x2026) + QChar(0x2069);
    QTest::newRow("three very long names with line breaks")
        << QStringList{huge, huge, huge}
        << QStringLiteral("I AM TAVRIN\n3 present: ") + cut + QStringLiteral(", ") + cut +
               QStringLiteral(", ") + cut;
}

void TestTrayIcon::tipNamesWhoIsPresent()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, tip);
    // toolTipText is static, so the text is checked without showing any icon.
    QCOMPARE(TrayIcon::toolTipText(QStringLiteral("I AM TAVRIN"), keys), tip);
}

QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"

// Tests of putting a remembered window place back on the screens there are now.
#include "ui/windows/windowplace.h"

#include <QtTest>

class TestWindowPlace : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives a frame, the screens and where fitOnScreens must put the frame.
    void placeIsKeptWholeOnTheScreens_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("expected");
        const QRect wide(0, 0, 1920, 1080);
        const QRect small(0, 0, 1280, 800);
        const QRect withPanel(0, 32, 1280, 768);
        const QRect right(1920, 0, 1280, 1024);
        QTest::newRow("on screen stays")
            << QRect(100, 100, 320, 240) << QList<QRect>{wide} << QRect(100, 100, 320, 240);
        QTest::newRow("screen shrank: pulled in from the bottom right")
            << QRect(1700, 900, 320, 240) << QList<QRect>{small} << QRect(960, 560, 320, 240);
        QTest::newRow("above the area (a top panel) goes below it")
            << QRect(50, 0, 320, 240) << QList<QRect>{withPanel} << QRect(50, 32, 320, 240);
        QTest::newRow("off to the left and top")
            << QRect(-500, -400, 320, 240) << QList<QRect>{small} << QRect(0, 0, 320, 240);
        QTest::newRow("second screen kept where it still is")
            << QRect(2000, 100, 320, 240) << QList<QRect>{wide, right} << QRect(2000, 100, 320, 240);
        QTest::newRow("second screen gone: onto the first")
            << QRect(2000, 100, 320, 240) << QList<QRect>{wide} << QRect(1600, 100, 320, 240);
        QTest::newRow("straddling two screens: onto the one it mostly covers")
            << QRect(1800, 100, 320, 240) << QList<QRect>{wide, right} << QRect(1920, 100, 320, 240);
        QTest::newRow("larger than the screen: top left on it")
            << QRect(300, 300, 2000, 1200) << QList<QRect>{small} << QRect(0, 0, 2000, 1200);
        QTest::newRow("no screens known: unchanged")
            << QRect(5000, 5000, 320, 240) << QList<QRect>{} << QRect(5000, 5000, 320, 240);
    }
    void placeIsKeptWholeOnTheScreens()
    {
        QFETCH(QRect, frame);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, expected);
        QCOMPARE(fitOnScreens(frame, screens), expected);
    }
};

QTEST_APPLESS_MAIN(TestWindowPlace)
#include "tst_windowplace.moc"

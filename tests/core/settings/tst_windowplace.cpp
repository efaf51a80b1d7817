// Tests of putting a remembered window place back on the screens there are now.
#include "core/settings/windowplace.h"

#include <QtTest>

#include <limits>

class TestWindowPlace : public QObject
{
    Q_OBJECT
private slots:
    void placeIsKeptWholeOnTheScreens_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("expected");
        // withPanel's usable area starts at y 32, as if under a top panel, and right sits directly
        // to the right of wide, from x 1920.
        const QRect wide(0, 0, 1920, 1080);
        const QRect small(0, 0, 1280, 800);
        const QRect withPanel(0, 32, 1280, 768);
        const QRect right(1920, 0, 1280, 1024);
        QTest::newRow("on screen stays")
            << QRect(100, 100, 320, 240) << QList<QRect>{wide} << QRect(100, 100, 320, 240);
        // The frame must end inside the 1280 by 800 screen, so x becomes 1280 - 320 = 960 and y
        // becomes 800 - 240 = 560.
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
        // The frame spans x 1800 to 2119: 120 columns lie on wide and 200 on right, so it moves
        // onto right, with x set to 1920.
        QTest::newRow("straddling two screens: onto the one it mostly covers")
            << QRect(1800, 100, 320, 240) << QList<QRect>{wide, right} << QRect(1920, 100, 320, 240);
        // A frame bigger than the screen keeps its size and is placed at the screen's top-left
        // corner.
        QTest::newRow("larger than the screen: top left on it")
            << QRect(300, 300, 2000, 1200) << QList<QRect>{small} << QRect(0, 0, 2000, 1200);
        QTest::newRow("no screens known: unchanged")
            << QRect(5000, 5000, 320, 240) << QList<QRect>{} << QRect(5000, 5000, 320, 240);
        // A damaged settings file may hold any numbers; nothing computed with them may overflow.
        constexpr int Min = std::numeric_limits<int>::min();
        constexpr int Max = std::numeric_limits<int>::max();
        QTest::newRow("at the lowest coordinates")
            << QRect(QPoint(Min, Min), QSize(320, 240)) << QList<QRect>{small} << QRect(0, 0, 320, 240);
        // Built from two points, this frame runs from Max - 319 to Max, so it is exactly 320 wide
        // and 240 high.
        QTest::newRow("at the highest coordinates") << QRect(QPoint(Max - 319, Max - 239), QPoint(Max, Max))
                                                    << QList<QRect>{small} << QRect(960, 560, 320, 240);
        // Its width, Max - Min + 1, cannot be held in an int; the size comes back as PlaceLimit
        // and the corner as 0, 0, where both screens start.
        QTest::newRow("over the whole integer range")
            << QRect(QPoint(Min, Min), QPoint(Max, Max)) << QList<QRect>{small, wide}
            << QRect(0, 0, PlaceLimit, PlaceLimit);
        // Even with no screens, coordinates are clamped to -PlaceLimit, whereas in-range
        // coordinates with no screens come back unchanged.
        QTest::newRow("no screens known, at the lowest coordinates")
            << QRect(QPoint(Min, Min), QSize(320, 240)) << QList<QRect>{}
            << QRect(-PlaceLimit, -PlaceLimit, 320, 240);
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

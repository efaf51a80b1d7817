// Tests that the program's pictures load from the resources and draw something at the usual sizes.
#include "ui/common/appicons.h"

#include <QtTest>

#include <QFile>

class TestAppIcons : public QObject
{
    Q_OBJECT

private slots:
    void drawsAtIconSizes_data();
    void drawsAtIconSizes();
    void iconsDiffer();
};

namespace {

// Share of pixels that are not fully transparent.
qreal coverage(const QImage &image)
{
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            opaque += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return qreal(opaque) / (image.width() * image.height());
}

} // namespace

void TestAppIcons::drawsAtIconSizes_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<int>("size");
    for (const char *name : {"telephone", "book"}) {
        for (int size : {16, 32, 48}) {
            QTest::addRow("%s %d", name, size)
                << QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)) << size;
        }
    }
}

void TestAppIcons::drawsAtIconSizes()
{
    QFETCH(QString, resource);
    QFETCH(int, size);
    QVERIFY2(QFile::exists(resource), qPrintable(resource));
    const QIcon icon = resource.contains(QLatin1String("telephone")) ? telephoneIcon() : bookIcon();
    QVERIFY(!icon.isNull());
    const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(size, size));
    // A recognisable picture covers a good part of its square but leaves the corners free.
    const qreal covered = coverage(image);
    QVERIFY2(covered > 0.3 && covered < 0.95, qPrintable(QString::number(covered)));
    QCOMPARE(qAlpha(image.pixel(0, size - 1)), 0);
}

void TestAppIcons::iconsDiffer()
{
    QCOMPARE_NE(telephoneIcon().pixmap(32, 32).toImage(), bookIcon().pixmap(32, 32).toImage());
}

QTEST_MAIN(TestAppIcons)
#include "tst_appicons.moc"

// Tests of the kept choices: defaults, writing them to the user's settings file and reading them back.
#include "core/settings/settings.h"
#include "core/settings/windowplace.h"
#include "testsupport.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void defaultsBeforeAnythingIsStored()
    {
        // Both a plain in-memory Settings and the one backed by the user's file must report the
        // same defaults; each gets this as parent and is deleted at the end of its turn. The
        // file-backed one sees no stored choices only because Qt Test runs slots in declaration
        // order, and the next test writes changed choices to that file.
        for (Settings *settings : {new Settings(this), Settings::openUserSettings(this)}) {
            QVERIFY(!settings->alertMe());
            QVERIFY(!settings->answerHellos());
            QVERIFY(!settings->sayHelloAtStart());
            QVERIFY(settings->notifications());
            // Verifying changes nothing for copies that send no companions, so it is on from the start.
            QVERIFY(settings->verifyContacts());
            // An empty optional means no window place has been remembered, which is different from
            // a stored zero rectangle.
            QVERIFY(!settings->windowPlace());
            delete settings;
        }
    }

    void choicesOutliveTheRunInTheUsersFileOnly()
    {
        // The expected file path is built from this variable, so an unset one would make the path
        // comparison below meaningless; QVERIFY stops the test instead.
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        QVERIFY(!config.isEmpty());
        {
            // The inner scope destroys this object before the reopen below, so the values read
            // back come from a fresh object reading the file.
            std::unique_ptr<Settings> settings(Settings::openUserSettings());
            QCOMPARE(settings->fileName(), config + QStringLiteral("/tavrin/tavrin.conf"));
            settings->setAlertMe(true);
            settings->setAnswerHellos(true);
            settings->setSayHelloAtStart(true);
            settings->setNotifications(false);
            settings->setVerifyContacts(false);
            settings->setWindowPlace(QRect(12, 34, 320, 240));
            // An empty lastError after all six setters means none of the writes reported a
            // failure.
            QCOMPARE(settings->lastError(), QString());
            // Written at once: a program ended by a signal loses nothing.
            QVERIFY(QFile::exists(settings->fileName()));
        }
        std::unique_ptr<Settings> again(Settings::openUserSettings());
        QVERIFY(again->alertMe());
        QVERIFY(again->answerHellos());
        QVERIFY(again->sayHelloAtStart());
        QVERIFY(!again->notifications());
        QVERIFY(!again->verifyContacts());
        QCOMPARE(again->windowPlace(), std::optional<QRect>(QRect(12, 34, 320, 240)));

        // Kept in memory only: nothing of the file is seen, nothing is written to it.
        Settings memory;
        QVERIFY(!memory.alertMe());
        memory.setNotifications(true);
        // Changing the in-memory copy leaves the file-backed one at false.
        QVERIFY(!again->notifications());
        QCOMPARE(memory.fileName(), QString());
    }

    void changesAreAnnouncedOnce()
    {
        Settings settings;
        QSignalSpy alert(&settings, &Settings::alertMeChanged);
        QSignalSpy notify(&settings, &Settings::notificationsChanged);
        settings.setAlertMe(true);
        // Setting the same value again is no change, so it emits no second signal; likewise
        // notifications already default to true, so setting true gives zero signals.
        settings.setAlertMe(true);
        settings.setNotifications(true); // already the default
        QCOMPARE(alert.count(), 1);
        QCOMPARE(notify.count(), 0);
    }

    void aDamagedPlaceIsIgnored()
    {
        std::unique_ptr<Settings> settings(Settings::openUserSettings());
        const QString file = settings->fileName();
        // The object is opened only to learn the path, then destroyed before the file is
        // overwritten, so it cannot write its own values over the damaged text.
        settings.reset();
        QFile text(file);
        QVERIFY(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
        text.write("[window]\nplace=not a place\n");
        text.close();
        settings.reset(Settings::openUserSettings());
        // A place value that cannot be read as a rectangle gives no place at all, not a zero
        // rectangle.
        QVERIFY(!settings->windowPlace());
    }

    // Numbers near the integer limits come back within the limits a window can have, so nothing computed
    // with them overflows.
    void aPlaceNearTheIntegerLimitsIsClamped_data()
    {
        // Each row holds the raw value in the text form QSettings uses for a QRect, "@Rect(x y
        // width height)", and the rectangle expected after reading it back.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QRect>("expected");
        // A corner at the lowest int is raised to -PlaceLimit, and the size stays as stored.
        QTest::newRow("lowest corner") << QByteArray("@Rect(-2147483648 -2147483648 320 240)")
                                       << QRect(-PlaceLimit, -PlaceLimit, 320, 240);
        QTest::newRow("highest corner")
            << QByteArray("@Rect(2147483000 2147483000 320 240)") << QRect(PlaceLimit, PlaceLimit, 320, 240);
        // Only the size is clamped here: both 2147483647 values come back as PlaceLimit, while the
        // corner -5, -7 is kept.
        QTest::newRow("largest size")
            << QByteArray("@Rect(-5 -7 2147483647 2147483647)") << QRect(-5, -7, PlaceLimit, PlaceLimit);
    }
    void aPlaceNearTheIntegerLimitsIsClamped()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QRect, expected);
        std::unique_ptr<Settings> settings(Settings::openUserSettings());
        const QString file = settings->fileName();
        settings.reset();
        QFile text(file);
        QVERIFY(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The value is quoted so that the INI reader keeps it as one string.
        text.write("[window]\nplace=\"" + stored + "\"\n");
        text.close();
        settings.reset(Settings::openUserSettings());
        QCOMPARE(settings->windowPlace(), std::optional<QRect>(expected));
    }
};

TAVRIN_TEST_MAIN_PRIVATE_CONFIG(TestSettings)
#include "tst_settings.moc"

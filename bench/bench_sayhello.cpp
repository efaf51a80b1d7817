// Benchmark of Say Hello: from the press of the button to the twentieth datagram received, beside twenty
// plain sendto calls of the same datagram to the same addresses, and beside the same press on a bare Qt
// button whose click makes those calls; then the program's own part alone, from the button's click to the
// twentieth datagram. With 20, 10,000 and 100,000 contacts. Then, where valgrind is installed, the
// instructions of one press (the button's press and release handling, with all it calls), and of what its
// click signal runs, beside the bare button's, counted by callgrind in a copy of this program that does only
// those presses.
#include "benchsupport.h"
#include "yardstick_udp.h"

#include "core/contacts/contactstore.h"
#include "core/net/udpendpoint.h"
#include "core/presence/presencecore.h"
#include "ui/windows/mainwindow.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define TAVRIN_HAS_CALLGRIND 1
#endif

namespace {

constexpr int Told = 20;

// Presses per sample, so that one sample lasts long enough for the clock.
int pressesPerSample(double secondsPerPress)
{
    return std::clamp(int(0.02 / std::max(secondsPerPress, 1e-7)), 1, 200);
}

// Under callgrind: `presses` presses of the program's Say Hello ("program") or of a bare button making the
// same sends ("bare"), after a few unmeasured ones; only the buttons' press and release handling is counted.
int pressForCallgrind(const QString &which, int presses, const QString &folder)
{
    const QString path = folder + QStringLiteral("/20.db");
    Bench::writeContactFile(path, Told);
    PlainUdpSocket receiver(true);
    PlainUdpSocket sender;
    auto *store = new ContactStore(path);
    QString error;
    if (!store->open(&error))
        Bench::fail(error);
    auto *endpoint = new UdpEndpoint(0, receiver.port(), QHostAddress::LocalHost);
    PresenceCore presence(store, endpoint, QStringLiteral("bench"));
    MainWindow window(&presence);
    QWidget bareWindow;
    auto *bareButton = new QPushButton(QStringLiteral("Say Hello"), &bareWindow);
    if (auto *own = window.findChild<QPushButton *>(QStringLiteral("cmdAnounce"))) {
        bareButton->setText(own->text());
        bareButton->resize(own->size());
    }
    const QByteArray hello("### Bench");
    QObject::connect(bareButton, &QPushButton::clicked, [&] {
        for (int host = 1; host <= Told; ++host)
            sender.sendTo(host, receiver.port(), hello);
    });
    QWidget *shown = &bareWindow;
    QAbstractButton *button = bareButton;
    if (which == QLatin1String("program")) {
        shown = &window;
        button = window.findChild<QPushButton *>(QStringLiteral("cmdAnounce"));
    }
    shown->show();
    if (!button || !QTest::qWaitForWindowExposed(shown, 60000))
        Bench::fail(QStringLiteral("the button was not shown"));
    const auto pressOnce = [&] {
        QTest::mouseClick(button, Qt::LeftButton);
        for (int told = 0; told < Told; ++told)
            receiver.receive();
        // Each press drawn, as between presses by a person.
        QCoreApplication::processEvents();
    };
    // A person presses long after the contact file was last written, when its times alone tell it unchanged.
    QTest::qWait(int(FileStamp::RacyNs / 1000000) + 200);
    for (int i = 0; i < 3; ++i)
        pressOnce();
#ifdef TAVRIN_HAS_CALLGRIND
    CALLGRIND_ZERO_STATS;
#endif
    for (int i = 0; i < presses; ++i)
        pressOnce();
    return 0;
}

// Instructions per press counted by callgrind: of the button's press and release handling with all they
// call, or of what its click signal runs.
double instructionsPerPress(const QString &which, int presses, const QString &folder, bool fromClick = false)
{
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    const QString output = folder + QStringLiteral("/callgrind.%1").arg(which) +
                           (fromClick ? QStringLiteral("-click") : QString());
    QStringList arguments{QStringLiteral("--tool=callgrind"),
                          QStringLiteral("--callgrind-out-file=") + output};
    if (fromClick)
        arguments << QStringLiteral("--toggle-collect=QAbstractButton::clicked*");
    else
        arguments << QStringLiteral("--toggle-collect=QAbstractButton::mousePressEvent*")
                  << QStringLiteral("--toggle-collect=QAbstractButton::mouseReleaseEvent*");
    arguments << QCoreApplication::applicationFilePath() << QStringLiteral("--instructions") << which
              << QString::number(presses) << folder;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(valgrind, arguments);
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        Bench::fail(QStringLiteral("callgrind did not finish the presses of %1").arg(which));
    QFile file(output);
    if (!file.open(QIODevice::ReadOnly))
        Bench::fail(QStringLiteral("no callgrind output"));
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("summary:") || line.startsWith("totals:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toDouble() / presses;
    }
    Bench::fail(QStringLiteral("no totals in the callgrind output"));
}

} // namespace

int main(int argc, char **argv)
{
    const Bench::Options options = Bench::parseOptions(argc, argv);
    QApplication app(argc, argv);
    if (options.rest.size() == 4 && options.rest.at(0) == QLatin1String("--instructions"))
        return pressForCallgrind(options.rest.at(1), options.rest.at(2).toInt(), options.rest.at(3));
    QTemporaryDir work;
    if (!work.isValid())
        Bench::fail(QStringLiteral("no temporary folder"));

    const QList<int> sizes = options.quick ? QList<int>{20, 1000} : QList<int>{20, 10000, 100000};
    for (int rows : sizes) {
        const QString path = work.path() + QStringLiteral("/%1.db").arg(rows);
        Bench::writeContactFile(path, rows);

        PlainUdpSocket receiver(true);
        PlainUdpSocket sender;
        auto *store = new ContactStore(path);
        QString error;
        if (!store->open(&error))
            Bench::fail(error);
        auto *endpoint = new UdpEndpoint(0, receiver.port(), QHostAddress::LocalHost);
        if (!endpoint->isListening())
            Bench::fail(endpoint->errorString());
        PresenceCore presence(store, endpoint, QStringLiteral("bench"));
        MainWindow window(&presence);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window, 30000))
            Bench::fail(QStringLiteral("the main window was not shown"));
        auto *button = window.findChild<QPushButton *>(QStringLiteral("cmdAnounce"));
        if (!button)
            Bench::fail(QStringLiteral("no Say Hello button"));

        const QByteArray hello("### Bench");
        const auto press = [&] {
            QTest::mouseClick(button, Qt::LeftButton);
            for (int i = 0; i < Told; ++i)
                receiver.receive();
        };
        const auto plain = [&] {
            for (int host = 1; host <= Told; ++host)
                sender.sendTo(host, receiver.port(), hello);
            for (int i = 0; i < Told; ++i)
                receiver.receive();
        };

        // The program must tell exactly the first twenty contacts, or the figure means nothing.
        QTest::mouseClick(button, Qt::LeftButton);
        for (int i = 0; i < Told; ++i) {
            const int size = receiver.receive();
            if (receiver.received(size) != hello)
                Bench::fail(
                    QStringLiteral("Say Hello sent \"%1\"").arg(QString::fromUtf8(receiver.received(size))));
        }
        QTest::qWait(50);
        if (receiver.hasPending())
            Bench::fail(QStringLiteral("Say Hello sent more than %1 datagrams").arg(Told));
        // As in the count of instructions: a person presses long after the contact file was last written.
        // Within that time every press reads the file again, since its times cannot yet tell it unchanged.
        QTest::qWait(int(FileStamp::RacyNs / 1000000) + 200);

        double start = Bench::now();
        press();
        const int presses = pressesPerSample(Bench::now() - start);
        Bench::Figure figure{QStringLiteral("Say Hello, press to 20th datagram"),
                             QStringLiteral("%L1 rows").arg(rows),
                             QStringLiteral("µs"),
                             QStringLiteral("20 plain sendto"),
                             {},
                             {}};
        const auto sample = [presses](const std::function<void()> &once) {
            const double begin = Bench::now();
            for (int i = 0; i < presses; ++i)
                once();
            return (Bench::now() - begin) / presses * 1e6;
        };
        Bench::interleave(
            options.runs, [&] { return sample(press); }, [&] { return sample(plain); }, &figure);
        Bench::report(figure);

        // A press on any Qt button draws it pressed and released before its click is told, and each drawing
        // goes to the X server: the least a Qt program pays before it can send anything.
        QWidget bareWindow;
        bareWindow.setWindowTitle(QStringLiteral("Bare button"));
        auto *bareButton = new QPushButton(button->text(), &bareWindow);
        bareButton->resize(button->size());
        QObject::connect(bareButton, &QPushButton::clicked, [&] {
            for (int host = 1; host <= Told; ++host)
                sender.sendTo(host, receiver.port(), hello);
        });
        bareWindow.show();
        if (!QTest::qWaitForWindowExposed(&bareWindow, 30000))
            Bench::fail(QStringLiteral("the bare button's window was not shown"));
        const auto barePress = [&] {
            QTest::mouseClick(bareButton, Qt::LeftButton);
            for (int i = 0; i < Told; ++i)
                receiver.receive();
        };
        Bench::Figure againstButton{QStringLiteral("Say Hello, press to 20th datagram"),
                                    QStringLiteral("%L1 rows").arg(rows),
                                    QStringLiteral("µs"),
                                    QStringLiteral("bare Qt button + 20 sendto"),
                                    {},
                                    {}};
        Bench::interleave(
            options.runs, [&] { return sample(press); }, [&] { return sample(barePress); }, &againstButton);
        Bench::report(againstButton);
        bareWindow.hide();

        // What the program itself does once the button says it was clicked.
        const auto clicked = [&] {
            button->click();
            for (int i = 0; i < Told; ++i)
                receiver.receive();
        };
        Bench::Figure ownPart{QStringLiteral("Say Hello, click signal to 20th datagram"),
                              QStringLiteral("%L1 rows").arg(rows),
                              QStringLiteral("µs"),
                              QStringLiteral("20 plain sendto"),
                              {},
                              {}};
        Bench::interleave(
            options.runs, [&] { return sample(clicked); }, [&] { return sample(plain); }, &ownPart);
        Bench::report(ownPart);
    }

    // Instructions are exact where time on a shared machine is not; callgrind is slow, so not under --quick.
    if (options.quick) {
        std::printf("Say Hello instructions per press: left out under --quick\n");
    } else if (QStandardPaths::findExecutable(QStringLiteral("valgrind")).isEmpty()) {
        std::printf("Say Hello instructions per press: no valgrind (Debian package valgrind)\n");
#ifndef TAVRIN_HAS_CALLGRIND
    } else if (true) {
        std::printf("Say Hello instructions per press: built without valgrind's headers\n");
#endif
    } else {
        QTemporaryDir folder;
        const int presses = 20;
        const double program = instructionsPerPress(QStringLiteral("program"), presses, folder.path());
        const double bare = instructionsPerPress(QStringLiteral("bare"), presses, folder.path());
        Bench::report({QStringLiteral("Say Hello, instructions per press"),
                       QStringLiteral("20 rows"),
                       QStringLiteral("instructions"),
                       QStringLiteral("bare Qt button + 20 sendto"),
                       {program},
                       {bare}});
        // The press above includes drawing the button pressed among its neighbours in the window; from the
        // click signal on it is the program's own work beside the bare button's twenty sends.
        const double programClick =
            instructionsPerPress(QStringLiteral("program"), presses, folder.path(), true);
        const double bareClick = instructionsPerPress(QStringLiteral("bare"), presses, folder.path(), true);
        Bench::report({QStringLiteral("Say Hello, instructions from the click signal"),
                       QStringLiteral("20 rows"),
                       QStringLiteral("instructions"),
                       QStringLiteral("bare Qt button + 20 sendto"),
                       {programClick},
                       {bareClick}});
    }
    return 0;
}

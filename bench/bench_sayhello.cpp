// Benchmark of Say Hello: from the press of the button to the twentieth datagram received, beside twenty
// plain sendto calls of the same datagram to the same addresses, and beside the same press on a bare Qt
// button whose click makes those calls; then the program's own part alone, from the button's click to the
// twentieth datagram. With 20, 10,000 and 100,000 contacts.
#include "benchsupport.h"
#include "yardstick_udp.h"

#include "core/contacts/peoplesource.h"
#include "core/net/udpendpoint.h"
#include "core/presence/presencecore.h"
#include "ui/windows/mainwindow.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

namespace {

constexpr int Told = 20;

// Presses per sample, so that one sample lasts long enough for the clock.
int pressesPerSample(double secondsPerPress)
{
    return std::clamp(int(0.02 / std::max(secondsPerPress, 1e-7)), 1, 200);
}

} // namespace

int main(int argc, char **argv)
{
    const Bench::Options options = Bench::parseOptions(argc, argv);
    QApplication app(argc, argv);
    QTemporaryDir work;
    if (!work.isValid())
        Bench::fail(QStringLiteral("no temporary folder"));

    const QList<int> sizes = options.quick ? QList<int>{20, 1000} : QList<int>{20, 10000, 100000};
    for (int rows : sizes) {
        const QString path = work.path() + QStringLiteral("/%1.db").arg(rows);
        Bench::writeContactFile(path, rows);

        PlainUdpSocket receiver(true);
        PlainUdpSocket sender;
        auto *source = new PeopleSource(path);
        QString error;
        if (!source->open(&error))
            Bench::fail(error);
        auto *endpoint = new UdpEndpoint(0, receiver.port(), QHostAddress::LocalHost);
        if (!endpoint->isListening())
            Bench::fail(endpoint->errorString());
        PresenceCore presence(source, endpoint, QStringLiteral("bench"));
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
    return 0;
}

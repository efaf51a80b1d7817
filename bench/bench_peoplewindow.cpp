// Benchmark of opening the People window with 20, 10,000, 100,000 and 1,000,000 contacts: the time from the
// menu item to the window painted, and the memory then held, beside opening a bare window of the same size
// instead. Every sample is a fresh process, since the People window, once made, lives as long as the program.
#include "benchsupport.h"

#include "core/contacts/contactstore.h"
#include "core/net/udpendpoint.h"
#include "core/presence/presencecore.h"
#include "ui/windows/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// Notes the first paint of any window other than the main window.
class PaintSpy : public QObject
{
public:
    explicit PaintSpy(QWidget *mainWindow) : m_mainWindow(mainWindow) {}
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window() != m_mainWindow)
            painted = true;
        return false;
    }

private:
    QWidget *m_mainWindow;
};

// In the child: opens the People window or, as the yardstick, a bare window; prints milliseconds and PSS.
int openOnce(const QString &mode, const QString &path)
{
    auto *store = new ContactStore(path);
    QString error;
    if (!store->open(&error))
        Bench::fail(error);
    auto *endpoint = new UdpEndpoint(0, 0, QHostAddress::LocalHost);
    PresenceCore presence(store, endpoint, QStringLiteral("bench"));
    MainWindow window(&presence);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 30000))
        Bench::fail(QStringLiteral("the main window was not shown"));
    QTest::qWait(200);
    auto *menuItem = window.findChild<QAction *>(QStringLiteral("mnuAdd"));
    if (!menuItem)
        Bench::fail(QStringLiteral("no menu item mnuAdd"));

    PaintSpy spy(&window);
    qApp->installEventFilter(&spy);
    QTimer wakeUp;
    wakeUp.start(100);
    const double start = Bench::now();
    if (mode == QLatin1String("people")) {
        menuItem->trigger();
    } else {
        auto *bare = new QWidget(&window, Qt::Window);
        bare->setWindowTitle(QStringLiteral("Bare window"));
        bare->resize(331, 236);
        bare->show();
    }
    while (!spy.painted && Bench::now() - start < 30)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    const double milliseconds = (Bench::now() - start) * 1000;
    if (!spy.painted)
        Bench::fail(QStringLiteral("no window was painted within 30 s"));
    if (mode == QLatin1String("people") && !window.findChild<QWidget *>(QStringLiteral("Form2")))
        Bench::fail(QStringLiteral("the People window was not opened"));
    qApp->removeEventFilter(&spy);
    QTest::qWait(300);
    std::printf("%f %f\n", milliseconds, Bench::pssMegabytes(::getpid()));
    return 0;
}

// In the parent: one fresh child process, its time and memory.
QPair<double, double> openInChild(const QString &mode, const QString &path)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode, path});
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        Bench::fail(QStringLiteral("opening the %1 window in a child failed").arg(mode));
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 2)
        Bench::fail(QStringLiteral("the child printed no figures"));
    return {figures[0].toDouble(), figures[1].toDouble()};
}

} // namespace

int main(int argc, char **argv)
{
    const Bench::Options options = Bench::parseOptions(argc, argv);
    QApplication app(argc, argv);
    if (options.rest.size() == 3 && options.rest[0] == QLatin1String("--child"))
        return openOnce(options.rest[1], options.rest[2]);

    QTemporaryDir work;
    if (!work.isValid())
        Bench::fail(QStringLiteral("no temporary folder"));
    const QList<int> sizes = options.quick ? QList<int>{20, 1000} : QList<int>{20, 10000, 100000, 1000000};
    for (int rows : sizes) {
        const QString path = work.path() + QStringLiteral("/%1.db").arg(rows);
        Bench::writeContactFile(path, rows);
        const QString name = QStringLiteral("%L1 rows").arg(rows);
        Bench::Figure time{QStringLiteral("People window, menu to painted"), name, QStringLiteral("ms"),
                           QStringLiteral("bare window opened instead"),     {},   {}};
        Bench::Figure memory{
            QStringLiteral("Memory (PSS) with People window open"), name, QStringLiteral("MB"),
            QStringLiteral("bare window opened instead"),           {},   {}};
        Bench::interleave(
            options.runs,
            [&] {
                const auto [milliseconds, pss] = openInChild(QStringLiteral("people"), path);
                memory.measured << pss;
                return milliseconds;
            },
            [&] {
                const auto [milliseconds, pss] = openInChild(QStringLiteral("bare"), path);
                memory.reference << pss;
                return milliseconds;
            },
            &time);
        Bench::report(time);
        Bench::report(memory);
    }
    return 0;
}

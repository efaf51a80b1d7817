// Benchmark of opening the People window with 20, 10,000, 100,000 and 1,000,000 contacts: the time from the
// menu item to the window painted and to every row counted, and the memory then held, beside opening a bare
// window of the same size instead; then Ctrl+End and ADD (which sorts by Person), each to the grid painted,
// beside the same at 20 contacts. Every sample is a fresh process, since the People window, once made, lives
// as long as the program.
#include "benchsupport.h"

#include "core/contacts/contactstore.h"
#include "core/net/udpendpoint.h"
#include "core/presence/presencecore.h"
#include "ui/windows/mainwindow.h"
#include "ui/windows/peoplemodel.h"
#include "ui/windows/peoplewindow.h"

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <unistd.h>

namespace {

// Notes when the first paint of any window other than the main window, or of the one widget watched, has
// ended: at the first event after it that paints nothing, as work queued behind the paint must not count.
class PaintSpy : public QObject
{
public:
    explicit PaintSpy(QWidget *mainWindow, QWidget *only = nullptr)
        : m_mainWindow(mainWindow), m_only(only)
    {
    }
    bool painted = false;
    double paintedAt = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (painted && paintedAt == 0 && event->type() != QEvent::Paint)
            paintedAt = Bench::now();
        if (!painted && event->type() == QEvent::Paint && watched->isWidgetType() &&
            (m_only ? watched == m_only : static_cast<QWidget *>(watched)->window() != m_mainWindow))
            painted = true;
        return false;
    }

private:
    QWidget *m_mainWindow;
    QWidget *m_only;
};

// Runs the step and waits for the widget to be painted; milliseconds.
double untilPainted(QWidget *mainWindow, QWidget *widget, const std::function<void()> &step)
{
    PaintSpy spy(mainWindow, widget);
    qApp->installEventFilter(&spy);
    const double start = Bench::now();
    step();
    while (!spy.painted && Bench::now() - start < 30)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
    qApp->removeEventFilter(&spy);
    if (!spy.painted)
        Bench::fail(QStringLiteral("the grid was not painted within 30 s"));
    return ((spy.paintedAt > 0 ? spy.paintedAt : Bench::now()) - start) * 1000;
}

// In the child: opens the People window or, as the yardstick, a bare window; prints milliseconds to painted,
// PSS, milliseconds to every row counted, then for the People window Ctrl+End and ADD to painted.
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
    const double milliseconds = ((spy.paintedAt > 0 ? spy.paintedAt : Bench::now()) - start) * 1000;
    if (!spy.painted)
        Bench::fail(QStringLiteral("no window was painted within 30 s"));
    qApp->removeEventFilter(&spy);
    auto *people = window.findChild<PeopleWindow *>(QStringLiteral("Form2"));
    if (mode == QLatin1String("people") && !people)
        Bench::fail(QStringLiteral("the People window was not opened"));
    while (people && !people->model()->isCounted() && Bench::now() - start < 30)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
    const double counted = (Bench::now() - start) * 1000;
    QTest::qWait(300);
    const double pss = Bench::pssMegabytes(::getpid());
    double end = 0;
    double add = 0;
    if (people) {
        auto *grid = people->findChild<QTableView *>(QStringLiteral("TDBGrid1"));
        auto *cmdAdd = people->findChild<QPushButton *>(QStringLiteral("cmdAdd"));
        if (!grid || !cmdAdd)
            Bench::fail(QStringLiteral("no grid or no ADD button"));
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QTest::qWait(100);
        end = untilPainted(&window, grid->viewport(),
                           [grid] { QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier); });
        QTest::qWait(100);
        add = untilPainted(&window, grid->viewport(), [cmdAdd] { cmdAdd->click(); });
    }
    std::printf("%f %f %f %f %f\n", milliseconds, pss, counted, end, add);
    return 0;
}

// In the parent: one fresh child process and what it printed.
QList<double> openInChild(const QString &mode, const QString &path)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode, path});
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        Bench::fail(QStringLiteral("opening the %1 window in a child failed").arg(mode));
    const QList<QByteArray> printed = child.readAllStandardOutput().trimmed().split(' ');
    if (printed.size() != 5)
        Bench::fail(QStringLiteral("the child printed no figures"));
    QList<double> figures;
    for (const QByteArray &figure : printed)
        figures << figure.toDouble();
    return figures;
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
    // Ctrl+End and ADD at the fewest contacts are the yardstick of both at more.
    QVector<double> fewEnd;
    QVector<double> fewAdd;
    for (int rows : sizes) {
        const QString path = work.path() + QStringLiteral("/%1.db").arg(rows);
        Bench::writeContactFile(path, rows);
        const QString name = QStringLiteral("%L1 rows").arg(rows);
        const QString bare = QStringLiteral("bare window opened instead");
        const QString few = QStringLiteral("the same at %L1 rows").arg(sizes.first());
        const auto figure = [&](const char *group, const char *unit, const QString &yardstick) {
            return Bench::Figure{QLatin1String(group), name, QLatin1String(unit), yardstick, {}, {}};
        };
        Bench::Figure time = figure("People window, menu to painted", "ms", bare);
        Bench::Figure counted = figure("People window, menu to every row counted", "ms", bare);
        Bench::Figure memory = figure("Memory (PSS) with People window open", "MB", bare);
        Bench::Figure end = figure("People window, Ctrl+End to painted", "ms", few);
        Bench::Figure add = figure("People window, ADD (sorted by Person) to painted", "ms", few);
        Bench::interleave(
            options.runs,
            [&] {
                const QList<double> figures = openInChild(QStringLiteral("people"), path);
                memory.measured << figures[1];
                counted.measured << figures[2];
                end.measured << figures[3];
                add.measured << figures[4];
                return figures[0];
            },
            [&] {
                const QList<double> figures = openInChild(QStringLiteral("bare"), path);
                memory.reference << figures[1];
                counted.reference << figures[2];
                return figures[0];
            },
            &time);
        if (rows == sizes.first()) {
            fewEnd = end.measured;
            fewAdd = add.measured;
        }
        end.reference = fewEnd;
        add.reference = fewAdd;
        for (const Bench::Figure &figure : {time, counted, memory, end, add})
            Bench::report(figure);
    }
    return 0;
}

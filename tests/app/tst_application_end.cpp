// The composed program ended from outside (a signal, the session's end) while a contact cell is typed into.
#include "app/application.h"
#include "contactfile.h"
#include "ui/windows/mainwindow.h"
#include "ui/windows/peoplewindow.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// What one run of the program is to do and what it logged; the program's own QApplication is made inside
// runApplication, so the steps are started from there.
struct Run
{
    int signal = 0; // 0: the session manager's end
    QString typed;
    QString failure;
    QStringList log;
    bool typedIn = false;
};
Run *current = nullptr;
QtMessageHandler previousHandler = nullptr;

void keepLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (current)
        current->log << message;
    previousHandler(type, context, message);
}

quint16 freePort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    quint16 port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

MainWindow *mainWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (auto *main = qobject_cast<MainWindow *>(window); main && main->isVisible())
            return main;
    }
    return nullptr;
}

// Opens the People window, types into the first contact's address without leaving the cell, and ends the
// program the chosen way.
void typeAndEnd()
{
    MainWindow *main = mainWindow();
    if (!main) {
        QTimer::singleShot(20, qApp, typeAndEnd);
        return;
    }
    const auto fail = [](const char *what) {
        current->failure = QString::fromLatin1(what);
        QCoreApplication::exit(3);
    };
    auto *add = main->findChild<QAction *>(QStringLiteral("mnuAdd"));
    if (!add)
        return fail("no People menu entry");
    add->trigger();
    auto *people = main->findChild<PeopleWindow *>();
    auto *grid = people ? people->findChild<QTableView *>(QStringLiteral("TDBGrid1")) : nullptr;
    if (!grid)
        return fail("no People window");
    // The grid leaves the ID column out: the address is its second column.
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 1));
    QTest::keyClick(grid, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(grid->currentIndex()));
    if (!editor)
        return fail("the cell did not open");
    editor->selectAll();
    QTest::keyClicks(editor, current->typed);
    current->typedIn = true;
    if (current->signal != 0)
        ::raise(current->signal);
    else
        QCoreApplication::quit(); // how the platform hands on the session's end
}

void startSteps()
{
    // The command line is read with an application object of its own first; the steps need the real one.
    if (!current || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    QTimer::singleShot(0, qApp, typeAndEnd);
}

} // namespace

class TestApplicationEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qAddPreRoutine(startSteps);
        previousHandler = qInstallMessageHandler(keepLog);
        QLoggingCategory::setFilterRules(QStringLiteral("tavrin.presence.debug=true"));
    }

    void typedTextIsStoredThenOneFarewellAndStatusZero_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("session end") << 0;
    }

    void typedTextIsStoredThenOneFarewellAndStatusZero()
    {
        QFETCH(int, signal);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        const QString database = dir.filePath(QStringLiteral("people.db"));
        ContactFile::seed(database,
                          {{QStringLiteral("Peer"), QStringLiteral("127.0.0.2"), QStringLiteral("Me")}});
        const quint16 port = freePort();
        QVERIFY(port != 0);

        Run run;
        run.signal = signal;
        run.typed = QStringLiteral("127.0.0.3");
        current = &run;
        QByteArrayList arguments{"tavrin", "--port", QByteArray::number(port), "--database",
                                 QFile::encodeName(database)};
        std::vector<char *> argv;
        for (QByteArray &argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int status = runApplication(int(arguments.size()), argv.data());
        current = nullptr;

        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        QVERIFY(run.typedIn);
        QCOMPARE(status, 0);
        QCOMPARE(ContactFile::storedContacts(database), QStringList{QStringLiteral("Peer|127.0.0.3")});
        // One farewell, and to the address just typed: it was stored before the goodbye was said.
        const QStringList farewells = run.log.filter(QStringLiteral("\"*** Me\""));
        QCOMPARE(farewells.size(), 1);
        QVERIFY2(farewells.constFirst().contains(QStringLiteral("to 127.0.0.3")),
                 qPrintable(farewells.constFirst()));
    }
};

QTEST_APPLESS_MAIN(TestApplicationEnd)
#include "tst_application_end.moc"

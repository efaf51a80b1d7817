// Desktop tests of the start-up: exact captions on X, the real program in the session's language.
#include "app/application.h"
#include "contactfile.h"
#include "core/contacts/contactstore.h"
#include "core/net/udpendpoint.h"
#include "core/presence/presencecore.h"
#include "testsupport.h"
#include "ui/common/appicons.h"
#include "ui/windows/mainwindow.h"
#include "xdesktop.h"

#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The window's _NET_WM_NAME as xprop reads it, or what went wrong.
QString wmName(WId window)
{
    QString error;
    const QString out = XDesktop::runTool(
        QStringLiteral("xprop"),
        {QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_WM_NAME")}, &error);
    if (!error.isEmpty())
        return QStringLiteral("<%1>").arg(error);
    // xprop prints a line such as _NET_WM_NAME(UTF8_STRING) = "People", from which the capture
    // yields People; any other output, such as a note that the property is not set, comes back in
    // angle brackets so that a failed comparison shows it.
    static const QRegularExpression value(QStringLiteral("^_NET_WM_NAME\\(UTF8_STRING\\) = \"(.*)\"\\s*$"));
    const QRegularExpressionMatch match = value.match(out.trimmed());
    return match.hasMatch() ? match.captured(1) : QStringLiteral("<%1>").arg(out.trimmed());
}

// Opens a modal message box with open(), reads its caption once it is shown, then closes it.
QString captionOfBox(const std::function<void()> &open)
{
    // This stays the result when no visible modal message box turns up before the poll stops after
    // ten seconds.
    QString caption = QStringLiteral("<no box>");
    // open() does not return until the box is closed, so the 50 ms timer must be started first; it
    // is what reads the caption and closes the box from inside the box's own event loop.
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        caption = wmName(box->winId());
        // Answering No, where the box has that button, declines a confirmation, so the action it
        // guards is not carried out; a box without No is accepted instead.
        QAbstractButton *no = box->button(QMessageBox::No);
        no ? no->click() : box->accept();
    });
    poll.start();
    QTimer::singleShot(10000, &poll, &QTimer::stop);
    open();
    return caption;
}

// An open store on a new contact file with one contact on loopback.
ContactStore *loopContact(const QString &path)
{
    ContactFile::seed(path, {{QStringLiteral("Loop"), QStringLiteral("127.0.0.1"), QVariant()}});
    auto *store = new ContactStore(path);
    // A file that cannot be opened ends the whole test run, since no test can go on without its
    // store.
    if (!store->open())
        qFatal("the contact file %s cannot be opened", qPrintable(path));
    return store;
}

} // namespace

class TestApplicationCaptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The checks read window properties with xprop and xdotool, so they need the harness's X
        // server and the xcb platform.
        TAVRIN_SKIP_UNLESS(XDesktop::underHarness(),
                           "needs a private X server: run through tests/support/with-desktop");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        nameApplication();
    }

    // Each row sets only LANG; the run removes LANGUAGE, LC_ALL and LC_MESSAGES first, because
    // they would take precedence over it. The C locale falls back to the English caption.
    void realProgramSpeaksTheSessionLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("caption");
        QTest::newRow("German") << "de_DE.UTF-8"
                                << "ICH BIN TAVRIN";
        QTest::newRow("English") << "en_GB.UTF-8"
                                 << "I AM TAVRIN";
        QTest::newRow("no language") << "C"
                                     << "I AM TAVRIN";
    }
    void realProgramSpeaksTheSessionLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(QString, caption);
        // The program listens on its fixed port: each run gets a network of its own, so it meets no other.
        TAVRIN_SKIP_UNLESS(QProcess::execute(QStringLiteral("unshare"),
                                             {QStringLiteral("-rn"), QStringLiteral("true")}) == 0,
                           "needs unshare -rn (util-linux) to give the program a network of its own");
        // A fresh HOME keeps the program away from the user's own data; the runtime directory is
        // made owner-only, as XDG_RUNTIME_DIR is expected to be.
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("run")));
        QFile::setPermissions(home.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        env.remove(QStringLiteral("LANGUAGE"));
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.insert(QStringLiteral("LANG"), lang);
        QProcess program;
        program.setProcessEnvironment(env);
        // The program's output appears in the test's own log.
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral(TAVRIN_PROGRAM)});
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
        // The guard runs on every way out of the test, including a failed QCOMPARE. It waits five
        // seconds after terminate() before kill().
        const auto stop = qScopeGuard([&program] {
            program.terminate();
            if (!program.waitForFinished(5000)) {
                program.kill();
                program.waitForFinished();
            }
        });

        // unshare becomes the program, so the window carries the process's id.
        WId window = 0;
        // xdotool prints one window id per line, and the first is taken; empty output converts to
        // 0, so the search is retried until a window shows or ten seconds pass.
        QTRY_VERIFY_WITH_TIMEOUT(
            (window = XDesktop::runTool(QStringLiteral("xdotool"),
                                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--pid"), QString::number(program.processId())})
                          .section(QLatin1Char('\n'), 0, 0)
                          .toULongLong()) != 0,
            10000);
        QCOMPARE(wmName(window), caption);
        // Docks and window lists match the window to its menu entry by this class.
        QString error;
        const QString wmClass = XDesktop::runTool(
            QStringLiteral("xprop"),
            {QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_CLASS")}, &error);
        // The comparison is exact, so both the instance name and the class name must match.
        QCOMPARE(wmClass.trimmed(), QStringLiteral("WM_CLASS(STRING) = \"tavrin\", \"net.tavrin.Tavrin\""));
    }

    void captionsAreExactlyTheWindowsOwn()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavrin.db"));
        PresenceCore core(loopContact(path), new UdpEndpoint(0, 0, QHostAddress::LocalHost),
                          QStringLiteral("DESK1"));
        MainWindow main(&core);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // The menu actions are found by object name and open the People and Help windows, which
        // are then looked up as Form2 and Form3.
        main.findChild<QAction *>(QStringLiteral("mnuAdd"))->trigger();
        main.findChild<QAction *>(QStringLiteral("mnuhelp"))->trigger();
        QWidget *people = main.findChild<QWidget *>(QStringLiteral("Form2"));
        QWidget *help = main.findChild<QWidget *>(QStringLiteral("Form3"));
        QVERIFY(people && help);
        QVERIFY(QTest::qWaitForWindowExposed(people));
        QVERIFY(QTest::qWaitForWindowExposed(help));

        QCOMPARE(wmName(main.winId()), QStringLiteral("I AM TAVRIN"));
        QCOMPARE(wmName(people->winId()), QStringLiteral("People"));
        QCOMPARE(wmName(help->winId()), QStringLiteral("Help"));
        // Delete asks for confirmation; captionOfBox answers No, which is why the next check still
        // finds the Loop contact stored.
        QCOMPARE(captionOfBox([people] {
                     QTest::mouseClick(people->findChild<QPushButton *>(QStringLiteral("cmdDelete")),
                                       Qt::LeftButton);
                 }),
                 QStringLiteral("CONFIRM"));
        QCOMPARE(ContactFile::storedContacts(path), QStringList{QStringLiteral("Loop|127.0.0.1")});
        // The start-up error box has a caption of its own, TAVRIN, distinct from the main
        // window's.
        QCOMPARE(captionOfBox([] { showStartupError(QStringLiteral("The contact list cannot be opened.")); }),
                 QStringLiteral("TAVRIN"));
    }

    // The Help window shows the window manager's usual icon, not the program's, even after the program's icon
    // changes while it is open; the main window shows the program's.
    void helpWindowHasNoIconOfItsOwn()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavrin.db"));
        PresenceCore core(loopContact(path), new UdpEndpoint(0, 0, QHostAddress::LocalHost),
                          QStringLiteral("DESK1"));
        MainWindow main(&core);
        // The icon is set before the main window is shown, so the main window's first mapping
        // carries it.
        QApplication::setWindowIcon(telephoneIcon());
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.findChild<QAction *>(QStringLiteral("mnuhelp"))->trigger();
        QWidget *help = main.findChild<QWidget *>(QStringLiteral("Form3"));
        QVERIFY(help);
        QVERIFY(QTest::qWaitForWindowExposed(help));
        // The helper returns xprop's raw, trimmed output: it holds a line with Icon ( when an icon
        // is set, and the not found text otherwise.
        const auto icon = [](QWidget *window) {
            QString error;
            return XDesktop::runTool(QStringLiteral("xprop"),
                                     {QStringLiteral("-id"), QString::number(window->winId()),
                                      QStringLiteral("_NET_WM_ICON")},
                                     &error)
                .trimmed();
        };
        QVERIFY2(icon(&main).contains(QLatin1String("Icon (")), qPrintable(icon(&main)));
        // This is retried because the properties of the just-exposed Help window may settle a
        // little later.
        QTRY_COMPARE(icon(help), QStringLiteral("_NET_WM_ICON:  not found."));
        // Changing the application icon while Help is open must not give Help one; the 100 ms wait
        // leaves time for any such update to reach the X server.
        QApplication::setWindowIcon(bookIcon());
        QTest::qWait(100);
        QCOMPARE(icon(help), QStringLiteral("_NET_WM_ICON:  not found."));
        // Hiding Help and opening it again through the menu checks that the window, shown anew,
        // still has no icon.
        help->hide();
        main.findChild<QAction *>(QStringLiteral("mnuhelp"))->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(help));
        QTRY_COMPARE(icon(help), QStringLiteral("_NET_WM_ICON:  not found."));
    }
};

// QTEST_MAIN makes the QApplication before any test runs, so the windows and winId() work inside
// the tests.
QTEST_MAIN(TestApplicationCaptions)
#include "tst_application_captions.moc"

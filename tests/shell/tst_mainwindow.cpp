// Tests of the main window on the offscreen platform: captions, menus, focus, own name, roster box, alert, exit.
#include "contactfile.h"
#include "contacts/peoplesource.h"
#include "presence/udpendpoint.h"
#include "shell/mainwindow.h"
#include "shell/rosterview.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

// Members are built in declaration order, so dir exists before path is formed from it, and
// receiver is bound before the endpoint is given its port; they are destroyed in reverse, so the
// window goes before receiver and dir.
struct Fixture
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("tavrin.db"));
    QUdpSocket receiver;
    std::unique_ptr<MainWindow> window;
    UdpEndpoint *endpoint = nullptr;

    // Contacts are (person, address) pairs; the first row carries the own name.
    explicit Fixture(const QList<QPair<QString, QString>> &contacts, const QString &ownName = QString())
    {
        // The receiver stands in for every contact: its port becomes the endpoint's remote port,
        // so whatever the window sends can be read back here.
        if (!receiver.bind(QHostAddress::LocalHost, 0))
            qFatal("no receiver: %s", qPrintable(receiver.errorString()));
        QList<ContactFile::Row> rows;
        for (const auto &contact : contacts)
            rows.append({contact.first, contact.second, QVariant()});
        // The own name is stored as NotifyName of the first row only; with no rows it is dropped,
        // which is how the empty-table test gets a file without one.
        if (!rows.isEmpty() && !ownName.isEmpty())
            rows.first()[2] = ownName;
        ContactFile::filledSource(path, rows);
        auto *source = new PeopleSource(path);
        QString error;
        // A source that cannot open aborts the whole test program, since no test can run without
        // it.
        if (!source->open(&error))
            qFatal("%s", qPrintable(error));
        endpoint = new UdpEndpoint(0, receiver.localPort(), QHostAddress::LocalHost);
        // The last argument acts as the computer name: an empty own-name entry stores "DESK1".
        window = std::make_unique<MainWindow>(source, endpoint, QStringLiteral("DESK1"));
    }

    // Aborts instead of returning null, so callers can use the result directly.
    template<typename T> T *child(const char *name) const
    {
        T *found = window->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    }

    // Drains only datagrams already queued and does not wait; callers use it after a synchronous
    // click or close.
    QStringList received()
    {
        QStringList texts;
        while (receiver.hasPendingDatagrams())
            texts << QString::fromUtf8(receiver.receiveDatagram().data());
        return texts;
    }

    // A fresh socket per call; the window sees the payload once its event loop runs.
    void sendToWindow(const QByteArray &payload)
    {
        QUdpSocket sender;
        sender.writeDatagram(payload, QHostAddress::LocalHost, endpoint->localPort());
    }
};

// The contact's address is loopback, so announcements go to the Fixture's receiver.
const QList<QPair<QString, QString>> OneContact{{QStringLiteral("Loop"), QStringLiteral("127.0.0.1")}};

// Answers the next modal message box with its default button and hands back its text.
void answerNextMessageBox(QString *text)
{
    // The zero-delay timer fires inside the message box's own event loop, after exec() has made it
    // the active modal widget; looking for the box now would find none.
    QTimer::singleShot(0, [text] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // If no modal box is open the text is left as it was, and the test's check on it fails.
        if (!box)
            return;
        *text = box->text();
        // accept() closes the box and lets the blocked key click return.
        box->accept();
    });
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void captionsMenusAndFirstFocus()
    {
        Fixture f(OneContact);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QCOMPARE(f.window->objectName(), QStringLiteral("Form1"));
        QCOMPARE(f.window->windowTitle(), QStringLiteral("I AM TAVRIN"));
        // Neither minimize nor maximize buttons are offered on the main window.
        QVERIFY(!(f.window->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(f.window->windowFlags() & Qt::WindowMaximizeButtonHint));

        QStringList menus;
        for (QAction *a : f.window->menuBar()->actions())
            menus << a->text();
        // The middle menu's title is a single space.
        QCOMPARE(menus, (QStringList{QStringLiteral("Notify List"), QStringLiteral(" "), QStringLiteral("Options")}));
        QCOMPARE(f.child<QAction>("mnuAdd")->text(), QStringLiteral("Add Delete form List"));
        QStringList options;
        for (QAction *a : f.child<QMenu>("mnuoptions")->actions())
            options << a->text();
        QCOMPARE(options, (QStringList{QStringLiteral("Alert Me "), QStringLiteral("My Name"), QStringLiteral("Help")}));
        QVERIFY(f.child<QAction>("mnualert")->isCheckable());
        QVERIFY(!f.child<QAction>("mnualert")->isChecked());

        for (const char *name : {"cmdAnounce", "cmdOK", "cmdExit"})
            QVERIFY(f.child<QPushButton>(name)->isVisible());
        QVERIFY(!f.child<QLineEdit>("txtNoteName")->isVisible());
        QCOMPARE(f.child<QPushButton>("cmdAnounce")->text(), QStringLiteral("Say Hello"));

        // Focus is given after the window is exposed, so the check polls.
        QTRY_COMPARE(QApplication::focusWidget(), f.child<QPushButton>("cmdOK"));
        // The tab order runs OK, then Say Hello, then Exit.
        QWidget *next = f.child<QPushButton>("cmdOK")->nextInFocusChain();
        QCOMPARE(next, f.child<QPushButton>("cmdAnounce"));
        QCOMPARE(next->nextInFocusChain(), f.child<QPushButton>("cmdExit"));
    }

    void controlsSitWhereTheLayoutPutsThem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("twips");
        QTest::newRow("roster") << "txtName" << QRect(240, 600, 4455, 1815);
        QTest::newRow("say hello") << "cmdAnounce" << QRect(240, 2760, 1095, 375);
        QTest::newRow("ok") << "cmdOK" << QRect(1920, 2760, 1095, 375);
        QTest::newRow("exit") << "cmdExit" << QRect(3600, 2760, 1095, 375);
        QTest::newRow("own name") << "txtNoteName" << QRect(240, 120, 1935, 375);
    }
    void controlsSitWhereTheLayoutPutsThem()
    {
        QFETCH(QString, name);
        QFETCH(QRect, twips);
        Fixture f(OneContact);
        auto *control = f.window->findChild<QWidget *>(name);
        QVERIFY(control);
        // There are 1440 twips to an inch, so at 96 dpi one twip is 1/15 pixel: the roster's 240,
        // 600, 4455, 1815 become 16, 40, 297, 121.
        const double pixelsPerTwip = f.window->logicalDpiX() / 1440.0;
        const QRect expected(qRound(twips.x() * pixelsPerTwip), qRound(twips.y() * pixelsPerTwip),
                             qRound(twips.width() * pixelsPerTwip), qRound(twips.height() * pixelsPerTwip));
        // geometry() is relative to the parent, so this checks placement inside the client area,
        // not on screen.
        QCOMPARE(control->geometry(), expected);
        // Every control fits inside the window's client area.
        QVERIFY(f.window->centralWidget()->rect().contains(control->geometry()));
    }

    void ownNameEntryStoresWhatIsAnnounced_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // An empty entry falls back to the computer name the Fixture gave the window.
        QTest::newRow("empty box stores the computer name") << QString() << QStringLiteral("DESK1");
        QTest::newRow("typed name") << QStringLiteral("Ann") << QStringLiteral("Ann");
    }
    void ownNameEntryStoresWhatIsAnnounced()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        Fixture f(OneContact, QStringLiteral("Old"));
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        auto *entry = f.child<QLineEdit>("txtNoteName");

        // While the own-name entry is open, the three buttons are disabled but the Alert Me item
        // stays usable.
        f.child<QAction>("mnunotifyname")->trigger();
        QVERIFY(entry->isVisible());
        QCOMPARE(entry->text(), QStringLiteral("Old"));
        QTRY_COMPARE(QApplication::focusWidget(), entry);
        for (const char *name : {"cmdAnounce", "cmdOK", "cmdExit"})
            QVERIFY(!f.child<QPushButton>(name)->isEnabled());
        QVERIFY(f.child<QAction>("mnualert")->isEnabled());

        // The entry opens holding the stored name, so it is cleared before typing.
        entry->clear();
        QTest::keyClicks(entry, typed);
        QTest::keyClick(entry, Qt::Key_Return);

        QVERIFY(!entry->isVisible());
        for (const char *name : {"cmdAnounce", "cmdOK", "cmdExit"})
            QVERIFY(f.child<QPushButton>(name)->isEnabled());
        QTRY_COMPARE(QApplication::focusWidget(), f.child<QPushButton>("cmdAnounce"));
        // The stored name is read through a separate store, proving it reached the file and not
        // just the window.
        QCOMPARE(ContactFile::storedOwnName(f.path), stored);

        QTest::mouseClick(f.child<QPushButton>("cmdAnounce"), Qt::LeftButton);
        // Say Hello announces "### " followed by the stored name.
        QCOMPARE(f.received(), QStringList{QStringLiteral("### ") + stored});
    }

    void ownNameOnEmptyTableAsksForAContactFirst()
    {
        // With no contacts there is no row to hold an own name.
        Fixture f({});
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        auto *entry = f.child<QLineEdit>("txtNoteName");
        f.child<QAction>("mnunotifyname")->trigger();
        QTest::keyClicks(entry, QStringLiteral("Ann"));
        QString message;
        // The answer must be armed before Return, since the key click blocks inside the message
        // box until it closes.
        answerNextMessageBox(&message);
        QTest::keyClick(entry, Qt::Key_Return);

        QVERIFY2(message.contains(QLatin1String("Notify List")), qPrintable(message));
        // After the refusal the entry stays open with the typed text and the buttons stay
        // disabled.
        QVERIFY(entry->isVisible());
        QCOMPARE(entry->text(), QStringLiteral("Ann"));
        QVERIFY(!f.child<QPushButton>("cmdOK")->isEnabled());
    }

    void alertMeToggles()
    {
        Fixture f(OneContact);
        auto *alert = f.child<QAction>("mnualert");
        alert->trigger();
        QVERIFY(alert->isChecked());
        alert->trigger();
        QVERIFY(!alert->isChecked());
    }

    void datagramsShowAsPlainLinesThatTypingCannotChange()
    {
        Fixture f(OneContact);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        auto *roster = f.child<RosterView>("txtName");
        f.sendToWindow("### Ann");
        f.sendToWindow("### <b>x</b>");
        // Only the three marks are cut, so each line keeps the following space, and markup shows
        // literally because the roster holds plain text.
        QTRY_COMPARE(roster->toPlainText(), QStringLiteral(" Ann\n <b>x</b>\n"));

        roster->setFocus();
        QTest::keyClicks(roster, QStringLiteral("typed"));
        QTest::keyClick(roster, Qt::Key_Backspace);
        QTest::keyClick(roster, Qt::Key_Return);
        // Typing, Backspace and Return leave the roster unchanged: it is read-only.
        QCOMPARE(roster->toPlainText(), QStringLiteral(" Ann\n <b>x</b>\n"));

        f.sendToWindow("*** Ann");
        // "*** Ann" removes Ann's line and keeps the others.
        QTRY_COMPARE(roster->toPlainText(), QStringLiteral(" <b>x</b>\n"));
    }

    void alertBringsHiddenWindowBack()
    {
        Fixture f(OneContact);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        f.child<QAction>("mnualert")->trigger();
        // The window is both minimized and hidden, so the alert must undo both.
        f.window->showMinimized();
        f.window->hide();

        f.sendToWindow("### Bob");
        QTRY_VERIFY(f.window->isVisible());
        QVERIFY(!f.window->isMinimized());
    }

    void withoutTrayOkOnlyMinimizes()
    {
        // The offscreen platform offers no tray, which is the case this test needs.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        Fixture f(OneContact);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QTest::mouseClick(f.child<QPushButton>("cmdOK"), Qt::LeftButton);
        QTRY_VERIFY(f.window->isMinimized());
        // A short wait gives any delayed hide a chance to happen before visibility is checked.
        QTest::qWait(50);
        QVERIFY(f.window->isVisible());
    }

    void exitSaysGoodbyeAndCloseDoesNot()
    {
        Fixture f(OneContact, QStringLiteral("Ann"));
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QSignalSpy quit(f.window.get(), &MainWindow::quitRequested);

        // Closing the window requests quit with code 0 but sends no goodbye.
        f.window->close();
        QCOMPARE(quit.count(), 1);
        QCOMPARE(quit.first().at(0).toInt(), 0);
        QCOMPARE(f.received(), QStringList());

        // close() hid the window, so it is shown again before the Exit button can be clicked.
        f.window->show();
        QTest::mouseClick(f.child<QPushButton>("cmdExit"), Qt::LeftButton);
        QCOMPARE(quit.count(), 2);
        // Exit sends "*** " with the own name to every contact.
        QCOMPARE(f.received(), QStringList{QStringLiteral("*** Ann")});
    }

    void helpOpensFromTheMenu()
    {
        Fixture f(OneContact);
        f.window->show();
        f.child<QAction>("mnuhelp")->trigger();
        // The help window is found as a child of the main window yet is a top-level window of its
        // own.
        auto *help = f.window->findChild<QWidget *>(QStringLiteral("Form3"));
        QVERIFY(help);
        QVERIFY(help->isVisible());
        QVERIFY(help->isWindow());
    }
};

// The widgets need a full QApplication.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

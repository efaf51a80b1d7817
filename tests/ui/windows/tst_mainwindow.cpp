// Tests of the main window (offscreen): menus, keys, own name, roster, alert, tray menu, settings, exit.
#include "contactfile.h"
#include "core/contacts/contactstore.h"
#include "core/net/udpendpoint.h"
#include "core/presence/presencecore.h"
#include "core/presence/rostermodule.h"
#include "core/settings/settings.h"
#include "testsupport.h"
#include "ui/desktop/autostart.h"
#include "ui/desktop/trayicon.h"
#include "ui/windows/mainwindow.h"
#include "ui/windows/rosterview.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QWindow>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

using TestSupport::mnemonicOf;
using TestSupport::shownText;

// Each test builds its own fixture, with its own temporary contact file, receiving socket, core
// and window, so nothing carries over from one test to the next.
struct Fixture
{
    QTemporaryDir dir;
    // This member has to stay declared after dir, because it is initialised from dir.
    QString path = dir.filePath(QStringLiteral("tavrin.db"));
    // Bound to a free loopback port. Whatever the window sends (hellos and farewells) arrives here
    // and is read back by received().
    QUdpSocket receiver;
    std::unique_ptr<PresenceCore> core;
    std::unique_ptr<MainWindow> window;
    // Kept so that sendToWindow can find the port the window listens on.
    UdpEndpoint *endpoint = nullptr;

    // Contacts are (person, address) pairs; the first row carries the own name.
    explicit Fixture(const QList<QPair<QString, QString>> &contacts, const QString &ownName = QString(),
                     Settings *settings = nullptr)
    {
        // Port 0 lets the system pick a free port. With no receiver no test can run, so this is
        // fatal.
        if (!receiver.bind(QHostAddress::LocalHost, 0))
            qFatal("no receiver: %s", qPrintable(receiver.errorString()));
        // Each row holds person, address and own name. The third field starts empty.
        QList<ContactFile::Row> rows;
        for (const auto &contact : contacts)
            rows.append({contact.first, contact.second, QVariant()});
        if (!rows.isEmpty() && !ownName.isEmpty())
            rows.first()[2] = ownName;
        ContactFile::filledStore(path, rows);
        auto *store = new ContactStore(path);
        QString error;
        if (!store->open(&error))
            qFatal("%s", qPrintable(error));
        // The receiver's port is passed here, which is how the window's datagrams reach
        // received().
        endpoint = new UdpEndpoint(0, receiver.localPort(), QHostAddress::LocalHost);
        // "DESK1" is what gets stored as the own name when the entry is left empty (see
        // ownNameEntryStoresWhatIsAnnounced).
        core = std::make_unique<PresenceCore>(store, endpoint, QStringLiteral("DESK1"), settings);
        window = std::make_unique<MainWindow>(core.get());
    }

    // Looks a child up by object name and stops the run if it is missing, so callers can use the
    // result without a null check.
    template <typename T> T *child(const char *name) const
    {
        T *found = window->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    }

    // Drains every datagram that has already arrived, in order, as UTF-8 text. It does not wait,
    // so callers that need one wait first, and a call with nothing pending returns an empty list.
    QStringList received()
    {
        QStringList texts;
        while (receiver.hasPendingDatagrams())
            texts << QString::fromUtf8(receiver.receiveDatagram(UdpEndpoint::MaxDatagramSize).data());
        return texts;
    }

    // A throwaway socket sends to the window's own port, just as another machine's hello or
    // farewell would.
    void sendToWindow(const QByteArray &payload)
    {
        QUdpSocket sender;
        sender.writeDatagram(payload, QHostAddress::LocalHost, endpoint->localPort());
    }
};

// One person at the loopback address, so the window's own datagrams come back through the loopback
// interface.
const QList<QPair<QString, QString>> OneContact{{QStringLiteral("Loop"), QStringLiteral("127.0.0.1")}};

// Answers the next modal message box with its default button and hands back its text.
void answerNextMessageBox(QString *text)
{
    // A zero-delay timer first runs when an event loop turns, and that includes the loop of the
    // modal box itself. It therefore has to be armed before the action that opens the box. If no
    // message box is active at that moment, nothing happens and text is left as it was.
    QTimer::singleShot(0, [text] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        *text = box->text();
        // accept() ends the box's loop, so the call that opened it returns and the test goes on.
        box->accept();
    });
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    // A contact file that can no longer be read: Say Hello and Exit still tell the contacts read before,
    // as the name read before, and the window says so; Exit says so before it ends.
    void contactsThatCannotBeReadAreToldAboutInTheWindow()
    {
        Fixture f(OneContact, QStringLiteral("Ann"));
        f.window->show();
        // A folder now stands where the contact file was, so the file can no longer be opened or
        // read.
        QVERIFY(QFile::rename(f.path, f.path + QStringLiteral(".away")));
        QVERIFY(QDir().mkdir(f.path));
        // Say Hello still goes out, using the own name read before the file went away.
        QTest::mouseClick(f.child<QPushButton>("cmdAnounce"), Qt::LeftButton);
        QTRY_VERIFY(f.receiver.hasPendingDatagrams());
        QCOMPARE(f.received(), QStringList{QStringLiteral("### Ann")});
        QMessageBox *box = nullptr;
        // The problem box is found by its name. QTRY allows for it to appear after the click has
        // returned.
        QTRY_VERIFY((box = f.window->findChild<QMessageBox *>(QStringLiteral("announceProblem"))));
        QVERIFY(box->isVisible());
        QVERIFY2(box->text().contains(QLatin1String("Ann")), qPrintable(box->text()));
        box->accept();

        QSignalSpy quit(f.window.get(), &MainWindow::quitRequested);
        QString told;
        // Armed before Exit, because Exit raises a modal box that would otherwise hold up the
        // click.
        answerNextMessageBox(&told);
        QTest::mouseClick(f.child<QPushButton>("cmdExit"), Qt::LeftButton);
        QCOMPARE(quit.count(), 1);
        QVERIFY2(told.contains(QLatin1String("goodbye")), qPrintable(told));
        QTRY_VERIFY(f.receiver.hasPendingDatagrams());
        // The farewell is "*** " followed by the own name that was read before.
        QCOMPARE(f.received(), QStringList{QStringLiteral("*** Ann")});
    }

    void captionsMenusAndFirstFocus()
    {
        Fixture f(OneContact);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QCOMPARE(f.window->objectName(), QStringLiteral("Form1"));
        QCOMPARE(f.window->windowTitle(), QStringLiteral("I AM TAVRIN"));
        // Neither a minimize nor a maximize button is offered in the title bar.
        QVERIFY(!(f.window->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(f.window->windowFlags() & Qt::WindowMaximizeButtonHint));

        QStringList menus;
        for (QAction *a : f.window->menuBar()->actions())
            menus << shownText(a->text());
        // The blank title is the spacer menu that stands between the other two.
        QCOMPARE(menus, (QStringList{QStringLiteral("Notify List"), QStringLiteral(" "),
                                     QStringLiteral("Options")}));
        QCOMPARE(shownText(f.child<QAction>("mnuAdd")->text()), QStringLiteral("Add Delete form List"));
        QStringList options;
        for (QAction *a : f.child<QMenu>("mnuoptions")->actions())
            options << shownText(a->text());
        // The program's own settings come after the specified items, set apart by a separator.
        QCOMPARE(options, (QStringList{QStringLiteral("Alert Me "), QStringLiteral("My Name"),
                                       QStringLiteral("Help"), QString(), QStringLiteral("Settings...")}));
        // Index 3 is the separator that sets Settings apart from Alert Me, My Name and Help.
        QVERIFY(f.child<QMenu>("mnuoptions")->actions().at(3)->isSeparator());
        QVERIFY(f.child<QAction>("mnualert")->isCheckable());
        QVERIFY(!f.child<QAction>("mnualert")->isChecked());

        for (const char *name : {"cmdAnounce", "cmdOK", "cmdExit"})
            QVERIFY(f.child<QPushButton>(name)->isVisible());
        // The own-name entry stays hidden until My Name is chosen.
        QVERIFY(!f.child<QLineEdit>("txtNoteName")->isVisible());
        QCOMPARE(shownText(f.child<QPushButton>("cmdAnounce")->text()), QStringLiteral("Say Hello"));
        QCOMPARE(shownText(f.child<QPushButton>("cmdOK")->text()), QStringLiteral("OK"));
        QCOMPARE(shownText(f.child<QPushButton>("cmdExit")->text()), QStringLiteral("Exit"));

        // OK takes focus first. Tab then goes from OK to Say Hello and on to Exit.
        QTRY_COMPARE(QApplication::focusWidget(), f.child<QPushButton>("cmdOK"));
        QWidget *next = f.child<QPushButton>("cmdOK")->nextInFocusChain();
        QCOMPARE(next, f.child<QPushButton>("cmdAnounce"));
        QCOMPARE(next->nextInFocusChain(), f.child<QPushButton>("cmdExit"));
    }

    void controlsSitWhereTheLayoutPutsThem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("twips");
        // Places are given in twips, 1440 to the inch. At 96 DPI one pixel is 15 twips, so the
        // roster maps to (16, 40, 297, 121) pixels.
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
        const double pixelsPerTwip = f.window->logicalDpiX() / 1440.0;
        // Each of the four values is rounded on its own, so the comparison below is exact rather
        // than approximate.
        const QRect expected(qRound(twips.x() * pixelsPerTwip), qRound(twips.y() * pixelsPerTwip),
                             qRound(twips.width() * pixelsPerTwip), qRound(twips.height() * pixelsPerTwip));
        QCOMPARE(control->geometry(), expected);
        // Every control fits inside the window's client area.
        QVERIFY(f.window->centralWidget()->rect().contains(control->geometry()));
    }

    void keysReachEveryCommand()
    {
        Fixture f(OneContact, QStringLiteral("Ann"));
        f.window->show();
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));

        // Alt and a letter must lead to one command only: menu titles and buttons share the window's letters,
        // and each menu has letters of its own.
        QList<QList<QChar>> groups(1);
        for (QAction *a : f.window->menuBar()->actions()) {
            // The spacer menu's title is blank, so it has no letter and is left out.
            if (!a->text().trimmed().isEmpty())
                groups[0] << mnemonicOf(a->text());
        }
        // The buttons share the menu bar's group, because Alt and a letter reaches both from the
        // main window.
        for (const char *name : {"cmdAnounce", "cmdOK", "cmdExit"})
            groups[0] << mnemonicOf(f.child<QPushButton>(name)->text());
        for (const char *name : {"mnuPeople", "mnuoptions"}) {
            groups.append(QList<QChar>());
            for (QAction *a : f.child<QMenu>(name)->actions()) {
                // Separators carry no text, so they are skipped.
                if (!a->isSeparator())
                    groups.last() << mnemonicOf(a->text());
            }
        }
        for (const QList<QChar> &letters : std::as_const(groups)) {
            // mnemonicOf gives a null QChar when a text has no marked letter.
            QVERIFY2(!letters.contains(QChar()), "a command without a mnemonic");
            // A set smaller than its list means two commands share a letter.
            QCOMPARE(QSet<QChar>(letters.begin(), letters.end()).size(), letters.size());
        }

        // Alt+S says hello as a click on "Say Hello" does.
        QTRY_COMPARE(QApplication::focusWidget(), f.child<QPushButton>("cmdOK"));
        QSignalSpy clicked(f.child<QPushButton>("cmdAnounce"), &QPushButton::clicked);
        // The key goes to the focused OK button. Alt+S still reaches Say Hello from there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(clicked.count(), 1);
        // Either the hello is already waiting or the test waits up to two seconds for it.
        QVERIFY(f.receiver.hasPendingDatagrams() || f.receiver.waitForReadyRead(2000));
        QCOMPARE(f.received(), QStringList{QStringLiteral("### Ann")});

        // Alt+O opens "Options"; N there opens the own-name entry.
        auto *options = f.child<QMenu>("mnuoptions");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::AltModifier);
        QTRY_VERIFY(options->isVisible());
        // N is My Name's letter inside Options.
        QTest::keyClick(options, Qt::Key_N);
        QTRY_VERIFY(f.child<QLineEdit>("txtNoteName")->isVisible());
        // OK is disabled while the own name is being typed.
        QVERIFY(!f.child<QPushButton>("cmdOK")->isEnabled());
    }

    // The keys people expect on a desktop: F1 for Help, Escape to leave a window as its button does, Ctrl+Q
    // to end as Exit does; every window is a window or a dialog to screen readers, and Tab follows the
    // layout.
    void desktopKeysOpenAndLeaveEveryWindow()
    {
        Fixture f(OneContact, QStringLiteral("Ann"));
        f.window->show();
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        // Windows with no accessible interface report NoRole, so a missing interface makes the
        // comparison fail rather than crash.
        const auto role = [](QWidget *window) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(window);
            return face ? face->role() : QAccessible::NoRole;
        };
        QCOMPARE(role(f.window.get()), QAccessible::Window);

        QTest::keyClick(f.window.get(), Qt::Key_F1);
        auto *help = f.window->findChild<QWidget *>(QStringLiteral("Form3"));
        QVERIFY(help);
        QTRY_VERIFY(help->isVisible());
        QCOMPARE(role(help), QAccessible::Window);
        // Escape is sent to a control inside Help, not to the window itself. Help is hidden at
        // once, with no wait needed.
        QTest::keyClick(help->findChild<QWidget *>(QStringLiteral("Text1")), Qt::Key_Escape);
        QVERIFY(!help->isVisible());

        f.child<QAction>("mnuAdd")->trigger();
        auto *people = f.window->findChild<QWidget *>(QStringLiteral("Form2"));
        QVERIFY(people && people->isVisible());
        QCOMPARE(role(people), QAccessible::Window);
        // People may close after the key returns, hence the wait.
        QTest::keyClick(people->findChild<QTableView *>(), Qt::Key_Escape);
        QTRY_VERIFY(!people->isVisible());

        f.child<QAction>("mnusettings")->trigger();
        auto *settings = f.window->findChild<QWidget *>(QStringLiteral("frmSettings"));
        QVERIFY(settings && settings->isVisible());
        // Settings reports as a dialog, unlike Help and People, which report as windows.
        QCOMPARE(role(settings), QAccessible::Dialog);
        QStringList tabOrder;
        QWidget *next = f.child<QCheckBox>("chkAlertMe");
        // Walks the focus chain from the first box. It keeps only widgets inside Settings that
        // take Tab, and drops Qt's own qt_-named helpers. The walk stops when the chain returns to
        // the start, or after 30 entries in case it never does.
        do {
            if ((next->focusPolicy() & Qt::TabFocus) && settings->isAncestorOf(next) &&
                !next->objectName().startsWith(QLatin1String("qt_")))
                tabOrder << next->objectName();
            next = next->nextInFocusChain();
        } while (next != f.child<QCheckBox>("chkAlertMe") && tabOrder.size() < 30);
        QCOMPARE(tabOrder,
                 (QStringList{QStringLiteral("chkAlertMe"), QStringLiteral("chkNotifications"),
                              QStringLiteral("chkAnswerHellos"), QStringLiteral("chkLeaveAsleep"),
                              QStringLiteral("chkLeaveLocked"), QStringLiteral("chkKeepFresh"),
                              QStringLiteral("spnFreshMinutes"), QStringLiteral("chkOnlyMyList"),
                              QStringLiteral("chkVerifyContacts"), QStringLiteral("chkSayHelloAtStart"),
                              QStringLiteral("chkStartAtLogin"), QStringLiteral("cmdClose")}));
        QTest::keyClick(f.child<QCheckBox>("chkAlertMe"), Qt::Key_Escape);
        QVERIFY(!settings->isVisible());

        // Every control of Settings has a letter of its own, Close too.
        QList<QChar> letters;
        for (QAbstractButton *button : settings->findChildren<QAbstractButton *>())
            letters << mnemonicOf(button->text());
        // There are ten check boxes plus Close. The spin box is not a button, so it does not
        // count.
        QCOMPARE(letters.size(), 11);
        QVERIFY2(!letters.contains(QChar()), "a control without a mnemonic");
        QCOMPARE(QSet<QChar>(letters.begin(), letters.end()).size(), letters.size());
        f.child<QAction>("mnusettings")->trigger();
        QTRY_COMPARE(QApplication::activeWindow(), settings);
        // Alt+C, the letter of Close, closes the window.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
        QTRY_VERIFY(!settings->isVisible());

        f.window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), f.window.get());
        QSignalSpy quit(f.window.get(), &MainWindow::quitRequested);
        QTest::keyClick(f.window.get(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quit.count(), 1);
        // quitRequested carries 0 here, just as it does for a close of the window.
        QCOMPARE(quit.at(0).at(0).toInt(), 0);
        QVERIFY(f.receiver.hasPendingDatagrams() || f.receiver.waitForReadyRead(2000));
        QCOMPARE(f.received(), QStringList{QStringLiteral("*** Ann")});
    }

    // Help, People and Settings belong to the main window (transient for it, so that desktops group them
    // with it and give them no task bar button), and answer F1 and Ctrl+Q as the main window does.
    void otherWindowsBelongToTheMainWindowAndTakeItsKeys_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("window");
        QTest::newRow("Help") << "mnuhelp"
                              << "Form3";
        QTest::newRow("People") << "mnuAdd"
                                << "Form2";
        QTest::newRow("Settings") << "mnusettings"
                                  << "frmSettings";
    }
    void otherWindowsBelongToTheMainWindowAndTakeItsKeys()
    {
        QFETCH(QString, action);
        QFETCH(QString, window);
        Fixture f(OneContact, QStringLiteral("Ann"));
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        f.window->findChild<QAction *>(action)->trigger();
        auto *other = f.window->findChild<QWidget *>(window);
        QVERIFY(other);
        QTRY_COMPARE(QApplication::activeWindow(), other);
        // All three of Help, People and Settings are dialogs, whatever role they report to screen
        // readers.
        QCOMPARE(other->windowType(), Qt::Dialog);
        QVERIFY(other->windowHandle());
        QCOMPARE(other->windowHandle()->transientParent(), f.window->windowHandle());

        // F1 opens Help from here.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        auto *help = f.window->findChild<QWidget *>(QStringLiteral("Form3"));
        QVERIFY(help);
        QTRY_VERIFY(help->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), help);
        // In the Help row the window under test is Help itself. Otherwise Help is put away and the
        // window under test is made active again before Ctrl+Q is tried.
        if (help != other) {
            help->hide();
            other->activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), other);
        }

        // Ctrl+Q ends the program as Exit does: not while Exit cannot be pressed (the own name is being
        // typed), then with the farewell.
        QSignalSpy quit(f.window.get(), &MainWindow::quitRequested);
        // My Name is opened from the main window while the other window stays open.
        f.child<QAction>("mnunotifyname")->trigger();
        QVERIFY(!f.child<QPushButton>("cmdExit")->isEnabled());
        other->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), other);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
        // Exit is disabled, so Ctrl+Q from the other window does nothing.
        QCOMPARE(quit.count(), 0);
        // Escape leaves the entry and makes Exit usable again.
        QTest::keyClick(f.child<QLineEdit>("txtNoteName"), Qt::Key_Escape);
        QVERIFY(f.child<QPushButton>("cmdExit")->isEnabled());
        other->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), other);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quit.count(), 1);
        QVERIFY(f.receiver.hasPendingDatagrams() || f.receiver.waitForReadyRead(2000));
        QCOMPARE(f.received(), QStringList{QStringLiteral("*** Ann")});
    }

    // The spacer between the menus keeps its gap, but the arrow keys and screen readers pass it by; "Alert
    // Me " is a check box to screen readers, so that they say "not checked" as well as "checked".
    void menuBarSkipsTheSpacerAndReadersHearTheCheckMark()
    {
        Fixture f(OneContact);
        f.window->show();
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        QMenuBar *bar = f.window->menuBar();
        auto *people = f.child<QMenu>("mnuPeople");
        auto *options = f.child<QMenu>("mnuoptions");
        // The spacer still takes up room in the bar.
        QVERIFY(!bar->actionGeometry(f.child<QMenu>("space1")->menuAction()).isEmpty());
        // Alt+N opens Notify List.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
        QTRY_VERIFY(people->isVisible());
        // Right goes from Notify List straight to Options, passing over the spacer, and Left comes
        // back the same way.
        QTest::keyClick(people, Qt::Key_Right);
        QTRY_VERIFY(options->isVisible());
        QCOMPARE(bar->activeAction(), options->menuAction());
        QTest::keyClick(options, Qt::Key_Left);
        QTRY_VERIFY(people->isVisible());
        QCOMPARE(bar->activeAction(), people->menuAction());
        QTest::keyClick(people, Qt::Key_Escape);

        QAccessibleInterface *menus = QAccessible::queryAccessibleInterface(bar);
        QVERIFY(menus);
        // The spacer is the bar's second accessible child, and it is reported as disabled.
        QAccessibleInterface *spacer = menus->child(1);
        QVERIFY(spacer);
        QCOMPARE(spacer->object(), f.child<QMenu>("space1")->menuAction());
        QVERIFY(spacer->state().disabled);

        QAccessibleInterface *items = QAccessible::queryAccessibleInterface(options);
        QVERIFY(items);
        // Alert Me is the first item of Options.
        QAccessibleInterface *alert = items->child(0);
        QVERIFY(alert);
        auto *mnualert = f.child<QAction>("mnualert");
        QCOMPARE(alert->object(), mnualert);
        QCOMPARE(alert->role(), QAccessible::CheckBox);
        QCOMPARE(alert->text(QAccessible::Name), QStringLiteral("Alert Me "));
        QVERIFY(!alert->text(QAccessible::Description).isEmpty());
        QVERIFY(alert->state().checkable);
        QVERIFY(!alert->state().checked);
        QCOMPARE(alert->parent()->object(), options);
        QVERIFY(alert->actionInterface());
        // Toggling through the accessible action checks the shared action itself.
        alert->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(mnualert->isChecked());
        QVERIFY(alert->state().checked);
        // Triggering the action unchecks it again, and the accessible state follows.
        mnualert->trigger();
        QVERIFY(!alert->state().checked);
        // The other items stay plain menu items.
        QCOMPARE(items->child(1)->role(), QAccessible::MenuItem);
        QCOMPARE(items->child(1)->object(), f.child<QAction>("mnunotifyname"));
    }

    void screenReadersHearEveryControl_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("heard");
        QTest::newRow("roster") << "txtName"
                                << "Present";
        QTest::newRow("own name") << "txtNoteName"
                                  << "My Name";
        QTest::newRow("say hello") << "cmdAnounce"
                                   << "Say Hello";
        QTest::newRow("ok") << "cmdOK"
                            << "OK";
        QTest::newRow("exit") << "cmdExit"
                              << "Exit";
    }
    void screenReadersHearEveryControl()
    {
        QFETCH(QString, name);
        QFETCH(QString, heard);
        Fixture f(OneContact);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QAccessibleInterface *control =
            QAccessible::queryAccessibleInterface(f.window->findChild<QWidget *>(name));
        QVERIFY(control);
        QCOMPARE(control->text(QAccessible::Name), heard);
        // The description must be more than ten characters long, so that an empty or token
        // description fails.
        QVERIFY2(control->text(QAccessible::Description).size() > 10, qPrintable(name));
    }

    void ownNameEntryStoresWhatIsAnnounced_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // An empty entry stores the computer name given to the core, "DESK1".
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

        f.child<QAction>("mnunotifyname")->trigger();
        QVERIFY(entry->isVisible());
        // The entry opens already filled with the stored name, so the test clears it before
        // typing.
        QCOMPARE(entry->text(), QStringLiteral("Old"));
        QTRY_COMPARE(QApplication::focusWidget(), entry);
        for (const char *name : {"cmdAnounce", "cmdOK", "cmdExit"})
            QVERIFY(!f.child<QPushButton>(name)->isEnabled());
        // Alert Me stays usable while the name is typed. Only the three buttons are locked.
        QVERIFY(f.child<QAction>("mnualert")->isEnabled());

        entry->clear();
        QTest::keyClicks(entry, typed);
        QTest::keyClick(entry, Qt::Key_Return);

        QVERIFY(!entry->isVisible());
        for (const char *name : {"cmdAnounce", "cmdOK", "cmdExit"})
            QVERIFY(f.child<QPushButton>(name)->isEnabled());
        // After the store, focus goes to Say Hello.
        QTRY_COMPARE(QApplication::focusWidget(), f.child<QPushButton>("cmdAnounce"));
        // The name is read back from the file itself, not from the window.
        QCOMPARE(ContactFile::storedOwnName(f.path), stored);

        QTest::mouseClick(f.child<QPushButton>("cmdAnounce"), Qt::LeftButton);
        // The next hello carries the name just stored.
        QCOMPARE(f.received(), QStringList{QStringLiteral("### ") + stored});
    }

    void ownNameOnEmptyTableAsksForAContactFirst()
    {
        // With no rows there is no row to carry an own name.
        Fixture f({});
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        auto *entry = f.child<QLineEdit>("txtNoteName");
        f.child<QAction>("mnunotifyname")->trigger();
        QTest::keyClicks(entry, QStringLiteral("Ann"));
        QString message;
        answerNextMessageBox(&message);
        QTest::keyClick(entry, Qt::Key_Return);

        // The refusal points to Notify List, where a contact can be added first.
        QVERIFY2(message.contains(QLatin1String("Notify List")), qPrintable(message));
        QVERIFY(entry->isVisible());
        QCOMPARE(entry->text(), QStringLiteral("Ann"));
        // The entry stays open with the typed text, and the buttons stay locked.
        QVERIFY(!f.child<QPushButton>("cmdOK")->isEnabled());
    }

    // Escape leaves the entry without storing; a refused store keeps the typed text and says why.
    void ownNameEntryEscapesAndKeepsTextOnFailure()
    {
        Fixture f(OneContact, QStringLiteral("Old"));
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        auto *entry = f.child<QLineEdit>("txtNoteName");
        // From here on the contact file refuses changes with this reason, until the refusal is
        // lifted below.
        ContactFile::refuseChanges(f.path, true, QStringLiteral("the medium refuses writes"));

        f.child<QAction>("mnunotifyname")->trigger();
        entry->clear();
        QTest::keyClicks(entry, QStringLiteral("Ann"));
        QString message;
        answerNextMessageBox(&message);
        QTest::keyClick(entry, Qt::Key_Return);
        // The message must give both the reason and the file's path.
        QVERIFY2(message.contains(QLatin1String("could not be stored")) &&
                     message.contains(QLatin1String("the medium refuses writes")) && message.contains(f.path),
                 qPrintable(message));
        QVERIFY(entry->isVisible());
        QCOMPARE(entry->text(), QStringLiteral("Ann"));
        QVERIFY(!f.child<QPushButton>("cmdOK")->isEnabled());

        QTest::keyClick(entry, Qt::Key_Escape);
        QVERIFY(!entry->isVisible());
        for (const char *name : {"cmdAnounce", "cmdOK", "cmdExit"})
            QVERIFY(f.child<QPushButton>(name)->isEnabled());
        // The refusal is lifted before the read-back, which shows the old name was never replaced.
        ContactFile::refuseChanges(f.path, false);
        QCOMPARE(ContactFile::storedOwnName(f.path), QStringLiteral("Old"));
    }

    void ownNameLongerThanADatagramIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("stored");
        // "é" takes two bytes of UTF-8: a count of characters would let the first through.
        const QString e(QChar(0xe9));
        // 32,752 × 2 makes 65,504 bytes. With the 4-byte "### " that is a 65,508-byte hello, one
        // more than the 65,507 bytes a UDP datagram over IPv4 can carry.
        QTest::newRow("65,504 bytes in 32,752 characters") << e.repeated(32752) << false;
        // 32,751 × 2 + 1 makes 65,503 bytes, and 4 more gives exactly 65,507 bytes.
        QTest::newRow("65,503 bytes, the most a hello carries")
            << e.repeated(32751) + QLatin1Char('a') << true;
    }
    void ownNameLongerThanADatagramIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(bool, stored);
        Fixture f(OneContact, QStringLiteral("Old"));
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        auto *entry = f.child<QLineEdit>("txtNoteName");
        f.child<QAction>("mnunotifyname")->trigger();
        // Any length limit on the entry is lifted, so only the window's byte check decides.
        entry->setMaxLength(std::numeric_limits<int>::max());
        entry->setText(name);
        QString message;
        answerNextMessageBox(&message);
        QTest::keyClick(entry, Qt::Key_Return);

        QCOMPARE(ContactFile::storedOwnName(f.path), stored ? name : QStringLiteral("Old"));
        // A refused name leaves the entry open, and a stored one closes it.
        QCOMPARE(entry->isVisible(), !stored);
        // A message comes up only on refusal.
        QVERIFY2(stored == message.isEmpty(), qPrintable(message.left(200)));
        if (stored) {
            QTest::mouseClick(f.child<QPushButton>("cmdAnounce"), Qt::LeftButton);
            QTRY_VERIFY(f.receiver.hasPendingDatagrams());
            const QStringList got = f.received();
            QCOMPARE(got.size(), 1);
            // The length is counted in characters: the name plus the four of "### ".
            QCOMPARE(got.first().size(), name.size() + 4);
            QVERIFY(got.first() == QStringLiteral("### ") + name);
        }
    }

    // Another program holds the write lock: the window keeps answering, says who is in the way, keeps the
    // typed name, and stores it once the lock is gone.
    void anotherProgramWritingNeverFreezesTheWindow()
    {
        TAVRIN_SKIP_UNLESS(ContactFile::shellAvailable(), "the sqlite3 shell is not installed");
        Fixture f(OneContact, QStringLiteral("Old"));
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        auto *entry = f.child<QLineEdit>("txtNoteName");
        ContactFile::Storer locker;
        // A second process opens the file and holds its write lock until "unlock" is sent.
        QCOMPARE(locker.send({QStringLiteral("open"), f.path}), QStringLiteral("ok"));
        QCOMPARE(locker.send({QStringLiteral("lock")}), QStringLiteral("ok"));

        // The longest time the event loop did not come round.
        QElapsedTimer sinceTick;
        // A 5 ms timer records the longest gap between two of its ticks. restart() returns the
        // time since the last tick.
        qint64 longestGap = 0;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout,
                         [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
        sinceTick.start();
        ticker.start();

        f.child<QAction>("mnunotifyname")->trigger();
        // These short waits let the ticker run between steps, so any step that blocks on the lock
        // shows up as a gap.
        QTest::qWait(20);
        entry->clear();
        QTest::keyClicks(entry, QStringLiteral("Ann"));
        QString message;
        answerNextMessageBox(&message);
        QTest::keyClick(entry, Qt::Key_Return);
        QTest::qWait(20);
        f.child<QAction>("mnuAdd")->trigger();
        QTest::qWait(20);
        QTest::mouseClick(f.child<QPushButton>("cmdAnounce"), Qt::LeftButton);
        QTest::qWait(20);
        ticker.stop();

        // A gap of 250 ms or more means some step waited on the lock inside the event loop.
        QVERIFY2(longestGap < 250, qPrintable(QString::number(longestGap)));
        QVERIFY2(message.contains(QLatin1String("another program is writing")), qPrintable(message));
        QVERIFY(entry->isVisible());
        QCOMPARE(entry->text(), QStringLiteral("Ann"));
        // People still opens while the lock is held.
        QVERIFY(f.window->findChild<QWidget *>(QStringLiteral("Form2"))->isVisible());

        QCOMPARE(locker.send({QStringLiteral("unlock")}), QStringLiteral("ok"));
        // Once the lock is gone, a second Return stores the name the entry kept.
        QTest::keyClick(entry, Qt::Key_Return);
        QVERIFY(!entry->isVisible());
        // Read straight from the people table through the sqlite3 shell, apart from the program.
        QCOMPARE(ContactFile::shell(f.path, QStringLiteral("SELECT NotifyName FROM people")),
                 QStringList{QStringLiteral("Ann")});
    }

    void alertMeToggles()
    {
        Fixture f(OneContact);
        auto *alert = f.child<QAction>("mnualert");
        // The action toggles without the window ever being shown.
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
        // Each present person is one line with a leading space, and markup shows as typed text.
        QTRY_COMPARE(roster->toPlainText(), QStringLiteral(" Ann\n <b>x</b>\n"));

        roster->setFocus();
        // Typing, Backspace and Return leave the roster's text unchanged.
        QTest::keyClicks(roster, QStringLiteral("typed"));
        QTest::keyClick(roster, Qt::Key_Backspace);
        QTest::keyClick(roster, Qt::Key_Return);
        QCOMPARE(roster->toPlainText(), QStringLiteral(" Ann\n <b>x</b>\n"));

        f.sendToWindow("*** Ann");
        // A farewell removes that person's line.
        QTRY_COMPARE(roster->toPlainText(), QStringLiteral(" <b>x</b>\n"));
    }

    void alertBringsHiddenWindowBack()
    {
        Fixture f(OneContact);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        f.child<QAction>("mnualert")->trigger();
        // The window is both minimized and hidden before the hello arrives.
        f.window->showMinimized();
        f.window->hide();

        f.sendToWindow("### Bob");
        QTRY_VERIFY(f.window->isVisible());
        // It comes back in its normal state, not minimized.
        QVERIFY(!f.window->isMinimized());
    }

    void withoutTrayOkOnlyMinimizes()
    {
        // This test needs a desktop with no tray.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        Fixture f(OneContact);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QTest::mouseClick(f.child<QPushButton>("cmdOK"), Qt::LeftButton);
        QTRY_VERIFY(f.window->isMinimized());
        // A short wait shows the window does not hide later.
        QTest::qWait(50);
        QVERIFY(f.window->isVisible());
    }

    void exitSaysGoodbyeAndCloseDoesNot()
    {
        Fixture f(OneContact, QStringLiteral("Ann"));
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QSignalSpy quit(f.window.get(), &MainWindow::quitRequested);

        // Closing the window asks to quit, with 0, but sends no farewell.
        f.window->close();
        QCOMPARE(quit.count(), 1);
        QCOMPARE(quit.first().at(0).toInt(), 0);
        QCOMPARE(f.received(), QStringList());

        f.window->show();
        QTest::mouseClick(f.child<QPushButton>("cmdExit"), Qt::LeftButton);
        // Exit asks to quit too, and also sends the farewell.
        QCOMPARE(quit.count(), 2);
        QCOMPARE(f.received(), QStringList{QStringLiteral("*** Ann")});
    }

    void alertLeavesAShownWindowWhereItIs_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("comesForward");
        QTest::newRow("shown and normal") << "shown" << false;
        QTest::newRow("minimized") << "minimized" << true;
        QTest::newRow("hidden") << "hidden" << true;
    }
    void alertLeavesAShownWindowWhereItIs()
    {
        QFETCH(QString, state);
        QFETCH(bool, comesForward);
        Fixture f(OneContact);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        f.child<QAction>("mnualert")->trigger();
        // Kept so that every row can check the window has not moved.
        const QPoint place = f.window->pos();

        // The user works in another window.
        QWidget other;
        other.setWindowTitle(QStringLiteral("other"));
        other.show();
        other.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &other);
        if (state == QLatin1String("minimized"))
            f.window->showMinimized();
        else if (state == QLatin1String("hidden"))
            f.window->hide();

        f.sendToWindow("### Bob");
        // The hello must be handled before the window is checked.
        QTRY_COMPARE(f.child<RosterView>("txtName")->toPlainText(), QStringLiteral(" Bob\n"));
        QVERIFY(f.window->isVisible());
        QVERIFY(!f.window->isMinimized());
        QCOMPARE(f.window->pos(), place);
        if (comesForward) {
            QTRY_COMPARE(QApplication::activeWindow(), f.window.get());
        } else {
            // The window has 100 ms to take focus. If it has not taken it by then, the other
            // window is still active.
            QTest::qWait(100);
            QCOMPARE(QApplication::activeWindow(), &other);
        }
    }

    void trayMenuOffersTheMainCommands()
    {
        Fixture f(OneContact, QStringLiteral("Ann"));
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        auto *menu = f.child<QMenu>("mnuTray");
        // The icon is made when first shown, with the menu given before.
        QVERIFY(!f.window->findChild<QSystemTrayIcon *>());
        f.window->trayIcon()->show();
        QCOMPARE(f.window->findChild<QSystemTrayIcon *>()->contextMenu(), menu);
        QStringList texts;
        for (QAction *a : menu->actions())
            texts << shownText(a->text());
        QCOMPARE(texts, (QStringList{QStringLiteral("Show TAVRIN"), QStringLiteral("Say Hello"),
                                     QStringLiteral("Alert Me "), QStringLiteral("Settings..."), QString(),
                                     QStringLiteral("Exit")}));
        // One action for "Alert Me " in both menus, so they can never disagree.
        QCOMPARE(menu->actions().at(2), f.child<QAction>("mnualert"));

        f.child<QAction>("mnuTraySayHello")->trigger();
        QCOMPARE(f.received(), QStringList{QStringLiteral("### Ann")});

        // While the own name is being typed, neither can be used from the tray, as the buttons cannot.
        f.child<QAction>("mnunotifyname")->trigger();
        QVERIFY(!f.child<QAction>("mnuTraySayHello")->isEnabled());
        QVERIFY(!f.child<QAction>("mnuTrayExit")->isEnabled());
        // Return stores the name that was already filled in ("Ann") and closes the entry.
        QTest::keyClick(f.child<QLineEdit>("txtNoteName"), Qt::Key_Return);
        QVERIFY(f.child<QAction>("mnuTrayExit")->isEnabled());

        f.window->hide();
        // Show TAVRIN brings back a hidden window.
        f.child<QAction>("mnuTrayShow")->trigger();
        QVERIFY(f.window->isVisible());

        QSignalSpy quit(f.window.get(), &MainWindow::quitRequested);
        f.child<QAction>("mnuTrayExit")->trigger();
        QCOMPARE(quit.count(), 1);
        QCOMPARE(f.received(), QStringList{QStringLiteral("*** Ann")});
    }

    void trayTipFollowsWhoIsPresent()
    {
        Fixture f(OneContact);
        f.sendToWindow("### Ann");
        f.sendToWindow("### Bob");
        QTRY_COMPARE(f.core->roster()->occupiedCount(), 2);
        // The wait lets any tip update run while the icon does not exist yet.
        QTest::qWait(150);
        // The icon, made only when first shown, starts with the tip of the moment.
        QVERIFY(!f.window->findChild<QSystemTrayIcon *>());
        f.window->trayIcon()->show();
        const QSystemTrayIcon *icon = f.window->findChild<QSystemTrayIcon *>();
        QTRY_COMPARE(icon->toolTip(),
                     QStringLiteral("I AM TAVRIN\n2 present: \u2068Ann\u2069, \u2068Bob\u2069"));
        f.sendToWindow("*** Ann");
        QTRY_COMPARE(icon->toolTip(), QStringLiteral("I AM TAVRIN\n1 present: \u2068Bob\u2069"));
        f.sendToWindow("*** Bob");
        // With no one present, only the title is left.
        QTRY_COMPARE(icon->toolTip(), QStringLiteral("I AM TAVRIN"));
        f.window->trayIcon()->hide();
        // Hidden, the icon's tip is left as it was; shown again, it says who is present at that moment.
        f.sendToWindow("### Ann");
        QTRY_COMPARE(f.core->roster()->occupiedCount(), 1);
        // 600 ms is long enough for any pending tip update to run while the icon is hidden.
        QTest::qWait(600);
        QCOMPARE(icon->toolTip(), QStringLiteral("I AM TAVRIN"));
        f.window->trayIcon()->show();
        QCOMPARE(icon->toolTip(), QStringLiteral("I AM TAVRIN\n1 present: \u2068Ann\u2069"));
        f.window->trayIcon()->hide();
    }

    void settingsWindowAndMenusShareTheChoices()
    {
        Settings settings;
        // These checks confirm the defaults that the loop below toggles away from.
        QVERIFY(!settings.answerHellos());
        QVERIFY(!settings.sayHelloAtStart());
        QVERIFY(settings.notifications());
        QVERIFY(settings.leaveWhileAsleep());
        QVERIFY(!settings.leaveWhileLocked() && !settings.keepFresh() && !settings.onlyMyList());
        QCOMPARE(settings.freshMinutes(), 5);
        Fixture f(OneContact, QString(), &settings);
        f.window->show();
        f.child<QAction>("mnusettings")->trigger();
        auto *window = f.window->findChild<QWidget *>(QStringLiteral("frmSettings"));
        QVERIFY(window);
        QVERIFY(window->isVisible() && window->isWindow());
        QCOMPARE(window->windowTitle(), QStringLiteral("Settings — TAVRIN"));

        auto *alertBox = f.child<QCheckBox>("chkAlertMe");
        QVERIFY(!alertBox->isChecked());
        // A click 5 pixels in from the left edge, at mid height, lands on the box's indicator.
        QTest::mouseClick(alertBox, Qt::LeftButton, {}, QPoint(5, alertBox->height() / 2));
        QVERIFY(f.child<QAction>("mnualert")->isChecked());
        QVERIFY(settings.alertMe());
        f.child<QAction>("mnualert")->trigger();
        QVERIFY(!alertBox->isChecked());
        QVERIFY(!settings.alertMe());

        // Each box's name is paired with the Settings getter it must change.
        const QList<QPair<const char *, bool (Settings::*)() const>> boxes{
            {"chkAnswerHellos", &Settings::answerHellos},
            {"chkSayHelloAtStart", &Settings::sayHelloAtStart},
            {"chkNotifications", &Settings::notifications},
            {"chkLeaveAsleep", &Settings::leaveWhileAsleep},
            {"chkLeaveLocked", &Settings::leaveWhileLocked},
            {"chkKeepFresh", &Settings::keepFresh},
            {"chkOnlyMyList", &Settings::onlyMyList}};
        for (const auto &[name, read] : boxes) {
            auto *box = f.child<QCheckBox>(name);
            const bool before = (settings.*read)();
            QCOMPARE(box->isChecked(), before);
            // Every click flips the stored choice. chkKeepFresh goes from off to on here, which
            // enables the interval below.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
            QCOMPARE((settings.*read)(), !before);
        }
        // The interval goes with its box, and stays within 1 to 60 minutes.
        auto *minutes = f.child<QSpinBox>("spnFreshMinutes");
        QVERIFY(minutes->isEnabled());
        // 90 minutes is held to the top of the range, 60.
        minutes->setValue(90);
        QCOMPARE(settings.freshMinutes(), 60);
        // Keep Fresh goes back off, and the interval is disabled with it.
        QTest::mouseClick(f.child<QCheckBox>("chkKeepFresh"), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!minutes->isEnabled());

        QTest::mouseClick(f.child<QPushButton>("cmdClose"), Qt::LeftButton);
        QVERIFY(!window->isVisible());
    }

    void startAtLoginBoxWritesAndRemovesTheEntry()
    {
        Fixture f(OneContact);
        f.window->show();
        f.child<QAction>("mnusettings")->trigger();
        auto *box = f.child<QCheckBox>("chkStartAtLogin");
        const Autostart entry;
        QVERIFY(!box->isChecked());
        QVERIFY(!QFile::exists(entry.entryPath()));

        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        // A checked box writes an entry that starts the program with --tray.
        QVERIFY(entry.isEnabled());
        QVERIFY(entry.entryText().contains(QStringLiteral("--tray")));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        QVERIFY(!QFile::exists(entry.entryPath()));

        // A folder that cannot be made: the box stays as it was and says why.
        const QString folder = QFileInfo(entry.entryPath()).absolutePath();
        // The folder is empty again after the removal, so rmdir succeeds. A plain file put in its
        // place then keeps it from being made.
        QVERIFY(QDir().rmdir(folder));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The blocking file is removed however the test ends.
        const auto cleanUp = qScopeGuard([&] { QFile::remove(folder); });
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        // The box stays unchecked, and a message names the folder.
        QVERIFY(!box->isChecked());
        auto *message = f.window->findChild<QMessageBox *>(QStringLiteral("msgStartAtLogin"));
        QVERIFY(message);
        QTRY_VERIFY(message->isVisible());
        QVERIFY(message->text().contains(folder));
        message->close();
    }

    void choicesAndPlaceComeBackAtTheNextStart()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        {
            std::unique_ptr<Settings> settings(Settings::openUserSettings());
            // The settings file must lie under this run's XDG_CONFIG_HOME, so the user's own
            // choices are never read or overwritten.
            QVERIFY2(settings->fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")),
                     qPrintable(settings->fileName()));
            Fixture f(OneContact, QString(), settings.get());
            f.window->show();
            QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
            f.child<QAction>("mnualert")->trigger();
            settings->setAnswerHellos(true);
            // The place is an odd offset from the screen's corner, so it cannot match a default by
            // chance.
            f.window->move(screen.topLeft() + QPoint(37, 41));
            QTRY_COMPARE(f.window->pos(), screen.topLeft() + QPoint(37, 41));
            // Exit ends the first run, and the choices and place are kept for the next start.
            f.child<QPushButton>("cmdExit")->click();
        }
        {
            std::unique_ptr<Settings> settings(Settings::openUserSettings());
            QVERIFY(settings->answerHellos());
            QVERIFY(!settings->sayHelloAtStart());
            Fixture f(OneContact, QString(), settings.get());
            // A new window picks up Alert Me and the place from the stored settings.
            QVERIFY(f.child<QAction>("mnualert")->isChecked());
            QCOMPARE(f.window->pos(), screen.topLeft() + QPoint(37, 41));

            // Stored on a larger screen than there is now: the window still comes up whole on this one.
            settings->setWindowPlace(QRect(screen.right() + 400, screen.bottom() + 300, 320, 240));
        }
        std::unique_ptr<Settings> settings(Settings::openUserSettings());
        Fixture f(OneContact, QString(), settings.get());
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        // The whole frame, title bar included, must lie within the screen's available area.
        QTRY_VERIFY2(screen.contains(f.window->frameGeometry()),
                     qPrintable(QStringLiteral("window at %1,%2 %3x%4 outside the screen %5x%6")
                                    .arg(f.window->x())
                                    .arg(f.window->y())
                                    .arg(f.window->width())
                                    .arg(f.window->height())
                                    .arg(screen.width())
                                    .arg(screen.height())));
    }

    void sayHelloAtStartOnlyWhenChosen_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("chosen") << true;
        QTest::newRow("not chosen (the default)") << false;
    }
    void sayHelloAtStartOnlyWhenChosen()
    {
        QFETCH(bool, chosen);
        Settings settings;
        settings.setSayHelloAtStart(chosen);
        Fixture f(OneContact, QStringLiteral("Ann"), &settings);
        f.window->show();
        // Called directly, as a program start would call it.
        f.core->sayHelloIfChosenAtStart();
        // Only when the choice is set does the hello go out, carrying the own name.
        QCOMPARE(f.received(), chosen ? QStringList{QStringLiteral("### Ann")} : QStringList());
    }

    void helpOpensFromTheMenu()
    {
        Fixture f(OneContact);
        f.window->show();
        f.child<QAction>("mnuhelp")->trigger();
        auto *help = f.window->findChild<QWidget *>(QStringLiteral("Form3"));
        QVERIFY(help);
        QVERIFY(help->isVisible());
        // Help opens as a window of its own, not as a panel inside the main window.
        QVERIFY(help->isWindow());
    }
};

TAVRIN_TEST_MAIN_PRIVATE_CONFIG(TestMainWindow)
#include "tst_mainwindow.moc"

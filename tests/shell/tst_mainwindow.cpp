// Tests of the main window (offscreen): menus, own name, roster, alert, tray menu, settings, answers, exit.
#include "contactfile.h"
#include "contacts/peoplesource.h"
#include "presence/incominghandler.h"
#include "presence/rostermodule.h"
#include "presence/udpendpoint.h"
#include "shell/mainwindow.h"
#include "shell/settings.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

struct Fixture
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("tavrin.db"));
    QUdpSocket receiver;
    std::unique_ptr<MainWindow> window;
    UdpEndpoint *endpoint = nullptr;

    // Contacts are (person, address) pairs; the first row carries the own name.
    explicit Fixture(const QList<QPair<QString, QString>> &contacts, const QString &ownName = QString(),
                     Settings *settings = nullptr)
    {
        if (!receiver.bind(QHostAddress::LocalHost, 0))
            qFatal("no receiver: %s", qPrintable(receiver.errorString()));
        QList<ContactFile::Row> rows;
        for (const auto &contact : contacts)
            rows.append({contact.first, contact.second, QVariant()});
        if (!rows.isEmpty() && !ownName.isEmpty())
            rows.first()[2] = ownName;
        ContactFile::filledSource(path, rows);
        auto *source = new PeopleSource(path);
        QString error;
        if (!source->open(&error))
            qFatal("%s", qPrintable(error));
        endpoint = new UdpEndpoint(0, receiver.localPort(), QHostAddress::LocalHost);
        window = std::make_unique<MainWindow>(source, endpoint, QStringLiteral("DESK1"), settings);
    }

    template<typename T> T *child(const char *name) const
    {
        T *found = window->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    }

    QStringList received()
    {
        QStringList texts;
        while (receiver.hasPendingDatagrams())
            texts << QString::fromUtf8(receiver.receiveDatagram().data());
        return texts;
    }

    void sendToWindow(const QByteArray &payload)
    {
        QUdpSocket sender;
        sender.writeDatagram(payload, QHostAddress::LocalHost, endpoint->localPort());
    }
};

const QList<QPair<QString, QString>> OneContact{{QStringLiteral("Loop"), QStringLiteral("127.0.0.1")}};

// Answers the next modal message box with its default button and hands back its text.
void answerNextMessageBox(QString *text)
{
    QTimer::singleShot(0, [text] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        *text = box->text();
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
        QVERIFY(!(f.window->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(f.window->windowFlags() & Qt::WindowMaximizeButtonHint));

        QStringList menus;
        for (QAction *a : f.window->menuBar()->actions())
            menus << a->text();
        QCOMPARE(menus, (QStringList{QStringLiteral("Notify List"), QStringLiteral(" "),
                                     QStringLiteral("Options")}));
        QCOMPARE(f.child<QAction>("mnuAdd")->text(), QStringLiteral("Add Delete form List"));
        QStringList options;
        for (QAction *a : f.child<QMenu>("mnuoptions")->actions())
            options << a->text();
        // The program's own settings come after the specified items, set apart by a separator.
        QCOMPARE(options, (QStringList{QStringLiteral("Alert Me "), QStringLiteral("My Name"),
                                       QStringLiteral("Help"), QString(), QStringLiteral("Settings...")}));
        QVERIFY(f.child<QMenu>("mnuoptions")->actions().at(3)->isSeparator());
        QVERIFY(f.child<QAction>("mnualert")->isCheckable());
        QVERIFY(!f.child<QAction>("mnualert")->isChecked());

        for (const char *name : {"cmdAnounce", "cmdOK", "cmdExit"})
            QVERIFY(f.child<QPushButton>(name)->isVisible());
        QVERIFY(!f.child<QLineEdit>("txtNoteName")->isVisible());
        QCOMPARE(f.child<QPushButton>("cmdAnounce")->text(), QStringLiteral("Say Hello"));

        QTRY_COMPARE(QApplication::focusWidget(), f.child<QPushButton>("cmdOK"));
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
        const double pixelsPerTwip = f.window->logicalDpiX() / 1440.0;
        const QRect expected(qRound(twips.x() * pixelsPerTwip), qRound(twips.y() * pixelsPerTwip),
                             qRound(twips.width() * pixelsPerTwip), qRound(twips.height() * pixelsPerTwip));
        QCOMPARE(control->geometry(), expected);
        // Every control fits inside the window's client area.
        QVERIFY(f.window->centralWidget()->rect().contains(control->geometry()));
    }

    void ownNameEntryStoresWhatIsAnnounced_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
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
        QCOMPARE(entry->text(), QStringLiteral("Old"));
        QTRY_COMPARE(QApplication::focusWidget(), entry);
        for (const char *name : {"cmdAnounce", "cmdOK", "cmdExit"})
            QVERIFY(!f.child<QPushButton>(name)->isEnabled());
        QVERIFY(f.child<QAction>("mnualert")->isEnabled());

        entry->clear();
        QTest::keyClicks(entry, typed);
        QTest::keyClick(entry, Qt::Key_Return);

        QVERIFY(!entry->isVisible());
        for (const char *name : {"cmdAnounce", "cmdOK", "cmdExit"})
            QVERIFY(f.child<QPushButton>(name)->isEnabled());
        QTRY_COMPARE(QApplication::focusWidget(), f.child<QPushButton>("cmdAnounce"));
        QCOMPARE(ContactFile::storedOwnName(f.path), stored);

        QTest::mouseClick(f.child<QPushButton>("cmdAnounce"), Qt::LeftButton);
        QCOMPARE(f.received(), QStringList{QStringLiteral("### ") + stored});
    }

    void ownNameOnEmptyTableAsksForAContactFirst()
    {
        Fixture f({});
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        auto *entry = f.child<QLineEdit>("txtNoteName");
        f.child<QAction>("mnunotifyname")->trigger();
        QTest::keyClicks(entry, QStringLiteral("Ann"));
        QString message;
        answerNextMessageBox(&message);
        QTest::keyClick(entry, Qt::Key_Return);

        QVERIFY2(message.contains(QLatin1String("Notify List")), qPrintable(message));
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
        auto *roster = f.child<QPlainTextEdit>("txtName");
        f.sendToWindow("### Ann");
        f.sendToWindow("### <b>x</b>");
        QTRY_COMPARE(roster->toPlainText(), QStringLiteral(" Ann\n <b>x</b>\n"));

        roster->setFocus();
        QTest::keyClicks(roster, QStringLiteral("typed"));
        QTest::keyClick(roster, Qt::Key_Backspace);
        QTest::keyClick(roster, Qt::Key_Return);
        QCOMPARE(roster->toPlainText(), QStringLiteral(" Ann\n <b>x</b>\n"));

        f.sendToWindow("*** Ann");
        QTRY_COMPARE(roster->toPlainText(), QStringLiteral(" <b>x</b>\n"));
    }

    void alertBringsHiddenWindowBack()
    {
        Fixture f(OneContact);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        f.child<QAction>("mnualert")->trigger();
        f.window->showMinimized();
        f.window->hide();

        f.sendToWindow("### Bob");
        QTRY_VERIFY(f.window->isVisible());
        QVERIFY(!f.window->isMinimized());
    }

    void withoutTrayOkOnlyMinimizes()
    {
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        Fixture f(OneContact);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QTest::mouseClick(f.child<QPushButton>("cmdOK"), Qt::LeftButton);
        QTRY_VERIFY(f.window->isMinimized());
        QTest::qWait(50);
        QVERIFY(f.window->isVisible());
    }

    void exitSaysGoodbyeAndCloseDoesNot()
    {
        Fixture f(OneContact, QStringLiteral("Ann"));
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QSignalSpy quit(f.window.get(), &MainWindow::quitRequested);

        f.window->close();
        QCOMPARE(quit.count(), 1);
        QCOMPARE(quit.first().at(0).toInt(), 0);
        QCOMPARE(f.received(), QStringList());

        f.window->show();
        QTest::mouseClick(f.child<QPushButton>("cmdExit"), Qt::LeftButton);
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
        QTRY_COMPARE(f.child<QPlainTextEdit>("txtName")->toPlainText(), QStringLiteral(" Bob\n"));
        QVERIFY(f.window->isVisible());
        QVERIFY(!f.window->isMinimized());
        QCOMPARE(f.window->pos(), place);
        if (comesForward) {
            QTRY_COMPARE(QApplication::activeWindow(), f.window.get());
        } else {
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
        QCOMPARE(f.window->findChild<QSystemTrayIcon *>()->contextMenu(), menu);
        QStringList texts;
        for (QAction *a : menu->actions())
            texts << a->text();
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
        QTest::keyClick(f.child<QLineEdit>("txtNoteName"), Qt::Key_Return);
        QVERIFY(f.child<QAction>("mnuTrayExit")->isEnabled());

        f.window->hide();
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
        const QSystemTrayIcon *icon = f.window->findChild<QSystemTrayIcon *>();
        QCOMPARE(icon->toolTip(), QStringLiteral("I AM TAVRIN"));
        f.sendToWindow("### Ann");
        f.sendToWindow("### Bob");
        QTRY_COMPARE(icon->toolTip(), QStringLiteral("I AM TAVRIN\n2 present: Ann, Bob"));
        f.sendToWindow("*** Ann");
        QTRY_COMPARE(icon->toolTip(), QStringLiteral("I AM TAVRIN\n1 present: Bob"));
        f.sendToWindow("*** Bob");
        QTRY_COMPARE(icon->toolTip(), QStringLiteral("I AM TAVRIN"));
    }

    void settingsWindowAndMenusShareTheChoices()
    {
        Settings settings;
        QVERIFY(!settings.answerHellos());
        QVERIFY(!settings.sayHelloAtStart());
        QVERIFY(settings.notifications());
        Fixture f(OneContact, QString(), &settings);
        f.window->show();
        f.child<QAction>("mnusettings")->trigger();
        auto *window = f.window->findChild<QWidget *>(QStringLiteral("frmSettings"));
        QVERIFY(window);
        QVERIFY(window->isVisible() && window->isWindow());
        QCOMPARE(window->windowTitle(), QStringLiteral("Settings"));

        auto *alertBox = f.child<QCheckBox>("chkAlertMe");
        QVERIFY(!alertBox->isChecked());
        QTest::mouseClick(alertBox, Qt::LeftButton, {}, QPoint(5, alertBox->height() / 2));
        QVERIFY(f.child<QAction>("mnualert")->isChecked());
        QVERIFY(settings.alertMe());
        f.child<QAction>("mnualert")->trigger();
        QVERIFY(!alertBox->isChecked());
        QVERIFY(!settings.alertMe());

        const QList<QPair<const char *, bool (Settings::*)() const>> boxes{
            {"chkAnswerHellos", &Settings::answerHellos},
            {"chkSayHelloAtStart", &Settings::sayHelloAtStart},
            {"chkNotifications", &Settings::notifications}};
        for (const auto &[name, read] : boxes) {
            auto *box = f.child<QCheckBox>(name);
            const bool before = (settings.*read)();
            QCOMPARE(box->isChecked(), before);
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
            QCOMPARE((settings.*read)(), !before);
        }

        QTest::mouseClick(f.child<QPushButton>("cmdClose"), Qt::LeftButton);
        QVERIFY(!window->isVisible());
    }

    void choicesAndPlaceComeBackAtTheNextStart()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        {
            std::unique_ptr<Settings> settings(Settings::openUserSettings());
            QVERIFY2(settings->fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")),
                     qPrintable(settings->fileName()));
            Fixture f(OneContact, QString(), settings.get());
            f.window->show();
            QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
            f.child<QAction>("mnualert")->trigger();
            settings->setAnswerHellos(true);
            f.window->move(screen.topLeft() + QPoint(37, 41));
            QTRY_COMPARE(f.window->pos(), screen.topLeft() + QPoint(37, 41));
            f.child<QPushButton>("cmdExit")->click();
        }
        {
            std::unique_ptr<Settings> settings(Settings::openUserSettings());
            QVERIFY(settings->answerHellos());
            QVERIFY(!settings->sayHelloAtStart());
            Fixture f(OneContact, QString(), settings.get());
            QVERIFY(f.child<QAction>("mnualert")->isChecked());
            QCOMPARE(f.window->pos(), screen.topLeft() + QPoint(37, 41));

            // Stored on a larger screen than there is now: the window still comes up whole on this one.
            settings->setWindowPlace(QRect(screen.right() + 400, screen.bottom() + 300, 320, 240));
        }
        std::unique_ptr<Settings> settings(Settings::openUserSettings());
        Fixture f(OneContact, QString(), settings.get());
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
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
        f.window->sayHelloIfChosenAtStart();
        QCOMPARE(f.received(), chosen ? QStringList{QStringLiteral("### Ann")} : QStringList());
    }

    void answerGoesOnlyToAContactWhoseNameIsNew_data()
    {
        QTest::addColumn<bool>("answering");
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("hellos");
        QTest::addColumn<int>("answers");
        QTest::newRow("a contact's new name") << true << "127.0.0.3" << 1 << 1;
        QTest::newRow("a repeated hello is not answered again") << true << "127.0.0.3" << 2 << 1;
        QTest::newRow("an address not in the table") << true << "127.0.0.4" << 1 << 0;
        QTest::newRow("Answer hellos off (the default)") << false << "127.0.0.3" << 1 << 0;
    }
    void answerGoesOnlyToAContactWhoseNameIsNew()
    {
        QFETCH(bool, answering);
        QFETCH(QString, from);
        QFETCH(int, hellos);
        QFETCH(int, answers);
        // Every copy listens on one port; here on its own loopback address.
        QUdpSocket peer;
        QVERIFY(peer.bind(QHostAddress(from), 0));
        const quint16 port = peer.localPort();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavrin.db"));
        ContactFile::filledSource(
            path, {{QStringLiteral("Bob"), QStringLiteral("127.0.0.3"), QStringLiteral("Ann")},
                   {QStringLiteral("Cy"), QStringLiteral("127.0.0.5")}});
        auto *source = new PeopleSource(path);
        QVERIFY(source->open());
        auto *endpoint = new UdpEndpoint(port, port, QHostAddress(QStringLiteral("127.0.0.2")));
        QVERIFY2(endpoint->isListening(), qPrintable(endpoint->errorString()));
        Settings settings;
        settings.setAnswerHellos(answering);
        MainWindow window(source, endpoint, QStringLiteral("DESK1"), &settings);
        QSignalSpy arrived(endpoint, &UdpEndpoint::dataArrived);

        for (int i = 0; i < hellos; ++i)
            peer.writeDatagram(QByteArray("### Bob"), QHostAddress(QStringLiteral("127.0.0.2")), port);
        QTRY_COMPARE(arrived.count(), hellos);
        QStringList received;
        while (peer.hasPendingDatagrams())
            received << QString::fromUtf8(peer.receiveDatagram().data());
        QCOMPARE(received, QStringList(answers, QStringLiteral("### Ann")));
        QCOMPARE(window.roster()->rosterText(), QStringLiteral(" Bob\r\n"));
    }

    void twoCopiesStartedOneAfterTheOtherListEachOtherOnce()
    {
        // Copy A on 127.0.0.2 and copy B on 127.0.0.3, one port, each the other's only contact.
        QTemporaryDir dir;
        struct Copy
        {
            std::unique_ptr<MainWindow> window;
            UdpEndpoint *endpoint = nullptr;
            Settings settings;
        };
        // A port free on both addresses, found by holding it on both for a moment.
        quint16 port = 0;
        {
            QUdpSocket probeA, probeB;
            QVERIFY(probeA.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
            QVERIFY(probeB.bind(QHostAddress(QStringLiteral("127.0.0.3")), probeA.localPort()));
            port = probeA.localPort();
        }
        const auto start = [&](Copy &copy, const QString &own, const QString &address, const QString &other) {
            const QString path = dir.filePath(own + QStringLiteral(".db"));
            ContactFile::filledSource(path, {{QStringLiteral("Other"), other, own}});
            auto *source = new PeopleSource(path);
            if (!source->open())
                qFatal("cannot open %s", qPrintable(path));
            copy.endpoint = new UdpEndpoint(port, port, QHostAddress(address));
            if (!copy.endpoint->isListening())
                qFatal("%s", qPrintable(copy.endpoint->errorString()));
            copy.settings.setAnswerHellos(true);
            copy.settings.setSayHelloAtStart(true);
            copy.window = std::make_unique<MainWindow>(source, copy.endpoint, own, &copy.settings);
            copy.window->show();
            copy.window->sayHelloIfChosenAtStart();
        };
        Copy a;
        start(a, QStringLiteral("Ann"), QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3"));
        QSignalSpy atA(a.endpoint, &UdpEndpoint::dataArrived);
        // A's hello found nobody. B starts later and says hello: A answers, B answers that once, and it ends.
        Copy b;
        start(b, QStringLiteral("Bob"), QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.2"));
        QSignalSpy atB(b.endpoint, &UdpEndpoint::dataArrived);
        QTRY_COMPARE(b.window->roster()->rosterText(), QStringLiteral(" Ann\r\n"));
        QTRY_COMPARE(atA.count(), 2);
        QTest::qWait(300);
        QCOMPARE(atA.count(), 2); // B's hello and B's one answer
        QCOMPARE(atB.count(), 1); // A's one answer
        QCOMPARE(a.window->roster()->rosterText(), QStringLiteral(" Bob\r\n"));
        QCOMPARE(b.window->roster()->rosterText(), QStringLiteral(" Ann\r\n"));
    }

    void helpOpensFromTheMenu()
    {
        Fixture f(OneContact);
        f.window->show();
        f.child<QAction>("mnuhelp")->trigger();
        auto *help = f.window->findChild<QWidget *>(QStringLiteral("Form3"));
        QVERIFY(help);
        QVERIFY(help->isVisible());
        QVERIFY(help->isWindow());
    }
};

TAVRIN_TEST_MAIN_PRIVATE_CONFIG(TestMainWindow)
#include "tst_mainwindow.moc"

// The main window: the roster, Say Hello / OK / Exit, the menus, the own-name entry and the tray menu.
#include "ui/windows/mainwindow.h"

#include "core/contacts/contactaddresses.h"
#include "core/contacts/contactstore.h"
#include "core/presence/identity.h"
#include "core/presence/presencecore.h"
#include "core/presence/rostermodule.h"
#include "core/presence/verification.h"
#include "core/settings/settings.h"
#include "core/settings/windowplace.h"
#include "ui/common/checkmenuitem.h"
#include "ui/common/screenfit.h"
#include "ui/common/shelllog.h"
#include "ui/common/twips.h"
#include "ui/desktop/autostart.h"
#include "ui/desktop/trayicon.h"
#include "ui/desktop/traykeeper.h"
#include "ui/windows/helpwindow.h"
#include "ui/windows/peoplewindow.h"
#include "ui/windows/rosterview.h"
#include "ui/windows/settingswindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <memory>

MainWindow::MainWindow(PresenceCore *core, QWidget *parent)
    : QMainWindow(parent,
                  Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_core(core), m_tray(new TrayKeeper(this, tr("I AM TAVRIN"))), m_settings(core->settings())
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(tr("I AM TAVRIN"));
    readCheckableMenuItemsAsCheckBoxes();

    buildControls();
    buildMenus();
    buildTrayMenu();

    m_mnualert->setChecked(m_settings->alertMe());
    connect(m_mnualert, &QAction::toggled, m_settings, &Settings::setAlertMe);

    RosterModule *roster = m_core->roster();
    m_txtName->setRoster(roster);
    m_txtName->setPersonLookup([core](const QHostAddress &address) {
        const ContactAddresses::Contact *contact = core->contactAddresses()->find(address);
        return contact ? contact->person : QString();
    });
    // The tip follows who is present while the icon is shown, caught up twice a second at most however fast
    // the roster changes; a change after a quiet spell is caught up in the same wake-up. While the icon is
    // hidden nobody can read the tip: it is made once, as the icon is about to show.
    auto *tipUpdate = new QTimer(this);
    tipUpdate->setSingleShot(true);
    auto tipCaughtUp = std::make_shared<QElapsedTimer>();
    const auto updateTip = [this, roster, tipCaughtUp] {
        tipCaughtUp->start();
        m_tray->icon()->setToolTip(TrayIcon::toolTipText(windowTitle(), roster->names()));
    };
    connect(tipUpdate, &QTimer::timeout, this, updateTip);
    connect(m_tray->icon(), &TrayIcon::aboutToShow, this, updateTip);
    connect(roster, &RosterModule::changed, tipUpdate, [this, tipUpdate, tipCaughtUp] {
        if (m_tray->icon()->isShown() && !tipUpdate->isActive())
            tipUpdate->start(tipCaughtUp->isValid() ? int(std::max<qint64>(0, 500 - tipCaughtUp->elapsed()))
                                                    : 0);
    });
    connect(m_core, &PresenceCore::alertRequested, this, &MainWindow::alert);
    connect(m_tray, &TrayKeeper::enteringTray, this, &MainWindow::storePlace);
    connect(m_tray, &TrayKeeper::enteringTray, this, [this] {
        if (m_trayMissingNote)
            m_trayMissingNote->close();
    });
    connect(m_tray, &TrayKeeper::trayMissing, this, &MainWindow::tellTrayMissing);
    connect(m_core, &PresenceCore::storeNotice, this, &MainWindow::showStoreNotice);
    connect(m_core->verification(), &Verification::notice, this, &MainWindow::showStoreNotice);

    layout()->activate();
    centralWidget()->layout()->activate();
    placeOnScreen(this, 2835, 3375);
    restorePlace();
    // Panels and screens change between runs, and the frame is known only once shown.
    keepOnScreen(this);
}

MainWindow::~MainWindow() = default;

TrayIcon *MainWindow::trayIcon() const
{
    return m_tray->icon();
}

void MainWindow::buildControls()
{
    auto *client = new QWidget(this);
    setCentralWidget(client);
    auto *outer = new QVBoxLayout(client);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *line = new QFrame(client);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(2);
    outer->addWidget(line);

    // The places in twips: the controls keep them at the reference font and move apart as they grow.
    auto *content = new QVBoxLayout;
    content->setSpacing(0);
    // The controls keep their places from the left and the top; the right and bottom margins are the left
    // one, so that the window holds them with the same room all round.
    const int margin = twipsToPixels(240, this);
    content->setContentsMargins(margin, twipsToPixels(120, this) - line->height(), margin, margin);
    outer->addLayout(content, 1);
    const double growth = fontGrowth(this);

    m_txtNoteName = new QLineEdit(client);
    m_txtNoteName->setObjectName(QStringLiteral("txtNoteName"));
    m_txtNoteName->setAccessibleName(tr("My Name"));
    m_txtNoteName->setAccessibleDescription(tr("The name your friends see. Type it and press Enter."));
    m_txtNoteName->setFixedSize(qRound(twipsToPixels(1935, this) * growth),
                                std::max(twipsToPixels(375, this), m_txtNoteName->sizeHint().height()));
    // The entry keeps its room while hidden, so the roster box does not jump when it opens.
    QSizePolicy entryPolicy = m_txtNoteName->sizePolicy();
    entryPolicy.setRetainSizeWhenHidden(true);
    m_txtNoteName->setSizePolicy(entryPolicy);
    m_txtNoteName->hide();
    connect(m_txtNoteName, &QLineEdit::returnPressed, this, &MainWindow::commitOwnName);
    content->addWidget(m_txtNoteName, 0, Qt::AlignLeft);
    content->addSpacing(twipsToPixels(105, this));

    m_txtName = new RosterView(client);
    m_txtName->setObjectName(QStringLiteral("txtName"));
    m_txtName->setAccessibleName(tr("Present"));
    m_txtName->setAccessibleDescription(tr("Who is at their computer now, one name per line."));
    m_txtName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_txtName->setMinimumSize(qRound(twipsToPixels(4455, this) * growth),
                              qRound(twipsToPixels(1815, this) * growth));
    content->addWidget(m_txtName, 1);
    content->addSpacing(twipsToPixels(345, this));

    m_cmdAnounce = new QPushButton(tr("&Say Hello"), client);
    m_cmdAnounce->setObjectName(QStringLiteral("cmdAnounce"));
    m_cmdAnounce->setAccessibleDescription(tr("Tells everyone on your contact list that you are here."));
    m_cmdOK = new QPushButton(tr("O&K"), client);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdOK->setAccessibleDescription(tr("Puts this window into the system tray."));
    m_cmdExit = new QPushButton(tr("E&xit"), client);
    m_cmdExit->setObjectName(QStringLiteral("cmdExit"));
    m_cmdExit->setAccessibleDescription(
        tr("Tells everyone on your contact list that you are leaving, and ends the program."));
    connect(m_cmdAnounce, &QPushButton::clicked, this, &MainWindow::sayHello);
    connect(m_cmdOK, &QPushButton::clicked, m_tray, &TrayKeeper::goToTray);
    connect(m_cmdExit, &QPushButton::clicked, this, &MainWindow::exitAndSayGoodbye);
    // The desktop's usual key for ending a program ends this one as Exit does, farewell included; the other
    // windows take it too (see shareWindowKeys).
    m_keyQuit = new QAction(this);
    m_keyQuit->setObjectName(QStringLiteral("keyQuit"));
    m_keyQuit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    addAction(m_keyQuit);
    connect(m_keyQuit, &QAction::triggered, this, &MainWindow::exitAndSayGoodbye);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    const int gap = twipsToPixels(585, this);
    for (QPushButton *button : {m_cmdAnounce, m_cmdOK, m_cmdExit}) {
        fitButton(button, 1095, 375);
        if (button != m_cmdAnounce) {
            buttons->addSpacing(gap);
            buttons->addStretch(1);
        }
        buttons->addWidget(button);
    }
    content->addLayout(buttons);

    // The window takes the size its controls need: the layout's size at the reference font.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(m_cmdOK, m_cmdAnounce);
    setTabOrder(m_cmdAnounce, m_cmdExit);
    setTabOrder(m_cmdExit, m_txtNoteName);
    setTabOrder(m_txtNoteName, m_txtName);
    m_cmdOK->setFocus();
}

void MainWindow::buildMenus()
{
    QMenu *people = menuBar()->addMenu(tr("&Notify List"));
    people->setObjectName(QStringLiteral("mnuPeople"));
    // Qt hands no description of a menu item to screen readers; its tip shows what it does.
    people->setToolTipsVisible(true);
    QAction *add = people->addAction(tr("&Add Delete form List"));
    add->setObjectName(QStringLiteral("mnuAdd"));
    add->setToolTip(tr("Opens the list of people to notify."));
    connect(add, &QAction::triggered, this, &MainWindow::showPeopleWindow);

    // Only a gap between the two menus: disabled, so that neither the arrow keys nor a screen reader's focus
    // ever stop on it.
    QMenu *spacer = menuBar()->addMenu(QStringLiteral(" "));
    spacer->setObjectName(QStringLiteral("space1"));
    spacer->menuAction()->setEnabled(false);

    QMenu *options = menuBar()->addMenu(tr("&Options"));
    options->setObjectName(QStringLiteral("mnuoptions"));
    options->setToolTipsVisible(true);
    m_mnualert = options->addAction(tr("&Alert Me "));
    m_mnualert->setObjectName(QStringLiteral("mnualert"));
    m_mnualert->setCheckable(true);
    m_mnualert->setToolTip(tr("Brings this window back when someone says hello or goodbye."));
    QAction *name = options->addAction(tr("My &Name"));
    name->setObjectName(QStringLiteral("mnunotifyname"));
    name->setToolTip(tr("Sets the name your friends see."));
    connect(name, &QAction::triggered, this, &MainWindow::openOwnNameEntry);
    m_mnuhelp = options->addAction(tr("&Help"));
    m_mnuhelp->setObjectName(QStringLiteral("mnuhelp"));
    m_mnuhelp->setToolTip(tr("Shows how to use the program."));
    m_mnuhelp->setShortcut(QKeySequence::HelpContents);
    connect(m_mnuhelp, &QAction::triggered, this, &MainWindow::showHelpWindow);
    options->addSeparator();
    QAction *settings = options->addAction(tr("&Settings..."));
    settings->setObjectName(QStringLiteral("mnusettings"));
    connect(settings, &QAction::triggered, this, &MainWindow::showSettingsWindow);
}

void MainWindow::buildTrayMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnuTray"));
    QAction *show = menu->addAction(tr("&Show TAVRIN"));
    show->setObjectName(QStringLiteral("mnuTrayShow"));
    connect(show, &QAction::triggered, this, &MainWindow::bringBack);
    m_traySayHello = menu->addAction(tr("Say &Hello"));
    m_traySayHello->setObjectName(QStringLiteral("mnuTraySayHello"));
    connect(m_traySayHello, &QAction::triggered, this, &MainWindow::sayHello);
    // The very action of the Options menu, so that both always show the same state.
    menu->addAction(m_mnualert);
    QAction *settings = menu->addAction(tr("Se&ttings..."));
    settings->setObjectName(QStringLiteral("mnuTraySettings"));
    connect(settings, &QAction::triggered, this, &MainWindow::showSettingsWindow);
    menu->addSeparator();
    m_trayExit = menu->addAction(tr("E&xit"));
    m_trayExit->setObjectName(QStringLiteral("mnuTrayExit"));
    connect(m_trayExit, &QAction::triggered, this, &MainWindow::exitAndSayGoodbye);
    m_tray->icon()->setContextMenu(menu);
}

void MainWindow::restorePlace()
{
    const std::optional<QRect> stored = m_settings->windowPlace();
    if (!stored)
        return;
    const bool resizable = minimumSize() != maximumSize();
    if (!testAttribute(Qt::WA_Resized))
        adjustSize();
    const QSize size = resizable ? stored->size() : this->size();
    // The frame is not known before the window is shown: its inside is fitted now, the whole once shown.
    const QRect fitted = fitOnScreens(QRect(stored->topLeft(), size), availableAreas());
    move(fitted.topLeft());
    if (resizable)
        resize(size);
}

QList<QRect> MainWindow::availableAreas()
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

void MainWindow::storePlace()
{
    m_settings->setWindowPlace(isHidden() && m_tray->normalGeometry().isValid() ? m_tray->normalGeometry()
                                                                                : QRect(pos(), size()));
}

void MainWindow::alert()
{
    // A window the user already sees is left where it is, under whatever the user is working in.
    if (isVisible() && !isMinimized())
        return;
    bringBack();
}

void MainWindow::showSettingsWindow()
{
    if (!m_settingsWindow) {
        // The other windows are made transient for this one, which takes this one's native window.
        winId();
        m_settingsWindow = new SettingsWindow(m_settings, m_mnualert, this);
        m_settingsWindow->addStartOption(makeStartAtLoginBox());
        shareWindowKeys(m_settingsWindow);
        // Its own size (adjustSize() would cut it to two thirds of the screen's height), over the main
        // window, where the user just asked for it (window managers may still place it).
        m_settingsWindow->resize(m_settingsWindow->sizeHint());
        const QRect area = fitOnScreens(
            QRect(frameGeometry().center() - m_settingsWindow->rect().center(), m_settingsWindow->size()),
            availableAreas());
        m_settingsWindow->move(area.topLeft());
        keepOnScreen(m_settingsWindow);
    }
    showSecondaryWindow(m_settingsWindow);
}

void MainWindow::shareWindowKeys(QWidget *window)
{
    window->addAction(m_mnuhelp);
    window->addAction(m_keyQuit);
}

void MainWindow::showSecondaryWindow(QWidget *window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

QCheckBox *MainWindow::makeStartAtLoginBox()
{
    auto *box = new QCheckBox(tr("Start at &login, hidden in the tray"));
    box->setObjectName(QStringLiteral("chkStartAtLogin"));
    // The entry itself is the setting: the desktop's own session settings may switch it off too.
    box->setChecked(Autostart().isEnabled());
    connect(box, &QCheckBox::toggled, this, [this, box](bool on) {
        QString error;
        if (Autostart().setEnabled(on, &error))
            return;
        const QSignalBlocker keep(box);
        box->setChecked(!on);
        auto *message = new QMessageBox(QMessageBox::Warning, tr("Settings"),
                                        tr("Start at login could not be changed.\n\n%1").arg(error),
                                        QMessageBox::Ok, m_settingsWindow);
        message->setAttribute(Qt::WA_DeleteOnClose);
        message->setObjectName(QStringLiteral("msgStartAtLogin"));
        message->open();
    });
    return box;
}

void MainWindow::sayHello()
{
    m_core->sayHello();
    const QString problem = m_core->announceProblem();
    if (problem.isEmpty())
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, windowTitle(), problem, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("announceProblem"));
    box->open();
}

void MainWindow::exitAndSayGoodbye()
{
    storeTypedContacts();
    m_core->sayGoodbye();
    storePlace();
    const QString problem = m_core->announceProblem();
    if (!problem.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, windowTitle(), problem, QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("announceProblem"));
        box.exec();
    }
    emit quitRequested(0);
}

void MainWindow::endSession()
{
    storeTypedContacts();
    m_core->sayGoodbye();
    storePlace();
    const QString problem = m_core->announceProblem();
    if (!problem.isEmpty())
        qCWarning(lcShell).noquote() << problem;
    emit quitRequested(0);
}

void MainWindow::openOwnNameEntry()
{
    // Escape leaves the entry (see eventFilter); installing twice is harmless, Qt keeps one.
    m_txtNoteName->installEventFilter(this);
    m_txtNoteName->show();
    const QString stored = m_core->storedOwnName();
    if (!stored.isNull())
        m_txtNoteName->setText(stored);
    setButtonsEnabled(false);
    m_txtNoteName->setFocus();
}

// Every failure keeps the entry open with the typed text; Escape leaves it.
void MainWindow::commitOwnName()
{
    QString reason;
    qsizetype room = 0;
    qsizetype size = 0;
    switch (m_core->setOwnName(m_txtNoteName->text(), &reason, &room, &size)) {
    case PresenceCore::OwnNameResult::Stored:
        closeOwnNameEntry();
        return;
    case PresenceCore::OwnNameResult::TooLong:
        QMessageBox::warning(
            this, windowTitle(),
            tr("Your name is too long to be announced: a hello can carry at most %1 bytes of it, "
               "and this name takes %2 bytes.\n\nShorten it and press Enter again, or press "
               "Escape to keep the name you had.")
                .arg(room)
                .arg(size));
        return;
    case PresenceCore::OwnNameResult::NoContact:
        QMessageBox::information(this, windowTitle(),
                                 tr("Your name is kept with your contacts, and the list is still empty.\n\n"
                                    "Add a contact first under \"Notify List\", then set your name again."));
        return;
    case PresenceCore::OwnNameResult::Failed:
        QMessageBox::warning(
            this, windowTitle(),
            tr("Your name could not be stored. It is still in the box: press Enter to try again, "
               "or Escape to leave it.\n\n%1")
                .arg(reason));
        return;
    }
}

void MainWindow::closeOwnNameEntry()
{
    m_txtNoteName->hide();
    setButtonsEnabled(true);
    m_cmdAnounce->setFocus();
}

// Told once per event, without stopping the step that found it.
void MainWindow::showStoreNotice(const QString &message)
{
    auto *box = new QMessageBox(QMessageBox::Information, windowTitle(), message, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("storeNotice"));
    box->setTextFormat(Qt::PlainText);
    box->open();
}

void MainWindow::setButtonsEnabled(bool enabled)
{
    m_cmdAnounce->setEnabled(enabled);
    m_cmdOK->setEnabled(enabled);
    m_cmdExit->setEnabled(enabled);
    m_traySayHello->setEnabled(enabled);
    m_trayExit->setEnabled(enabled);
    m_keyQuit->setEnabled(enabled);
}

void MainWindow::showPeopleWindow()
{
    if (!m_peopleWindow) {
        // One connection to the file for both windows: a second one could only disagree with the first.
        auto *store = new ContactStore(m_core->database());
        QString error;
        if (!store->open(&error)) {
            delete store;
            QMessageBox::warning(this, windowTitle(),
                                 tr("The People window cannot be opened.\n\n%1").arg(error));
            return;
        }
        winId();
        m_peopleWindow = new PeopleWindow(store, this);
        shareWindowKeys(m_peopleWindow);
        keepOnScreen(m_peopleWindow);
        Verification *verification = m_core->verification();
        m_peopleWindow->showKeys(verification->verifier(), verification->identity()
                                                               ? verification->identity()->fingerprint()
                                                               : QString());
    }
    showSecondaryWindow(m_peopleWindow);
}

void MainWindow::showHelpWindow()
{
    if (!m_helpWindow) {
        winId();
        m_helpWindow = new HelpWindow(this);
        shareWindowKeys(m_helpWindow);
        keepOnScreen(m_helpWindow);
    }
    showSecondaryWindow(m_helpWindow);
}

void MainWindow::startInTray()
{
    m_tray->startInTray();
}

// Where the window stays for want of a tray, the user is told why "OK" left it, in a note that stays until it
// is closed or a tray takes the window (a tip would vanish as soon as the window takes the focus).
void MainWindow::tellTrayMissing()
{
    if (!m_trayMissingNote) {
        m_trayMissingNote = new QMessageBox(QMessageBox::Information, windowTitle(),
                                            tr("There is no system tray to keep TAVRIN in, so this window stays "
                                               "open. It goes into the tray as soon as one appears."),
                                            QMessageBox::Ok, this);
        m_trayMissingNote->setObjectName(QStringLiteral("trayMissingNote"));
        m_trayMissingNote->setAttribute(Qt::WA_DeleteOnClose);
        m_trayMissingNote->setWindowModality(Qt::NonModal);
    }
    m_trayMissingNote->show();
    m_trayMissingNote->raise();
    m_trayMissingNote->activateWindow();
}

// Before the program ends, while every window and the contact file are still there.
void MainWindow::storeTypedContacts()
{
    if (m_peopleWindow)
        m_peopleWindow->storeBeforeEnd();
}

void MainWindow::bringBack()
{
    m_tray->bringBack();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_txtNoteName && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        closeOwnNameEntry();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    storeTypedContacts();
    storePlace();
    m_tray->windowClosing();
    event->accept();
    emit quitRequested(0);
}

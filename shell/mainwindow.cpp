// The main window: the roster, Say Hello / OK / Exit, the menus, the own-name entry and the tray.
#include "shell/mainwindow.h"

#include "contacts/peoplesource.h"
#include "contacts/peoplewindow.h"
#include "presence/announcer.h"
#include "presence/incominghandler.h"
#include "presence/rostermodule.h"
#include "presence/udpendpoint.h"
#include "shell/appicons.h"
#include "shell/helpwindow.h"
#include "shell/trayicon.h"
#include "shell/twips.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {
// The caption is both the window title and the tray icon's tip; the start-up tests find the main
// window by this exact title.
const char *const Caption = "I AM TAVRIN";
} // namespace

// Members are built in their declared order, so m_roster exists before IncomingHandler receives
// it, and the endpoint is shared by the handler and the Announcer.
MainWindow::MainWindow(PeopleSource *source, UdpEndpoint *endpoint, const QString &computerName, QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_source(source), m_endpoint(endpoint), m_computerName(computerName), m_roster(new RosterModule(this)),
      m_incoming(new IncomingHandler(endpoint, m_roster, this)),
      m_announcer(std::make_unique<Announcer>(source, endpoint, computerName)),
      m_tray(new TrayIcon(telephoneIcon(), QLatin1String(Caption), this))
{
    // With the window as Qt parent, source and endpoint are deleted with it, and only after
    // m_announcer: members are destroyed before the QObject base deletes its children, so the
    // Announcer never outlives the pointers it holds.
    m_source->setParent(this);
    m_endpoint->setParent(this);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QLatin1String(Caption));

    buildControls();
    buildMenus();

    // Each change replaces the whole box text rather than appending.
    connect(m_roster, &RosterModule::rosterTextChanged, this, [this](const QString &text) {
        // The roster keeps CR LF line ends; the box shows lines.
        m_txtName->setPlainText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    });
    // An incoming alert and a double click on the tray icon both restore the window in the same
    // way.
    connect(m_incoming, &IncomingHandler::alertRequested, this, &MainWindow::bringBack);
    connect(m_tray, &TrayIcon::doubleClicked, this, &MainWindow::bringBack);

    // Only the top-left corner is used; the size follows from the fixed central widget and the
    // menu bar. At 96 dpi, 2835 and 3375 twips give 2835*96/1440 = 189 and 225 pixels.
    const QRect place = twipsRect(2835, 3375, 4920, 3360, this);
    move(place.topLeft());
}

// Defined here, where announcer.h is included, so the unique_ptr deletes a complete Announcer
// type.
MainWindow::~MainWindow() = default;

void MainWindow::buildControls()
{
    auto *client = new QWidget(this);
    // The client area has a fixed size, so the window cannot be resized; at 96 dpi 4800 x 3255
    // twips is 320 x 217 pixels.
    client->setFixedSize(twipsToPixels(4800, this), twipsToPixels(3255, this));
    setCentralWidget(client);

    auto *line = new QFrame(client);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(0, 0, twipsToPixels(5640, this), 2);

    m_txtName = new QPlainTextEdit(client);
    m_txtName->setObjectName(QStringLiteral("txtName"));
    m_txtName->setGeometry(twipsRect(240, 600, 4455, 1815, this));
    // The roster is read-only but stays selectable, so names can be copied.
    m_txtName->setReadOnly(true);
    m_txtName->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_txtName->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_txtName->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_txtName->setTabChangesFocus(true);

    m_cmdAnounce = new QPushButton(QStringLiteral("Say Hello"), client);
    m_cmdAnounce->setObjectName(QStringLiteral("cmdAnounce"));
    m_cmdAnounce->setGeometry(twipsRect(240, 2760, 1095, 375, this));
    m_cmdOK = new QPushButton(QStringLiteral("OK"), client);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdOK->setGeometry(twipsRect(1920, 2760, 1095, 375, this));
    m_cmdExit = new QPushButton(QStringLiteral("Exit"), client);
    m_cmdExit->setObjectName(QStringLiteral("cmdExit"));
    m_cmdExit->setGeometry(twipsRect(3600, 2760, 1095, 375, this));
    connect(m_cmdAnounce, &QPushButton::clicked, this, &MainWindow::sayHello);
    connect(m_cmdOK, &QPushButton::clicked, this, &MainWindow::goToTray);
    connect(m_cmdExit, &QPushButton::clicked, this, &MainWindow::exitAndSayGoodbye);

    m_txtNoteName = new QLineEdit(client);
    m_txtNoteName->setObjectName(QStringLiteral("txtNoteName"));
    m_txtNoteName->setGeometry(twipsRect(240, 120, 1935, 375, this));
    // The own-name entry stays hidden until "My Name" opens it and a successful commit hides it
    // again.
    m_txtNoteName->hide();
    connect(m_txtNoteName, &QLineEdit::returnPressed, this, &MainWindow::commitOwnName);

    // Tab runs OK, Say Hello, Exit, name entry, roster; OK has the focus at start.
    setTabOrder(m_cmdOK, m_cmdAnounce);
    setTabOrder(m_cmdAnounce, m_cmdExit);
    setTabOrder(m_cmdExit, m_txtNoteName);
    setTabOrder(m_txtNoteName, m_txtName);
    m_cmdOK->setFocus();
}

void MainWindow::buildMenus()
{
    QMenu *people = menuBar()->addMenu(QStringLiteral("Notify List"));
    people->setObjectName(QStringLiteral("mnuPeople"));
    QAction *add = people->addAction(QStringLiteral("Add Delete form List"));
    add->setObjectName(QStringLiteral("mnuAdd"));
    connect(add, &QAction::triggered, this, &MainWindow::showPeopleWindow);

    QMenu *spacer = menuBar()->addMenu(QStringLiteral(" "));
    spacer->setObjectName(QStringLiteral("space1"));

    QMenu *options = menuBar()->addMenu(QStringLiteral("Options"));
    options->setObjectName(QStringLiteral("mnuoptions"));
    m_mnualert = options->addAction(QStringLiteral("Alert Me "));
    m_mnualert->setObjectName(QStringLiteral("mnualert"));
    m_mnualert->setCheckable(true);
    // The check mark drives the handler directly, so alerts follow the menu state without further
    // code here.
    connect(m_mnualert, &QAction::toggled, m_incoming, &IncomingHandler::setAlertEnabled);
    QAction *name = options->addAction(QStringLiteral("My Name"));
    name->setObjectName(QStringLiteral("mnunotifyname"));
    connect(name, &QAction::triggered, this, &MainWindow::openOwnNameEntry);
    QAction *help = options->addAction(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("mnuhelp"));
    connect(help, &QAction::triggered, this, &MainWindow::showHelpWindow);
}

void MainWindow::sayHello()
{
    m_announcer->sayHello();
}

void MainWindow::exitAndSayGoodbye()
{
    // Datagrams are handed to the system before sendto returns, so ending right after loses none.
    m_announcer->sayGoodbye();
    // Status 0 follows the goodbye; whoever receives quitRequested ends the program.
    emit quitRequested(0);
}

void MainWindow::openOwnNameEntry()
{
    m_txtNoteName->show();
    // The name lives in the first contact row; if there is no row or the field is null, the entry
    // keeps its current text.
    m_source->refresh();
    m_source->moveFirst();
    const QVariant stored = m_source->value(QStringLiteral("NotifyName"));
    if (stored.isValid() && !stored.isNull())
        m_txtNoteName->setText(stored.toString());
    // The buttons stay disabled until a commit succeeds, so the entry must be finished before
    // anything else is done.
    setButtonsEnabled(false);
    m_txtNoteName->setFocus();
}

void MainWindow::commitOwnName()
{
    const QString typed = m_txtNoteName->text();
    m_source->refresh();
    // With no contact row there is nowhere to store the name; the entry stays open and the buttons
    // stay disabled.
    if (!m_source->moveFirst()) {
        QMessageBox::information(this, windowTitle(),
                                 tr("Your name is kept with your contacts, and the list is still empty.\n\n"
                                    "Add a contact first under \"Notify List\", then set your name again."));
        return;
    }
    // Edit, set and update run in order, and the first false stops the chain. An empty entry
    // stores the computer name, e.g. "DESK1", instead of a blank.
    const bool stored = m_source->edit() &&
                        m_source->setValue(QStringLiteral("NotifyName"), typed.isEmpty() ? m_computerName : typed) &&
                        m_source->update();
    if (!stored) {
        // The error is read before the edit is cancelled; the entry then stays open for another
        // try.
        const QString reason = m_source->lastError();
        m_source->cancelUpdate();
        QMessageBox::warning(this, windowTitle(), tr("Your name could not be stored.\n\n%1").arg(reason));
        return;
    }
    m_source->refresh();
    m_txtNoteName->hide();
    setButtonsEnabled(true);
    m_cmdAnounce->setFocus();
}

void MainWindow::setButtonsEnabled(bool enabled)
{
    m_cmdAnounce->setEnabled(enabled);
    m_cmdOK->setEnabled(enabled);
    m_cmdExit->setEnabled(enabled);
}

void MainWindow::showPeopleWindow()
{
    // The People window is created once and reused, with its own PeopleSource on the same database
    // file. If opening fails, nothing is kept, so the next call tries again.
    if (!m_peopleWindow) {
        auto *source = new PeopleSource(m_source->databasePath());
        QString error;
        if (!source->open(&error)) {
            delete source;
            QMessageBox::warning(this, windowTitle(), tr("The People window cannot be opened.\n\n%1").arg(error));
            return;
        }
        m_peopleWindow = new PeopleWindow(source, this);
    }
    m_peopleWindow->show();
    m_peopleWindow->raise();
    m_peopleWindow->activateWindow();
}

void MainWindow::showHelpWindow()
{
    // Built on first use; its OK only hides it, so later calls show the same window with any edits
    // still in it.
    if (!m_helpWindow)
        m_helpWindow = new HelpWindow(this);
    m_helpWindow->show();
    m_helpWindow->raise();
    m_helpWindow->activateWindow();
}

void MainWindow::goToTray()
{
    // Only the window is minimized; changeEvent decides whether it goes into the tray.
    setWindowState(windowState() | Qt::WindowMinimized);
}

void MainWindow::bringBack()
{
    // A window taken out of the tray was hidden, so the position saved on minimizing is put back
    // after show().
    const bool wasHidden = isHidden();
    // The minimized bit is cleared while any other state bits, such as maximized, are kept.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    if (wasHidden && m_normalGeometry.isValid())
        move(m_normalGeometry.topLeft());
    raise();
    activateWindow();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (isMinimized()) {
        // Without a notification area a hidden window could not be reached again: it stays minimized.
        if (!TrayIcon::isAvailable())
            return;
        // Saved before hiding, for bringBack to restore the position.
        m_normalGeometry = geometry();
        m_tray->show();
        // Hiding from inside the state change confuses some window managers; do it right after.
        QTimer::singleShot(0, this, [this] {
            // Checked again because the window may have been restored before the queued call runs.
            if (isMinimized())
                hide();
        });
    } else {
        // Any state that is not minimized removes the icon, so the window and the icon are never
        // both shown by this code.
        m_tray->hide();
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Unlike Exit, closing sends no goodbye; it removes the icon and asks to quit with status 0.
    m_tray->hide();
    event->accept();
    emit quitRequested(0);
}

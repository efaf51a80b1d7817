// Tests of the People window on the offscreen platform, on real SQLite files and real widgets.
#include "contactfile.h"
#include "core/contacts/contactstore.h"
#include "core/net/udpendpoint.h"
#include "core/presence/presencecore.h"
#include "testsupport.h"
#include "ui/common/twips.h"
#include "ui/windows/mainwindow.h"
#include "ui/windows/peoplemodel.h"
#include "ui/windows/peoplewindow.h"

#include <QAbstractProxyModel>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

using ContactFile::refuseChanges;
using ContactFile::Row;
using ContactFile::seed;
using ContactFile::storedContacts;
using ContactFile::storedOwnName;

// Answers the next modal message box with a button, whenever it shows; remembers what it said.
class BoxAnswerer : public QObject
{
    Q_OBJECT
public:
    // Polls every 10 ms for an active modal QMessageBox that offers this answerer's button. It can
    // therefore be made before the click that opens the box and still catch the box inside its own
    // event loop. Several answerers can wait at once, and each takes the box that has its button.
    BoxAnswerer(QMessageBox::StandardButton button, QObject *parent) : QObject(parent), m_button(button)
    {
        // Owned by the answerer, so deleting the answerer in cleanup also stops the timer.
        auto *timer = new QTimer(this);
        timer->setInterval(10);
        connect(timer, &QTimer::timeout, this, [this, timer] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // A box without the button is someone else's to answer.
            if (!box || !box->isVisible() || !box->button(m_button))
                return;
            // Stopped first, so that each answerer answers one box only.
            timer->stop();
            // What the box said is copied before the click closes it.
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            buttons = box->standardButtons();
            answered = true;
            QTest::mouseClick(box->button(m_button), Qt::LeftButton);
        });
        // The timer starts only on the first pass of the event loop after construction.
        QTimer::singleShot(0, timer, qOverload<>(&QTimer::start));
    }

    // Read by the tests once a box has been answered; answered stays false when no box with the
    // button showed.
    bool answered = false;
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;

private:
    QMessageBox::StandardButton m_button;
};

// Keys go where a user's keys would: to the widget that has the focus.
void type(const QString &text)
{
    // Each key goes to whichever widget has the focus at that moment, so a key that moves the
    // focus sends the later keys elsewhere.
    for (const QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

void press(Qt::Key key)
{
    QTest::keyClick(QApplication::focusWidget(), key);
}

} // namespace

// Every test seeds its own SQLite file in a new temporary directory and opens a PeopleWindow over
// it, unless the test works through a MainWindow. Boxes are answered by BoxAnswerer objects made
// before the step that shows them. Cells are addressed with model rows and columns and mapped to
// the grid's columns by cell().
class TestPeopleWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowAndControls();
    void keysMoveBetweenCellsAndTabFollowsTheButtons();
    void addOnThreeContactsStartsAnEmptyTopRow();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void deleteWithoutACurrentRowSaysNothingMore();
    void deletingTheFirstRowKeepsTheOwnName();
    void doneStoresAPendingEditAndHides();
    void typingIntoTheEmptyLineAddsAContact();
    void unusableAddressesAreMarkedButStored_data();
    void unusableAddressesAreMarkedButStored();
    void refusedStoreKeepsWhatWasTyped_data();
    void refusedStoreKeepsWhatWasTyped();
    void refusedAddChangesNothing();
    void refusedDeleteIsShown();
    void lockedFileKeepsWhatWasTyped();
    void contactDeletedUnderAnEditIsAskedAboutOnce_data();
    void contactDeletedUnderAnEditIsAskedAboutOnce();
    void contactWhoseKeyWasTakenIsAskedAbout_data();
    void contactWhoseKeyWasTakenIsAskedAbout();
    void growingWindowGrowsTheGridAndItsColumns();
    void screenReadersHearTheGridWithoutItsIdColumn();
    void mainWindowOpensTheWindowAndAnnouncesItsContacts();
    void longListShowsAndChangesTheRowsScrolledTo_data();
    void longListShowsAndChangesTheRowsScrolledTo();
    void rowsBeyondTheFirstPageAreThereWhenNeeded_data();
    void rowsBeyondTheFirstPageAreThereWhenNeeded();
    void countRefusedOnOpeningIsToldOnce();
    void mainWindowTellsWhenTheWindowCannotOpen();

private:
    // With show set to false, the window is built but neither shown nor painted, for the tests
    // where painting would start counting the rows.
    void openWindow(const QList<Row> &rows, bool show = true);
    bool isInView(int row) const;
    QModelIndex cell(int row, int column) const;
    QString shown(int row, int column) const;
    QLineEdit *openEditor() const;
    void click(const char *button);
    BoxAnswerer *answerNextBox(QMessageBox::StandardButton button);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    std::unique_ptr<PeopleWindow> m_window;
    // Points into whichever window is under test; cleared in cleanup and at the end of the
    // main-window test, whose window goes away before cleanup runs.
    QTableView *m_grid = nullptr;
};

void TestPeopleWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("tavrin.db"));
}

void TestPeopleWindow::cleanup()
{
    // The window goes first, so its grid pointer is dropped with it.
    m_window.reset();
    m_grid = nullptr;
    // Answerers left waiting would otherwise answer boxes in the next test.
    qDeleteAll(findChildren<BoxAnswerer *>());
    // A box left open by a failed test must not block the next one.
    while (QWidget *modal = QApplication::activeModalWidget())
        delete modal;
    m_dir.reset();
}

void TestPeopleWindow::openWindow(const QList<Row> &rows, bool show)
{
    seed(m_path, rows);
    auto *store = new ContactStore(m_path);
    QString error;
    QVERIFY2(store->open(&error), qPrintable(error));
    m_window = std::make_unique<PeopleWindow>(store);
    m_grid = m_window->findChild<QTableView *>(QStringLiteral("TDBGrid1"));
    QVERIFY(m_grid);
    if (!show)
        return;
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

bool TestPeopleWindow::isInView(int row) const
{
    // True only when the whole rectangle of the Person cell lies inside the viewport.
    return m_grid->viewport()->rect().contains(m_grid->visualRect(cell(row, PeopleModel::PersonColumn)));
}

QModelIndex TestPeopleWindow::cell(int row, int column) const
{
    // The grid shows the model's columns but the ID.
    auto *shown = qobject_cast<const QAbstractProxyModel *>(m_grid->model());
    // Takes the window from the grid rather than from m_window, so it also works for a window
    // opened by MainWindow. Row and column are in model numbering, with 1 for Person and 2 for the
    // IP address. The result is an invalid index when the grid's model is not a proxy or its
    // window is not a PeopleWindow.
    auto *window = qobject_cast<PeopleWindow *>(m_grid->window());
    return shown && window ? shown->mapFromSource(window->model()->index(row, column)) : QModelIndex();
}

QString TestPeopleWindow::shown(int row, int column) const
{
    return cell(row, column).data().toString();
}

// The editor the grid opened in its current cell, holding the focus.
QLineEdit *TestPeopleWindow::openEditor() const
{
    // Null when the current cell has no editor open.
    return qobject_cast<QLineEdit *>(m_grid->indexWidget(m_grid->currentIndex()));
}

void TestPeopleWindow::click(const char *button)
{
    auto *b = m_window->findChild<QPushButton *>(QLatin1String(button));
    QVERIFY2(b, button);
    QTest::mouseClick(b, Qt::LeftButton);
}

BoxAnswerer *TestPeopleWindow::answerNextBox(QMessageBox::StandardButton button)
{
    // Parented to the test object, where cleanup finds it.
    return new BoxAnswerer(button, this);
}

void TestPeopleWindow::windowAndControls()
{
    openWindow({{QStringLiteral("Alice"), QStringLiteral("10.0.0.1"), QVariant()}});
    PeopleWindow *w = m_window.get();
    QCOMPARE(w->objectName(), QStringLiteral("Form2"));
    QCOMPARE(w->windowTitle(), QStringLiteral("People"));
    QVERIFY(w->isWindow());
    QVERIFY(!w->isModal());
    QVERIFY(!w->windowIcon().isNull());
    QVERIFY(!(w->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w->windowFlags() & Qt::WindowCloseButtonHint);
    // Size and place are given in twips and converted for the window's screen.
    QCOMPARE(w->size(), QSize(twipsToPixels(4965, w), twipsToPixels(3540, w)));
    QCOMPARE(w->pos(), QPoint(twipsToPixels(3720, w), twipsToPixels(2970, w)));

    // The grid and its caption fill the grid's rectangle.
    auto *frame = w->findChild<QWidget *>(QStringLiteral("TDBGrid1Frame"));
    QVERIFY(frame);
    QCOMPARE(frame->geometry(), twipsRect(120, 240, 4695, 2415, w));
    auto *caption = w->findChild<QLabel *>(QStringLiteral("TDBGrid1Caption"));
    QVERIFY(caption);
    QCOMPARE(TestSupport::shownText(caption->text()), QStringLiteral("People To Notify"));
    // The caption sits above the grid, inside the same frame.
    QVERIFY(caption->geometry().bottom() < m_grid->geometry().top());

    const struct
    {
        const char *name;
        const char *text;
        int left;
    } buttons[] = {{"cmdAdd", "ADD", 120}, {"cmdDelete", "DELETE", 1920}, {"cmdDone", "DONE", 3720}};
    for (const auto &expected : buttons) {
        auto *b = w->findChild<QPushButton *>(QLatin1String(expected.name));
        QVERIFY2(b, expected.name);
        QCOMPARE(TestSupport::shownText(b->text()), QLatin1String(expected.text));
        QCOMPARE(b->geometry(), twipsRect(expected.left, 2880, 1095, 495, w));
    }

    const QAbstractItemModel *model = m_window->model();
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("ID"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Person"));
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("IP Address"));
    // The ID stays in the model and out of the grid.
    QCOMPARE(m_grid->model()->columnCount(), 2);
    QCOMPARE(m_grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Person"));
    QCOMPARE(m_grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("IP Address"));
    QVERIFY(m_grid->horizontalHeader()->isVisible());
    QVERIFY(m_grid->verticalHeader()->isVisible());
    QCOMPARE(m_grid->columnWidth(0), twipsToPixels(2325, w));
    // The second column is allowed two pixels of slack.
    QVERIFY(qAbs(m_grid->columnWidth(1) - twipsToPixels(1950, w)) <= 2);
    QVERIFY(!m_grid->horizontalScrollBar()->isVisible());
    QCOMPARE(m_grid->verticalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    // The user can drag row heights.
    m_grid->verticalHeader()->resizeSection(0, 40);
    QCOMPARE(m_grid->rowHeight(0), 40);
    QCOMPARE(shown(0, 1), QStringLiteral("Alice"));
    QCOMPARE(shown(0, 2), QStringLiteral("10.0.0.1"));

    // DONE with nothing changed has no row to go to, and leaves all the same.
    click("cmdDone");
    QVERIFY(w->isHidden());
}

void TestPeopleWindow::keysMoveBetweenCellsAndTabFollowsTheButtons()
{
    openWindow({{QStringLiteral("Alice"), QStringLiteral("10.0.0.1"), QVariant()},
                {QStringLiteral("Bob"), QStringLiteral("10.0.0.2"), QVariant()}});
    // The window opens with the focus on ADD; Tab runs through the buttons to the grid and round
    // again.
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmdAdd"));
    const char *order[] = {"cmdDelete", "cmdDone", "TDBGrid1", "cmdAdd"};
    for (const char *next : order) {
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QLatin1String(next));
    }

    // Arrow keys move the current cell within the grid's own columns.
    m_grid->setFocus();
    m_grid->setCurrentIndex(cell(0, 1));
    press(Qt::Key_Right);
    QCOMPARE(m_grid->currentIndex(), cell(0, 2));
    press(Qt::Key_Down);
    QCOMPARE(m_grid->currentIndex(), cell(1, 2));
    press(Qt::Key_Left);
    QCOMPARE(m_grid->currentIndex(), cell(1, 1));

    // In an open cell, Up stores the text and moves to the row above.
    press(Qt::Key_F2);
    // F2 opened an editor in the current cell.
    QLineEdit *editor = openEditor();
    QVERIFY(editor);
    editor->selectAll();
    type(QStringLiteral("Bobby"));
    press(Qt::Key_Up);
    QCOMPARE(m_grid->currentIndex(), cell(0, 1));
    // Bob's row carries the new name in the file at once.
    QCOMPARE(storedContacts(m_path),
             QStringList({QStringLiteral("Alice|10.0.0.1"), QStringLiteral("Bobby|10.0.0.2")}));
}

void TestPeopleWindow::addOnThreeContactsStartsAnEmptyTopRow()
{
    openWindow({{QStringLiteral("Carol"), QStringLiteral("10.0.0.3"), QStringLiteral("Me")},
                {QStringLiteral("Alice"), QStringLiteral("10.0.0.1"), QVariant()},
                {QStringLiteral("Bob"), QStringLiteral("10.0.0.2"), QVariant()}});
    // ADD stores an empty contact and switches to name order, so that contact sorts to the top. It
    // then opens an editor in its Person cell.
    click("cmdAdd");

    QCOMPARE(storedContacts(m_path).size(), 4);
    QCOMPARE(storedContacts(m_path).last(), QStringLiteral("<null>|<null>"));
    QCOMPARE(m_window->model()->order(), ContactStore::Order::ByPerson);
    // Three contacts, the new one and the empty line.
    QCOMPARE(m_grid->model()->rowCount(), 5);
    QCOMPARE(shown(0, 1), QString());
    QCOMPARE(shown(1, 1), QStringLiteral("Alice"));
    QCOMPARE(shown(3, 1), QStringLiteral("Carol"));
    QCOMPARE(m_grid->currentIndex(), cell(0, 1));
    QLineEdit *editor = openEditor();
    QVERIFY(editor);
    QTRY_COMPARE(QApplication::focusWidget(), editor);

    // The name goes in at once; Tab carries on to the address of the same contact.
    type(QStringLiteral("Dave"));
    press(Qt::Key_Tab);
    // Tab stored the name and moved to the same row's IP address.
    QCOMPARE(m_grid->currentIndex(), cell(0, 2));
    QTRY_VERIFY(openEditor());
    type(QStringLiteral("10.0.0.4"));
    press(Qt::Key_Return);

    // Enter stores once the key has been handled.
    QTRY_COMPARE(storedContacts(m_path),
                 QStringList({QStringLiteral("Carol|10.0.0.3"), QStringLiteral("Alice|10.0.0.1"),
                              QStringLiteral("Bob|10.0.0.2"), QStringLiteral("Dave|10.0.0.4")}));
    // Carol's row keeps the own name.
    QCOMPARE(storedOwnName(m_path), QStringLiteral("Me"));

    // The sorted order stays for the rest of the run.
    click("cmdDone");
    QVERIFY(m_window->isHidden());
    m_window->show();
    QCOMPARE(m_window->model()->order(), ContactStore::Order::ByPerson);
    QCOMPARE(shown(2, 1), QStringLiteral("Carol"));
    // In name order the new contact Dave comes last of the four, at row 3.
    QCOMPARE(shown(3, 1), QStringLiteral("Dave"));
    // The contact added last is current, where the sorted order put it.
    QCOMPARE(m_grid->currentIndex(), cell(3, 1));

    // A change after it moves the current row to the contact changed, after a deletion the first row is.
    QVERIFY(m_grid->model()->setData(cell(1, 2), QStringLiteral("10.0.0.11")));
    m_grid->setCurrentIndex(cell(2, 1));
    click("cmdDone");
    m_window->show();
    QCOMPARE(m_grid->currentIndex(), cell(1, 1));
    QCOMPARE(shown(1, 1), QStringLiteral("Bob"));
    // After a deletion, the first row is current again.
    QVERIFY(m_window->model()->removeRows(1, 1));
    click("cmdDone");
    m_window->show();
    QCOMPARE(m_grid->currentIndex(), cell(0, 1));
}

void TestPeopleWindow::deleteAsksFirst_data()
{
    QTest::addColumn<bool>("withKey");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QStringList>("left");

    const QStringList all{QStringLiteral("Alice|10.0.0.1"), QStringLiteral("Bob|10.0.0.2"),
                          QStringLiteral("Carol|10.0.0.3")};
    const QStringList withoutBob{QStringLiteral("Alice|10.0.0.1"), QStringLiteral("Carol|10.0.0.3")};
    QTest::newRow("DELETE, No") << false << QMessageBox::No << all;
    QTest::newRow("DELETE, Yes") << false << QMessageBox::Yes << withoutBob;
    QTest::newRow("record selector and Delete key, No") << true << QMessageBox::No << all;
    QTest::newRow("record selector and Delete key, Yes") << true << QMessageBox::Yes << withoutBob;
}

void TestPeopleWindow::deleteAsksFirst()
{
    QFETCH(bool, withKey);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QStringList, left);

    openWindow({{QStringLiteral("Alice"), QStringLiteral("10.0.0.1"), QVariant()},
                {QStringLiteral("Bob"), QStringLiteral("10.0.0.2"), QVariant()},
                {QStringLiteral("Carol"), QStringLiteral("10.0.0.3"), QVariant()}});
    BoxAnswerer *box = answerNextBox(answer);
    if (withKey) {
        QHeaderView *selectors = m_grid->verticalHeader();
        // A click in the middle of row 1's section of the vertical header selects that whole row.
        QTest::mouseClick(selectors->viewport(), Qt::LeftButton, {},
                          QPoint(selectors->width() / 2,
                                 selectors->sectionViewportPosition(1) + selectors->sectionSize(1) / 2));
        QCOMPARE(m_grid->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(m_grid->selectionModel()->selectedRows().first().row(), 1);
        // The Delete key on a selected row deletes as the button does.
        QTest::keyClick(m_grid, Qt::Key_Delete);
    } else {
        m_grid->setCurrentIndex(cell(1, 2));
        click("cmdDelete");
    }

    // Every way of deleting asks first.
    QVERIFY(box->answered);
    QCOMPARE(box->text, QStringLiteral("ARE SURE YOU WANT TO MAKE THESE CHANGES ?"));
    QCOMPARE(box->title, QStringLiteral("CONFIRM"));
    QCOMPARE(box->icon, QMessageBox::Question);
    QCOMPARE(box->buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(storedContacts(m_path), left);
    // One grid row per contact left, plus the empty line.
    QCOMPARE(m_grid->model()->rowCount(), left.size() + 1);
    // Row 1 shows Bob after No and Carol after Yes.
    QCOMPARE(shown(1, 1), left.at(1).section(QLatin1Char('|'), 0, 0));
}

void TestPeopleWindow::deleteWithoutACurrentRowSaysNothingMore()
{
    openWindow({{QStringLiteral("Alice"), QStringLiteral("10.0.0.1"), QVariant()}});
    const QStringList before = storedContacts(m_path);
    // -1 stands for no current index; row 1 is the empty line after one contact.
    for (const int row : {-1, 1}) {
        // No row at all, then the empty line for a new contact: neither is a contact to delete.
        m_grid->setCurrentIndex(row < 0 ? QModelIndex() : cell(row, 1));
        BoxAnswerer *box = answerNextBox(QMessageBox::Yes);
        click("cmdDelete");
        QVERIFY(box->answered);
        // Gives a second box time to appear.
        QTest::qWait(50);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(storedContacts(m_path), before);
    }
}

void TestPeopleWindow::deletingTheFirstRowKeepsTheOwnName()
{
    openWindow({{QStringLiteral("Alice"), QStringLiteral("10.0.0.1"), QStringLiteral("Me")},
                {QStringLiteral("Bob"), QStringLiteral("10.0.0.2"), QVariant()}});
    m_grid->setCurrentIndex(cell(0, 1));
    answerNextBox(QMessageBox::Yes);
    click("cmdDelete");
    QCOMPARE(storedContacts(m_path), QStringList{QStringLiteral("Bob|10.0.0.2")});
    // Alice's row held the own name, which survives her deletion.
    QCOMPARE(storedOwnName(m_path), QStringLiteral("Me"));
    QCOMPARE(shown(0, 1), QStringLiteral("Bob"));
}

void TestPeopleWindow::doneStoresAPendingEditAndHides()
{
    openWindow({{QStringLiteral("Alice"), QStringLiteral("10.0.0.1"), QVariant()},
                {QStringLiteral("Bob"), QStringLiteral("10.0.0.2"), QVariant()}});
    // Moved, so that the place checked later is one the window was actually put at.
    m_window->move(m_window->pos() + QPoint(30, 20));
    const QPoint placed = m_window->pos();
    m_grid->setFocus();
    m_grid->setCurrentIndex(cell(1, 2));
    press(Qt::Key_F2);
    QLineEdit *editor = openEditor();
    QVERIFY(editor);
    editor->selectAll();
    type(QStringLiteral("10.0.0.22"));
    // DONE is pressed with the keyboard, so the open cell never loses the focus before.
    m_window->findChild<QPushButton *>(QStringLiteral("cmdDone"))->click();

    // DONE stored the open editor's text before hiding the window.
    QVERIFY(m_window->isHidden());
    QCOMPARE(storedContacts(m_path),
             QStringList({QStringLiteral("Alice|10.0.0.1"), QStringLiteral("Bob|10.0.0.22")}));
    QVERIFY(!openEditor());

    // The close box leaves the same way, and the window comes back where it was, on the contact changed last.
    m_window->show();
    QCOMPARE(m_window->pos(), placed);
    QCOMPARE(shown(1, 2), QStringLiteral("10.0.0.22"));
    // The current row is the contact changed last, with the cursor in its Person cell.
    QCOMPARE(m_grid->currentIndex(), cell(1, 1));
    m_window->close();
    QVERIFY(m_window->isHidden());
}

void TestPeopleWindow::typingIntoTheEmptyLineAddsAContact()
{
    openWindow({{QStringLiteral("Alice"), QStringLiteral("10.0.0.1"), QStringLiteral("Me")}});
    QCOMPARE(m_grid->model()->rowCount(), 2);
    // The vertical header marks the empty line with an asterisk.
    QCOMPARE(m_grid->model()->headerData(1, Qt::Vertical).toString(), QStringLiteral("*"));
    m_grid->setFocus();
    m_grid->setCurrentIndex(cell(1, 1));
    // Typing into a cell with no editor open starts the edit with those keys.
    type(QStringLiteral("Eve"));
    press(Qt::Key_Tab);
    // The contact is stored with its name; its address goes in the same row, and a new empty line follows.
    QCOMPARE(storedContacts(m_path),
             QStringList({QStringLiteral("Alice|10.0.0.1"), QStringLiteral("Eve|<null>")}));
    // The empty line became Eve, and a new empty line came after her.
    QCOMPARE(m_grid->model()->rowCount(), 3);
    QCOMPARE(m_grid->currentIndex(), cell(1, 2));
    QCOMPARE(m_grid->model()->headerData(2, Qt::Vertical).toString(), QStringLiteral("*"));
    QTRY_VERIFY(openEditor());
    type(QStringLiteral("10.0.0.5"));
    press(Qt::Key_Return);
    QTRY_COMPARE(storedContacts(m_path),
                 QStringList({QStringLiteral("Alice|10.0.0.1"), QStringLiteral("Eve|10.0.0.5")}));
    QCOMPARE(storedOwnName(m_path), QStringLiteral("Me"));

    // Leaving the empty line without typing adds nothing.
    m_grid->setCurrentIndex(cell(2, 1));
    press(Qt::Key_F2);
    QVERIFY(openEditor());
    // Return on an editor with nothing typed in it.
    press(Qt::Key_Return);
    QTRY_VERIFY(!openEditor());
    QCOMPARE(storedContacts(m_path).size(), 2);
    // No contact is stored and no row is added.
    QCOMPARE(m_grid->model()->rowCount(), 3);
}

void TestPeopleWindow::unusableAddressesAreMarkedButStored_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QString>("tip");

    QTest::newRow("IPv4") << QStringLiteral("192.168.1.20") << true << QString();
    QTest::newRow("IPv6") << QStringLiteral("fe80::1") << true << QString();
    QTest::newRow("spaces around") << QStringLiteral(" 10.0.0.9 ") << true << QString();
    QTest::newRow("host name") << QStringLiteral("alice-pc") << false
                               << QStringLiteral("will not be notified");
    // 300 does not fit in an octet.
    QTest::newRow("octet too large") << QStringLiteral("10.0.0.300") << false
                                     << QStringLiteral("not an IPv4");
    QTest::newRow("empty") << QString() << false << QStringLiteral("no IP address");
    // Markup must come back as the same text, tags and all, not rendered as rich text.
    QTest::newRow("markup") << QStringLiteral("<b>10.0.0.1</b><img src=x>") << false
                            << QStringLiteral("\"<b>10.0.0.1</b><img src=x>\" is not an IPv4");
}

void TestPeopleWindow::unusableAddressesAreMarkedButStored()
{
    QFETCH(QString, address);
    QFETCH(bool, usable);
    QFETCH(QString, tip);

    openWindow({{QStringLiteral("Alice"), QStringLiteral("10.0.0.1"), QVariant()}});
    QVERIFY(m_grid->model()->setData(cell(0, 2), address));
    // The address is stored as typed, usable or not.
    QCOMPARE(storedContacts(m_path), QStringList{QStringLiteral("Alice|") + address});
    QCOMPARE(shown(0, 2), address);
    const QVariant colour = cell(0, 2).data(Qt::ForegroundRole);
    // The cell is red exactly when the address is unusable.
    QCOMPARE(colour.isValid() && colour.value<QBrush>().color() == QColor(Qt::red), !usable);
    // The tip as the tooltip shows it: the typed address word for word, never read as markup.
    const QString tipText = cell(0, 2).data(Qt::ToolTipRole).toString();
    QTextDocument tipShown;
    // A tooltip is rendered as rich text when Qt takes it for such, so the check reads it the same
    // way.
    if (Qt::mightBeRichText(tipText))
        tipShown.setHtml(tipText);
    else
        tipShown.setPlainText(tipText);
    // A markup address passes only if the tooltip escaped it, so that its tags show as text.
    if (usable)
        QVERIFY(!cell(0, 2).data(Qt::ToolTipRole).isValid());
    else
        QVERIFY2(tipShown.toPlainText().contains(tip), qPrintable(tipText));
    // Only the address column is coloured.
    QVERIFY(!cell(0, 1).data(Qt::ForegroundRole).isValid());

    // Screen readers hear what the red and the tip say, as the cell's description.
    QAccessibleTableInterface *table = QAccessible::queryAccessibleInterface(m_grid)->tableInterface();
    QVERIFY(table);
    // The accessible table has only the grid's columns, so the model's column is mapped first.
    QAccessibleInterface *addressCell = table->cellAt(0, cell(0, 2).column());
    QVERIFY(addressCell);
    QCOMPARE(addressCell->text(QAccessible::Name), address);
    // QTextDocument gives line breaks as Unicode line separators, which are turned into newlines
    // before comparing.
    QCOMPARE(addressCell->text(QAccessible::Description),
             tipShown.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n')));
    // The Person cell has no description.
    QCOMPARE(table->cellAt(0, cell(0, 1).column())->text(QAccessible::Description), QString());
}

void TestPeopleWindow::refusedStoreKeepsWhatWasTyped_data()
{
    QTest::addColumn<bool>("emptyLine");
    QTest::addColumn<bool>("leftWithDone");

    QTest::newRow("contact, Enter") << false << false;
    QTest::newRow("contact, DONE") << false << true;
    QTest::newRow("empty line, Enter") << true << false;
    QTest::newRow("empty line, DONE") << true << true;
}

void TestPeopleWindow::refusedStoreKeepsWhatWasTyped()
{
    QFETCH(bool, emptyLine);
    QFETCH(bool, leftWithDone);

    openWindow({{QStringLiteral("Alice"), QStringLiteral("10.0.0.1"), QVariant()}});
    const QStringList before = storedContacts(m_path);
    // From here the file refuses every change.
    refuseChanges(m_path, true);

    // Row 0 is Alice; row 1 is the empty line.
    const int row = emptyLine ? 1 : 0;
    m_grid->setFocus();
    m_grid->setCurrentIndex(cell(row, 1));
    press(Qt::Key_F2);
    QLineEdit *editor = openEditor();
    QVERIFY(editor);
    editor->selectAll();
    type(QStringLiteral("Zoe"));
    BoxAnswerer *box = answerNextBox(QMessageBox::Ok);
    // click() rather than a mouse click keeps the focus in the editor.
    if (leftWithDone)
        m_window->findChild<QPushButton *>(QStringLiteral("cmdDone"))->click();
    else
        press(Qt::Key_Return);

    QTRY_VERIFY(box->answered);
    QCOMPARE(box->icon, QMessageBox::Warning);
    QVERIFY2(box->text.contains(QStringLiteral("could not be stored")), qPrintable(box->text));
    // refuseChanges called without a message is expected to give this one.
    QVERIFY2(box->text.contains(QStringLiteral("the medium refuses writes")), qPrintable(box->text));
    QTest::qWait(50);
    QVERIFY(!QApplication::activeModalWidget());
    // A refused store keeps the window open, even after DONE.
    QVERIFY(m_window->isVisible());
    QCOMPARE(shown(row, 1), QStringLiteral("Zoe"));
    // Unsaved text is shown in italics.
    QVERIFY(cell(row, 1).data(Qt::FontRole).value<QFont>().italic());
    QCOMPARE(storedContacts(m_path), before);

    // Once the file takes changes again, DONE stores what was kept and leaves.
    refuseChanges(m_path, false);
    click("cmdDone");
    QVERIFY(m_window->isHidden());
    // From the empty line, Zoe becomes a new contact without an address; on Alice's row, Zoe
    // replaces Alice's name.
    const QStringList after =
        emptyLine ? QStringList({QStringLiteral("Alice|10.0.0.1"), QStringLiteral("Zoe|<null>")})
                  : QStringList{QStringLiteral("Zoe|10.0.0.1")};
    QCOMPARE(storedContacts(m_path), after);
}

void TestPeopleWindow::refusedAddChangesNothing()
{
    openWindow({{QStringLiteral("Bob"), QStringLiteral("10.0.0.2"), QVariant()},
                {QStringLiteral("Alice"), QStringLiteral("10.0.0.1"), QVariant()}});
    refuseChanges(m_path, true);
    BoxAnswerer *box = answerNextBox(QMessageBox::Ok);
    click("cmdAdd");
    QTRY_VERIFY(box->answered);
    QVERIFY2(box->text.contains(QStringLiteral("could not be stored")), qPrintable(box->text));
    QCOMPARE(storedContacts(m_path).size(), 2);
    // The failed ADD leaves the natural order and the rows as they were.
    QCOMPARE(m_window->model()->order(), ContactStore::Order::Natural);
    QCOMPARE(shown(0, 1), QStringLiteral("Bob"));

    refuseChanges(m_path, false);
    click("cmdAdd");
    QCOMPARE(storedContacts(m_path).size(), 3);
    // In name order the new unnamed contact comes first, which moves Alice to row 1.
    QCOMPARE(shown(1, 1), QStringLiteral("Alice"));
}

void TestPeopleWindow::refusedDeleteIsShown()
{
    openWindow({{QStringLiteral("Alice"), QStringLiteral("10.0.0.1"), QVariant()}});
    refuseChanges(m_path, true);
    m_grid->setCurrentIndex(cell(0, 1));
    BoxAnswerer *confirm = answerNextBox(QMessageBox::Yes);
    // Two answerers wait at once. This one passes over the confirmation, which has no OK button,
    // and takes the warning.
    BoxAnswerer *warning = answerNextBox(QMessageBox::Ok);
    click("cmdDelete");
    QVERIFY(confirm->answered);
    QTRY_VERIFY(warning->answered);
    QVERIFY2(warning->text.contains(QStringLiteral("\"Alice\" could not be deleted")),
             qPrintable(warning->text));
    QCOMPARE(storedContacts(m_path), QStringList{QStringLiteral("Alice|10.0.0.1")});
    QCOMPARE(shown(0, 1), QStringLiteral("Alice"));
}

void TestPeopleWindow::lockedFileKeepsWhatWasTyped()
{
    openWindow({{QStringLiteral("Alice"), QStringLiteral("10.0.0.1"), QVariant()}});
    // A second connection to the same file, standing for another program.
    auto locker = std::make_unique<ContactFile::Connection>(m_path);
    // Another program holds the write lock for longer than the store waits.
    locker->exec(QStringLiteral("BEGIN IMMEDIATE"));

    m_grid->setFocus();
    m_grid->setCurrentIndex(cell(0, 2));
    // Typing into the cell without F2 replaces the address.
    type(QStringLiteral("10.0.0.11"));
    BoxAnswerer *box = answerNextBox(QMessageBox::Ok);
    press(Qt::Key_Return);
    QTRY_VERIFY(box->answered);
    // The lock is reported as another program writing, and the typed text stays.
    QVERIFY2(box->text.contains(QStringLiteral("another program is writing")), qPrintable(box->text));
    QCOMPARE(shown(0, 2), QStringLiteral("10.0.0.11"));

    // Once the lock is released and the connection closed, DONE can store.
    locker->exec(QStringLiteral("ROLLBACK"));
    locker.reset();
    click("cmdDone");
    QVERIFY(m_window->isHidden());
    QCOMPARE(storedContacts(m_path), QStringList{QStringLiteral("Alice|10.0.0.11")});
}

void TestPeopleWindow::contactDeletedUnderAnEditIsAskedAboutOnce_data()
{
    QTest::addColumn<QString>("leaving");
    QTest::addColumn<bool>("keep");

    // Each way of leaving is run once keeping the edit and once dropping it.
    for (const char *leaving : {"Enter", "DONE", "close box", "kept after a refusal"}) {
        QTest::addRow("%s, keep", leaving) << QString::fromLatin1(leaving) << true;
        QTest::addRow("%s, drop", leaving) << QString::fromLatin1(leaving) << false;
    }
}

// Another program deletes the contact whose address is being typed; the window must still let the user go.
void TestPeopleWindow::contactDeletedUnderAnEditIsAskedAboutOnce()
{
    QFETCH(QString, leaving);
    QFETCH(bool, keep);

    openWindow({{QStringLiteral("Alice"), QStringLiteral("10.0.0.1"), QVariant()},
                {QStringLiteral("Bob"), QStringLiteral("10.0.0.2"), QVariant()}});
    // In this case the first Return is refused, so the edit is held unsaved when Bob is deleted.
    const bool refusedFirst = leaving == QLatin1String("kept after a refusal");
    if (refusedFirst)
        refuseChanges(m_path, true);
    m_grid->setFocus();
    m_grid->setCurrentIndex(cell(1, 2));
    press(Qt::Key_F2);
    QLineEdit *editor = openEditor();
    QVERIFY(editor);
    editor->selectAll();
    type(QStringLiteral("10.0.0.22"));
    if (refusedFirst) {
        BoxAnswerer *refused = answerNextBox(QMessageBox::Ok);
        press(Qt::Key_Return);
        QTRY_VERIFY(refused->answered);
        // The file takes changes again before Bob goes.
        refuseChanges(m_path, false);
    }
    // Bob is deleted behind the window while his address is still being edited.
    ContactFile::runSql(m_path, QStringLiteral("DELETE FROM people WHERE Person = 'Bob'"));

    // Any further box, a failure or the question again, would be answered by these.
    BoxAnswerer *failure = answerNextBox(QMessageBox::Ok);
    BoxAnswerer *question = answerNextBox(keep ? QMessageBox::Save : QMessageBox::Discard);
    auto *done = m_window->findChild<QPushButton *>(QStringLiteral("cmdDone"));
    if (leaving == QLatin1String("Enter")) {
        press(Qt::Key_Return);
        // Return asks about Bob and leaves the window open; the later DONE then leaves.
        QTRY_VERIFY(question->answered);
        QVERIFY(m_window->isVisible());
        done->click();
    } else if (leaving == QLatin1String("close box")) {
        m_window->close();
    } else {
        done->click();
    }
    QVERIFY(question->answered);
    QVERIFY2(question->text.contains(QStringLiteral("\"Bob\" was deleted by another program")),
             qPrintable(question->text));
    // Save keeps the edit, and Discard drops it.
    QCOMPARE(question->buttons, QMessageBox::Save | QMessageBox::Discard);
    auto *box = m_window->findChild<QMessageBox *>(QStringLiteral("msgVanishedContact"));
    QVERIFY(!box); // asked with a box of its own that is gone again
    // Every way of leaving hides the window once the question is answered.
    QVERIFY(m_window->isHidden());
    // Save stores Bob again with the typed address.
    const QStringList expected =
        keep ? QStringList({QStringLiteral("Alice|10.0.0.1"), QStringLiteral("Bob|10.0.0.22")})
             : QStringList{QStringLiteral("Alice|10.0.0.1")};
    QCOMPARE(storedContacts(m_path), expected);

    // Opened again, the window shows the file and is left at once, by DONE and by the close box.
    BoxAnswerer *again = answerNextBox(keep ? QMessageBox::Save : QMessageBox::Discard);
    m_window->show();
    // The grid shows the file as it now is, plus the empty line.
    QCOMPARE(m_grid->model()->rowCount(), expected.size() + 1);
    QCOMPARE(shown(expected.size() - 1, 1), keep ? QStringLiteral("Bob") : QStringLiteral("Alice"));
    done->click();
    QVERIFY(m_window->isHidden());
    m_window->show();
    m_window->close();
    QVERIFY(m_window->isHidden());
    QTest::qWait(50);
    QVERIFY(!again->answered);
    // Neither a repeat of the question nor any failure was shown.
    QVERIFY(!failure->answered);
    QCOMPARE(storedContacts(m_path), expected);
}

void TestPeopleWindow::contactWhoseKeyWasTakenIsAskedAbout_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("keep");
    for (const int count : {3, 300}) {
        QTest::addRow("%d contacts, keep", count) << count << true;
        QTest::addRow("%d contacts, drop", count) << count << false;
    }
}

// ID is an INTEGER PRIMARY KEY without AUTOINCREMENT: another program deletes the last contact and adds one,
// which gets the same number. An edit of the contact shown there, on the first page of rows read or far
// below it, never lands on the newcomer: the user is asked as for a deleted contact.
void TestPeopleWindow::contactWhoseKeyWasTakenIsAskedAbout()
{
    QFETCH(int, count);
    QFETCH(bool, keep);
    // The table is created without AUTOINCREMENT, so a new row can take the highest ID freed by a
    // deletion.
    ContactFile::runSql(m_path, QStringLiteral("CREATE TABLE people (ID INTEGER PRIMARY KEY, Person TEXT, Ip "
                                               "TEXT, NotifyName TEXT)"));
    ContactFile::appendMany(m_path, count, QStringLiteral("'10.0.' || (i / 256) || '.' || (i % 256)"));
    openWindow({});
    m_grid->setFocus();
    // Ctrl+End goes to the bottom row, the empty line; Up and Left then reach the last contact's
    // Person cell.
    QTest::keyClick(m_grid, Qt::Key_End, Qt::ControlModifier);
    press(Qt::Key_Up);
    press(Qt::Key_Left);
    const int last = count - 1;
    QCOMPARE(m_grid->currentIndex(), cell(last, PeopleModel::PersonColumn));
    // Row count-1 holds the last contact appended, named with its number in six digits: person
    // 000003 for three contacts.
    const QString person = QStringLiteral("person %1").arg(count, 6, 10, QLatin1Char('0'));
    QCOMPARE(shown(last, PeopleModel::PersonColumn), person);

    // The last contact's ID is count; once that contact is deleted, the new row takes the same ID.
    ContactFile::runSql(m_path, QStringLiteral("DELETE FROM people WHERE ID = ?"), {count});
    ContactFile::runSql(m_path, QStringLiteral("INSERT INTO people (Person, Ip) VALUES ('Intruder', "
                                               "'10.6.6.6')"));
    QCOMPARE(ContactFile::runSql(m_path, QStringLiteral("SELECT ID FROM people WHERE Person = 'Intruder'")),
             QStringList{QString::number(count)});

    // A failure shown instead of the question would be answered by this one.
    BoxAnswerer *failure = answerNextBox(QMessageBox::Ok);
    BoxAnswerer *question = answerNextBox(keep ? QMessageBox::Save : QMessageBox::Discard);
    press(Qt::Key_F2);
    QLineEdit *editor = openEditor();
    QVERIFY(editor);
    editor->selectAll();
    type(QStringLiteral("Edited"));
    press(Qt::Key_Return);
    QTRY_VERIFY(question->answered);
    // The question names the contact by the text typed.
    QVERIFY2(question->text.contains(QStringLiteral("\"Edited\" was changed by another program")),
             qPrintable(question->text));
    // Save stores the edit as a new contact at ID count+1 with the address the contact had: for
    // 300 contacts that is 301:Edited:10.0.1.44. Discard leaves only the newcomer at or above ID
    // count.
    QCOMPARE(
        ContactFile::runSql(m_path,
                            QStringLiteral("SELECT ID || ':' || Person || ':' || Ip FROM people "
                                           "WHERE ID >= ? ORDER BY ID"),
                            {count}),
        keep ? QStringList(
                   {QStringLiteral("%1:Intruder:10.6.6.6").arg(count),
                    QStringLiteral("%1:Edited:10.0.%2.%3").arg(count + 1).arg(count / 256).arg(count % 256)})
             : QStringList{QStringLiteral("%1:Intruder:10.6.6.6").arg(count)});
    // The grid shows the file as it now is.
    QTRY_COMPARE(shown(last, PeopleModel::PersonColumn), QStringLiteral("Intruder"));
    QVERIFY(!failure->answered);
}

void TestPeopleWindow::growingWindowGrowsTheGridAndItsColumns()
{
    const QString longAddress = QStringLiteral("2001:db8:85a3:1234:5678:8a2e:370:7334");
    openWindow({{QStringLiteral("Alice"), longAddress, QVariant()}});
    const QSize first = m_window->size();
    const int person = m_grid->columnWidth(0);
    const int address = m_grid->columnWidth(1);
    // The long IPv6 address does not fit the first width of the address column.
    QVERIFY(m_grid->fontMetrics().horizontalAdvance(longAddress) > address);

    m_window->resize(first + QSize(300, 120));
    // All 300 extra pixels go to the two columns, split by their first widths: column 0 gains 300
    // * person / (person + address), within 2 pixels.
    QTRY_COMPARE(m_grid->columnWidth(0) + m_grid->columnWidth(1), person + address + 300);
    // Both columns take their share, as their first widths did.
    QVERIFY2(qAbs(m_grid->columnWidth(0) - (person + 300 * person / (person + address))) <= 2,
             qPrintable(QString::number(m_grid->columnWidth(0))));
    // The grid grows in height with the window, within 40 pixels.
    QVERIFY(m_grid->height() >= 120 + twipsToPixels(2415, m_window.get()) - 40);
    QVERIFY(m_grid->fontMetrics().horizontalAdvance(longAddress) < m_grid->columnWidth(1));
    QVERIFY(!m_grid->horizontalScrollBar()->isVisible());

    // A column the user drags keeps its share as the window changes again.
    m_grid->horizontalHeader()->resizeSection(0, 100);
    // The dragged width as a share of the viewport, which is kept when the window is resized
    // again.
    const double share = 100.0 / m_grid->viewport()->width();
    m_window->resize(first + QSize(100, 0));
    QTRY_VERIFY(qAbs(m_grid->columnWidth(0) - qRound(share * m_grid->viewport()->width())) <= 1);

    // The window never gets smaller than its first size, where every button fits.
    m_window->resize(first - QSize(100, 100));
    // A smaller size is refused, and the window goes back to its first size.
    QTRY_COMPARE(m_window->size(), first);
}

void TestPeopleWindow::screenReadersHearTheGridWithoutItsIdColumn()
{
    openWindow({{QStringLiteral("Alice"), QStringLiteral("10.0.0.1"), QVariant()}});
    QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(m_grid);
    QVERIFY(grid);
    // The grid is named by its caption.
    QCOMPARE(grid->text(QAccessible::Name), QStringLiteral("People To Notify"));
    QVERIFY(!grid->text(QAccessible::Description).isEmpty());
    QAccessibleTableInterface *table = grid->tableInterface();
    QVERIFY(table);
    QStringList heard;
    // Only the Person and IP address columns are heard, not the ID column.
    for (int column = 0; column < table->columnCount(); ++column)
        heard << table->cellAt(0, column)->text(QAccessible::Name);
    QCOMPARE(heard, (QStringList{QStringLiteral("Alice"), QStringLiteral("10.0.0.1")}));
    for (const char *name : {"cmdAdd", "cmdDelete", "cmdDone"}) {
        QAccessibleInterface *button =
            QAccessible::queryAccessibleInterface(m_window->findChild<QWidget *>(QLatin1String(name)));
        // Each button has a description for screen readers.
        QVERIFY(!button->text(QAccessible::Description).isEmpty());
    }

    // Alt+P, the caption's letter, puts the keys into the grid.
    QTest::keyPress(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
    QTRY_COMPARE(QApplication::focusWidget(), m_grid);
}

void TestPeopleWindow::mainWindowOpensTheWindowAndAnnouncesItsContacts()
{
    seed(m_path, {{QStringLiteral("Alice"), QStringLiteral("10.255.255.1"), QVariant()}});
    QUdpSocket receiver;
    // Port 0 lets the system choose a free port, read back with localPort().
    QVERIFY(receiver.bind(QHostAddress::LocalHost, 0));
    auto *store = new ContactStore(m_path);
    QVERIFY(store->open());
    // The endpoint sends to the receiver's port on the local host.
    auto *endpoint = new UdpEndpoint(0, receiver.localPort(), QHostAddress::LocalHost);
    QVERIFY(endpoint->isListening());
    PresenceCore core(store, endpoint, QStringLiteral("Tester"));
    MainWindow main(&core);
    main.show();

    auto *mnuAdd = main.findChild<QAction *>(QStringLiteral("mnuAdd"));
    QVERIFY(mnuAdd);
    mnuAdd->trigger();
    // The People window is a child of the main window, named Form2, yet it is a window of its own.
    auto *people = main.findChild<PeopleWindow *>(QStringLiteral("Form2"));
    QVERIFY(people);
    QVERIFY(people->isVisible());
    QVERIFY(people->isWindow());
    QVERIFY(QTest::qWaitForWindowActive(people));
    m_grid = people->findChild<QTableView *>(QStringLiteral("TDBGrid1"));

    // A contact typed into the empty line, pointing at the receiver.
    m_grid->setFocus();
    // Row 1 is the empty line after Alice.
    m_grid->setCurrentIndex(cell(1, 1));
    type(QStringLiteral("Loopy"));
    press(Qt::Key_Tab);
    QTRY_VERIFY(openEditor());
    type(QStringLiteral("127.0.0.1"));
    press(Qt::Key_Return);
    QTest::mouseClick(people->findChild<QPushButton *>(QStringLiteral("cmdDone")), Qt::LeftButton);
    QVERIFY(people->isHidden());

    // The announce button sends to the contacts.
    QTest::mouseClick(main.findChild<QPushButton *>(QStringLiteral("cmdAnounce")), Qt::LeftButton);
    QTRY_VERIFY(receiver.hasPendingDatagrams());
    QByteArray datagram(int(receiver.pendingDatagramSize()), '\0');
    receiver.readDatagram(datagram.data(), datagram.size());
    // The announcement is "### " followed by the core's own name.
    QCOMPARE(datagram, QByteArray("### Tester"));

    // Shown again: the same window, where it was.
    const QPoint placed = people->pos();
    mnuAdd->trigger();
    // Showing the window again reuses the same window.
    QCOMPARE(main.findChildren<PeopleWindow *>().size(), 1);
    QVERIFY(people->isVisible());
    QCOMPARE(people->pos(), placed);
    // The grid belongs to the main window's child, which goes when this test returns, before
    // cleanup runs.
    m_grid = nullptr;
}

void TestPeopleWindow::longListShowsAndChangesTheRowsScrolledTo_data()
{
    QTest::addColumn<bool>("sorted");
    QTest::addColumn<QString>("topPerson");
    QTest::addColumn<QString>("bottomPerson");
    QTest::addColumn<int>("bottomRowid");

    // The names run against the natural order, so that the sorted list is the natural one upside down.
    QTest::newRow("natural order") << false << QStringLiteral("person 100000")
                                   << QStringLiteral("person 000001") << 100000;
    // After ADD the new contact, without a name, is on top; the natural first row with the own name is last.
    QTest::newRow("sorted by name after ADD") << true << QString() << QStringLiteral("person 100000") << 1;
}

// With 100,000 contacts the grid shows the rows scrolled to, and a change or deletion made there reaches
// exactly that row of the file.
void TestPeopleWindow::longListShowsAndChangesTheRowsScrolledTo()
{
    QFETCH(bool, sorted);
    QFETCH(QString, topPerson);
    QFETCH(QString, bottomPerson);
    QFETCH(int, bottomRowid);
    const int count = 100000;
    // Addresses spread over the last three octets: for example, i = 70000 gives 10.1.17.112.
    ContactFile::appendMany(
        m_path, count, QStringLiteral("'10.' || (i / 65536) || '.' || (i / 256 % 256) || '.' || (i % 256)"),
        true);
    // The first natural row carries the own name.
    ContactFile::runSql(m_path, QStringLiteral("UPDATE people SET NotifyName = 'Me' WHERE rowid = 1"));
    openWindow({});
    if (sorted) {
        // ADD sorts by name and leaves an editor open on the new contact; Escape closes it without
        // typing.
        click("cmdAdd");
        QTRY_VERIFY(openEditor());
        press(Qt::Key_Escape);
        QTRY_VERIFY(!openEditor());
    }
    // ADD made one contact more.
    const int contacts = count + (sorted ? 1 : 0);
    // Polled, because the full count can come after the window is painted.
    QTRY_COMPARE(m_grid->model()->rowCount(), contacts + 1);

    m_grid->setFocus();
    // Ctrl+Home goes to the top row and scrolls it into view.
    QTest::keyClick(m_grid, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(m_grid->currentIndex().row(), 0);
    QVERIFY(isInView(0));
    QCOMPARE(shown(0, PeopleModel::PersonColumn), topPerson);

    // The last contact is just above the empty line for a new one.
    QTest::keyClick(m_grid, Qt::Key_End, Qt::ControlModifier);
    press(Qt::Key_Up);
    const int bottom = contacts - 1;
    // Ctrl+End followed by Up lands in the IP address column.
    QCOMPARE(m_grid->currentIndex(), cell(bottom, PeopleModel::IpColumn));
    QVERIFY(isInView(bottom));
    QVERIFY(!isInView(0));
    QCOMPARE(shown(bottom, PeopleModel::PersonColumn), bottomPerson);

    press(Qt::Key_F2);
    QLineEdit *editor = openEditor();
    QVERIFY(editor);
    editor->selectAll();
    type(QStringLiteral("192.0.2.77"));
    press(Qt::Key_Return);
    // The edit reaches exactly the file row shown there: rowid 100000 in natural order, rowid 1 in
    // name order.
    QTRY_COMPARE(
        ContactFile::runSql(m_path, QStringLiteral("SELECT rowid FROM people WHERE Ip = '192.0.2.77'")),
        QStringList{QString::number(bottomRowid)});
    QCOMPARE(shown(bottom, PeopleModel::IpColumn), QStringLiteral("192.0.2.77"));

    answerNextBox(QMessageBox::Yes);
    click("cmdDelete");
    // The deletion removed that row of the file and no other.
    QCOMPARE(ContactFile::runSql(m_path, QStringLiteral("SELECT COUNT(*) FROM people WHERE rowid = ?"),
                                 {bottomRowid}),
             QStringList{QStringLiteral("0")});
    QCOMPARE(ContactFile::runSql(m_path, QStringLiteral("SELECT COUNT(*) FROM people")),
             QStringList{QString::number(contacts - 1)});
    // In name order the row deleted is rowid 1, which held the own name; the name survives.
    QCOMPARE(storedOwnName(m_path), QStringLiteral("Me"));
    // One contact fewer, plus the empty line.
    QCOMPARE(m_grid->model()->rowCount(), contacts);
    QCOMPARE(shown(bottom - 1, PeopleModel::PersonColumn),
             sorted ? QStringLiteral("person 099999") : QStringLiteral("person 000002"));

    // DONE goes to the row last changed and still shows the rows around it.
    click("cmdDone");
    QVERIFY(m_window->isHidden());
    // The top row is unchanged after DONE.
    QCOMPARE(shown(0, PeopleModel::PersonColumn), topPerson);
}

void TestPeopleWindow::rowsBeyondTheFirstPageAreThereWhenNeeded_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("current");
    // Showing and painting the window counts the rows; nothing is current.
    QTest::newRow("shown") << "show" << -1;
    // ADD reads the rows again sorted, and they are counted again once painted.
    QTest::newRow("shown, then ADD") << "show, ADD" << 0;
    // Ctrl+End needs the last row, so it counts at once and lands on the empty line, row 1000.
    QTest::newRow("Ctrl+End") << "end" << 1000;
    // Moving the scroll bar to its end counts the rows too.
    QTest::newRow("scroll bar") << "scroll" << -1;
    // The new contact's name sorts after every other: DONE makes its row current, far below the first page.
    QTest::newRow("ADD, a name, DONE") << "done" << 1000;
}

// The window opens with the first rows read; the others are counted once it is painted, or at once when a
// key, the scroll bar or DONE needs them.
void TestPeopleWindow::rowsBeyondTheFirstPageAreThereWhenNeeded()
{
    QFETCH(QString, first);
    QFETCH(int, current);
    ContactFile::appendMany(m_path, 1000, QStringLiteral("'10.0.' || (i / 256) || '.' || (i % 256)"));
    // Not shown, so no painting starts the count.
    openWindow({}, false);
    PeopleModel *model = m_window->model();
    QVERIFY(!model->isCounted());
    QCOMPARE(m_grid->model()->rowCount(), 129);

    if (first == QLatin1String("end")) {
        m_grid->setCurrentIndex(cell(0, PeopleModel::PersonColumn));
        QTest::keyClick(m_grid, Qt::Key_End, Qt::ControlModifier);
    } else if (first == QLatin1String("scroll")) {
        m_grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    } else if (first == QLatin1String("done")) {
        // addContact and finish are called directly. After the add the rows have been read again
        // and are not yet counted.
        m_window->addContact();
        QVERIFY(!model->isCounted());
        QLineEdit *editor = openEditor();
        QVERIFY(editor);
        // The name zzz sorts after every person name, so the contact ends up at row 1000, the last
        // of 1001.
        editor->setText(QStringLiteral("zzz"));
        m_window->finish();
    } else {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(model->isCounted());
        if (first == QLatin1String("show, ADD")) {
            m_window->addContact();
            QVERIFY(!model->isCounted());
            // The rows ADD re-read in sorted order are counted again once painted.
            QTRY_VERIFY(model->isCounted());
        }
    }
    QVERIFY(model->isCounted());
    // ADD made one contact more in those two cases.
    const int contacts = first == QLatin1String("done") || first == QLatin1String("show, ADD") ? 1001 : 1000;
    QCOMPARE(m_grid->model()->rowCount(), contacts + 1);
    QCOMPARE(m_grid->currentIndex().row(), current);
    // The current row holds zzz after DONE; otherwise it is the unnamed new contact or the empty
    // line.
    if (current >= 0)
        QCOMPARE(shown(current, PeopleModel::PersonColumn),
                 first == QLatin1String("done") ? QStringLiteral("zzz") : QString());
    if (first == QLatin1String("done"))
        return;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Scrolling to the end brings the empty line, at row contacts, into view.
    m_grid->verticalScrollBar()->setValue(m_grid->verticalScrollBar()->maximum());
    QTRY_VERIFY(isInView(contacts));
    // The last contact appended, person 001000, is just above the empty line, also after the
    // sorted ADD, since the new unnamed contact sorts first.
    QCOMPARE(shown(contacts - 1, PeopleModel::PersonColumn), QStringLiteral("person 001000"));
}

// Another program holds the file while the window counts its rows after opening: that is told once, however
// often the grid is painted, and Ctrl+End counts once the file is free.
void TestPeopleWindow::countRefusedOnOpeningIsToldOnce()
{
    ContactFile::appendMany(m_path, 1000, QStringLiteral("'10.0.' || (i / 256) || '.' || (i % 256)"));
    openWindow({}, false);
    auto locker = std::make_unique<ContactFile::Connection>(m_path);
    // The EXCLUSIVE lock keeps the window's store from reading the file.
    locker->exec(QStringLiteral("BEGIN EXCLUSIVE"));
    BoxAnswerer *box = answerNextBox(QMessageBox::Ok);
    // Showing the window paints the grid, which starts the count, and the count fails.
    m_window->show();
    QTRY_VERIFY(box->answered);
    QVERIFY2(box->text.contains(QStringLiteral("could not be read")), qPrintable(box->text));
    BoxAnswerer *again = answerNextBox(QMessageBox::Ok);
    // Five repaints, spaced apart; the refusal must still be reported only once.
    for (int i = 0; i < 5; ++i) {
        m_grid->viewport()->repaint();
        QTest::qWait(150);
    }
    QVERIFY(!again->answered);
    // Still only the first page and the empty line.
    QCOMPARE(m_grid->model()->rowCount(), 129);

    locker->exec(QStringLiteral("ROLLBACK"));
    locker.reset();
    m_grid->setFocus();
    m_grid->setCurrentIndex(cell(0, PeopleModel::PersonColumn));
    // With the file free, Ctrl+End counts: 1000 contacts plus the empty line, with the current row
    // on the empty line and no new box.
    QTest::keyClick(m_grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(m_grid->model()->rowCount(), 1001);
    QCOMPARE(m_grid->currentIndex().row(), 1000);
    QVERIFY(!again->answered);
}

void TestPeopleWindow::mainWindowTellsWhenTheWindowCannotOpen()
{
    seed(m_path, {});
    auto *store = new ContactStore(m_path);
    QVERIFY(store->open());
    PresenceCore core(store, new UdpEndpoint(0, 9, QHostAddress::LocalHost), QStringLiteral("Tester"));
    MainWindow main(&core);
    main.show();
    // The file stops being a database after the main window opened it.
    {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Overwritten with plain text, so the file is no longer a database.
        file.write("this is no database at all");
    }
    BoxAnswerer *box = answerNextBox(QMessageBox::Ok);
    main.findChild<QAction *>(QStringLiteral("mnuAdd"))->trigger();
    QVERIFY(box->answered);
    QVERIFY2(box->text.contains(QStringLiteral("cannot be opened")), qPrintable(box->text));
    // No window is created for a file that cannot be opened.
    QVERIFY(!main.findChild<PeopleWindow *>());
}

QTEST_MAIN(TestPeopleWindow)
#include "tst_peoplewindow.moc"

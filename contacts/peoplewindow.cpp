// The People window: the contact grid with ADD, DELETE and DONE.
#include "contacts/peoplewindow.h"

#include "contacts/peoplemodel.h"
#include "contacts/peoplesource.h"
#include "shell/appicons.h"
#include "shell/twips.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Layout in twips: the window's client area, the grid with its caption, the columns and the buttons.
constexpr int WindowLeft = 3720;
constexpr int WindowTop = 2970;
constexpr int WindowWidth = 4965;
constexpr int WindowHeight = 3540;
constexpr int GridLeft = 120;
constexpr int GridTop = 240;
constexpr int GridWidth = 4695;
constexpr int GridHeight = 2415;
constexpr int PersonWidth = 2325;
constexpr int IpWidth = 1950;
constexpr int ButtonTop = 2880;
constexpr int ButtonWidth = 1095;
constexpr int ButtonHeight = 495;
constexpr int AddLeft = 120;
constexpr int DeleteLeft = 1920;
constexpr int DoneLeft = 3720;

} // namespace

PeopleWindow::PeopleWindow(PeopleSource *source, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_source(source), m_model(new PeopleModel(source, this))
{
    m_source->setParent(this);
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("People"));
    setWindowIcon(bookIcon());
    // Hiding this window must never end the program while the main window sits in the tray.
    setAttribute(Qt::WA_QuitOnClose, false);

    buildControls();
    connect(m_model, &PeopleModel::failed, this, &PeopleWindow::collectFailure);

    setFixedSize(twipsToPixels(WindowWidth, this), twipsToPixels(WindowHeight, this));
    move(twipsToPixels(WindowLeft, this), twipsToPixels(WindowTop, this));
}

void PeopleWindow::buildControls()
{
    // The grid's rectangle holds its caption bar and the table below it.
    auto *gridFrame = new QFrame(this);
    gridFrame->setObjectName(QStringLiteral("TDBGrid1Frame"));
    gridFrame->setGeometry(twipsRect(GridLeft, GridTop, GridWidth, GridHeight, this));
    auto *gridLayout = new QVBoxLayout(gridFrame);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);

    m_caption = new QLabel(QStringLiteral("People To Notify"), gridFrame);
    m_caption->setObjectName(QStringLiteral("TDBGrid1Caption"));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_caption->setAutoFillBackground(true);
    m_caption->setBackgroundRole(QPalette::Button);
    m_caption->setForegroundRole(QPalette::ButtonText);
    m_caption->setMargin(2);
    gridLayout->addWidget(m_caption);

    m_grid = new QTableView(gridFrame);
    m_grid->setObjectName(QStringLiteral("TDBGrid1"));
    m_grid->setModel(m_model);
    m_grid->setColumnHidden(PeopleModel::IdColumn, true);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Tab leaves the grid for the next control; inside an open cell it moves to the next cell.
    m_grid->setTabKeyNavigation(false);
    m_grid->setWordWrap(false);
    QHeaderView *rows = m_grid->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Interactive);
    rows->setDefaultAlignment(Qt::AlignCenter);
    QHeaderView *columns = m_grid->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    m_grid->setColumnWidth(PeopleModel::PersonColumn, twipsToPixels(PersonWidth, this));
    // The address takes the rest of the width: its own width beside the record selectors, a little
    // less when the vertical scroll bar shows.
    columns->setSectionResizeMode(PeopleModel::IpColumn, QHeaderView::Stretch);
    rows->setDefaultSectionSize(fontMetrics().height() + 8);
    // The record selectors take what the two columns leave of the grid's width.
    const int frame = 2 * m_grid->frameWidth();
    rows->setFixedWidth(
        std::max(12, twipsToPixels(GridWidth, this) - frame - twipsToPixels(PersonWidth + IpWidth, this)));
    m_grid->installEventFilter(this);
    gridLayout->addWidget(m_grid, 1);

    const auto button = [this](const char *name, const QString &text, int left) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        b->setGeometry(twipsRect(left, ButtonTop, ButtonWidth, ButtonHeight, this));
        return b;
    };
    m_cmdAdd = button("cmdAdd", QStringLiteral("ADD"), AddLeft);
    m_cmdDelete = button("cmdDelete", QStringLiteral("DELETE"), DeleteLeft);
    m_cmdDone = button("cmdDone", QStringLiteral("DONE"), DoneLeft);
    connect(m_cmdAdd, &QPushButton::clicked, this, &PeopleWindow::addContact);
    connect(m_cmdDelete, &QPushButton::clicked, this, &PeopleWindow::deleteCurrentContact);
    connect(m_cmdDone, &QPushButton::clicked, this, &PeopleWindow::finish);

    setTabOrder(m_cmdAdd, m_cmdDelete);
    setTabOrder(m_cmdDelete, m_cmdDone);
    setTabOrder(m_cmdDone, m_grid);
    m_cmdAdd->setFocus();
}

void PeopleWindow::addContact()
{
    commitPendingEdit();
    if (!m_model->addEmptyRow())
        return;
    m_grid->setFocus();
    if (!m_model->setRecordSource(PeopleSource::sortedSource()) || !m_model->refresh())
        return;
    // The empty name sorts first: the new contact is the top row, ready for its name.
    m_source->moveFirst();
    const QModelIndex cell = m_model->index(0, PeopleModel::PersonColumn);
    m_grid->setCurrentIndex(cell);
    m_grid->scrollTo(cell);
    m_grid->edit(cell);
}

void PeopleWindow::deleteCurrentContact()
{
    commitPendingEdit();
    if (!confirmChanges())
        return;
    const QModelIndex current = m_grid->currentIndex();
    // Without a current contact there is nothing to delete, and nothing to say about it.
    if (!current.isValid() || m_model->isNewRow(current.row()))
        return;
    m_model->removeRows(current.row(), 1);
}

void PeopleWindow::deleteSelectedRows()
{
    QList<int> rows;
    const QModelIndexList selected = m_grid->selectionModel()->selectedRows();
    for (const QModelIndex &index : selected) {
        if (!m_model->isNewRow(index.row()))
            rows << index.row();
    }
    if (rows.isEmpty() || !confirmChanges())
        return;
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (const int row : std::as_const(rows)) {
        if (!m_model->removeRows(row, 1))
            return;
    }
}

bool PeopleWindow::confirmChanges()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("CONFIRM"),
                    QStringLiteral("ARE SURE YOU WANT TO MAKE THESE CHANGES ?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void PeopleWindow::finish()
{
    const int failuresBefore = m_failureCount;
    commitPendingEdit();
    // A refused store keeps the window open with the typed text, so that nothing is lost.
    if (m_failureCount != failuresBefore)
        return;
    if (m_model->hasUnsaved() && !m_model->storeUnsaved())
        return;
    // Nothing added or changed since the window opened leaves no row to go to; that is no fault.
    m_source->goToLastModified();
    if (!m_model->refresh())
        return;
    if (m_model->currentRow() >= 0)
        m_grid->setCurrentIndex(m_model->index(m_model->currentRow(), PeopleModel::PersonColumn));
    hide();
}

void PeopleWindow::commitPendingEdit()
{
    const QModelIndex current = m_grid->currentIndex();
    if (QWidget *editor = current.isValid() ? m_grid->indexWidget(current) : nullptr)
        m_grid->itemDelegateForIndex(current)->setModelData(editor, m_model, current);
}

void PeopleWindow::collectFailure(const QString &message)
{
    ++m_failureCount;
    if (!m_failures.contains(message))
        m_failures << message;
    // Shown once the step that failed has finished, never from inside the grid's own editing.
    if (m_failures.size() == 1)
        QTimer::singleShot(0, this, &PeopleWindow::showFailures);
}

void PeopleWindow::showFailures()
{
    const QString text = m_failures.join(QLatin1String("\n\n"));
    m_failures.clear();
    if (!text.isEmpty())
        QMessageBox::warning(this, windowTitle(), text);
}

bool PeopleWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete &&
        !m_grid->selectionModel()->selectedRows().isEmpty()) {
        deleteSelectedRows();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The close box leaves the window the way DONE does.
void PeopleWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    finish();
}

// The People window: the contact grid with ADD, DELETE and DONE.
#include "ui/windows/peoplewindow.h"

#include "core/contacts/contactstore.h"
#include "ui/common/appicons.h"
#include "ui/common/shelllog.h"
#include "ui/common/twips.h"
#include "ui/common/windowrole.h"
#include "ui/windows/keypanel.h"
#include "ui/windows/peoplemodel.h"

#include <QAbstractProxyModel>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Layout in twips: the window's place, the grid with its caption, the columns and the buttons.
constexpr int WindowLeft = 3720;
constexpr int WindowTop = 2970;
constexpr int GridLeft = 120;
constexpr int GridTop = 240;
constexpr int GridWidth = 4695;
constexpr int GridHeight = 2415;
constexpr int GridRight = 150;
constexpr int GridToButtons = 225;
constexpr int PersonWidth = 2325;
constexpr int IpWidth = 1950;
constexpr int ButtonWidth = 1095;
constexpr int ButtonHeight = 495;
constexpr int ButtonGap = 705;
constexpr int ButtonsBottom = 165;

// The grid shows every row and every column but the ID. Left out rather than hidden, the ID is not
// read out by screen readers either; it stays in the model for storing. Rows are the model's rows, mapped by
// number alone: nothing is kept per row, however long the list.
class ShownColumns : public QAbstractProxyModel
{
public:
    using QAbstractProxyModel::QAbstractProxyModel;

    void setSourceModel(QAbstractItemModel *source) override
    {
        QAbstractProxyModel::setSourceModel(source);
        connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
                    if (bottomRight.column() < FirstShown)
                        return;
                    emit dataChanged(index(topLeft.row(), std::max(0, topLeft.column() - FirstShown)),
                                     index(bottomRight.row(), bottomRight.column() - FirstShown), roles);
                });
        connect(source, &QAbstractItemModel::headerDataChanged, this,
                [this](Qt::Orientation orientation, int first, int last) {
                    if (orientation == Qt::Vertical)
                        emit headerDataChanged(orientation, first, last);
                    else if (last >= FirstShown)
                        emit headerDataChanged(orientation, std::max(0, first - FirstShown),
                                               last - FirstShown);
                });
        connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex &, int first, int last) { beginInsertRows({}, first, last); });
        connect(source, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex &, int first, int last) { beginRemoveRows({}, first, last); });
        connect(source, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
        connect(source, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    }

    QModelIndex mapToSource(const QModelIndex &shown) const override
    {
        return shown.isValid() ? sourceModel()->index(shown.row(), shown.column() + FirstShown)
                               : QModelIndex();
    }
    QModelIndex mapFromSource(const QModelIndex &source) const override
    {
        return source.isValid() && source.column() >= FirstShown
                   ? index(source.row(), source.column() - FirstShown)
                   : QModelIndex();
    }
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override
    {
        return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
    }
    QModelIndex parent(const QModelIndex &) const override { return {}; }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : sourceModel()->rowCount();
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : PeopleModel::ColumnCount - FirstShown;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override
    {
        return sourceModel()->headerData(orientation == Qt::Horizontal ? section + FirstShown : section,
                                         orientation, role);
    }

private:
    static constexpr int FirstShown = PeopleModel::PersonColumn;
};

} // namespace

// A dialog of its parent: desktops keep it with the main window, without a task bar button of its own.
PeopleWindow::PeopleWindow(ContactStore *store, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_model(new PeopleModel(store, this)), m_shown(new ShownColumns(this))
{
    m_shown->setSourceModel(m_model);
    store->setParent(this);
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(tr("People"));
    setWindowIcon(bookIcon());
    setAccessibleWindowRole(this, QAccessible::Window);
    // Hiding this window must never end the program while the main window sits in the tray.
    setAttribute(Qt::WA_QuitOnClose, false);

    buildControls();
    connect(m_model, &PeopleModel::failed, this, &PeopleWindow::collectFailure);
    // Asked once the step that found it has finished, never from inside the grid's own editing.
    connect(m_model, &PeopleModel::editVanished, this,
            [this] { QTimer::singleShot(0, this, &PeopleWindow::askAboutVanishedEdits); });

    // The layout's size at the reference font is the window's first size and its smallest.
    layout()->activate();
    resize(minimumSizeHint().expandedTo(sizeHint()));
    placeOnScreen(this, WindowLeft, WindowTop);
}

PeopleWindow::~PeopleWindow()
{
    storeBeforeEnd();
    // An editor still open would store into the model when it loses the focus as the children go, after the
    // model has gone.
    m_grid->setModel(nullptr);
}

void PeopleWindow::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(twipsToPixels(GridLeft, this), twipsToPixels(GridTop, this),
                               twipsToPixels(GridRight, this), twipsToPixels(ButtonsBottom, this));
    const double growth = fontGrowth(this);

    // The grid's rectangle holds its caption bar and the table below it.
    auto *gridFrame = new QFrame(this);
    gridFrame->setObjectName(QStringLiteral("TDBGrid1Frame"));
    gridFrame->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    gridFrame->setMinimumSize(qRound(twipsToPixels(GridWidth, this) * growth),
                              qRound(twipsToPixels(GridHeight, this) * growth));
    auto *gridLayout = new QVBoxLayout(gridFrame);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    layout->addWidget(gridFrame, 1);
    layout->addSpacing(twipsToPixels(GridToButtons, this));

    m_caption = new QLabel(tr("&People To Notify"), gridFrame);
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
    m_grid->setAccessibleName(tr("People To Notify"));
    m_grid->setAccessibleDescription(tr("Your contacts, a name and an IP address each. Type into a cell to "
                                        "change it; the empty row at the bottom takes a new contact; Delete "
                                        "removes the selected rows."));
    m_caption->setBuddy(m_grid);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Tab leaves the grid for the next control; inside an open cell it moves to the next cell.
    m_grid->setTabKeyNavigation(false);
    m_grid->setWordWrap(false);
    // Set before the rows come: set later, the height is set, and told, for every row one by one.
    QHeaderView *rows = m_grid->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Interactive);
    rows->setDefaultAlignment(Qt::AlignCenter);
    rows->setDefaultSectionSize(fontMetrics().height() + 8);
    m_grid->setModel(m_shown);
    // The record selectors take what the two columns leave of the grid's width.
    const int frame = 2 * m_grid->frameWidth();
    rows->setFixedWidth(
        std::max(12, twipsToPixels(GridWidth, this) - frame - twipsToPixels(PersonWidth + IpWidth, this)));
    // The two columns share the width as their widths in twips do, or as the user last dragged them;
    // the address takes what is left.
    QHeaderView *columns = m_grid->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setSectionResizeMode(gridColumn(PeopleModel::IpColumn), QHeaderView::Stretch);
    m_personShare = double(PersonWidth) / (PersonWidth + IpWidth);
    connect(columns, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (column == gridColumn(PeopleModel::PersonColumn) && !m_sharingColumns &&
            m_grid->viewport()->width() > 0)
            m_personShare = std::clamp(double(width) / m_grid->viewport()->width(), 0.05, 0.95);
    });
    m_grid->installEventFilter(this);
    m_grid->viewport()->installEventFilter(this);
    // A drag or a click on the scroll bar goes by every row, counted.
    connect(m_grid->verticalScrollBar(), &QScrollBar::sliderPressed, m_model, &PeopleModel::ensureCounted);
    connect(m_grid->verticalScrollBar(), &QScrollBar::actionTriggered, m_model, &PeopleModel::ensureCounted);
    gridLayout->addWidget(m_grid, 1);

    const auto button = [this](const char *name, const QString &text, const QString &description) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAccessibleDescription(description);
        b->setAutoDefault(false);
        fitButton(b, ButtonWidth, ButtonHeight);
        return b;
    };
    m_cmdAdd =
        button("cmdAdd", tr("&ADD"), tr("Adds an empty contact at the top and starts typing its name."));
    m_cmdDelete = button("cmdDelete", tr("&DELETE"), tr("Deletes the current contact after asking."));
    m_cmdDone = button("cmdDone", tr("D&ONE"), tr("Stores the changes and closes this window."));
    connect(m_cmdAdd, &QPushButton::clicked, this, &PeopleWindow::addContact);
    connect(m_cmdDelete, &QPushButton::clicked, this, &PeopleWindow::deleteCurrentContact);
    connect(m_cmdDone, &QPushButton::clicked, this, &PeopleWindow::finish);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    for (QPushButton *b : {m_cmdAdd, m_cmdDelete, m_cmdDone}) {
        if (b != m_cmdAdd) {
            buttons->addSpacing(twipsToPixels(ButtonGap, this));
            buttons->addStretch(1);
        }
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    setTabOrder(m_cmdAdd, m_cmdDelete);
    setTabOrder(m_cmdDelete, m_cmdDone);
    setTabOrder(m_cmdDone, m_grid);
    m_cmdAdd->setFocus();
}

void PeopleWindow::showKeys(Verifier *verifier, const QString &ownFingerprint)
{
    if (m_keyPanel)
        return;
    m_keyPanel = new KeyPanel(verifier, ownFingerprint, this);
    // Under the grid, above the buttons.
    auto *box = static_cast<QVBoxLayout *>(layout());
    box->insertWidget(box->count() - 1, m_keyPanel);
    const auto follow = [this] {
        const QModelIndex current = m_grid->currentIndex();
        const int row = current.isValid() ? m_shown->mapToSource(current).row() : -1;
        if (row < 0 || m_model->isNewRow(row)) {
            m_keyPanel->showContact(QString(), QString());
            return;
        }
        m_keyPanel->showContact(m_model->index(row, PeopleModel::PersonColumn).data().toString(),
                                m_model->index(row, PeopleModel::IpColumn).data().toString());
    };
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, m_keyPanel, follow);
    connect(m_model, &QAbstractItemModel::dataChanged, m_keyPanel, follow);
    follow();
}

void PeopleWindow::shareColumns()
{
    const int width = m_grid->viewport()->width();
    if (width <= 0)
        return;
    m_sharingColumns = true;
    m_grid->setColumnWidth(gridColumn(PeopleModel::PersonColumn), qRound(width * m_personShare));
    m_sharingColumns = false;
}

QModelIndex PeopleWindow::gridIndex(int row, int column) const
{
    return m_shown->mapFromSource(m_model->index(row, column));
}

int PeopleWindow::gridColumn(int column) const
{
    // The empty line for a new contact is always there, so row 0 always is.
    return gridIndex(0, column).column();
}

void PeopleWindow::addContact()
{
    commitPendingEdit();
    if (!m_model->addEmptyRow())
        return;
    m_grid->setFocus();
    m_model->setOrder(ContactStore::Order::ByPerson);
    if (!m_model->refresh())
        return;
    // The empty name sorts first: the new contact is the top row, ready for its name.
    const QModelIndex cell = gridIndex(0, PeopleModel::PersonColumn);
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
    QMessageBox box(QMessageBox::Question, tr("CONFIRM"), tr("ARE SURE YOU WANT TO MAKE THESE CHANGES ?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void PeopleWindow::finish()
{
    if (m_ending)
        return;
    const int failuresBefore = m_failureCount;
    commitPendingEdit();
    askAboutVanishedEdits();
    // A refused store keeps the window open with the typed text, so that nothing is lost.
    if (m_failureCount != failuresBefore)
        return;
    if (m_model->hasUnsaved() && !m_model->storeUnsaved())
        return;
    askAboutVanishedEdits();
    if (m_failureCount != failuresBefore || m_model->hasUnsaved() || m_model->hasVanishedEdit())
        return;
    // Reading the file again puts the rows in its order; the contact last added or changed stays current,
    // to be there when the window is opened again. Without one, the first row is.
    if (!m_model->refresh())
        return;
    const int last = m_model->lastChangedRow();
    if (last >= 0 || m_model->contactCount() > 0) {
        const QModelIndex cell = gridIndex(std::max(last, 0), PeopleModel::PersonColumn);
        m_grid->setCurrentIndex(cell);
        m_grid->scrollTo(cell);
    }
    hide();
}

void PeopleWindow::storeBeforeEnd()
{
    if (m_ending)
        return;
    m_ending = true;
    // Leaving the cell stores it and closes the editor, which then cannot store again later.
    const QModelIndex current = m_grid->currentIndex();
    if (current.isValid() && m_grid->indexWidget(current))
        m_grid->setCurrentIndex(QModelIndex());
    if (m_model->hasUnsaved())
        m_model->storeUnsaved();
    while (m_model->hasVanishedEdit()) {
        const QHash<int, QString> edit = m_model->vanishedEdit();
        qCWarning(lcShell).noquote() << "not stored, the contact was deleted or changed by another program:"
                                     << edit.value(PeopleModel::PersonColumn)
                                     << edit.value(PeopleModel::IpColumn);
        m_model->settleVanishedEdit(false);
    }
}

// One question per contact that another program deleted or changed while it was being changed.
void PeopleWindow::askAboutVanishedEdits()
{
    if (m_asking || m_ending)
        return;
    m_asking = true;
    while (m_model->hasVanishedEdit()) {
        const QHash<int, QString> edit = m_model->vanishedEdit();
        const QString name = edit.value(PeopleModel::PersonColumn).trimmed().isEmpty()
                                 ? tr("(no name)")
                                 : QStringLiteral("\"%1\"").arg(edit.value(PeopleModel::PersonColumn));
        const QString question =
            m_model->vanishedEditWasChanged()
                ? tr("The contact %1 was changed by another program while you were changing it.\n\n"
                     "Keep what you typed as a new contact, or drop it?")
                : tr("The contact %1 was deleted by another program while you were changing it.\n\n"
                     "Keep what you typed as a new contact, or drop it?");
        QMessageBox box(QMessageBox::Warning, windowTitle(), question.arg(name),
                        QMessageBox::Save | QMessageBox::Discard, this);
        box.setObjectName(QStringLiteral("msgVanishedContact"));
        box.setTextFormat(Qt::PlainText);
        box.button(QMessageBox::Save)->setText(tr("&Keep as New Contact"));
        box.button(QMessageBox::Discard)->setText(tr("&Drop Changes"));
        // Escape or the close box loses nothing.
        box.setDefaultButton(QMessageBox::Save);
        box.setEscapeButton(QMessageBox::Save);
        const bool keep = box.exec() != QMessageBox::Discard;
        if (m_ending)
            break;
        m_model->settleVanishedEdit(keep);
    }
    m_asking = false;
}

void PeopleWindow::commitPendingEdit()
{
    const QModelIndex current = m_grid->currentIndex();
    if (QWidget *editor = current.isValid() ? m_grid->indexWidget(current) : nullptr)
        m_grid->itemDelegateForIndex(current)->setModelData(editor, m_shown, current);
}

void PeopleWindow::collectFailure(const QString &message)
{
    ++m_failureCount;
    if (m_ending) {
        qCWarning(lcShell).noquote() << message;
        return;
    }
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
    if (watched == m_grid->viewport() && event->type() == QEvent::Resize)
        shareColumns();
    // The first rows are shown at once; the others are counted once they are on screen.
    if (watched == m_grid->viewport() && event->type() == QEvent::Paint && !m_model->isCounted())
        QTimer::singleShot(0, m_model, &PeopleModel::countWhenShown);
    // Keys that move down through the rows (Ctrl+End, Page Down) go by every row, counted.
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_End || key == Qt::Key_PageDown || key == Qt::Key_Down)
            m_model->ensureCounted();
    }
    if (watched == m_grid && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete &&
        !m_grid->selectionModel()->selectedRows().isEmpty()) {
        deleteSelectedRows();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PeopleWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        finish();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The close box leaves the window the way DONE does.
void PeopleWindow::closeEvent(QCloseEvent *event)
{
    if (m_ending) {
        event->accept();
        return;
    }
    event->ignore();
    finish();
}

// The roster box: one line per present name, drawn so that no name can pass for more than it is.
#include "ui/windows/rosterview.h"

#include "core/net/safename.h"
#include "core/presence/rostermodule.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <array>
#include <functional>

// The names the box lists; only the rows that differ from the roster change.
class RosterListModel : public QAbstractListModel
{
    // Without this its texts would be looked up under QAbstractListModel's name.
    Q_DECLARE_TR_FUNCTIONS(RosterListModel)

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_names.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_names.size())
            return {};
        const QString &name = m_names.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return RosterView::displayText(name);
        case Qt::AccessibleTextRole:
            return RosterView::spokenText(name);
        case Qt::ToolTipRole:
            return toolTip(name);
        case Qt::UserRole:
            return name;
        default:
            return {};
        }
    }

    const QStringList &names() const { return m_names; }

    void setPersonLookup(std::function<QString(const QHostAddress &)> personOf)
    {
        m_personOf = std::move(personOf);
    }

    // How long the name is when it is cut, and which address it came from, with the contact who has it.
    QVariant toolTip(const QString &name) const
    {
        QStringList lines;
        if (name.size() > RosterView::DrawnLength)
            lines << tr("%n characters", nullptr, int(name.size()));
        QHostAddress sender = m_roster ? m_roster->sender(name) : QHostAddress();
        bool isIpv4 = false;
        const quint32 ipv4 = sender.toIPv4Address(&isIpv4);
        if (isIpv4)
            sender = QHostAddress(ipv4);
        if (!sender.isNull()) {
            const QString person = m_personOf ? m_personOf(sender) : QString();
            lines << (person.isEmpty()
                          ? tr("From %1").arg(sender.toString())
                          : tr("From %1, %2 in your list")
                                .arg(sender.toString(), safeLine(person, RosterView::DrawnLength)));
        }
        return lines.isEmpty() ? QVariant() : QVariant(lines.join(QLatin1Char('\n')));
    }

    // Follows the roster's occupied slots in slot order. Rows are known by the slot's serial, so finding what
    // changed compares numbers, never names; only the rows that changed are touched.
    void catchUp(const RosterModule *roster)
    {
        m_roster = roster;
        std::array<quint64, RosterModule::SlotCount> serials{};
        std::array<int, RosterModule::SlotCount> slotOfRow{};
        qsizetype count = 0;
        for (int slot = 1; roster && slot <= RosterModule::SlotCount; ++slot) {
            if (const quint64 serial = roster->slotSerial(slot)) {
                serials[std::size_t(count)] = serial;
                slotOfRow[std::size_t(count++)] = slot;
            }
        }
        const auto newSerial = [&](qsizetype row) { return serials[std::size_t(row)]; };
        const auto newName = [&](qsizetype row) { return roster->slot(slotOfRow[std::size_t(row)]); };

        // Rows before and after the part that changed keep their place and are not touched.
        qsizetype head = 0;
        while (head < m_serials.size() && head < count && m_serials.at(head) == newSerial(head))
            ++head;
        qsizetype tail = 0;
        while (tail < m_serials.size() - head && tail < count - head &&
               m_serials.at(m_serials.size() - 1 - tail) == newSerial(count - 1 - tail))
            ++tail;
        const int oldMiddle = int(m_serials.size() - head - tail);
        const int newMiddle = int(count - head - tail);
        const int same = std::min(oldMiddle, newMiddle);
        for (int i = 0; i < same; ++i) {
            m_serials[head + i] = newSerial(head + i);
            m_names[head + i] = newName(head + i);
        }
        if (same > 0)
            emit dataChanged(index(int(head)), index(int(head) + same - 1));
        if (oldMiddle > same) {
            beginRemoveRows(QModelIndex(), int(head) + same, int(head) + oldMiddle - 1);
            m_serials.remove(head + same, oldMiddle - same);
            m_names.remove(head + same, oldMiddle - same);
            endRemoveRows();
        } else if (newMiddle > same) {
            beginInsertRows(QModelIndex(), int(head) + same, int(head) + newMiddle - 1);
            for (int i = same; i < newMiddle; ++i) {
                m_serials.insert(head + i, newSerial(head + i));
                m_names.insert(head + i, newName(head + i));
            }
            endInsertRows();
        }
    }

private:
    const RosterModule *m_roster = nullptr;
    std::function<QString(const QHostAddress &)> m_personOf;
    QList<quint64> m_serials;
    QStringList m_names;
};

namespace {

// Lines as wide as the box, whatever the name's length, so that a long name is cut at the box's edge.
class LineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {1, QStyledItemDelegate::sizeHint(option, index).height()};
    }
};

} // namespace

RosterView::RosterView(QWidget *parent)
    : QListView(parent), m_model(new RosterListModel(this)), m_frame(new QTimer(this))
{
    setModel(m_model);
    setItemDelegate(new LineDelegate(this));
    setEditTriggers(NoEditTriggers);
    setSelectionMode(ExtendedSelection);
    setUniformItemSizes(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_frame->setSingleShot(true);
    m_frame->setInterval(FrameMs);
    connect(m_frame, &QTimer::timeout, this, &RosterView::catchUp);
    // Select All covers the names there are when it is chosen; a later change or another selection ends it.
    const auto partOnly = [this] {
        if (!m_selectingAll)
            m_wholeBoxSelected = false;
    };
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, partOnly);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, partOnly);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, partOnly);
}

void RosterView::setRoster(RosterModule *roster)
{
    if (m_roster)
        disconnect(m_roster, nullptr, this, nullptr);
    m_roster = roster;
    // The slots are read once per frame, however often they change.
    connect(m_roster, &RosterModule::changed, this, [this] {
        if (!m_frame->isActive())
            m_frame->start();
    });
    catchUp();
}

void RosterView::setPersonLookup(std::function<QString(const QHostAddress &)> personOf)
{
    m_model->setPersonLookup(std::move(personOf));
}

void RosterView::catchUp()
{
    m_model->catchUp(m_roster);
}

QStringList RosterView::names() const
{
    return m_model->names();
}

QString RosterView::toPlainText() const
{
    const QStringList &names = m_model->names();
    QString text = names.join(QLatin1Char('\n'));
    // As in the roster's own text, the free slot after the names counts as one more line.
    if (!names.isEmpty() && names.size() < RosterModule::SlotCount)
        text += QLatin1Char('\n');
    return text;
}

QString RosterView::selectedText() const
{
    QModelIndexList rows = selectionModel()->selectedRows();
    if (m_wholeBoxSelected || rows.size() == m_model->rowCount())
        return toPlainText();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QString text;
    for (const QModelIndex &row : rows)
        text += row.data(Qt::UserRole).toString() + QLatin1Char('\n');
    return text;
}

QString RosterView::displayText(const QString &name)
{
    return safeLine(name, DrawnLength);
}

QString RosterView::spokenText(const QString &name)
{
    // The key's leading space separates it from the marker; it is not part of the name.
    const QStringView plain =
        name.startsWith(QLatin1Char(' ')) ? QStringView(name).mid(1) : QStringView(name);
    return plainLine(plain, DrawnLength);
}

void RosterView::selectAll()
{
    m_selectingAll = true;
    QListView::selectAll();
    m_selectingAll = false;
    // Even with no name to select: copying then gives the empty roster.
    m_wholeBoxSelected = true;
}

void RosterView::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        copySelection();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void RosterView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copy = menu.addAction(tr("&Copy"), this, &RosterView::copySelection);
    copy->setEnabled(m_wholeBoxSelected || selectionModel()->hasSelection());
    menu.addSeparator();
    menu.addAction(tr("Select All"), this, &RosterView::selectAll);
    menu.exec(event->globalPos());
}

void RosterView::copySelection()
{
    if (m_wholeBoxSelected || selectionModel()->hasSelection())
        QApplication::clipboard()->setText(selectedText());
}

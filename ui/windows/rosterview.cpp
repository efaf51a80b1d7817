// The roster box: one line per present name, drawn so that no name can pass for more than it is.
#include "ui/windows/rosterview.h"

#include "core/net/safename.h"
#include "core/presence/rostermodule.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStaticText>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QTextDocument>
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
        case Qt::ToolTipRole: {
            const QString tip = whereFrom(name);
            return tip.isEmpty() ? QVariant() : QVariant(Qt::convertFromPlainText(tip));
        }
        // Screen readers hear where the name came from as the row's description, as plain words.
        case Qt::AccessibleDescriptionRole: {
            const QString tip = whereFrom(name);
            return tip.isEmpty() ? QVariant() : QVariant(tip);
        }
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

    // How long the name is when it is cut, and which address it came from, with the contact who has it, as
    // plain text. A tip is read as rich text when it looks like it, so the tip is made rich text from it
    // that shows the Person as typed.
    QString whereFrom(const QString &name) const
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
        return lines.join(QLatin1Char('\n'));
    }

    // A row's text as last drawn: cut to the width it was drawn at and laid out once, until its name, the
    // width or the font changes.
    struct DrawnLine
    {
        QStaticText text;
        int width = -1;
        int generation = -1;
    };
    DrawnLine &drawnLine(int row) const { return m_lines[row]; }

    // What one catching up did: rows from `first` on took other names (`changed` of them), then `removed`
    // rows went or `inserted` rows came right after those; the rows after that kept their names but moved.
    struct Change
    {
        int first = 0;
        int changed = 0;
        int removed = 0;
        int inserted = 0;
    };

    // Follows the roster's occupied slots in slot order. Rows are known by the slot's serial, so finding what
    // changed compares numbers, never names; only the rows that changed are touched.
    Change catchUp(const RosterModule *roster)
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
        // Every line that goes is kept before any row takes a name, so that names trading rows find theirs.
        for (int i = 0; i < oldMiddle; ++i)
            keepGone(m_names.at(head + i), m_lines.at(head + i));
        for (int i = 0; i < same; ++i) {
            m_serials[head + i] = newSerial(head + i);
            m_names[head + i] = newName(head + i);
            m_lines[head + i] = takeGone(m_names.at(head + i));
        }
        if (same > 0)
            emit dataChanged(index(int(head)), index(int(head) + same - 1));
        if (oldMiddle > same) {
            beginRemoveRows(QModelIndex(), int(head) + same, int(head) + oldMiddle - 1);
            m_serials.remove(head + same, oldMiddle - same);
            m_names.remove(head + same, oldMiddle - same);
            m_lines.remove(head + same, oldMiddle - same);
            endRemoveRows();
        } else if (newMiddle > same) {
            beginInsertRows(QModelIndex(), int(head) + same, int(head) + newMiddle - 1);
            for (int i = same; i < newMiddle; ++i) {
                m_serials.insert(head + i, newSerial(head + i));
                m_names.insert(head + i, newName(head + i));
                m_lines.insert(head + i, takeGone(m_names.at(head + i)));
            }
            endInsertRows();
        }
        return {int(head), same, std::max(0, oldMiddle - newMiddle), std::max(0, newMiddle - oldMiddle)};
    }

private:
    // The lines of names that went, by name: people mostly come back under the names they left with, and a
    // line found here is laid out again only if the width or the font changed meanwhile (see LineDelegate).
    void keepGone(const QString &name, const DrawnLine &line)
    {
        if (line.width < 0)
            return;
        if (m_gone.size() >= RosterModule::SlotCount)
            m_gone.clear();
        m_gone.insert(name, line);
    }
    DrawnLine takeGone(const QString &name)
    {
        const auto found = m_gone.constFind(name);
        if (found == m_gone.constEnd())
            return {};
        DrawnLine line = *found;
        m_gone.erase(found);
        return line;
    }

    const RosterModule *m_roster = nullptr;
    std::function<QString(const QHostAddress &)> m_personOf;
    QList<quint64> m_serials;
    QStringList m_names;
    mutable QList<DrawnLine> m_lines;
    QHash<QString, DrawnLine> m_gone;
};

// Draws a row as the style draws an item (background, selection, focus) with its text laid out once and kept:
// a frame repaints rows without shaping or cutting their names again. Every row is as high as one line of
// the font and as wide as the box, whatever the name's length, so a long name is cut at the box's edge.
class LineDelegate : public QStyledItemDelegate
{
public:
    LineDelegate(RosterListModel *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

    // The font or the style changed: every kept line and the row height are out of date.
    void forget()
    {
        ++m_generation;
        m_metrics.rowHeight = -1;
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {1, metrics(option).rowHeight};
    }
    // The row height once found, -1 before; found again after forget().
    int knownRowHeight() const { return m_metrics.rowHeight; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        const Metrics &m = metrics(option);
        QStyleOptionViewItem background = option;
        background.index = index;
        background.features &= ~QStyleOptionViewItem::HasDisplay;
        background.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

        const QRect textRect = option.rect.adjusted(m.textMargin, 0, -m.textMargin, 0);
        RosterListModel::DrawnLine &line = m_model->drawnLine(index.row());
        if (line.width != textRect.width() || line.generation != m_generation) {
            const QString text = RosterView::displayText(m_model->names().at(index.row()));
            line.text = QStaticText(option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
            line.text.setTextFormat(Qt::PlainText);
            QTextOption layout(Qt::AlignLeft);
            layout.setTextDirection(option.direction);
            layout.setWrapMode(QTextOption::NoWrap);
            line.text.setTextOption(layout);
            line.text.prepare(QTransform(), option.font);
            line.width = textRect.width();
            line.generation = m_generation;
        }
        QPalette::ColorGroup group =
            option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(option.state & QStyle::State_Active))
            group = QPalette::Inactive;
        painter->save();
        painter->setClipRect(textRect, Qt::IntersectClip);
        painter->setFont(option.font);
        painter->setPen(option.palette.color(
            group, option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawStaticText(
            QPointF(textRect.left(), textRect.top() + (textRect.height() - option.fontMetrics.height()) / 2),
            line.text);
        painter->restore();
    }

private:
    struct Metrics
    {
        int rowHeight = -1;
        int textMargin = 0;
    };
    // The style's height for an item of one line and its text margin, found once per font and style.
    const Metrics &metrics(const QStyleOptionViewItem &option) const
    {
        if (m_metrics.rowHeight >= 0)
            return m_metrics;
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        QStyleOptionViewItem probe = option;
        probe.features = QStyleOptionViewItem::HasDisplay;
        probe.text = QStringLiteral("Xg");
        m_metrics.rowHeight =
            style->sizeFromContents(QStyle::CT_ItemViewItem, &probe, QSize(), widget).height();
        m_metrics.textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        return m_metrics;
    }

    RosterListModel *m_model;
    int m_generation = 0;
    mutable Metrics m_metrics;
};

// A scroll bar that repaints only when what it shows changed: the list's layout sets its steps and range
// again at every change of the rows, mostly to what they were, and on the way to them.
class QuietScrollBar : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;

    // Between the two, changes are only noted; at the end the bar repaints when it looks different.
    void hold() { m_held = true; }
    void release()
    {
        m_held = false;
        if (look() != m_drawn)
            update();
    }

protected:
    void sliderChange(SliderChange change) override
    {
        if (change == SliderOrientationChange || (!m_held && look() != m_drawn))
            QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent *event) override
    {
        m_drawn = look();
        QScrollBar::paintEvent(event);
    }

private:
    struct Look
    {
        QRect handle;
        bool atMinimum = false, atMaximum = false, empty = false;
        bool operator!=(const Look &other) const
        {
            return handle != other.handle || atMinimum != other.atMinimum || atMaximum != other.atMaximum ||
                   empty != other.empty;
        }
    };
    Look look() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum(), minimum() == maximum()};
    }

    Look m_drawn;
    bool m_held = false;
};

RosterView::RosterView(QWidget *parent)
    : QListView(parent), m_model(new RosterListModel(this)), m_frame(new QTimer(this))
{
    setModel(m_model);
    setItemDelegate(m_delegate = new LineDelegate(m_model, this));
    setVerticalScrollBar(m_scrollBar = new QuietScrollBar(Qt::Vertical, this));
    setEditTriggers(NoEditTriggers);
    setSelectionMode(ExtendedSelection);
    setUniformItemSizes(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_frame->setSingleShot(true);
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
    // The slots are read once per frame, however often they change: a change after a quiet spell is shown
    // at the next turn of the event loop, in the same wake-up, and later ones at the next frame.
    connect(m_roster, &RosterModule::changed, this, [this] {
        if (!m_frame->isActive())
            m_frame->start(
                m_lastCatchUp.isValid() ? int(std::max<qint64>(0, FrameMs - m_lastCatchUp.elapsed())) : 0);
    });
    catchUp();
}

void RosterView::setPersonLookup(std::function<QString(const QHostAddress &)> personOf)
{
    m_model->setPersonLookup(std::move(personOf));
}

void RosterView::catchUp()
{
    m_lastCatchUp.start();
    // A layout asked for by something else (the font, the size) repaints the whole box, as it must.
    executeDelayedItemsLayout();
    const int before = m_model->rowCount();
    const int offset = verticalOffset();
    const RosterListModel::Change change = m_model->catchUp(m_roster);
    if ((change.removed == 0 && change.inserted == 0) || !isVisible())
        return;
    // The list lays out every row again after rows came or went and then repaints the whole box. Laid out
    // here with the box's updates held, the rows after the change are moved as drawn, and only the rows that
    // came and the room the moved ones left are painted.
    const bool held = viewport()->testAttribute(Qt::WA_UpdatesDisabled);
    viewport()->setAttribute(Qt::WA_UpdatesDisabled, true);
    executeDelayedItemsLayout();
    viewport()->setAttribute(Qt::WA_UpdatesDisabled, held);
    const int height = m_model->rowCount() > 0 ? rowHeight() : -1;
    if (height <= 0 || verticalOffset() != offset) {
        viewport()->update();
        return;
    }
    // Rows are as high as one another and follow one another from the scrolled-to offset; the rows from the
    // first that came or went to the end of the longer list move by the rows that came or went, and the room
    // they leave is painted.
    const int from = change.first + change.changed;
    const int to = std::max(before, m_model->rowCount());
    const QRect moving = QRect(0, from * height - offset, viewport()->width(), (to - from) * height)
                             .intersected(viewport()->rect());
    if (!moving.isEmpty())
        viewport()->scroll(0, (change.inserted - change.removed) * height, moving);
}

void RosterView::updateGeometries()
{
    m_scrollBar->hold();
    QListView::updateGeometries();
    // The box scrolls over room for every slot, whoever is listed, so that names coming and going leave the
    // scroll bar as it is.
    const int shown = std::max(1, viewport()->height() / std::max(1, rowHeight()));
    m_scrollBar->setRange(0, std::max(0, RosterModule::SlotCount - shown));
    m_scrollBar->setPageStep(shown);
    m_scrollBar->release();
}

// Asked at every change of the rows: the style is asked only when the font or the style changed.
int RosterView::rowHeight() const
{
    const int known = m_delegate->knownRowHeight();
    if (known >= 0)
        return known;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return m_delegate->sizeHint(option, {}).height();
}

void RosterView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_delegate->forget();
        scheduleDelayedItemsLayout();
    }
    QListView::changeEvent(event);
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
    if (!m_wholeBoxSelected && !selectionModel()->hasSelection())
        return;
    // The same bytes under both names a reader may ask for, so that no conversion of text touches them.
    const QByteArray text = selectedText().toUtf8();
    auto *data = new QMimeData;
    data->setData(QStringLiteral("text/plain"), text);
    data->setData(QStringLiteral("text/plain;charset=utf-8"), text);
    QApplication::clipboard()->setMimeData(data);
}

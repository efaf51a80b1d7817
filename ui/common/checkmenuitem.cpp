// What screen readers are told a checkable menu item is: a check box with its state, so that "not checked"
// is said as well as "checked".
#include "ui/common/checkmenuitem.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWindow>

namespace {

// Qt tells a checkable menu item as a plain menu item with a checked state that only appears when it is set:
// AT-SPI passes that on as a menu item, and screen readers then never say "not checked".
class CheckMenuItem : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    explicit CheckMenuItem(QAction *action) : m_action(action) {}

    bool isValid() const override { return m_action && menu(); }
    QObject *object() const override { return m_action; }
    QWindow *window() const override
    {
        const QMenu *owner = menu();
        return owner ? owner->window()->windowHandle() : nullptr;
    }

    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(menu()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        const QString name = withoutMnemonic(m_action->text());
        switch (t) {
        case QAccessible::Name:
            return name;
        case QAccessible::Description:
            return m_action->toolTip() != name ? m_action->toolTip() : QString();
        case QAccessible::Accelerator:
            if (!m_action->shortcut().isEmpty())
                return m_action->shortcut().toString(QKeySequence::NativeText);
            return QKeySequence::mnemonic(m_action->text()).toString(QKeySequence::NativeText);
        default:
            return QString();
        }
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        const QMenu *owner = menu();
        if (!owner)
            return QRect();
        const QRect place = owner->actionGeometry(m_action);
        return place.translated(owner->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::Role role() const override { return QAccessible::CheckBox; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        const QMenu *owner = menu();
        s.checkable = true;
        s.checked = m_action->isChecked();
        s.focusable = true;
        s.focused = owner && owner->activeAction() == m_action;
        s.invisible = !owner || !owner->isVisible() || !m_action->isVisible();
        s.disabled = !m_action->isEnabled();
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString &actionName) override
    {
        if (m_action && m_action->isEnabled() &&
            (actionName == toggleAction() || actionName == pressAction()))
            m_action->trigger();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // The menu it is in: the one on the screen when there is one (the same item may be in several).
    QMenu *menu() const
    {
        if (!m_action)
            return nullptr;
        QMenu *first = nullptr;
        for (QObject *object : m_action->associatedObjects()) {
            if (auto *candidate = qobject_cast<QMenu *>(object)) {
                if (candidate->isVisible())
                    return candidate;
                if (!first)
                    first = candidate;
            }
        }
        return first;
    }

    static QString withoutMnemonic(QString text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char('&'))
                text.remove(i, 1);
        }
        return text;
    }

    QPointer<QAction> m_action;
};

QAccessibleInterface *checkMenuItemFactory(const QString &className, QObject *object)
{
    auto *action = qobject_cast<QAction *>(object);
    if (className != QLatin1String("QAction") || !action || !action->isCheckable() || action->isSeparator() ||
        action->menu())
        return nullptr;
    bool inMenu = false;
    for (QObject *owner : action->associatedObjects())
        inMenu = inMenu || qobject_cast<QMenu *>(owner);
    if (!inMenu)
        return nullptr;
    // Menus say nothing when an item's state changes; a reader on the item hears it from here.
    QObject::connect(action, &QAction::toggled, action, [action] {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(action, changed);
        QAccessible::updateAccessibility(&event);
    });
    return new CheckMenuItem(action);
}

} // namespace

void readCheckableMenuItemsAsCheckBoxes()
{
    static const bool installed = [] {
        QAccessible::installFactory(checkMenuItemFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

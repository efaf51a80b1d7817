// What screen readers are told a top-level window is: a window or a dialog, not a filler.
#include "ui/common/windowrole.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {
const char *const RoleProperty = "tavrinAccessibleRole";

// Qt describes a plain top-level QWidget as a client area, which AT-SPI passes on as a filler.
QAccessibleInterface *windowWithRole(const QString &, QObject *object)
{
    const QVariant role = object ? object->property(RoleProperty) : QVariant();
    auto *widget = qobject_cast<QWidget *>(object);
    if (!role.isValid() || !widget || !widget->isWindow())
        return nullptr;
    return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
}
} // namespace

void setAccessibleWindowRole(QWidget *window, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(windowWithRole);
        return true;
    }();
    Q_UNUSED(installed);
    window->setProperty(RoleProperty, int(role));
}

// What screen readers are told a top-level window is: a window or a dialog, not a filler.
#pragma once

#include <QAccessible>

class QWidget;

// Makes assistive technology see this window with the role; call it once, in the window's constructor.
void setAccessibleWindowRole(QWidget *window, QAccessible::Role role);

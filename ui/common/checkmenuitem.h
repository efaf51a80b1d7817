// What screen readers are told a checkable menu item is: a check box with its state, so that "not checked"
// is said as well as "checked".
#pragma once

// From then on every checkable item of a menu reaches assistive technology as a check box; call it before the
// first menu is shown.
void readCheckableMenuItemsAsCheckBoxes();

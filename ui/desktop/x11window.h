// What Qt leaves behind on an X11 window between showings: the state it asks the window manager to map it in.
#pragma once

class QWindow;

namespace X11Window {

// Qt keeps WM_HINTS at "iconic" once it minimized a window itself, even after the window manager restored it;
// a window shown again from the tray would then be mapped minimized by a window manager that reads the hint.
// Makes the hint "normal" for the next map. Does nothing off X11 or before the window has a handle.
void askToBeMappedNormal(QWindow *window);

} // namespace X11Window

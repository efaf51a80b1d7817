// Keeps a top-level window inside the free area of its screen (the screen less its panels).
#pragma once

class QWidget;

// Fits the window now: made smaller where its layout allows when it is larger than the free area, then moved
// in where it sticks out. The window manager's frame counts once it is known; before, room for one is left.
void fitOnScreen(QWidget *window);

// Fits the window each time it is shown, and again once it is on the screen with its frame.
void keepOnScreen(QWidget *window);

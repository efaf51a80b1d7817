// Puts a window's remembered place back on the screens there are now, even when they shrank or went.
#pragma once

#include <QList>
#include <QRect>

// The remembered frame moved, as little as it takes, into the available area of the screen it overlaps
// most (the first one when it overlaps none); a frame larger than that area keeps its top left corner in it.
QRect fitOnScreens(const QRect &frame, const QList<QRect> &availableAreas);

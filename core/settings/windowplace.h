// Puts a window's remembered place back on the screens there are now, even when they shrank or went.
#pragma once

#include <QList>
#include <QRect>

// The largest coordinate and size a remembered place keeps: beyond what any window or desktop can have,
// and small enough that sums of a few of them cannot overflow.
constexpr int PlaceLimit = 1 << 24;

// The place with its corner within ±PlaceLimit and its size within 1 to PlaceLimit; empty when it has no
// size at all. Reads the corners only, so a place with any coordinates can be given.
QRect clampedPlace(const QRect &place);

// The remembered frame moved, as little as it takes, into the available area of the screen it overlaps
// most (the first one when it overlaps none); a frame larger than that area keeps its top left corner in it.
// The frame is clamped first.
QRect fitOnScreens(const QRect &frame, const QList<QRect> &availableAreas);

// Puts a window's remembered place back on the screens there are now, even when they shrank or went.
#include "core/settings/windowplace.h"

#include <algorithm>

QRect clampedPlace(const QRect &place)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    // Width and height are computed from the corners in 64 bits. With left = INT_MIN and right =
    // INT_MAX, the width is 2^32, which would overflow an int; the result is then capped at
    // PlaceLimit.
    place.getCoords(&left, &top, &right, &bottom);
    const qint64 width = qint64(right) - left + 1;
    const qint64 height = qint64(bottom) - top + 1;
    // A zero-size or inverted rectangle gives an empty QRect.
    if (width <= 0 || height <= 0)
        return QRect();
    return QRect(std::clamp(left, -PlaceLimit, PlaceLimit), std::clamp(top, -PlaceLimit, PlaceLimit),
                 int(std::min<qint64>(width, PlaceLimit)), int(std::min<qint64>(height, PlaceLimit)));
}

QRect fitOnScreens(const QRect &place, const QList<QRect> &availableAreas)
{
    const QRect frame = clampedPlace(place);
    if (availableAreas.isEmpty() || frame.isEmpty())
        return frame;
    // If no area overlaps the frame, bestOverlap stays 0 and the first area is kept.
    QRect area = availableAreas.first();
    qint64 bestOverlap = 0;
    for (const QRect &candidate : availableAreas) {
        // The candidate is clamped too, so the overlap's width times height, at most 2^48, fits in
        // qint64.
        const QRect overlap = clampedPlace(candidate).intersected(frame);
        const qint64 size = qint64(overlap.width()) * overlap.height();
        if (size > bestOverlap) {
            bestOverlap = size;
            area = candidate;
        }
    }
    area = clampedPlace(area);
    QRect fitted = frame;
    // The min keeps the right edge inside the area, and the max keeps the left edge inside it. For
    // an area spanning 0–1919 with the frame at left 1800: a frame 400 wide moves to 1520, and one
    // 2000 wide gets min −80, then max 0.
    fitted.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
    fitted.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    return fitted;
}

// Keeps a top-level window inside the free area of its screen (the screen less its panels).
#include "ui/common/screenfit.h"

#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// The frame the window manager puts around the window; before it is known, a caption of two lines of text
// and thin borders.
QMargins frameOf(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    const QMargins known = handle ? handle->frameMargins() : QMargins();
    if (!known.isNull())
        return known;
    const int line = window->fontMetrics().height();
    const int border = std::max(1, line / 4);
    return QMargins(border, 2 * line, border, border);
}

class ScreenKeeper : public QObject
{
public:
    explicit ScreenKeeper(QWidget *window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show) {
            fitOnScreen(m_window);
            // Shown, the window is mapped with the frame that it has from then on.
            if (QWindow *handle = m_window->windowHandle(); handle && handle != m_handle) {
                if (m_handle)
                    m_handle->removeEventFilter(this);
                m_handle = handle;
                handle->installEventFilter(this);
            }
            m_waitingForFrame = true;
        } else if (watched == m_handle && event->type() == QEvent::Expose && m_waitingForFrame &&
                   m_window->isVisible()) {
            m_waitingForFrame = false;
            fitOnScreen(m_window);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_window;
    QPointer<QWindow> m_handle;
    bool m_waitingForFrame = false;
};

} // namespace

void fitOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    const QMargins frame = frameOf(window);
    const QSize room = free.size() - QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    QSize size = window->size();
    if (size.width() > room.width() || size.height() > room.height()) {
        size = size.boundedTo(room).expandedTo(window->minimumSize());
        // Text that wraps takes more lines in a narrower window.
        if (const QLayout *layout = window->layout(); layout && layout->hasHeightForWidth())
            size.setHeight(
                std::max(size.height(), std::min(room.height(), layout->totalHeightForWidth(size.width()))));
        window->resize(size);
        size = window->size();
    }
    // A top-level window's place is its frame's.
    const QSize outer = size + QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QPoint place(
        std::clamp(window->x(), free.left(), std::max(free.left(), free.right() + 1 - outer.width())),
        std::clamp(window->y(), free.top(), std::max(free.top(), free.bottom() + 1 - outer.height())));
    if (place != window->pos())
        window->move(place);
}

void keepOnScreen(QWidget *window)
{
    new ScreenKeeper(window);
}

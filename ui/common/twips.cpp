// Layouts given in twips (1440 per inch): pixels, places on the screen and sizes that grow with the text.
#include "ui/common/twips.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontInfo>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <QtMath>

#include <algorithm>

namespace {

// The point size that counts as no growth: a 12-point font gives fontGrowth 12 / 9 = 1.33, and an
// 8-point font gives 1.
constexpr double ReferencePoints = 9.0;

// Keeps a button at its fitted size as its font and style change.
class ButtonFitter : public QObject
{
public:
    // Parented to the button, so it is deleted with it; it fits once at once and then on each font
    // or style change.
    ButtonFitter(QAbstractButton *button, int width, int height)
        : QObject(button), m_button(button), m_width(width), m_height(height)
    {
        button->installEventFilter(this);
        fit();
    }

    // It only watches, and never swallows an event: each one goes on to the base class, whatever
    // its type.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_button) {
            switch (event->type()) {
            case QEvent::FontChange:
            case QEvent::StyleChange:
                fit();
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

    void fit()
    {
        // Each axis takes the larger of the twips size and the text's room, so a 9-point button
        // keeps its layout size and a larger font widens it.
        const QSize wanted = twipsSize(m_width, m_height, m_button).expandedTo(buttonTextRoom(m_button));
        // Only a changed size is set again, so an unchanged fit leaves the button's constraints
        // alone.
        if (m_button->minimumSize() != wanted || m_button->maximumSize() != wanted)
            m_button->setFixedSize(wanted);
    }

private:
    QAbstractButton *m_button;
    int m_width;
    int m_height;
};

} // namespace

// Uses the horizontal logical DPI for both axes; at 96 DPI, 1440 twips gives 96 pixels and 100
// twips gives 6.67, which rounds to 7.
int twipsToPixels(int twips, const QWidget *widget)
{
    return qRound(twips * widget->logicalDpiX() / 1440.0);
}

// Each value is rounded on its own, so the right edge can differ by a pixel from converting left
// plus width in one step.
QRect twipsRect(int left, int top, int width, int height, const QWidget *widget)
{
    return QRect(twipsToPixels(left, widget), twipsToPixels(top, widget), twipsToPixels(width, widget),
                 twipsToPixels(height, widget));
}

QSize twipsSize(int width, int height, const QWidget *widget)
{
    return QSize(twipsToPixels(width, widget), twipsToPixels(height, widget));
}

double fontGrowth(const QWidget *widget)
{
    return std::max(1.0, QFontInfo(widget->font()).pointSizeF() / ReferencePoints);
}

// The style's frame is what a 1000 by 1000 button loses to its contents rect: contents of 990 by
// 992 leave a frame of 10 by 8.
QSize buttonTextRoom(const QAbstractButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    // The style's frame and margins around the contents, measured on a roomy button.
    option.rect = QRect(0, 0, 1000, 1000);
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QSize frame = option.rect.size() - contents.size();
    const QFontMetrics metrics = button->fontMetrics();
    // Measured with the mnemonic shown, so an ampersand takes no width.
    QSize text = metrics.size(Qt::TextShowMnemonic, button->text());
    if (!button->icon().isNull())
        text += QSize(button->iconSize().width() + metrics.averageCharWidth(), 0);
    // One average character width of air goes on each side horizontally, but only once vertically.
    const int air = metrics.averageCharWidth();
    return QSize(text.width() + frame.width() + 2 * air, text.height() + frame.height() + air);
}

void fitButton(QAbstractButton *button, int width, int height)
{
    new ButtonFitter(button, width, height);
}

// Clamped on each axis: with a free area from 0 to 1919 and an outer width of 500, x may reach
// 1420 at most. A window wider than the area stays at the area's left.
void placeOnScreen(QWidget *window, int left, int top)
{
    QPoint place(twipsToPixels(left, window), twipsToPixels(top, window));
    const QScreen *screen = window->screen();
    if (screen) {
        const QRect free = screen->availableGeometry();
        // The frame is not known before the window is shown: allow for a caption bar of two lines of text.
        const QSize outer = window->frameGeometry().size().expandedTo(
            window->size() + QSize(0, 2 * window->fontMetrics().height()));
        place.setX(
            std::clamp(place.x(), free.left(), std::max(free.left(), free.right() + 1 - outer.width())));
        place.setY(
            std::clamp(place.y(), free.top(), std::max(free.top(), free.bottom() + 1 - outer.height())));
    }
    window->move(place);
}

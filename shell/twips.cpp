// Window layouts are given in twips (1440 per inch); these turn them into pixels for a widget's screen.
#include "shell/twips.h"

#include <QWidget>
#include <QtMath>

int twipsToPixels(int twips, const QWidget *widget)
{
    return qRound(twips * widget->logicalDpiX() / 1440.0);
}

QRect twipsRect(int left, int top, int width, int height, const QWidget *widget)
{
    return QRect(twipsToPixels(left, widget), twipsToPixels(top, widget), twipsToPixels(width, widget),
                 twipsToPixels(height, widget));
}

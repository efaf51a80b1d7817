// Layouts given in twips (1440 per inch): pixels, places on the screen and sizes that grow with the text.
#pragma once

#include <QRect>

class QAbstractButton;
class QWidget;

int twipsToPixels(int twips, const QWidget *widget);
QRect twipsRect(int left, int top, int width, int height, const QWidget *widget);
QSize twipsSize(int width, int height, const QWidget *widget);

// How much larger than the layouts' reference font of 9 points the widget's font is; never below 1.
double fontGrowth(const QWidget *widget);

// Gives the button the size in twips, or more where its text needs more room; again whenever its font or
// style changes.
void fitButton(QAbstractButton *button, int width, int height);

// The room the button's text needs in it, with a little air on either side.
QSize buttonTextRoom(const QAbstractButton *button);

// Moves the window to the place in twips, pulled back inside the screen's free area where it would stick out.
void placeOnScreen(QWidget *window, int left, int top);

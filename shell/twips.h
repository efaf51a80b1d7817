// Window layouts are given in twips (1440 per inch); these turn them into pixels for a widget's screen.
#pragma once

#include <QRect>

class QWidget;

int twipsToPixels(int twips, const QWidget *widget);
QRect twipsRect(int left, int top, int width, int height, const QWidget *widget);

// The program's pictures: the desk telephone (program, main window, tray) and the open book (People).
#pragma once

#include <QIcon>
#include <QImage>

// Under the desktop entry's name (QGuiApplication::desktopFileName()) where the icon theme has it installed,
// so that panels can draw it from the theme by name; else the program's own drawing, with no name.
QIcon telephoneIcon();
// The name of the installed telephone in the icon theme, or an empty text when it is not installed.
QString installedTelephoneName();
// The telephone as one picture in the resources, for services that take pixels rather than a name.
QImage telephoneImage();
// The telephone as pictures drawn beforehand at the sizes window managers show, cheap to hand over at start.
QIcon telephoneWindowIcon();
QIcon bookIcon();

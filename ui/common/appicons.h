// The program's pictures: the desk telephone (program, main window, tray) and the open book (People).
#pragma once

#include <QIcon>

QIcon telephoneIcon();
// The telephone as pictures drawn beforehand at the sizes window managers show, cheap to hand over at start.
QIcon telephoneWindowIcon();
QIcon bookIcon();

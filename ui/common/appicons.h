// The program's pictures: the desk telephone (program, main window, tray) and the open book (People).
#pragma once

#include <QIcon>

QIcon telephoneIcon();
QIcon bookIcon();

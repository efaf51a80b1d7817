// The program's pictures: the desk telephone (program, main window, tray) and the open book (People).
#include "shell/appicons.h"

QIcon telephoneIcon()
{
    return QIcon(QStringLiteral(":/icons/telephone.svg"));
}

QIcon bookIcon()
{
    return QIcon(QStringLiteral(":/icons/book.svg"));
}

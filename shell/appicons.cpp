// The program's pictures: the desk telephone (program, main window, tray) and the open book (People).
#include "shell/appicons.h"

// Each picture is read once and shared, so that its drawings at every size are made once and kept.
QIcon telephoneIcon()
{
    static const QIcon icon(QStringLiteral(":/icons/telephone.svg"));
    return icon;
}

QIcon bookIcon()
{
    static const QIcon icon(QStringLiteral(":/icons/book.svg"));
    return icon;
}

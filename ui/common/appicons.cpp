// The program's pictures: the desk telephone (program, main window, tray) and the open book (People).
#include "ui/common/appicons.h"

#include <QGuiApplication>

// Each picture is read once and shared, so that its drawings at every size are made once and kept.
QIcon telephoneIcon()
{
    static const QIcon picture(QStringLiteral(":/icons/telephone.svg"));
    const QString name = installedTelephoneName();
    return name.isEmpty() ? picture : QIcon::fromTheme(name);
}

QString installedTelephoneName()
{
    const QString name = QGuiApplication::desktopFileName();
    return !name.isEmpty() && QIcon::hasThemeIcon(name) ? name : QString();
}

QImage telephoneImage()
{
    static const QImage picture(QStringLiteral(":/icons/telephone-48.png"));
    return picture;
}

QIcon telephoneWindowIcon()
{
    static const QIcon icon = [] {
        QIcon pictures;
        for (int size : {16, 24, 32, 48, 64})
            pictures.addFile(QStringLiteral(":/icons/telephone-%1.png").arg(size), QSize(size, size));
        return pictures;
    }();
    return icon;
}

QIcon bookIcon()
{
    static const QIcon picture(QStringLiteral(":/icons/book.svg"));
    return picture;
}

// Yardstick for starting: the least a Qt Widgets program does to put a window of the main window's size up.
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(320, 240);
    window.show();
    return app.exec();
}

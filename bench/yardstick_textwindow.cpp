// Yardstick for starting: a bare Qt Widgets window that shows one line of text, so it loads the fonts as any
// window with words does.
#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Say Hello"));
    window.setWindowTitle(QStringLiteral("Window with text"));
    window.resize(320, 240);
    window.show();
    return app.exec();
}

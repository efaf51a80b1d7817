// Yardstick for a roster on screen: a QLabel that lists the names heard on the port, one per line.
// Usage: yardstick_labelroster --port N
#include "yardstick_names.h"

#include <QApplication>
#include <QLabel>
#include <QStringList>

int main(int argc, char **argv)
{
    const quint16 port = portArgument(argc, argv);
    QApplication app(argc, argv);
    QLabel window;
    window.setWindowTitle(QStringLiteral("Roster label"));
    window.setTextFormat(Qt::PlainText);
    window.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    window.resize(320, 400);
    QStringList names;
    NameListener listener(port, [&](const QString &name, bool hello) {
        const bool listed = names.contains(name);
        if (hello && !listed && names.size() < 20)
            names << name;
        else if (!hello && listed)
            names.removeOne(name);
        else
            return;
        window.setText(names.join(QLatin1Char('\n')));
    });
    window.show();
    return app.exec();
}

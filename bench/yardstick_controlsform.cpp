// Yardstick for a roster on screen: the program's own controls laid out as its window, with none of its
// logic; the names heard on the port go straight into the roster the box follows.
// Usage: yardstick_controlsform --port N
#include "yardstick_names.h"

#include "core/presence/rostermodule.h"
#include "ui/windows/rosterview.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

int main(int argc, char **argv)
{
    const quint16 port = portArgument(argc, argv);
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Controls form"));
    window.menuBar()->addMenu(QStringLiteral("&Notify List"));
    window.menuBar()->addMenu(QStringLiteral("&Options"));
    window.menuBar()->addMenu(QStringLiteral("&Help"));
    auto *client = new QWidget(&window);
    window.setCentralWidget(client);
    auto *content = new QVBoxLayout(client);
    auto *entry = new QLineEdit(client);
    entry->hide();
    content->addWidget(entry);
    RosterModule roster;
    auto *box = new RosterView(client);
    box->setMinimumSize(300, 120);
    box->setRoster(&roster);
    content->addWidget(box, 1);
    auto *buttons = new QHBoxLayout;
    for (const char *text : {"&Say Hello", "O&K", "E&xit"})
        buttons->addWidget(new QPushButton(QString::fromLatin1(text), client));
    content->addLayout(buttons);
    NameListener listener(port, [&](const QString &name, bool hello) {
        if (hello)
            roster.addName(name);
        else
            roster.removeName(name);
    });
    window.show();
    return app.exec();
}

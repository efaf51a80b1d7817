// The Help window: an editable help text on yellow and an OK button that hides the window.
#include "ui/windows/helpwindow.h"

#include "ui/common/windowrole.h"

#include "ui/common/twips.h"
#include "ui/windows/helptext.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Layout in twips (1440 per inch): the window's place, its client area and its two controls.
constexpr int WindowLeft = 2820;
constexpr int WindowTop = 3120;
constexpr int WindowWidth = 6720;
constexpr int TextTop = 120;
constexpr int TextWidth = 6615;
constexpr int TextHeight = 2535;
constexpr int OkLeft = 2760;
constexpr int OkTop = 2760;
constexpr int OkWidth = 1335;
constexpr int OkHeight = 375;
constexpr int OkBottom = 195;

} // namespace

// A dialog of its parent: desktops keep it with the main window, without a task bar button of its own.
HelpWindow::HelpWindow(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      m_text(new QPlainTextEdit(this)), m_ok(new QPushButton(tr("&OK"), this))
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(tr("Help"));
    // Closing the help must never end the program while the main window sits in the tray.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAccessibleWindowRole(this, QAccessible::Window);

    m_text->setObjectName(QStringLiteral("Text1"));
    m_text->setAccessibleName(tr("Help"));
    m_text->setAccessibleDescription(tr("How to use the program. You may add your own notes here."));
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setTabChangesFocus(true);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::Base, QColor(255, 255, 0));
    palette.setColor(QPalette::Text, Qt::black);
    m_text->setPalette(palette);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(9.75);
    m_text->setFont(font);
    QString text = helpText();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_text->setPlainText(text);

    m_ok->setObjectName(QStringLiteral("cmdOk"));
    m_ok->setAccessibleDescription(tr("Closes the help."));
    m_ok->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &QWidget::hide);

    // At the first size the controls sit at their places in twips; a larger window gives the text box
    // the extra room and keeps OK below it, half the extra width further right.
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, twipsToPixels(TextTop, this), twipsToPixels(WindowWidth - TextWidth, this),
                               twipsToPixels(OkBottom, this));
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_text->setMinimumSize(twipsSize(TextWidth, TextHeight, this));
    layout->addWidget(m_text, 1);
    layout->addSpacing(twipsToPixels(OkTop - TextTop - TextHeight, this));
    fitButton(m_ok, OkWidth, OkHeight);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    // OK sits a little right of the middle: its room on the left is this much larger than on the right.
    row->addSpacing(twipsToPixels(OkLeft - (TextWidth - OkLeft - OkWidth), this));
    row->addStretch(1);
    row->addWidget(m_ok);
    row->addStretch(1);
    layout->addLayout(row);

    setTabOrder(m_text, m_ok);
    m_text->setFocus();

    layout->activate();
    resize(minimumSizeHint().expandedTo(sizeHint()));
    placeOnScreen(this, WindowLeft, WindowTop);
}

// The help has no icon of its own: the window manager shows its usual one, not the program's. Qt gives every
// window the program's icon whenever one is made or the program's icon changes, so it is taken off again.
bool HelpWindow::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::WinIdChange:
    case QEvent::ApplicationWindowIconChange:
        if (QWindow *window = windowHandle(); window && !window->icon().isNull())
            window->setIcon(QIcon());
        break;
    default:
        break;
    }
    return handled;
}

void HelpWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The Help window: an editable help text on yellow and an OK button that hides the window.
#include "shell/helpwindow.h"

#include "shell/helptext.h"
#include "shell/twips.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Layout in twips (1440 per inch): the window's client area and its two controls.
constexpr int WindowLeft = 2820;
constexpr int WindowTop = 3120;
constexpr int WindowWidth = 6720;
constexpr int WindowHeight = 3330;
constexpr int TextLeft = 0;
constexpr int TextTop = 120;
constexpr int TextWidth = 6615;
constexpr int TextHeight = 2535;
constexpr int OkLeft = 2760;
constexpr int OkTop = 2760;
constexpr int OkWidth = 1335;
constexpr int OkHeight = 375;

} // namespace

HelpWindow::HelpWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      m_text(new QPlainTextEdit(this)), m_ok(new QPushButton(QStringLiteral("OK"), this))
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Help"));
    // Closing the help must never end the program while the main window sits in the tray.
    setAttribute(Qt::WA_QuitOnClose, false);

    m_text->setObjectName(QStringLiteral("Text1"));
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
    m_ok->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &QWidget::hide);

    setTabOrder(m_text, m_ok);
    m_text->setFocus();

    m_text->setGeometry(twipsRect(TextLeft, TextTop, TextWidth, TextHeight, this));
    m_ok->setGeometry(twipsRect(OkLeft, OkTop, OkWidth, OkHeight, this));
    setGeometry(twipsRect(WindowLeft, WindowTop, WindowWidth, WindowHeight, this));
}

// At the first size the controls sit where the layout puts them; a larger window (maximized) grows the
// text box and keeps the button centred under it.
void HelpWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QRect window = twipsRect(WindowLeft, WindowTop, WindowWidth, WindowHeight, this);
    const QRect text = twipsRect(TextLeft, TextTop, TextWidth, TextHeight, this);
    const QRect ok = twipsRect(OkLeft, OkTop, OkWidth, OkHeight, this);
    const QSize growth = size() - window.size();

    m_text->setGeometry(text.adjusted(0, 0, growth.width(), growth.height()));
    m_ok->move(ok.topLeft() + QPoint(growth.width() / 2, growth.height()));
}

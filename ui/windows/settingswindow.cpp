// The Settings window: Alert Me, the presence options, notifications, what keeps the list of who is present
// true and what happens at start, each kept as soon as it is changed.
#include "ui/windows/settingswindow.h"

#include "core/settings/settings.h"
#include "ui/common/windowrole.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// A dialog of its parent: desktops keep it with the main window, without a task bar button of its own.
SettingsWindow::SettingsWindow(Settings *settings, QAction *alertAction, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmSettings"));
    // Window lists and switchers show this caption alone, away from the main window's.
    setWindowTitle(tr("Settings — TAVRIN"));
    setAccessibleWindowRole(this, QAccessible::Dialog);
    // Hiding this window must never end the program while the main window sits in the tray.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto *outer = new QVBoxLayout(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrOptions"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes to the options themselves, and the area follows it to the one with the focus.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_content = new QWidget(m_scroll);
    m_groups = new QVBoxLayout(m_content);
    m_groups->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll, 1);

    QVBoxLayout *told = addGroup("grpComeAndGo", tr("When friends come and go"),
                                 tr("How TAVRIN tells you that someone came or went."));
    QCheckBox *alert =
        addBox(told, "chkAlertMe", tr("&Alert Me: bring the window back"), alertAction->isChecked());
    connect(alert, &QCheckBox::toggled, alertAction, &QAction::setChecked);
    connect(alertAction, &QAction::toggled, alert, &QCheckBox::setChecked);
    QCheckBox *notify =
        addBox(told, "chkNotifications", tr("Show desktop no&tifications"), settings->notifications());
    connect(notify, &QCheckBox::toggled, settings, &Settings::setNotifications);
    connect(settings, &Settings::notificationsChanged, notify, &QCheckBox::setChecked);

    QVBoxLayout *truth =
        addGroup("grpKeepTrue", tr("Keep the list of who is present true"),
                 tr("Who is present is known only from hellos and goodbyes. These options send them for "
                    "you as you come and go, and choose whose count."));
    const auto follow = [&](const char *objectName, const QString &text, const QString &note, bool checked,
                            auto setter, auto changed) {
        QCheckBox *box = addBox(truth, objectName, text, checked, note);
        connect(box, &QCheckBox::toggled, settings, setter);
        connect(settings, changed, box, &QCheckBox::setChecked);
        return box;
    };
    follow("chkAnswerHellos", tr("A&nswer hellos"),
           tr("Friends who start TAVRIN after you then see you too."), settings->answerHellos(),
           &Settings::setAnswerHellos, &Settings::answerHellosChanged);
    follow("chkLeaveAsleep", tr("Say goodbye while the computer &sleeps"),
           tr("And hello again when it wakes or its network comes back."), settings->leaveWhileAsleep(),
           &Settings::setLeaveWhileAsleep, &Settings::leaveWhileAsleepChanged);
    follow("chkLeaveLocked", tr("Leave while the scr&een is locked"),
           tr("Goodbye when the screen locks, hello when it is unlocked."), settings->leaveWhileLocked(),
           &Settings::setLeaveWhileLocked, &Settings::leaveWhileLockedChanged);

    // The interval sits on the line of its box; the note goes below both.
    const QString freshNote =
        tr("Names that repeated their hellos and then fall silent leave your list, as if they had said "
           "goodbye.");
    QCheckBox *fresh = follow("chkKeepFresh", tr("&Keep presence fresh: say hello again every"), freshNote,
                              settings->keepFresh(), &Settings::setKeepFresh, &Settings::keepFreshChanged);
    auto *minutes = new QSpinBox(this);
    minutes->setObjectName(QStringLiteral("spnFreshMinutes"));
    minutes->setRange(Settings::FreshMinutesMin, Settings::FreshMinutesMax);
    minutes->setValue(settings->freshMinutes());
    minutes->setSuffix(tr(" min"));
    minutes->setAccessibleName(tr("Minutes between hellos"));
    minutes->setEnabled(fresh->isChecked());
    connect(minutes, &QSpinBox::valueChanged, settings, &Settings::setFreshMinutes);
    connect(settings, &Settings::freshMinutesChanged, minutes, &QSpinBox::setValue);
    connect(fresh, &QCheckBox::toggled, minutes, &QWidget::setEnabled);
    const int freshAt = truth->indexOf(fresh);
    truth->removeWidget(fresh);
    auto *freshRow = new QHBoxLayout;
    freshRow->setContentsMargins(0, 0, 0, 0);
    freshRow->addWidget(fresh);
    freshRow->addWidget(minutes);
    freshRow->addStretch();
    truth->insertLayout(freshAt, freshRow);

    follow("chkOnlyMyList", tr("Only people from &my list"),
           tr("Hellos and goodbyes from addresses that are not in your contact list are ignored."),
           settings->onlyMyList(), &Settings::setOnlyMyList, &Settings::onlyMyListChanged);
    follow("chkVerifyContacts", tr("&Verify contacts"),
           tr("Once a contact's key is pinned, hellos and goodbyes from its address count only when signed "
              "with that key."),
           settings->verifyContacts(), &Settings::setVerifyContacts, &Settings::verifyContactsChanged);

    m_start =
        addGroup("grpStart", tr("Starting"), tr("What happens when you log in and when TAVRIN starts."));
    QCheckBox *atStart =
        addBox(m_start, "chkSayHelloAtStart", tr("Say &Hello at start"), settings->sayHelloAtStart());
    connect(atStart, &QCheckBox::toggled, settings, &Settings::setSayHelloAtStart);
    connect(settings, &Settings::sayHelloAtStartChanged, atStart, &QCheckBox::setChecked);

    m_scroll->setWidget(m_content);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    m_close = m_buttons->button(QDialogButtonBox::Close);
    m_close->setObjectName(QStringLiteral("cmdClose"));
    m_close->setText(tr("&Close"));
    connect(m_close, &QPushButton::clicked, this, &QWidget::hide);
    outer->addWidget(m_buttons);
    orderTabs();
}

QSize SettingsWindow::sizeHint() const
{
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const QMargins margins = layout()->contentsMargins();
    const int width = m_content->sizeHint().width();
    return QSize(width + scrollBar + margins.left() + margins.right(),
                 m_groups->totalHeightForWidth(width) + layout()->spacing() + m_buttons->sizeHint().height() +
                     margins.top() + margins.bottom());
}

void SettingsWindow::addStartOption(QCheckBox *option)
{
    option->setParent(m_content);
    m_start->addWidget(option);
    orderTabs();
}

QVBoxLayout *SettingsWindow::addGroup(const char *objectName, const QString &heading,
                                      const QString &explanation)
{
    auto *group = new QGroupBox(heading, m_content);
    group->setObjectName(QLatin1String(objectName));
    group->setAccessibleDescription(explanation);
    auto *layout = new QVBoxLayout(group);
    auto *line = new QLabel(explanation, group);
    line->setWordWrap(true);
    layout->addWidget(line);
    m_groups->addWidget(group);
    return layout;
}

QCheckBox *SettingsWindow::addBox(QVBoxLayout *group, const char *objectName, const QString &text,
                                  bool checked, const QString &note)
{
    auto *box = new QCheckBox(text, this);
    box->setObjectName(QLatin1String(objectName));
    box->setChecked(checked);
    group->addWidget(box);
    if (!note.isEmpty()) {
        box->setAccessibleDescription(note);
        auto *line = new QLabel(note, this);
        line->setWordWrap(true);
        // Under the box's text, not under its tick.
        const int indent = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                           style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
        line->setContentsMargins(indent, 0, 0, 0);
        group->addWidget(line);
    }
    return box;
}

namespace {
// The controls Tab can reach, in the order the layouts place them, group boxes looked into.
void collectInLayoutOrder(const QLayout *layout, QList<QWidget *> *controls)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (const QLayout *inner = item->layout()) {
            collectInLayoutOrder(inner, controls);
        } else if (QWidget *widget = item->widget()) {
            if (widget->layout())
                collectInLayoutOrder(widget->layout(), controls);
            else if (widget->focusPolicy() & Qt::TabFocus)
                controls->append(widget);
        }
    }
}
} // namespace

void SettingsWindow::orderTabs()
{
    // No box is ever narrower than its text: the options scroll up and down only.
    m_scroll->setMinimumWidth(m_content->minimumSizeHint().width() +
                              style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    QList<QWidget *> controls;
    collectInLayoutOrder(m_groups, &controls);
    controls.append(m_close);
    for (qsizetype i = 1; i < controls.size(); ++i)
        setTabOrder(controls.at(i - 1), controls.at(i));
}

// The notes are measured in the fonts they are drawn in only once the window is on the screen, where they may
// need a line more: after its first picture, when its frame is known too, the window grows to show every
// option where the screen has room below it (growing further would make the window manager move it), and
// its options scroll otherwise.
bool SettingsWindow::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (event->type() != QEvent::Paint || m_shownOnce)
        return handled;
    m_shownOnce = true;
    QTimer::singleShot(0, this, [this] {
        const int wanted = sizeHint().height();
        if (!screen() || height() >= wanted)
            return;
        const int border = std::max(1, fontMetrics().height() / 4);
        const int below = screen()->availableGeometry().bottom() - frameGeometry().bottom() - border;
        if (below > 0)
            resize(width(), std::min(wanted, height() + below));
    });
    return handled;
}

void SettingsWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

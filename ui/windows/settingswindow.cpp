// The Settings window: Alert Me, the presence options, notifications and what keeps the list true, each kept
// as soon as it is changed.
#include "ui/windows/settingswindow.h"

#include "core/settings/settings.h"
#include "ui/common/windowrole.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

SettingsWindow::SettingsWindow(Settings *settings, QAction *alertAction, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(tr("Settings"));
    setAccessibleWindowRole(this, QAccessible::Dialog);

    auto *layout = new QVBoxLayout(this);
    auto *presence = new QGroupBox(tr("When friends come and go"), this);
    m_options = new QVBoxLayout(presence);
    layout->addWidget(presence);

    QCheckBox *alert = addBox("chkAlertMe", tr("&Alert Me: bring the window back"), alertAction->isChecked());
    connect(alert, &QCheckBox::toggled, alertAction, &QAction::setChecked);
    connect(alertAction, &QAction::toggled, alert, &QCheckBox::setChecked);

    QCheckBox *notify =
        addBox("chkNotifications", tr("Show desktop no&tifications"), settings->notifications());
    connect(notify, &QCheckBox::toggled, settings, &Settings::setNotifications);
    connect(settings, &Settings::notificationsChanged, notify, &QCheckBox::setChecked);

    QCheckBox *answer =
        addBox("chkAnswerHellos", tr("A&nswer hellos, so that friends who start later see you"),
               settings->answerHellos());
    connect(answer, &QCheckBox::toggled, settings, &Settings::setAnswerHellos);
    connect(settings, &Settings::answerHellosChanged, answer, &QCheckBox::setChecked);

    QCheckBox *atStart = addBox("chkSayHelloAtStart", tr("Say &Hello at start"), settings->sayHelloAtStart());
    connect(atStart, &QCheckBox::toggled, settings, &Settings::setSayHelloAtStart);
    connect(settings, &Settings::sayHelloAtStartChanged, atStart, &QCheckBox::setChecked);

    auto *truth = new QGroupBox(tr("Keep the list true"), this);
    auto *truthLayout = new QVBoxLayout(truth);
    layout->addWidget(truth);
    const auto follow = [&](const char *objectName, const QString &text, bool checked, auto setter,
                            auto changed) {
        auto *box = new QCheckBox(text, truth);
        box->setObjectName(QLatin1String(objectName));
        box->setChecked(checked);
        truthLayout->addWidget(box);
        connect(box, &QCheckBox::toggled, settings, setter);
        connect(settings, changed, box, &QCheckBox::setChecked);
        return box;
    };
    follow("chkLeaveAsleep",
           tr("Say goodbye while the computer &sleeps, hello when it wakes or its network is back"),
           settings->leaveWhileAsleep(), &Settings::setLeaveWhileAsleep, &Settings::leaveWhileAsleepChanged);
    follow("chkLeaveLocked", tr("Leave while the scr&een is locked"), settings->leaveWhileLocked(),
           &Settings::setLeaveWhileLocked, &Settings::leaveWhileLockedChanged);

    auto *freshRow = new QHBoxLayout;
    freshRow->setContentsMargins(0, 0, 0, 0);
    QCheckBox *fresh = follow("chkKeepFresh", tr("&Keep presence fresh: say hello again every"),
                              settings->keepFresh(), &Settings::setKeepFresh, &Settings::keepFreshChanged);
    auto *minutes = new QSpinBox(truth);
    minutes->setObjectName(QStringLiteral("spnFreshMinutes"));
    minutes->setRange(Settings::FreshMinutesMin, Settings::FreshMinutesMax);
    minutes->setValue(settings->freshMinutes());
    minutes->setSuffix(tr(" min"));
    minutes->setAccessibleName(tr("Minutes between hellos"));
    minutes->setEnabled(fresh->isChecked());
    connect(minutes, &QSpinBox::valueChanged, settings, &Settings::setFreshMinutes);
    connect(settings, &Settings::freshMinutesChanged, minutes, &QSpinBox::setValue);
    connect(fresh, &QCheckBox::toggled, minutes, &QWidget::setEnabled);
    truthLayout->removeWidget(fresh);
    freshRow->addWidget(fresh);
    freshRow->addWidget(minutes);
    freshRow->addStretch();
    truthLayout->addLayout(freshRow);

    follow("chkOnlyMyList", tr("Only people from &my list: ignore hellos and goodbyes from other addresses"),
           settings->onlyMyList(), &Settings::setOnlyMyList, &Settings::onlyMyListChanged);
    follow("chkVerifyContacts",
           tr("&Verify contacts: once a contact's key is pinned, count only hellos and goodbyes signed with it"),
           settings->verifyContacts(), &Settings::setVerifyContacts, &Settings::verifyContactsChanged);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    m_close = buttons->button(QDialogButtonBox::Close);
    m_close->setObjectName(QStringLiteral("cmdClose"));
    connect(m_close, &QPushButton::clicked, this, &QWidget::hide);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    orderTabs();
}

void SettingsWindow::addOption(QCheckBox *option)
{
    option->setParent(this);
    m_options->addWidget(option);
    orderTabs();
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
    QList<QWidget *> controls;
    collectInLayoutOrder(layout(), &controls);
    for (qsizetype i = 1; i < controls.size(); ++i)
        setTabOrder(controls.at(i - 1), controls.at(i));
}

void SettingsWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCheckBox *SettingsWindow::addBox(const char *objectName, const QString &text, bool checked)
{
    auto *box = new QCheckBox(text, this);
    box->setObjectName(QLatin1String(objectName));
    box->setChecked(checked);
    m_options->addWidget(box);
    return box;
}

// The Settings window: Alert Me, the presence options and notifications, each kept as soon as it is changed.
#include "ui/windows/settingswindow.h"

#include "core/settings/settings.h"
#include "ui/common/windowrole.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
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

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    m_close = buttons->button(QDialogButtonBox::Close);
    m_close->setObjectName(QStringLiteral("cmdClose"));
    connect(m_close, &QPushButton::clicked, this, &QWidget::hide);
    setTabOrder(m_lastOption, m_close);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void SettingsWindow::addOption(QCheckBox *option)
{
    option->setParent(this);
    m_options->addWidget(option);
    placeInTabOrder(option);
}

void SettingsWindow::placeInTabOrder(QCheckBox *option)
{
    if (m_lastOption)
        setTabOrder(m_lastOption, option);
    if (m_close)
        setTabOrder(option, m_close);
    m_lastOption = option;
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
    placeInTabOrder(box);
    return box;
}

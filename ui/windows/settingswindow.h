// The Settings window: Alert Me, the presence options and notifications, each kept as soon as it is changed.
#pragma once

#include <QWidget>

class QAction;
class QCheckBox;
class QKeyEvent;
class QPushButton;
class QVBoxLayout;
class Settings;

class SettingsWindow : public QWidget
{
    Q_OBJECT
public:
    // The alert box follows the given checkable action (the menu's "Alert Me "), the others the settings.
    SettingsWindow(Settings *settings, QAction *alertAction, QWidget *parent = nullptr);

    // Places one more option below the others (for choices that other parts of the program keep).
    void addOption(QCheckBox *option);

protected:
    // Escape leaves the window as Close does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCheckBox *addBox(const char *objectName, const QString &text, bool checked);
    // Tab goes through the options top to bottom, group by group, then to Close.
    void orderTabs();

    QVBoxLayout *m_options;
    QPushButton *m_close = nullptr;
};

// The Settings window: Alert Me, the presence options and notifications, each kept as soon as it is changed.
#pragma once

#include <QWidget>

class QAction;
class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QKeyEvent;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class Settings;

class SettingsWindow : public QWidget
{
    Q_OBJECT
public:
    // The alert box follows the given checkable action (the menu's "Alert Me "), the others the settings.
    SettingsWindow(Settings *settings, QAction *alertAction, QWidget *parent = nullptr);

    // Places one more option in the group about starting (for choices that other parts of the program keep).
    void addStartOption(QCheckBox *option);

    // As wide as the texts ask and as high as the options then need; on a smaller screen the options scroll.
    QSize sizeHint() const override;

protected:
    // Escape leaves the window as Close does.
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    // A group with its heading and one wrapped line under it that says what its options are for.
    QVBoxLayout *addGroup(const char *objectName, const QString &heading, const QString &explanation);
    // A box in the group; a note, when given, is wrapped below it and told to screen readers as its
    // description.
    QCheckBox *addBox(QVBoxLayout *group, const char *objectName, const QString &text, bool checked,
                      const QString &note = QString());
    // Tab goes through the options top to bottom, group by group, then to Close.
    void orderTabs();

    QWidget *m_content;
    QVBoxLayout *m_groups;
    QScrollArea *m_scroll;
    QDialogButtonBox *m_buttons;
    QVBoxLayout *m_start = nullptr;
    QPushButton *m_close = nullptr;
    bool m_shownOnce = false;
};

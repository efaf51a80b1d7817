// The Help window: an editable help text on yellow and an OK button that hides the window.
#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

class HelpWindow : public QWidget
{
    Q_OBJECT

public:
    explicit HelpWindow(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    // Escape leaves the help as OK does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPlainTextEdit *m_text;
    QPushButton *m_ok;
};

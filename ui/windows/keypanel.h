// Below the People grid: the current contact's pinned key (its short fingerprint, verified or not), a new
// key it offered, the own fingerprint to compare, and buttons to forget the pin or accept the new key.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class Verifier;

class KeyPanel : public QWidget
{
    Q_OBJECT
public:
    // The verifier must outlive the panel; ownFingerprint is empty when this copy has no key.
    KeyPanel(Verifier *verifier, const QString &ownFingerprint, QWidget *parent = nullptr);

    // The contact now current in the grid: its name and its address as typed; empty for none.
    void showContact(const QString &person, const QString &address);
    QString statusText() const;

private:
    void refresh();
    void forgetKey();
    void acceptKey();

    Verifier *m_verifier;
    QString m_person;
    QString m_addressKey;
    QLabel *m_status;
    QPushButton *m_forget;
    QPushButton *m_accept;
};

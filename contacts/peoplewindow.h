// The People window: the contact grid with ADD, DELETE and DONE.
#pragma once

#include <QStringList>
#include <QWidget>

class PeopleModel;
class PeopleSource;
class QLabel;
class QPushButton;
class QTableView;

class PeopleWindow : public QWidget
{
    Q_OBJECT
public:
    // Takes ownership of the data source, which must be open.
    explicit PeopleWindow(PeopleSource *source, QWidget *parent = nullptr);

    PeopleModel *model() const { return m_model; }

    // ADD, DELETE and DONE, as the buttons run them.
    void addContact();
    void deleteCurrentContact();
    void finish();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    bool confirmChanges();
    void deleteSelectedRows();
    void commitPendingEdit();
    void collectFailure(const QString &message);
    void showFailures();

    PeopleSource *m_source;
    PeopleModel *m_model;
    QLabel *m_caption;
    QTableView *m_grid;
    QPushButton *m_cmdAdd;
    QPushButton *m_cmdDelete;
    QPushButton *m_cmdDone;
    QStringList m_failures;
    int m_failureCount = 0;
};

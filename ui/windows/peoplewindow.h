// The People window: the contact grid with ADD, DELETE and DONE.
#pragma once

#include <QStringList>
#include <QWidget>

class KeyPanel;
class PeopleModel;
class Verifier;
class ContactStore;
class QAbstractProxyModel;
class QLabel;
class QPushButton;
class QTableView;

class PeopleWindow : public QWidget
{
    Q_OBJECT
public:
    // Takes ownership of the store, which must be open.
    explicit PeopleWindow(ContactStore *store, QWidget *parent = nullptr);
    ~PeopleWindow() override;

    PeopleModel *model() const { return m_model; }
    // Shows, below the grid, the current contact's key as the verifier knows it, and the own fingerprint.
    void showKeys(Verifier *verifier, const QString &ownFingerprint);
    KeyPanel *keyPanel() const { return m_keyPanel; }

    // ADD, DELETE and DONE, as the buttons run them.
    void addContact();
    void deleteCurrentContact();
    void finish();
    // The program is ending: stores what is typed in an open cell as leaving it would and closes the cell.
    // Nothing is asked any more; what cannot be stored goes to the log.
    void storeBeforeEnd();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Escape, when no cell editor took it, leaves the window as DONE does.
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void shareColumns();
    // The grid's cell and column for a row and column of the model.
    QModelIndex gridIndex(int row, int column) const;
    int gridColumn(int column) const;
    bool confirmChanges();
    void deleteSelectedRows();
    void commitPendingEdit();
    void collectFailure(const QString &message);
    void showFailures();
    void askAboutVanishedEdits();

    PeopleModel *m_model;
    QAbstractProxyModel *m_shown;
    QLabel *m_caption;
    QTableView *m_grid;
    QPushButton *m_cmdAdd;
    QPushButton *m_cmdDelete;
    QPushButton *m_cmdDone;
    KeyPanel *m_keyPanel = nullptr;
    QStringList m_failures;
    int m_failureCount = 0;
    double m_personShare = 0.5;
    bool m_sharingColumns = false;
    bool m_asking = false;
    bool m_ending = false;
};

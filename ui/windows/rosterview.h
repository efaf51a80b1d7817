// The roster box: one line per present name, drawn so that no name can pass for more than it is.
#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QListView>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;
class RosterModule;
class RosterListModel;
class LineDelegate;
class QuietScrollBar;

class RosterView : public QListView
{
    Q_OBJECT
public:
    // Characters of a name drawn before it is cut; the rest of the line shows an ellipsis.
    static constexpr int DrawnLength = 200;
    // The box catches up with the roster at most this often.
    static constexpr int FrameMs = 16;

    explicit RosterView(QWidget *parent = nullptr);

    // Follows the roster's occupied slots in slot order.
    void setRoster(RosterModule *roster);
    // Names the contact who has an address, for the tip that says where a name came from; empty for none.
    void setPersonLookup(std::function<QString(const QHostAddress &)> personOf);

    // The names as listed now, whole.
    QStringList names() const;
    // What copying the whole box gives: the roster's text with the platform's line ends (every name whole,
    // one per line, and one line end more while a slot is free).
    QString toPlainText() const;
    QString selectedText() const;

    // The text drawn for one name: control characters, line breaks and invisible format characters as
    // visible symbols, the name isolated from its neighbours' writing direction, and cut when very long.
    static QString displayText(const QString &name);
    // What a screen reader says for one name: the name without the key's leading space, as displayText draws
    // it but without the direction isolates.
    static QString spokenText(const QString &name);

public slots:
    void selectAll() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void updateGeometries() override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    // Typing goes nowhere in this box, not even to jump to a name.
    void keyboardSearch(const QString &) override {}

private:
    void catchUp();
    void copySelection();
    int rowHeight() const;

    RosterModule *m_roster = nullptr;
    RosterListModel *m_model;
    LineDelegate *m_delegate = nullptr;
    QuietScrollBar *m_scrollBar = nullptr;
    QTimer *m_frame;
    // Select All was chosen and nothing chosen since: copying gives the whole roster, even an empty one.
    bool m_wholeBoxSelected = false;
    bool m_selectingAll = false;
    QElapsedTimer m_lastCatchUp;
};

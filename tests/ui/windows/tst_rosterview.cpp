// Tests of the roster box: one line per name whatever the name holds, whole names when copied, and catching
// up with the roster once per frame, only where it changed.
#include "core/net/udpendpoint.h"
#include "core/presence/incominghandler.h"
#include "core/presence/rostermodule.h"
#include "ui/windows/rosterview.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QPaintEvent>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

namespace {
// The forged datagram of three "people", and names with raw control and direction characters.
const QString Forged = QStringLiteral(" Bob\r\n Mallory (admin)\r\n Eve");
const QString Controls = QStringLiteral(" a") + QChar(0) + QStringLiteral("b\x1b[2Jc\x07\td\x7f") +
                         QChar(0x85) + QChar(0x2028) + QStringLiteral("e") + QChar(0x2029);
const QString Override = QStringLiteral(" ") + QChar(0x202e) + QStringLiteral("evil");
const QString Hebrew = QStringLiteral(" \u05e9\u05dc\u05d5\u05dd");

// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
    PaintCounter(QWidget *widget, int *count) : m_count(count) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++*m_count;
        return false;
    }

private:
    int *m_count;
};

// Counts the rows of a list that its paint events draw: the rows that meet each painted rectangle.
class PaintedRows : public QObject
{
public:
    explicit PaintedRows(QListView *view) : m_view(view) { view->viewport()->installEventFilter(this); }
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        const QRect painted = static_cast<QPaintEvent *>(event)->rect();
        for (int row = 0; row < m_view->model()->rowCount(); ++row)
            count += m_view->visualRect(m_view->model()->index(row, 0)).intersects(painted);
        return false;
    }

private:
    QListView *m_view;
};

// What the screen shows of the box's rows, not what painting it afresh would give.
QImage onScreen(QListView *view)
{
    const QPoint at = view->viewport()->mapTo(view->window(), QPoint(0, 0));
    return view->screen()
        ->grabWindow(view->window()->winId(), at.x(), at.y(), view->viewport()->width(),
                     view->viewport()->height())
        .toImage();
}

// Lets the box catch up with the roster.
void waitForFrame()
{
    QTest::qWait(RosterView::FrameMs * 3);
}
} // namespace

class TestRosterView : public QObject
{
    Q_OBJECT
private slots:
    void drawnTextIsOneHonestLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("drawn");
        QTest::newRow("plain") << QStringLiteral(" Ann") << QStringLiteral(" Ann");
        QTest::newRow("forged lines") << Forged << QStringLiteral(" Bob␍␊ Mallory (admin)␍␊ Eve");
        QTest::newRow("controls") << Controls << QStringLiteral(" a␀b␛[2Jc␇␉d␡\ufffd␤e¶");
        QTest::newRow("override") << Override << QStringLiteral(" \ufffdevil");
        QTest::newRow("isolates and marks")
            << QStringLiteral("\u2066x\u2069\u200f") << QStringLiteral("\ufffdx\ufffd\ufffd");
        QTest::newRow("invisible space") << QStringLiteral("Bo\u200bb") << QStringLiteral("Bo\ufffdb");
        QTest::newRow("joiners stay")
            << QStringLiteral("\U0001F469\u200d\U0001F4BB") << QStringLiteral("\U0001F469\u200d\U0001F4BB");
        QTest::newRow("right to left stays") << Hebrew << Hebrew;
        QTest::newRow("markup as typed") << QStringLiteral(" <b>x</b>") << QStringLiteral(" <b>x</b>");
    }
    void drawnTextIsOneHonestLine()
    {
        QFETCH(QString, name);
        QFETCH(QString, drawn);
        QCOMPARE(RosterView::displayText(name), QChar(0x2068) + drawn + QChar(0x2069));
    }

    void longNamesAreCutWithAnEllipsis_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("keptUnits");
        QTest::newRow("65,000 characters")
            << QString(65000, QLatin1Char('x')) << int(RosterView::DrawnLength);
        QTest::newRow("exactly the drawn length") << QString(RosterView::DrawnLength, QLatin1Char('x')) << -1;
        // A character outside the BMP across the cut is dropped whole, never split into half a pair.
        QTest::newRow("pair across the cut")
            << QString(RosterView::DrawnLength - 1, QLatin1Char('x')) + QStringLiteral("\U0001F600\U0001F600")
            << int(RosterView::DrawnLength - 1);
    }
    void longNamesAreCutWithAnEllipsis()
    {
        QFETCH(QString, name);
        QFETCH(int, keptUnits);
        const QString drawn = RosterView::displayText(name);
        if (keptUnits < 0) {
            QCOMPARE(drawn.mid(1, drawn.size() - 2), name);
            return;
        }
        QCOMPARE(drawn.size(), keptUnits + 3);
        QCOMPARE(drawn.mid(1, keptUnits), name.left(keptUnits));
        QCOMPARE(drawn.at(drawn.size() - 2), QChar(0x2026));
        QVERIFY(!drawn.at(drawn.size() - 3).isHighSurrogate());
    }

    // Drawn on screen, the forged and the control-character names each take one row, and nothing is painted
    // below the last row, where a second line of theirs would go.
    void hostileNamesTakeOneRowEach()
    {
        RosterModule roster;
        RosterView view;
        view.resize(300, 200);
        view.setRoster(&roster);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        roster.addName(Forged);
        roster.addName(Controls);
        roster.addName(QString(65000, QLatin1Char('w')));
        QTRY_COMPARE(view.model()->rowCount(), 3);

        const QRect first = view.visualRect(view.model()->index(0, 0));
        const QRect last = view.visualRect(view.model()->index(2, 0));
        QCOMPARE(last.top(), first.top() + 2 * first.height());
        QVERIFY2(first.height() < 2 * view.fontMetrics().height(),
                 qPrintable(QString::number(first.height())));
        QVERIFY(first.width() <= view.viewport()->width());

        const QImage drawn = view.viewport()->grab().toImage();
        const QRgb background = drawn.pixel(drawn.width() - 2, drawn.height() - 2);
        int inked = 0;
        for (int y = last.bottom() + 1; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                inked += drawn.pixel(x, y) != background;
        QCOMPARE(inked, 0);
        int firstRowInk = 0;
        for (int y = first.top(); y <= first.bottom(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                firstRowInk += drawn.pixel(x, y) != background;
        QVERIFY(firstRowInk > 0);
    }

    void repaintedRowsShowWhatAFreshBoxShows_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("a name leaves and another takes its slot in one frame") << 0;
        QTest::newRow("a name leaves from the middle") << 1;
        QTest::newRow("a name comes into a free slot in the middle") << 2;
        QTest::newRow("the box gets narrower") << 3;
        QTest::newRow("the font grows") << 4;
        QTest::newRow("a name comes back after the box got narrower") << 5;
        QTest::newRow("a name comes back after the font grew") << 6;
        QTest::newRow("two names trade rows in one frame") << 7;
    }
    // What is painted, not only what is listed: after a row's name, the box's width or the font changed, the
    // box paints what a box made afresh in that state paints, and not what it painted before.
    void repaintedRowsShowWhatAFreshBoxShows()
    {
        QFETCH(int, change);
        const QString leaving = QStringLiteral(" Bob the builder of very long names");
        RosterModule roster;
        roster.addName(QStringLiteral(" Ann"));
        roster.addName(leaving);
        roster.addName(QStringLiteral(" Cyd"));
        auto *view = new RosterView;
        view->setFocusPolicy(Qt::NoFocus);
        view->resize(300, 200);
        view->setRoster(&roster);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        // Painting lays out every row's text and keeps it.
        const QImage before = view->viewport()->grab().toImage();
        switch (change) {
        case 0:
            roster.removeName(leaving);
            roster.addName(QStringLiteral(" Dee of the same slot"));
            waitForFrame();
            QCOMPARE(view->names().at(1), QStringLiteral(" Dee of the same slot"));
            break;
        case 1:
            roster.removeName(leaving);
            waitForFrame();
            QCOMPARE(view->names().size(), 2);
            break;
        case 2:
            roster.removeName(leaving);
            waitForFrame();
            view->viewport()->grab();
            roster.addName(QStringLiteral(" Dee of the same slot"));
            waitForFrame();
            QCOMPARE(view->names().at(1), QStringLiteral(" Dee of the same slot"));
            break;
        case 3:
            view->resize(150, 200);
            break;
        case 4: {
            QFont bigger = view->font();
            bigger.setPixelSize(QFontInfo(bigger).pixelSize() * 2);
            view->setFont(bigger);
            break;
        }
        // A name that comes back is drawn as a box made afresh draws it, whatever changed while it was away.
        case 5:
        case 6: {
            roster.removeName(leaving);
            waitForFrame();
            view->viewport()->grab();
            if (change == 5) {
                view->resize(150, 200);
            } else {
                QFont bigger = view->font();
                bigger.setPixelSize(QFontInfo(bigger).pixelSize() * 2);
                view->setFont(bigger);
            }
            QTest::qWait(50);
            view->viewport()->grab();
            roster.addName(leaving);
            waitForFrame();
            QCOMPARE(view->names().at(1), leaving);
            break;
        }
        case 7:
            roster.removeName(QStringLiteral(" Ann"));
            roster.removeName(leaving);
            roster.addName(leaving);
            roster.addName(QStringLiteral(" Ann"));
            waitForFrame();
            QCOMPARE(view->names().mid(0, 2), (QStringList{leaving, QStringLiteral(" Ann")}));
            break;
        }
        QTest::qWait(50);
        const QImage after = view->viewport()->grab().toImage();
        const QSize size = view->size();
        const QFont font = view->font();
        delete view;

        RosterView fresh;
        fresh.setFocusPolicy(Qt::NoFocus);
        fresh.setFont(font);
        fresh.resize(size);
        fresh.setRoster(&roster);
        fresh.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        QTest::qWait(50);
        const QImage expected = fresh.viewport()->grab().toImage();
        QVERIFY2(after == expected, "the box paints what it laid out before the change");
        QVERIFY(after != before);
    }

    void comingAndGoingPaintsOnlyTheRowsThatChanged_data()
    {
        QTest::addColumn<int>("names");
        QTest::addColumn<int>("scrolled");
        QTest::addColumn<int>("row");
        QTest::newRow("from the middle") << 12 << 0 << 4;
        QTest::newRow("the first row") << 12 << 0 << 0;
        QTest::newRow("the last row shown") << 12 << 0 << 7;
        QTest::newRow("a row scrolled out of sight above") << 12 << 2 << 1;
        QTest::newRow("a row below the box") << 12 << 0 << 10;
        QTest::newRow("a list shorter than the box") << 5 << 0 << 2;
    }
    // A name that goes and comes back paints at most its own row and the row that the moved rows uncover,
    // never the rows that only moved; the screen then shows what a box made afresh shows.
    void comingAndGoingPaintsOnlyTheRowsThatChanged()
    {
        QFETCH(int, names);
        QFETCH(int, scrolled);
        QFETCH(int, row);
        RosterModule roster;
        for (int i = 1; i <= names; ++i)
            roster.addName(QStringLiteral(" person %1").arg(i));
        const QString name = roster.names().at(row);
        RosterView view;
        view.setFocusPolicy(Qt::NoFocus);
        view.setRoster(&roster);
        const int height = view.sizeHintForRow(0);
        QVERIFY(height > 0);
        view.resize(300, 8 * height + 2 * view.frameWidth());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.verticalScrollBar()->setValue(scrolled);
        QTest::qWait(100);
        const auto matchesAFreshBox = [&] {
            RosterView fresh;
            fresh.setFocusPolicy(Qt::NoFocus);
            fresh.setRoster(&roster);
            fresh.resize(view.size());
            fresh.show();
            if (!QTest::qWaitForWindowExposed(&fresh))
                return false;
            fresh.verticalScrollBar()->setValue(scrolled);
            QTest::qWait(50);
            return onScreen(&view) == onScreen(&fresh);
        };

        PaintedRows painted(&view);
        roster.removeName(name);
        waitForFrame();
        QCOMPARE(view.names(), roster.names());
        QVERIFY2(painted.count <= 1, qPrintable(QString::number(painted.count)));
        QVERIFY(matchesAFreshBox());

        painted.count = 0;
        roster.addName(name);
        waitForFrame();
        QCOMPARE(view.names().at(row), name);
        QVERIFY2(painted.count <= 1, qPrintable(QString::number(painted.count)));
        QVERIFY(matchesAFreshBox());
    }

    void selectAllAndCopyGiveEveryNameWhole()
    {
        RosterModule roster;
        RosterView view;
        view.setRoster(&roster);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QString longName = QStringLiteral(" ") + QString(65000, QLatin1Char('y'));
        for (const QString &name : {QStringLiteral(" Ann"), Forged, Controls, Override, longName})
            roster.addName(name);
        QTRY_COMPARE(view.model()->rowCount(), 5);

        QApplication::clipboard()->setText(QStringLiteral("before"));
        view.setFocus();
        QTest::keySequence(&view, QKeySequence::SelectAll);
        QTest::keySequence(&view, QKeySequence::Copy);
        const QStringList names{QStringLiteral(" Ann"), Forged, Controls, Override, longName};
        const QString expected = names.join(QLatin1Char('\n')) + QLatin1Char('\n');
        QCOMPARE(QApplication::clipboard()->text(), expected);
        QCOMPARE(view.toPlainText(), expected);
        // The roster's own text is untouched by the drawing.
        QCOMPARE(roster.rosterText(), names.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }

    // Copied names are the bytes received, CR LF inside a name too, under every name a reader may ask the
    // clipboard for; the same for a few names chosen.
    void copiesKeepEveryCharacterOfAName()
    {
        RosterModule roster;
        RosterView view;
        view.setRoster(&roster);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QStringList names{QStringLiteral(" A\r\nB"), QStringLiteral(" C\rD\n"), QStringLiteral(" E")};
        for (const QString &name : names)
            roster.addName(name);
        QTRY_COMPARE(view.model()->rowCount(), 3);
        const auto copied = [&](const QByteArray &expected) {
            const QMimeData *data = QApplication::clipboard()->mimeData();
            QVERIFY(data);
            QCOMPARE(QApplication::clipboard()->text().toUtf8(), expected);
            for (const char *format : {"text/plain", "text/plain;charset=utf-8"})
                QCOMPARE(data->data(QLatin1String(format)), expected);
        };
        QApplication::clipboard()->setText(QStringLiteral("before"));
        view.setFocus();
        QTest::keySequence(&view, QKeySequence::SelectAll);
        QTest::keySequence(&view, QKeySequence::Copy);
        copied(" A\r\nB\n C\rD\n\n E\n");

        view.selectionModel()->select(view.model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
        view.selectionModel()->select(view.model()->index(1, 0), QItemSelectionModel::Select);
        QTest::keySequence(&view, QKeySequence::Copy);
        copied(" A\r\nB\n C\rD\n\n");
    }

    // The tip names the contact behind an address as typed: whatever markup the Person holds is shown, not
    // rendered (no bold, no picture loaded from a file).
    void theTipShowsAPersonAsText_data()
    {
        QTest::addColumn<QString>("person");
        QTest::newRow("bold") << QStringLiteral("<b>Bob</b> Baker");
        QTest::newRow("picture") << QStringLiteral("<img src=\"/usr/share/icons/hicolor/48x48/apps/x.png\">");
        QTest::newRow("ampersand and quotes") << QStringLiteral("Tom & \"Jerry\" 'J' &amp;");
        QTest::newRow("plain") << QStringLiteral("Bob Baker");
    }
    void theTipShowsAPersonAsText()
    {
        QFETCH(QString, person);
        RosterModule roster;
        RosterView view;
        view.setRoster(&roster);
        view.setPersonLookup([person](const QHostAddress &address) {
            return address == QHostAddress(QStringLiteral("10.199.90.3")) ? person : QString();
        });
        roster.addName(QStringLiteral(" Bob"), QHostAddress(QStringLiteral("10.199.90.3")));
        roster.addName(QString(QStringLiteral(" ") + QString(RosterView::DrawnLength + 1, QLatin1Char('w'))),
                       QHostAddress(QStringLiteral("10.199.90.3")));
        QTRY_COMPARE(view.model()->rowCount(), 2);
        const QString from = QStringLiteral("From 10.199.90.3, \u2068%1\u2069 in your list").arg(person);
        const QStringList shown{
            from, QStringLiteral("%1 characters\n%2").arg(RosterView::DrawnLength + 2).arg(from)};
        for (int row = 0; row < 2; ++row) {
            const QString tip = view.model()->index(row, 0).data(Qt::ToolTipRole).toString();
            // A tip is shown as rich text when Qt guesses it is; then it must say the text exactly.
            QVERIFY(Qt::mightBeRichText(tip));
            QTextDocument document;
            document.setHtml(tip);
            QCOMPARE(document.toPlainText(), shown.at(row));
            for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    QVERIFY(!it.fragment().charFormat().isImageFormat());
                    QVERIFY(it.fragment().charFormat().fontWeight() <= QFont::Normal);
                }
            }
        }
    }

    // Select All and Copy give the roster's text exactly, with the platform's line ends, at every count: no
    // line end after the twentieth name, and an empty clipboard for an empty roster.
    void selectAllAndCopyGiveTheRosterTextAtEveryCount_data()
    {
        QTest::addColumn<int>("count");
        for (int count : {0, 1, 2, 19, 20})
            QTest::addRow("%d names", count) << count;
    }
    void selectAllAndCopyGiveTheRosterTextAtEveryCount()
    {
        QFETCH(int, count);
        RosterModule roster;
        for (int i = 1; i <= count; ++i)
            roster.addName(QStringLiteral(" person %1").arg(i));
        RosterView view;
        view.setRoster(&roster);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE(view.model()->rowCount(), count);

        QApplication::clipboard()->setText(QStringLiteral("before"));
        view.setFocus();
        QTest::keySequence(&view, QKeySequence::SelectAll);
        QTest::keySequence(&view, QKeySequence::Copy);
        QString expected = roster.rosterText();
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QCOMPARE(QApplication::clipboard()->text(), expected);
        QCOMPARE(view.toPlainText(), expected);
    }

    // A screen reader hears each name as it is drawn, without the key's leading space and without the
    // invisible direction marks that keep it apart from its neighbours.
    void screenReadersHearThePlainName_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("heard");
        QTest::newRow("plain") << " Ann"
                               << "Ann";
        QTest::newRow("no space") << "Bob"
                                  << "Bob";
        QTest::newRow("line break") << " Mallory\r\nis here"
                                    << "Mallory\u240d\u240ais here";
        QTest::newRow("override") << " abc\u202edef"
                                  << "abc\ufffddef";
    }
    void screenReadersHearThePlainName()
    {
        QFETCH(QString, key);
        QFETCH(QString, heard);
        RosterModule roster;
        roster.addName(key);
        RosterView view;
        view.setRoster(&roster);
        QCOMPARE(view.model()->index(0, 0).data(Qt::AccessibleTextRole).toString(), heard);
    }

    // Where a name came from, shown in the row's tip, is the row's description to screen readers.
    void screenReadersHearWhereANameCameFrom()
    {
        RosterModule roster;
        RosterView view;
        view.setRoster(&roster);
        view.setPersonLookup([](const QHostAddress &address) {
            return address == QHostAddress(QStringLiteral("10.199.90.3")) ? QStringLiteral("Bob Baker")
                                                                          : QString();
        });
        roster.addName(QStringLiteral(" Bob"), QHostAddress(QStringLiteral("10.199.90.3")));
        roster.addName(QStringLiteral(" Eve"), QHostAddress(QStringLiteral("10.0.0.9")));
        QTRY_COMPARE(view.model()->rowCount(), 2);
        QAccessibleInterface *box = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(box && box->tableInterface());
        QStringList heard;
        for (int row = 0; row < 2; ++row) {
            QAccessibleInterface *line = box->tableInterface()->cellAt(row, 0);
            QVERIFY(line);
            // What the tip shows, in plain words.
            QTextDocument tip;
            tip.setHtml(view.model()->index(row, 0).data(Qt::ToolTipRole).toString());
            QCOMPARE(line->text(QAccessible::Description),
                     tip.toPlainText().replace(QChar::Nbsp, QLatin1Char(' ')));
            heard << line->text(QAccessible::Description);
        }
        QVERIFY2(heard.at(0).startsWith(QLatin1String("From 10.199.90.3, ")) &&
                     heard.at(0).contains(QLatin1String("Bob Baker")) &&
                     heard.at(0).endsWith(QLatin1String(" in your list")),
                 qPrintable(heard.at(0)));
        QCOMPARE(heard.at(1), QStringLiteral("From 10.0.0.9"));
    }

    // A stream of changes reaches the box as one change per frame, touching only the rows that differ.
    void catchesUpOncePerFrameWhereItChanged()
    {
        RosterModule roster;
        for (int i = 1; i < RosterModule::SlotCount; ++i)
            roster.addName(QString(QStringLiteral(" person %1 ").arg(i) + QString(1000, QLatin1Char('z'))));
        RosterView view;
        view.setRoster(&roster);
        QCOMPARE(view.model()->rowCount(), 19);

        QSignalSpy inserted(view.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(view.model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(view.model(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(view.model(), &QAbstractItemModel::modelReset);
        for (int i = 0; i < 1000; ++i) {
            roster.addName(QStringLiteral(" flipper"));
            roster.removeName(QStringLiteral(" flipper"));
        }
        roster.addName(QStringLiteral(" flipper"));
        QCOMPARE(inserted.count() + removed.count() + changed.count(), 0);
        waitForFrame();
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 19);
        QCOMPARE(inserted.first().at(2).toInt(), 19);
        QCOMPARE(removed.count() + changed.count() + reset.count(), 0);

        // A name leaving from the middle removes its row and no other.
        roster.removeName(QString(QStringLiteral(" person 5 ") + QString(1000, QLatin1Char('z'))));
        waitForFrame();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.first().at(1).toInt(), 4);
        QCOMPARE(removed.first().at(2).toInt(), 4);
        QCOMPARE(changed.count() + reset.count(), 0);
        QCOMPARE(view.names().size(), 19);
        QCOMPARE(view.names().last(), QStringLiteral(" flipper"));
    }

    // Names coming and going change rows, not the scroll bar: the box has room for every slot, so the bar is
    // not painted again, and still is when it is scrolled.
    void namesComingAndGoingLeaveTheScrollBarAsItIs()
    {
        RosterModule roster;
        for (int i = 1; i <= RosterModule::SlotCount; ++i)
            roster.addName(QStringLiteral(" person %1").arg(i));
        RosterView view;
        view.resize(300, 120);
        view.setRoster(&roster);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Whatever showing the box still paints.
        QTest::qWait(200);
        int painted = 0;
        PaintCounter counter(view.verticalScrollBar(), &painted);
        for (int i = 1; i <= 6; ++i) {
            const QString name = QStringLiteral(" person %1").arg(i * 3);
            roster.removeName(name);
            waitForFrame();
            QCOMPARE(view.names(), roster.names());
            roster.addName(name);
            waitForFrame();
            QCOMPARE(view.names(), roster.names());
        }
        for (int i = 0; i < RosterModule::SlotCount - 3; ++i) {
            roster.removeName(QStringLiteral(" person %1").arg(i + 1));
            waitForFrame();
        }
        QCOMPARE(painted, 0);
        view.verticalScrollBar()->setValue(1);
        QTRY_VERIFY(painted > 0);
    }

    // Bursts of random changes between frames, names taken again by other slots and short bursts that end
    // where they began: after each frame the box lists exactly the roster's names, and its model tells its
    // views every change in a form they can follow.
    void listsTheRosterAfterEveryBurst()
    {
        RosterModule roster;
        RosterView view;
        QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        view.setRoster(&roster);
        QStringList pool;
        for (int i = 0; i < 26; ++i)
            pool << QStringLiteral(" same start ") + QString(300, QLatin1Char('s')) + QString::number(i);
        QRandomGenerator random(7);
        for (int frame = 0; frame < 40; ++frame) {
            const int burst = int(random.bounded(12));
            for (int i = 0; i < burst; ++i) {
                const QString &name = pool.at(random.bounded(int(pool.size())));
                if (random.bounded(2))
                    roster.addName(name);
                else
                    roster.removeName(name);
            }
            waitForFrame();
            QCOMPARE(view.names(), roster.names());
            for (int row = 0; row < view.model()->rowCount(); ++row)
                QCOMPARE(view.model()->index(row, 0).data(Qt::UserRole).toString(), roster.names().at(row));
        }
    }

    // Real datagrams through the real endpoint and handler: while a burst waits in the socket, other events
    // still run, the box ends on the last word, and it was redrawn far less often than once per datagram.
    void eventLoopAnswersDuringAStream()
    {
        UdpEndpoint endpoint(0, 0, QHostAddress::LocalHost);
        RosterModule roster;
        IncomingHandler handler(&endpoint, &roster);
        RosterView view;
        view.setRoster(&roster);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The first datagram asks for an event; it can only run once the reading has given way.
        int handled = 0;
        int handledWhenTimerRan = -1;
        connect(&endpoint, &UdpEndpoint::dataArrived, this, [&] {
            if (handled++ == 0)
                QTimer::singleShot(0, this, [&] { handledWhenTimerRan = handled; });
        });
        int boxChanges = 0;
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(view.model(), signal, this, [&] { ++boxChanges; });
        connect(view.model(), &QAbstractItemModel::dataChanged, this, [&] { ++boxChanges; });

        QUdpSocket sender;
        // Few enough to wait in the socket whole even where the system grants its smallest buffer.
        const int pairs = 200;
        for (int i = 0; i < pairs; ++i) {
            const QByteArray name = " n" + QByteArray::number(i % 7);
            sender.writeDatagram("###" + name, QHostAddress::LocalHost, endpoint.localPort());
            sender.writeDatagram("***" + name, QHostAddress::LocalHost, endpoint.localPort());
        }
        sender.writeDatagram("### last", QHostAddress::LocalHost, endpoint.localPort());

        QTRY_COMPARE(view.names(), QStringList{QStringLiteral(" last")});
        QVERIFY2(handled > UdpEndpoint::MaxDatagramsPerTurn, qPrintable(QString::number(handled)));
        QVERIFY2(handledWhenTimerRan > 0 && handledWhenTimerRan < handled,
                 qPrintable(QStringLiteral("timer after %1 of %2").arg(handledWhenTimerRan).arg(handled)));
        QVERIFY2(boxChanges < handled / 10,
                 qPrintable(QStringLiteral("%1 changes for %2").arg(boxChanges).arg(handled)));
    }
};

QTEST_MAIN(TestRosterView)
#include "tst_rosterview.moc"

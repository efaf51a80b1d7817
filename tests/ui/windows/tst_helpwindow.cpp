// Tests of the Help window on the offscreen platform, through its object names.
#include "testsupport.h"
#include "ui/windows/helptext.h"
#include "ui/windows/helpwindow.h"

#include <QtTest>

#include <QAccessible>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>

// Each test builds a new HelpWindow and finds its controls by the object names Text1 and cmdOk.
// init fails the test if either control is missing.
class TestHelpWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void captionAndControls();
    void textHasTheTenParagraphs();
    void textKeepsTheQuotedHeadings_data();
    void textKeepsTheQuotedHeadings();
    void textBoxLooks();
    void editsSurviveHidingAndShowingAgain();
    void okHidesTheWindow();
    void tabGoesFromTextToOk();
    void geometryFollowsTheTwips();

private:
    static int px(int twips);

    HelpWindow *m_window = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QPushButton *m_ok = nullptr;
};

int TestHelpWindow::px(int twips)
{
    // A twip is 1/1440 inch, so pixels are twips times the logical DPI over 1440. At 96 dpi, 1440
    // twips give 96 px and 2820 give 188.
    return qRound(twips * QGuiApplication::primaryScreen()->logicalDotsPerInch() / 1440.0);
}

void TestHelpWindow::init()
{
    m_window = new HelpWindow;
    m_text = m_window->findChild<QPlainTextEdit *>(QStringLiteral("Text1"));
    m_ok = m_window->findChild<QPushButton *>(QStringLiteral("cmdOk"));
    QVERIFY(m_text);
    QVERIFY(m_ok);
}

void TestHelpWindow::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

void TestHelpWindow::captionAndControls()
{
    QCOMPARE(m_window->objectName(), QStringLiteral("Form3"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Help"));
    QVERIFY(m_window->isWindow());
    QVERIFY(m_window->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(m_window->windowFlags() & Qt::WindowMaximizeButtonHint);
    QCOMPARE(TestSupport::shownText(m_ok->text()), QStringLiteral("OK"));
    // The vertical scroll bar shows even when the text fits.
    QCOMPARE(m_text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // Screen readers name the text box and say what both controls are for.
    QAccessibleInterface *text = QAccessible::queryAccessibleInterface(m_text);
    QCOMPARE(text->text(QAccessible::Name), QStringLiteral("Help"));
    // Only the name is fixed; each description just has to be non-empty.
    QVERIFY(!text->text(QAccessible::Description).isEmpty());
    QAccessibleInterface *ok = QAccessible::queryAccessibleInterface(m_ok);
    QCOMPARE(ok->text(QAccessible::Name), QStringLiteral("OK"));
    QVERIFY(!ok->text(QAccessible::Description).isEmpty());
}

void TestHelpWindow::textHasTheTenParagraphs()
{
    const QString stored = helpText();
    // Paragraphs are split on CRLF. Ten pieces means nine separators and none at the end, because
    // a trailing CRLF would leave an empty eleventh piece that fails the check below.
    const QStringList paragraphs = stored.split(QStringLiteral("\r\n"));
    QCOMPARE(paragraphs.size(), 10);
    for (const QString &paragraph : paragraphs) {
        QVERIFY2(!paragraph.trimmed().isEmpty(), "empty paragraph");
        // No lone CR or LF may stay inside a paragraph. Line breaks within a paragraph use U+2028
        // instead, and paragraph 4 has five of them.
        QVERIFY2(!paragraph.contains(QLatin1Char('\r')) && !paragraph.contains(QLatin1Char('\n')),
                 qPrintable(QStringLiteral("stray line break in: ") + paragraph.left(40)));
    }
    // The length may range from 2339 to 2579 characters, within 120 of 2459.
    QVERIFY2(qAbs(stored.size() - 2459) <= 120, qPrintable(QString::number(stored.size())));

    // The window shows the same ten paragraphs, one text block each.
    QCOMPARE(m_text->document()->blockCount(), 10);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(m_text->document()->findBlockByNumber(i).text(), paragraphs.at(i));

    QVERIFY(paragraphs.first().contains(QStringLiteral("TAVRIN")));
    QVERIFY(paragraphs.at(6).contains(QStringLiteral("TAVRIN")));
    QVERIFY(paragraphs.at(4).contains(QStringLiteral("192.0.2.10")));
    QCOMPARE(paragraphs.at(4).count(QChar::LineSeparator), 5);
    QVERIFY(paragraphs.at(8).contains(QStringLiteral("@example.org")));
}

void TestHelpWindow::textKeepsTheQuotedHeadings_data()
{
    // Paragraph numbers start at 0, as findBlockByNumber counts. The headings must match as typed,
    // including "you ask ?".
    QTest::addColumn<int>("paragraph");
    QTest::addColumn<QString>("heading");
    QTest::newRow("ip address") << 1 << QStringLiteral("How do I find out my IP Address you ask?");
    QTest::newRow("ping") << 2 << QStringLiteral("How do I use PING you ask?");
    QTest::newRow("computer name") << 3
                                   << QStringLiteral("How do I find out the name of my computer you ask?");
    QTest::newRow("my list") << 5 << QStringLiteral("How do I add people to MY list you ask ?");
    QTest::newRow("remember") << 9
                              << QStringLiteral(
                                     "And remember..... This is VERSION 1.... it ain't perfect......");
}

void TestHelpWindow::textKeepsTheQuotedHeadings()
{
    QFETCH(int, paragraph);
    QFETCH(QString, heading);
    const QString shown = m_text->document()->findBlockByNumber(paragraph).text();
    QVERIFY2(shown.startsWith(heading), qPrintable(shown.left(80)));
}

void TestHelpWindow::textBoxLooks()
{
    QCOMPARE(m_text->palette().color(QPalette::Base), QColor(255, 255, 0));
    QCOMPARE(m_text->font().pointSizeF(), 9.75);
    // font() reports the family that was asked for, so this holds even where that font is missing.
    // The SansSerif hint steers the substitute.
    QCOMPARE(m_text->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(m_text->font().styleHint(), QFont::SansSerif);
    // The text stays editable; the next test types into it.
    QVERIFY(!m_text->isReadOnly());
}

void TestHelpWindow::editsSurviveHidingAndShowingAgain()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_text->setFocus();
    m_text->moveCursor(QTextCursor::End);
    QTest::keyClicks(m_text, QStringLiteral(" My own note."));
    // The typed note follows the end of the last paragraph.
    QVERIFY(m_text->toPlainText().endsWith(QStringLiteral("perfect...... My own note.")));

    QTest::mouseClick(m_ok, Qt::LeftButton);
    QVERIFY(!m_window->isVisible());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // OK hides the same widget rather than rebuilding it, so the note is still there after it is
    // shown again.
    QVERIFY(m_text->toPlainText().endsWith(QStringLiteral("perfect...... My own note.")));
}

void TestHelpWindow::okHidesTheWindow()
{
    QPointer<HelpWindow> window = m_window;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTest::mouseClick(m_ok, Qt::LeftButton);
    QVERIFY(!m_window->isVisible());
    // Deferred deletions run here, so a window deleted on hiding would already have cleared the
    // QPointer.
    QCoreApplication::processEvents();
    QVERIFY(window); // hidden, not destroyed
    // With WA_QuitOnClose off, this window never counts toward quitting the application.
    QVERIFY(!m_window->testAttribute(Qt::WA_QuitOnClose));
}

void TestHelpWindow::tabGoesFromTextToOk()
{
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    // Focus is set only once the window is active, so the check retries.
    QTRY_COMPARE(QApplication::focusWidget(), m_text);
    const QString before = m_text->toPlainText();
    QTest::keyClick(m_text, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_ok);
    // Tab moves the focus instead of inserting a tab character, so the text is unchanged.
    QCOMPARE(m_text->toPlainText(), before);
    QTest::keyClick(m_ok, Qt::Key_Tab);
    // A second Tab wraps back to the text, which makes the text and OK the only two focus stops.
    QCOMPARE(QApplication::focusWidget(), m_text);
}

void TestHelpWindow::geometryFollowsTheTwips()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // The place is the outer window's, as for the other windows; the size is the client area's.
    QCOMPARE(m_window->pos(), QPoint(px(2820), px(3120)));
    QCOMPARE(m_window->size(), QSize(px(6720), px(3330)));
    QCOMPARE(m_text->geometry(), QRect(px(0), px(120), px(6615), px(2535)));
    QCOMPARE(m_ok->geometry(), QRect(px(2760), px(2760), px(1335), px(375)));

    const QString shots = qEnvironmentVariable("TAVRIN_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        QTest::qWait(300);
        // Window 0 grabs the whole screen, not only the help window.
        QVERIFY(m_window->screen()->grabWindow(0).save(shots + QStringLiteral("/help.png")));
    }

    // A larger window gives the extra room to the text and keeps OK below it.
    m_window->resize(m_window->width() + 200, m_window->height() + 100);
    // The text box takes all the extra width and height. QTRY waits for the resize to reach it.
    QTRY_COMPARE(m_text->size(), QSize(px(6615) + 200, px(2535) + 100));
    QCOMPARE(m_ok->y(), px(2760) + 100);
    // OK is expected to move by the height's growth, 100 px, in both directions, though the width
    // grew by 200.
    QCOMPARE(m_ok->x(), px(2760) + 100);
}

QTEST_MAIN(TestHelpWindow)
#include "tst_helpwindow.moc"

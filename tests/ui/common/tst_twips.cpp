// Desktop tests of the layouts at larger fonts, other styles, scale 2 and in each language: nothing clipped,
// every window inside the free part of the screen and the other windows owned by the main one.
#include "contactfile.h"
#include "core/contacts/contactstore.h"
#include "core/net/udpendpoint.h"
#include "core/presence/presencecore.h"
#include "core/settings/settings.h"
#include "testsupport.h"
#include "ui/common/twips.h"
#include "ui/desktop/translations.h"
#include "ui/windows/mainwindow.h"
#include "xdesktop.h"

#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTemporaryDir>

#include <memory>

namespace {

// What is wrong with how the button shows its text, or nothing.
QString clippedButton(const QPushButton *button)
{
    // The option is filled as the style would paint the button, so the contents rectangle is the
    // space the style leaves for the label inside frame and margins.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QFontMetrics metrics = button->fontMetrics();
    // TextShowMnemonic measures "&Close" as "Close", so the mnemonic marker does not count toward
    // the width.
    const QSize text = metrics.size(Qt::TextShowMnemonic, button->text());
    if (contents.width() < text.width() || contents.height() < text.height())
        return QStringLiteral("%1: text %2x%3 in %4x%5")
            .arg(button->objectName())
            .arg(text.width())
            .arg(text.height())
            .arg(contents.width())
            .arg(contents.height());
    return QString();
}

} // namespace

// initTestCase keeps the application's first font and style. The data-driven test changes both for
// the whole application on each row, and the last test puts them back from these fields.
class TestTwips : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowsFitAndNothingIsClipped_data();
    void windowsFitAndNothingIsClipped();
    void storedPlaceKeepsTheWindowAboveAPanel();

private:
    // Taken before any row changes it. Each row starts from it, so a point size of 0 means the
    // desktop's own font.
    QFont m_defaultFont;
    QString m_defaultStyle;
};

// Without the harness this skips, and under CI it fails, before any window is made. It also
// requires the xcb platform, because later checks ask X tools about the windows.
void TestTwips::initTestCase()
{
    TAVRIN_SKIP_UNLESS(XDesktop::underHarness(),
                       "needs a private X server: run through tests/support/with-desktop");
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // The harness's screen, in device pixels.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // The size is in device pixels, so under QT_SCALE_FACTOR=2 a logical size of 640x400 times a
    // ratio of 2 also passes.
    QCOMPARE(screen->geometry().size() * screen->devicePixelRatio(), QSize(1280, 800));
    // The session's language, as the program takes it (the harness runs this test in each one shipped).
    installTranslations(qApp, QLocale::system());
    m_defaultFont = QApplication::font();
    m_defaultStyle = QApplication::style()->name();
}

// Two styles times three sizes give six rows, named for instance "fusion, 11 pt".
void TestTwips::windowsFitAndNothingIsClipped_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<double>("points");
    // 0 points: the desktop's own font.
    for (const char *style : {"fusion", "windows"}) {
        for (const double points : {0.0, 11.0, 12.0})
            QTest::addRow("%s, %g pt", style, points) << QString::fromLatin1(style) << points;
    }
}

void TestTwips::windowsFitAndNothingIsClipped()
{
    QFETCH(QString, style);
    QFETCH(double, points);
    // The style and font are set application-wide before any window is built, so each window lays
    // itself out with them.
    QApplication::setStyle(QStyleFactory::create(style));
    QFont font = m_defaultFont;
    if (points > 0)
        font.setPointSizeF(points);
    QApplication::setFont(font);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavrin.db"));
    // Each row gets its own store file in a fresh temporary folder, seeded with one contact on the
    // loopback address.
    ContactFile::seed(path, {{QStringLiteral("Loop"), QStringLiteral("127.0.0.1"), QVariant()}});
    auto *store = new ContactStore(path);
    QVERIFY(store->open());
    PresenceCore core(store, new UdpEndpoint(0, 0, QHostAddress::LocalHost), QStringLiteral("DESK1"));
    // Owning the main window here ends it and the windows it owns at the end of each row, so the
    // next row builds them anew with the new font.
    auto main = std::make_unique<MainWindow>(&core);
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    // These menu actions open the other windows. They are then looked up by object name, and
    // QVERIFY(window) fails the row if one of them is missing.
    main->findChild<QAction *>(QStringLiteral("mnuAdd"))->trigger();
    main->findChild<QAction *>(QStringLiteral("mnuhelp"))->trigger();
    main->findChild<QAction *>(QStringLiteral("mnusettings"))->trigger();
    main->findChild<QAction *>(QStringLiteral("mnunotifyname"))->trigger();
    QList<QWidget *> windows{main.get(), main->findChild<QWidget *>(QStringLiteral("Form2")),
                             main->findChild<QWidget *>(QStringLiteral("Form3")),
                             main->findChild<QWidget *>(QStringLiteral("frmSettings"))};
    for (QWidget *window : std::as_const(windows)) {
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    QStringList problems;
    // availableGeometry leaves out areas that panels reserve, so a window counted as fitting also
    // clears them.
    const QRect screen = main->screen()->availableGeometry();
    for (QWidget *window : std::as_const(windows)) {
        const QString name = window->objectName();
        if (!screen.contains(window->frameGeometry()))
            problems << QStringLiteral("%1 at %2,%3 %4x%5 leaves the screen")
                            .arg(name)
                            .arg(window->frameGeometry().x())
                            .arg(window->frameGeometry().y())
                            .arg(window->frameGeometry().width())
                            .arg(window->frameGeometry().height());
        QList<QPushButton *> buttons;
        // The other windows are children of the main window, so findChildren on it also finds
        // their buttons. The window() check keeps each button in the list of its own top-level
        // window only.
        for (QPushButton *button : window->findChildren<QPushButton *>()) {
            if (button->window() == window && button->isVisible())
                buttons << button;
        }
        for (QPushButton *button : std::as_const(buttons)) {
            // The origin is mapped into window coordinates, so buttons nested in layouts or group
            // boxes are measured against the window itself.
            const QRect place(button->mapTo(window, QPoint(0, 0)), button->size());
            if (!window->rect().contains(place))
                problems << QStringLiteral("%1 sticks out of %2").arg(button->objectName(), name);
            // geometry() is in each button's parent's coordinates, and an overlapping pair is
            // reported once from each side.
            for (QPushButton *other : buttons) {
                if (other != button && other->geometry().intersects(button->geometry()))
                    problems << QStringLiteral("%1 covers %2").arg(button->objectName(), other->objectName());
            }
            const QString clipped = clippedButton(button);
            if (!clipped.isEmpty())
                problems << clipped;
        }
        for (const QCheckBox *box : window->findChildren<QCheckBox *>()) {
            // A check box narrower than its size hint has its text cut off at the right.
            if (box->window() == window && box->width() < box->sizeHint().width())
                problems << QStringLiteral("%1 is cut: %2 of %3")
                                .arg(box->objectName())
                                .arg(box->width())
                                .arg(box->sizeHint().width());
        }
        for (const QLabel *label : window->findChildren<QLabel *>()) {
            // For a word-wrapped label, heightForWidth gives the height that its text needs at its
            // present width.
            if (label->window() == window && label->wordWrap() &&
                label->height() < label->heightForWidth(label->width()))
                problems << QStringLiteral("a note in %1 is cut (%3 of %4 high): \"%2\"")
                                .arg(name, label->text())
                                .arg(label->height())
                                .arg(label->heightForWidth(label->width()));
        }
        // The others belong to the main window, for the window manager too.
        if (window != main.get()) {
            // xprop prints the owner's id in hex. main->winId() formatted with base 16 and a 0x
            // prefix gives the same spelling to search for.
            const QString transientFor = XDesktop::runTool(
                QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
                                          QStringLiteral("WM_TRANSIENT_FOR")});
            if (!transientFor.contains(QStringLiteral("0x%1").arg(main->winId(), 0, 16)))
                problems << QStringLiteral("%1 is not transient for the main window: %2")
                                .arg(name, transientFor.trimmed());
        }
    }

    // The own-name entry holds a line of text; the menu bar shows every menu without folding any away.
    auto *entry = main->findChild<QLineEdit *>(QStringLiteral("txtNoteName"));
    // minimumSizeHint covers one line of text plus the frame, so a shorter entry cuts the text.
    if (entry->height() < entry->minimumSizeHint().height())
        problems << QStringLiteral("txtNoteName is %1 high, its text needs %2")
                        .arg(entry->height())
                        .arg(entry->minimumSizeHint().height());
    QMenuBar *menus = main->menuBar();
    for (QAction *menu : menus->actions()) {
        // A menu the bar cannot fit gets an empty or outside action geometry, because it has moved
        // into the extension popup.
        if (!menus->rect().contains(menus->actionGeometry(menu)) || menus->actionGeometry(menu).isEmpty())
            problems << QStringLiteral("menu \"%1\" is folded away").arg(menu->text());
    }

    // The grid shows as many contacts at a large font as at the reference font: five.
    auto *grid = windows.at(1)->findChild<QTableView *>(QStringLiteral("TDBGrid1"));
    // Integer division counts only whole rows; for example, a 130-pixel viewport with 24-pixel
    // rows gives 5.
    const int rows = grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize();
    if (rows < 5)
        problems << QStringLiteral("the People grid shows %1 rows").arg(rows);

    // Pictures of each window for a person to look at, when asked for.
    const QString shots = qEnvironmentVariable("TAVRIN_SCREENSHOT_DIR");
    // TAVRIN_SCREENSHOT_DIR is optional; when it is empty no pictures are taken and only the
    // checks below decide the row.
    if (!shots.isEmpty()) {
        for (QWidget *window : std::as_const(windows)) {
            // Without a window manager a window on top would cover parts of the one below.
            for (QWidget *other : std::as_const(windows))
                other->setVisible(other == window);
            // The wait gives the shown window time to repaint before import captures it by its id.
            QTest::qWait(300);
            // A name such as "Form2-fusion-11pt-scale1.png"; 0 points, the desktop font, gives
            // "0pt".
            const QString file = QStringLiteral("%1/%2-%3-%4pt-scale%5.png")
                                     .arg(shots, window->objectName(), style)
                                     .arg(points)
                                     .arg(qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")));
            QString error;
            XDesktop::runTool(QStringLiteral("import"),
                              {QStringLiteral("-window"), QString::number(window->winId()), file}, &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
    }
    // Every problem from every window is reported in one failure, so a single run shows all of
    // them.
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// A window placed last time where a panel now is comes up above it, frame and all.
void TestTwips::storedPlaceKeepsTheWindowAboveAPanel()
{
    // Needs a window manager, because only one honours the panel's strut and moves a window out of
    // it.
    TAVRIN_SKIP_UNLESS(!qEnvironmentVariableIsEmpty("WITH_DESKTOP_WM"),
                       "needs a window manager that keeps panels free");
    // The last row of the data-driven test left its own style and font; the reference ones come
    // back here.
    QApplication::setStyle(QStyleFactory::create(m_defaultStyle));
    QApplication::setFont(m_defaultFont);
    const QScreen *screen = QGuiApplication::primaryScreen();
    QProcess panel;
    // A dock 64 pixels high across the whole bottom edge, whose partial strut makes the window
    // manager shrink the available area.
    panel.start(QStringLiteral("trayer"),
                {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--widthtype"),
                 QStringLiteral("percent"), QStringLiteral("--width"), QStringLiteral("100"),
                 QStringLiteral("--heighttype"), QStringLiteral("pixel"), QStringLiteral("--height"),
                 QStringLiteral("64"), QStringLiteral("--SetDockType"), QStringLiteral("true"),
                 QStringLiteral("--SetPartialStrut"), QStringLiteral("true"), QStringLiteral("--transparent"),
                 QStringLiteral("false")});
    QVERIFY2(panel.waitForStarted(), qPrintable(panel.errorString()));
    // The guard ends the panel on any way out of the test, including a failed QVERIFY.
    const auto endPanel = qScopeGuard([&panel] {
        panel.terminate();
        panel.waitForFinished();
    });
    // Waits up to 10 s for the window manager to take the strut into the available geometry.
    QTRY_VERIFY_WITH_TIMEOUT(screen->availableGeometry().height() < screen->geometry().height(), 10000);
    const QRect free = screen->availableGeometry();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavrin.db"));
    ContactFile::seed(path, {{QStringLiteral("Loop"), QStringLiteral("127.0.0.1"), QVariant()}});
    auto *store = new ContactStore(path);
    QVERIFY(store->open());
    Settings settings;
    // Where the window was on a screen without the panel: its lower edge on the screen's.
    settings.setWindowPlace(
        QRect(screen->geometry().right() - 400, screen->geometry().bottom() - 260, 320, 240));
    // With the settings passed in, the main window starts from the stored place.
    PresenceCore core(store, new UdpEndpoint(0, 0, QHostAddress::LocalHost), QStringLiteral("DESK1"),
                      &settings);
    MainWindow main(&core);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // Example: on 1280x800 with the panel, the free area ends at row 735, but the stored rectangle
    // reaches row 778, so the window must be moved up. QTRY retries because the window manager may
    // move it only after showing it.
    QTRY_VERIFY2(free.contains(main.frameGeometry()),
                 qPrintable(QStringLiteral("frame %1,%2 %3x%4 in %5,%6 %7x%8")
                                .arg(main.frameGeometry().x())
                                .arg(main.frameGeometry().y())
                                .arg(main.frameGeometry().width())
                                .arg(main.frameGeometry().height())
                                .arg(free.x())
                                .arg(free.y())
                                .arg(free.width())
                                .arg(free.height())));
    // Global coordinates of the exit button are compared, so it must lie wholly inside the free
    // area, not just within the window.
    auto *exit = main.findChild<QPushButton *>(QStringLiteral("cmdExit"));
    QVERIFY(free.contains(QRect(exit->mapToGlobal(QPoint(0, 0)), exit->size())));
}

QTEST_MAIN(TestTwips)
#include "tst_twips.moc"

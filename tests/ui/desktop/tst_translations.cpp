// Tests of the translations: English as written in the sources, German complete and shown in every window.
#include "contactfile.h"
#include "core/contacts/contactstore.h"
#include "core/net/udpendpoint.h"
#include "core/presence/presencecore.h"
#include "core/presence/rostermodule.h"
#include "testsupport.h"
#include "ui/desktop/translations.h"
#include "ui/desktop/trayicon.h"
#include "ui/windows/helptext.h"
#include "ui/windows/helpwindow.h"
#include "ui/windows/mainwindow.h"
#include "ui/windows/peoplemodel.h"
#include "ui/windows/peoplewindow.h"
#include "ui/windows/rosterview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QTextDocument>
#include <QtTest>

#include <memory>

namespace {

using TestSupport::mnemonicOf;
using TestSupport::shownText;

// One message of a .ts file. A translation element with any type attribute counts as not finished.
struct Message
{
    QString context;
    QString source;
    QStringList translations; // one, or one per plural form
    bool finished = true;
    bool numerus = false;
};

// Reads the file in one pass: each name element sets the context for the messages after it, each
// message element starts an entry, and the elements that follow fill in the last entry. A file
// that cannot be opened sets error and gives an empty list.
QList<Message> readTs(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QList<Message> messages;
    QString context;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The context stays the same until the next name element, so each message gets the most
        // recent one.
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            messages.append({context,
                             {},
                             {},
                             true,
                             xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes")});
        } else if (xml.name() == QLatin1String("source")) {
            messages.last().source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // For counted messages the translation's text is not read, since reading it would step
            // over its child elements; the loop meets each numerusform and appends it.
            messages.last().finished = xml.attributes().value(QLatin1String("type")).isEmpty();
            // A text counted with %n has its plural forms as child elements instead.
            if (!messages.last().numerus)
                messages.last().translations = {xml.readElementText()};
        } else if (xml.name() == QLatin1String("numerusform")) {
            messages.last().translations << xml.readElementText();
        }
    }
    // An XML error is reported through error, and the messages read before it are still returned.
    if (xml.hasError())
        *error = xml.errorString();
    return messages;
}

// The windows of one run, on a contact file with one contact.
struct Windows
{
    // Members are destroyed in reverse order, so the temporary folder, declared first, is removed
    // last, and the main window goes before the core it was given.
    QTemporaryDir dir;
    std::unique_ptr<PresenceCore> core;
    std::unique_ptr<MainWindow> main;
    // Both point to children of the main window and are not owned here.
    PeopleWindow *people = nullptr;
    HelpWindow *help = nullptr;

    Windows()
    {
        const QString path = dir.filePath(QStringLiteral("tavrin.db"));
        // The contact file starts with one contact, Loop, at 127.0.0.1.
        ContactFile::seed(path, {{QStringLiteral("Loop"), QStringLiteral("127.0.0.1"), QVariant()}});
        auto *store = new ContactStore(path);
        if (!store->open())
            qFatal("the contact file cannot be opened");
        core = std::make_unique<PresenceCore>(store, new UdpEndpoint(0, 0, QHostAddress::LocalHost),
                                              QStringLiteral("DESK1"));
        main = std::make_unique<MainWindow>(core.get());
        // Triggering the two menu actions opens the People and Help windows, which are then found
        // by object name; qFatal stops the run, because every later check needs both.
        main->findChild<QAction *>(QStringLiteral("mnuAdd"))->trigger();
        main->findChild<QAction *>(QStringLiteral("mnuhelp"))->trigger();
        people = main->findChild<PeopleWindow *>(QStringLiteral("Form2"));
        help = main->findChild<HelpWindow *>(QStringLiteral("Form3"));
        if (!people || !help)
            qFatal("the People and Help windows did not open");
    }

    QString text(QWidget *window, const char *name) const
    {
        // Looks for a child with this name as a button, then an action, then a menu. An unknown
        // name yields "<no name>", so a wrong name fails the comparison instead of dereferencing
        // null.
        if (auto *button = window->findChild<QAbstractButton *>(QLatin1String(name)))
            return button->text();
        if (auto *action = window->findChild<QAction *>(QLatin1String(name)))
            return action->text();
        if (auto *menu = window->findChild<QMenu *>(QLatin1String(name)))
            return menu->title();
        return QStringLiteral("<no %1>").arg(QLatin1String(name));
    }
};

// Letters of the controls a window reaches with Alt: none missing, none twice.
QString mnemonicClash(const QStringList &texts)
{
    // Returns the first text that has no Alt letter, or whose letter an earlier text already took,
    // and an empty string when all are distinct or the list is empty.
    QList<QChar> seen;
    for (const QString &text : texts) {
        const QChar letter = mnemonicOf(text);
        if (letter.isNull() || seen.contains(letter))
            return text;
        seen << letter;
    }
    return QString();
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    // English first: once German is installed it stays for the rest of the run.
    void englishIsTheSource();
    void germanShowsInEveryWindow();
    void germanIsCompleteAndFaithful();
};

void TestTranslations::englishIsTheSource()
{
    // Installing for US English returns false, so the texts checked here are the ones written in
    // the sources.
    QVERIFY(!installTranslations(qApp, QLocale(QLocale::English, QLocale::UnitedStates)));
    Windows w;
    QCOMPARE(w.main->windowTitle(), QStringLiteral("I AM TAVRIN"));
    QCOMPARE(shownText(w.text(w.main.get(), "mnuoptions")), QStringLiteral("Options"));
    QCOMPARE(shownText(w.text(w.main.get(), "cmdAnounce")), QStringLiteral("Say Hello"));
    QCOMPARE(w.people->windowTitle(), QStringLiteral("People"));
    QCOMPARE(shownText(w.text(w.people, "cmdAdd")), QStringLiteral("ADD"));
    QCOMPARE(w.help->windowTitle(), QStringLiteral("Help"));
    QVERIFY(helpText().startsWith(QLatin1String("Welcome to TAVRIN!")));
}

void TestTranslations::germanShowsInEveryWindow()
{
    QVERIFY(installTranslations(qApp, QLocale(QLocale::German, QLocale::Germany)));
    Windows w;
    MainWindow *main = w.main.get();
    QCOMPARE(main->windowTitle(), QStringLiteral("ICH BIN TAVRIN"));
    QStringList menus;
    for (QAction *a : main->menuBar()->actions())
        menus << shownText(a->text());
    // The menu bar has three entries, the middle one a single space.
    QCOMPARE(menus, (QStringList{QStringLiteral("Benachrichtigungsliste"), QStringLiteral(" "),
                                 QStringLiteral("Optionen")}));
    QCOMPARE(shownText(w.text(main, "cmdAnounce")), QStringLiteral("Hallo sagen"));
    QCOMPARE(shownText(w.text(main, "mnualert")), QStringLiteral("Alarm "));
    QCOMPARE(w.people->windowTitle(), QStringLiteral("Personen"));
    QCOMPARE(w.people->model()->headerData(PeopleModel::IpColumn, Qt::Horizontal).toString(),
             QStringLiteral("IP-Adresse"));
    QCOMPARE(w.help->windowTitle(), QStringLiteral("Hilfe"));
    QVERIFY(helpText().startsWith(QLatin1String("Willkommen bei TAVRIN!")));
    // Ten pieces means nine CRLF line breaks, the same line layout as the source text.
    QCOMPARE(helpText().split(QStringLiteral("\r\n")).size(), 10);

    // Each window's Alt letters stay unique in German.
    const QStringList mainLetters{w.text(main, "mnuPeople"), w.text(main, "mnuoptions"),
                                  w.text(main, "cmdAnounce"), w.text(main, "cmdOK"), w.text(main, "cmdExit")};
    // The main window's buttons and top menus are checked as one group, and the three entries
    // mnualert, mnunotifyname and mnuhelp as another.
    QCOMPARE(mnemonicClash(mainLetters), QString());
    QCOMPARE(
        mnemonicClash({w.text(main, "mnualert"), w.text(main, "mnunotifyname"), w.text(main, "mnuhelp")}),
        QString());
    const QStringList peopleLetters{w.text(w.people, "cmdAdd"), w.text(w.people, "cmdDelete"),
                                    w.text(w.people, "cmdDone"),
                                    w.people->findChild<QLabel *>(QStringLiteral("TDBGrid1Caption"))->text()};
    QCOMPARE(mnemonicClash(peopleLetters), QString());
    QStringList trayLetters;
    // Separators have no text and are skipped. The count of five makes a missing action fail even
    // when the rest have distinct letters.
    for (QAction *a : main->findChild<QMenu *>(QStringLiteral("mnuTray"))->actions()) {
        if (!a->isSeparator())
            trayLetters << a->text();
    }
    QCOMPARE(trayLetters.size(), 5);
    QCOMPARE(mnemonicClash(trayLetters), QString());
    // Triggering mnusettings opens the settings window as a child of the main window.
    main->findChild<QAction *>(QStringLiteral("mnusettings"))->trigger();
    auto *settings = main->findChild<QWidget *>(QStringLiteral("frmSettings"));
    QVERIFY(settings);
    QCOMPARE(settings->windowTitle(), QStringLiteral("Einstellungen — TAVRIN"));
    QStringList settingsLetters;
    for (QAbstractButton *button : settings->findChildren<QAbstractButton *>())
        settingsLetters << button->text();
    // All eleven buttons of the settings window, check boxes included, count as one group for Alt
    // letters.
    QCOMPARE(settingsLetters.size(), 11);
    QCOMPARE(mnemonicClash(settingsLetters), QString());

    // Texts counted with %n find their German plural forms, in the tray tip and the roster box.
    QCOMPARE(TrayIcon::toolTipText(QStringLiteral("T"), {QStringLiteral("a"), QStringLiteral("b")}),
             QStringLiteral("T\n2 anwesend: \u2068a\u2069, \u2068b\u2069"));
    RosterModule roster;
    RosterView view;
    view.setRoster(&roster);
    // A name one character longer than DrawnLength makes the tooltip state its length in
    // characters.
    roster.addName(QString(RosterView::DrawnLength + 1, QLatin1Char('w')));
    QTRY_COMPARE(view.model()->rowCount(), 1);
    QCOMPARE(view.model()->index(0, 0).data(Qt::ToolTipRole).toString(),
             Qt::convertFromPlainText(QStringLiteral("%1 Zeichen").arg(RosterView::DrawnLength + 1)));
    view.setPersonLookup([](const QHostAddress &address) {
        return address == QHostAddress(QStringLiteral("10.0.0.5")) ? QStringLiteral("Ann") : QString();
    });
    roster.addName(QStringLiteral("x"), QHostAddress(QStringLiteral("::ffff:10.0.0.5")));
    roster.addName(QStringLiteral("y"), QHostAddress(QStringLiteral("10.0.0.9")));
    QTRY_COMPARE(view.model()->rowCount(), 3);
    QCOMPARE(view.model()->index(1, 0).data(Qt::ToolTipRole).toString(),
             Qt::convertFromPlainText(QStringLiteral("Von 10.0.0.5, in Ihrer Liste \u2068Ann\u2069")));
    QCOMPARE(view.model()->index(2, 0).data(Qt::ToolTipRole).toString(),
             Qt::convertFromPlainText(QStringLiteral("Von 10.0.0.9")));

    // Qt's own texts come in German too: the buttons of the deletion question.
    QMessageBox box(QMessageBox::Question, QStringLiteral("x"), QStringLiteral("x"),
                    QMessageBox::Yes | QMessageBox::No);
    // Qt's own translations are installed too, so standard buttons come out in German.
    QCOMPARE(shownText(box.button(QMessageBox::Yes)->text()), QStringLiteral("Ja"));
    QCOMPARE(shownText(box.button(QMessageBox::No)->text()), QStringLiteral("Nein"));
}

// Every text in the sources has a German translation that keeps its placeholders and its mnemonic, and
// the translation file lists exactly the texts the sources have now.
void TestTranslations::germanIsCompleteAndFaithful()
{
    QTemporaryDir dir;
    const QString current = dir.filePath(QStringLiteral("tavrin_de.ts"));
    // The check works on a copy, so lupdate never rewrites the file in the source tree.
    QVERIFY(QFile::copy(QStringLiteral(TAVRIN_SOURCE_DIR "/translations/tavrin_de.ts"), current));
    // QFile::copy keeps the source file's permissions, so the copy is made writable for lupdate.
    QFile::setPermissions(current, QFile::ReadOwner | QFile::WriteOwner);
    QString error;
    const QList<Message> shipped = readTs(current, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QProcess lupdate;
    lupdate.setWorkingDirectory(QStringLiteral(TAVRIN_SOURCE_DIR));
    // -no-obsolete drops texts the sources no longer have and keeps the existing translations, so
    // afterwards the copy lists exactly today's texts.
    lupdate.start(QStringLiteral(TAVRIN_LUPDATE),
                  {QStringLiteral("-no-obsolete"), QStringLiteral("-locations"), QStringLiteral("none"),
                   QStringLiteral("core"), QStringLiteral("ui"), QStringLiteral("app"), QStringLiteral("-ts"),
                   current});
    QVERIFY2(lupdate.waitForFinished(60000), qPrintable(lupdate.errorString()));
    QCOMPARE(lupdate.exitCode(), 0);
    const QList<Message> fresh = readTs(current, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QStringList problems;
    // Matches % followed by a digit or n, such as %1 or %n. The sorted lists let German reorder
    // "%1 of %2" as "%2 von %1", but a dropped or doubled placeholder still differs.
    static const QRegularExpression placeholder(QStringLiteral("%[\\dn]"));
    for (const Message &m : fresh) {
        const QString where = m.context + QLatin1String(": ") + m.source.left(50);
        // A message counts as untranslated if it is unfinished, has no form, or has any empty
        // form.
        if (!m.finished || m.translations.isEmpty() || m.translations.contains(QString())) {
            problems << QLatin1String("not translated: ") + where;
            continue;
        }
        const auto placeholders = [](const QString &text) {
            QStringList found;
            for (auto it = placeholder.globalMatch(text); it.hasNext();)
                found << it.next().captured();
            found.sort();
            return found;
        };
        // Each plural form is checked against the one source text.
        for (const QString &translation : m.translations) {
            if (placeholders(m.source) != placeholders(translation))
                problems << QLatin1String("placeholders differ: ") + where;
            // Only whether a mnemonic is present is compared, not which letter it is.
            if (mnemonicOf(m.source).isNull() != mnemonicOf(translation).isNull())
                problems << QLatin1String("mnemonic lost or added: ") + where;
        }
    }
    // A different number of texts means the file in the sources lags behind them.
    if (fresh.size() != shipped.size())
        problems << QStringLiteral(
                        "the file lists %1 texts, the sources have %2: run the update_translations target")
                        .arg(shipped.size())
                        .arg(fresh.size());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"

// Desktop tests of how the real program names itself to panels: the tray item over D-Bus and the X11 tray
// window.
#include "dbusdesktop.h"
#include "icontheme.h"
#include "testsupport.h"
#include "xdesktop.h"

#include <QtTest>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUdpSocket>

namespace {

constexpr int StartTimeoutMs = 15000;
const QString AppId = QStringLiteral("net.tavrin.Tavrin");

quint16 freePort()
{
    QUdpSocket probe;
    return probe.bind(QHostAddress::LocalHost, 0) ? probe.localPort() : 0;
}

// A property of the tray item at service, as a panel reads it.
QVariant itemProperty(const QString &service, const QString &name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << name;
    const QDBusMessage reply = DBusDesktop::call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QVariant();
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// The sizes of the pictures in an IconPixmap property, a(iiay); a picture whose bytes are not width x height
// ARGB pixels is told as 0x0.
QList<QSize> pictureSizes(const QVariant &pixmaps)
{
    QList<QSize> sizes;
    const QDBusArgument argument = pixmaps.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a(iiay)"))
        return sizes;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0, height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
        sizes << (width > 0 && bytes.size() == qsizetype(width) * height * 4 ? QSize(width, height)
                                                                             : QSize());
    }
    argument.endArray();
    return sizes;
}

QString xprop(WId window, const QString &property)
{
    QString error;
    const QString out = XDesktop::runTool(QStringLiteral("xprop"),
                                          {QStringLiteral("-id"), QString::number(window), property}, &error);
    return error.isEmpty() ? out.trimmed() : QStringLiteral("<%1>").arg(error);
}

} // namespace

class TestApplicationIdentity : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Starts the real program in the tray, on a port and with a home of its own; its icon theme is the one
    // in dataFolder alone. False on failure.
    bool start(QProcess *program, const QString &dataFolder)
    {
        const QString home = m_dir.filePath(QStringLiteral("home"));
        const QString runtimeDir = m_dir.filePath(QStringLiteral("runtime"));
        if (!QDir().mkpath(home) || !QDir().mkpath(runtimeDir) ||
            !QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        env.insert(QStringLiteral("XDG_DATA_DIRS"), dataFolder);
        program->setProcessEnvironment(env);
        program->setProcessChannelMode(QProcess::ForwardedChannels);
        program->setProgram(QStringLiteral(TAVRIN_PROGRAM));
        program->setArguments({QStringLiteral("--tray"), QStringLiteral("--port"),
                               QString::number(freePort()), QStringLiteral("--database"),
                               m_dir.filePath(QStringLiteral("people.db"))});
        program->start();
        return program->waitForStarted();
    }

    static void stop(QProcess *program)
    {
        program->terminate();
        if (!program->waitForFinished(StartTimeoutMs))
            program->kill();
        program->waitForFinished();
    }

private slots:
    void initTestCase()
    {
        TAVRIN_SKIP_UNLESS(XDesktop::underHarness(),
                           "needs a private X server: run through tests/support/with-desktop");
        QVERIFY(m_dir.isValid());
    }

    // A D-Bus panel shows the item as TAVRIN, asks the icon theme by the installed icon's name where there is
    // one, and always has pictures to draw; run from the build folder it gets no name that resolves to
    // nothing.
    void dbusItemNamesTheProgram_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("installed") << true;
        QTest::newRow("run from the build folder") << false;
    }
    void dbusItemNamesTheProgram()
    {
        QFETCH(bool, installed);
        TAVRIN_SKIP_UNLESS(DBusDesktop::onPrivateBus() && !XDesktop::hasTrayHost(),
                           "needs a private session bus and no X11 tray: run through with-desktop --no-tray "
                           "with-session-bus");
        const QString data = m_dir.filePath(QStringLiteral("data-") + QLatin1String(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(data));
        if (installed)
            QVERIFY(IconTheme::install(data, AppId, QStringLiteral(":/icons/telephone-48.png")));
        DBusDesktop desk;
        QString error;
        QVERIFY2(desk.start(&error), qPrintable(error));
        QProcess program;
        QVERIFY2(start(&program, data), qPrintable(program.errorString()));
        const auto end = qScopeGuard([&program] { stop(&program); });
        const QString item = desk.waitForLine(QStringLiteral("item "), StartTimeoutMs).mid(5);
        QVERIFY2(!item.isEmpty(), "the program's icon never registered with the panel");

        QCOMPARE(itemProperty(item, QStringLiteral("Title")).toString(), QStringLiteral("TAVRIN"));
        QCOMPARE(itemProperty(item, QStringLiteral("Id")).toString(), QStringLiteral("TAVRIN"));
        QCOMPARE(itemProperty(item, QStringLiteral("IconName")).toString(), installed ? AppId : QString());
        const QList<QSize> sizes = pictureSizes(itemProperty(item, QStringLiteral("IconPixmap")));
        QVERIFY2(!sizes.isEmpty(), "the item gives panels no pictures");
        for (const QSize &size : sizes)
            QVERIFY2(size.isValid() && size.width() == size.height(), qPrintable(QDebug::toString(sizes)));
    }

    // The classic tray's window carries the program's class, as its other windows do, and its name.
    void x11TrayWindowNamesTheProgram()
    {
        TAVRIN_SKIP_UNLESS(XDesktop::hasTrayHost(), "needs an X11 tray host: run through with-desktop");
        QProcess program;
        QVERIFY2(start(&program, m_dir.filePath(QStringLiteral("no-data"))),
                 qPrintable(program.errorString()));
        const auto end = qScopeGuard([&program] { stop(&program); });
        const WId icon = XDesktop::waitForTrayIcon(program.processId(), StartTimeoutMs);
        QVERIFY2(icon != 0, "no tray icon of the program appeared");
        QCOMPARE(xprop(icon, QStringLiteral("WM_CLASS")),
                 QStringLiteral("WM_CLASS(STRING) = \"tavrin\", \"net.tavrin.Tavrin\""));
        QCOMPARE(xprop(icon, QStringLiteral("_NET_WM_NAME")),
                 QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"TAVRIN\""));
    }
};

TAVRIN_TEST_MAIN_PRIVATE_CONFIG(TestApplicationIdentity)
#include "tst_application_identity.moc"

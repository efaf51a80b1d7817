// Helpers for tests on the private X server of with-desktop: tray icon windows, their places, real clicks.
#include "xdesktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace XDesktop {

namespace {

// Limit in milliseconds for each tool run by runTool; a tool still running after it is killed, and
// its call counts as failed.
constexpr int ToolTimeoutMs = 10000;

// Takes at most one id from each non-empty line: the first token that stands alone between
// whitespace or line ends and is either 0x-prefixed hex or decimal. Base 0 in toULongLong reads
// the prefix, so "0x1a00003" and "27262979" give the same id.
QList<WId> parseWindowIds(const QString &text)
{
    QList<WId> ids;
    // The lookahead keeps tokens such as "0x1a00003:" or "12abc" from matching.
    static const QRegularExpression id(QStringLiteral("(?:^|\\s)(0x[0-9a-fA-F]+|[0-9]+)(?=\\s|$)"));
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = id.match(line);
        if (match.hasMatch())
            ids.append(match.captured(1).toULongLong(nullptr, 0));
    }
    return ids;
}

// Finds the line "label: value" anywhere in xwininfo output, since the multiline option lets ^ and
// $ match at each line. For the line "  Width: 24" and label "Width" it returns "24". A missing
// label gives an empty string, which callers then fail to parse as a number.
QString fieldOf(const QString &xwininfo, const QString &label)
{
    const QRegularExpression field(QLatin1String("^\\s*") + QRegularExpression::escape(label) +
                                       QLatin1String(":\\s*(.*)$"),
                                   QRegularExpression::MultilineOption);
    return field.match(xwininfo).captured(1).trimmed();
}

} // namespace

// Any value of WITH_DESKTOP_TRAY counts here, even an empty one. hasTrayHost below needs exactly
// "1", so the harness can run without a tray host.
bool underHarness()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsSet("WITH_DESKTOP_TRAY");
}

bool hasTrayHost()
{
    return qEnvironmentVariable("WITH_DESKTOP_TRAY") == QLatin1String("1");
}

// On success *error is set to empty, so callers test error.isEmpty(). A timeout, a crash or a
// non-zero exit returns an empty string with the reason in *error, and standard output is then not
// read at all.
QString runTool(const QString &program, const QStringList &arguments, QString *error)
{
    QProcess process;
    process.start(program, arguments);
    QString problem;
    if (!process.waitForFinished(ToolTimeoutMs)) {
        problem = program + QLatin1String(": ") + process.errorString();
        // Killing and waiting keeps the QProcess from being destroyed while its program still
        // runs.
        process.kill();
        process.waitForFinished();
    } else if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        problem = program + QLatin1String(" ") + arguments.join(QLatin1Char(' ')) +
                  QLatin1String(" failed: ") +
                  QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    }
    if (error)
        *error = problem;
    return problem.isEmpty() ? QString::fromLocal8Bit(process.readAllStandardOutput()) : QString();
}

// Returns the first visible window whose class matches trayer. A failed or empty search gives no
// ids and so 0.
WId trayHostWindow()
{
    const QList<WId> windows = parseWindowIds(
        runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--class"), QStringLiteral("trayer")}));
    return windows.isEmpty() ? 0 : windows.first();
}

// Walks the children of the tray host and keeps those whose _NET_WM_PID line contains " = <pid>"
// and whose map state is IsViewable. Each candidate costs two more tool runs. Without a host
// window the list is empty.
QList<WId> trayIconWindows(qint64 pid)
{
    const WId host = trayHostWindow();
    if (!host)
        return {};
    if (pid < 0)
        pid = QCoreApplication::applicationPid();

    const QString tree = runTool(QStringLiteral("xwininfo"),
                                 {QStringLiteral("-tree"), QStringLiteral("-id"), QString::number(host)});
    QList<WId> icons;
    const QStringList lines = tree.split(QLatin1Char('\n'));
    // Only child lines in xwininfo -tree output are indented before the id; the header line naming
    // the host is not.
    static const QRegularExpression child(QStringLiteral("^\\s+(0x[0-9a-fA-F]+) "));
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = child.match(line);
        if (!match.hasMatch())
            continue;
        const WId window = match.captured(1).toULongLong(nullptr, 16);
        if (window == host)
            continue;
        const QString property =
            runTool(QStringLiteral("xprop"),
                    {QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_WM_PID")});
        if (!property.contains(QLatin1String(" = ") + QString::number(pid)))
            continue;
        const QString info =
            runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
        if (fieldOf(info, QStringLiteral("Map State")) == QLatin1String("IsViewable"))
            icons.append(window);
    }
    return icons;
}

// Two polls in a row, 100 ms apart, must find exactly one icon of at least 8x8 at the same place.
// For example, a first poll might give 1x1 while the icon is embedded, then 24x24, then 24x24
// again, and only the third returns. The loop runs at least once, even with a timeout of 0.
WId waitForTrayIcon(qint64 pid, int timeoutMs)
{
    // The tray host first embeds the icon and then lays it out; wait until its place holds still.
    constexpr int SmallestIcon = 8;
    const QDeadlineTimer deadline(timeoutMs);
    std::optional<QRect> last;
    do {
        const QList<WId> icons = trayIconWindows(pid);
        const std::optional<QRect> place =
            icons.size() == 1 ? windowGeometry(icons.first()) : std::optional<QRect>();
        if (place && place->width() >= SmallestIcon && place->height() >= SmallestIcon && place == last)
            return icons.first();
        // Any poll without exactly one icon resets last to nothing, so the two equal readings must
        // follow each other.
        last = place;
        QTest::qWait(100);
    } while (!deadline.hasExpired());
    return 0;
}

// A missing tray host also gives an empty list, so this returns true then too.
bool waitForNoTrayIcon(qint64 pid, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    do {
        if (trayIconWindows(pid).isEmpty())
            return true;
        QTest::qWait(100);
    } while (!deadline.hasExpired());
    return false;
}

// Uses the absolute position from xwininfo, not the position relative to the parent. It returns
// nothing if the tool fails or if any one of the four fields does not parse as a number.
std::optional<QRect> windowGeometry(WId window)
{
    QString error;
    const QString info =
        runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)}, &error);
    if (!error.isEmpty())
        return std::nullopt;
    bool okX = false, okY = false, okW = false, okH = false;
    const QRect place(fieldOf(info, QStringLiteral("Absolute upper-left X")).toInt(&okX),
                      fieldOf(info, QStringLiteral("Absolute upper-left Y")).toInt(&okY),
                      fieldOf(info, QStringLiteral("Width")).toInt(&okW),
                      fieldOf(info, QStringLiteral("Height")).toInt(&okH));
    if (!okX || !okY || !okW || !okH)
        return std::nullopt;
    return place;
}

// One xdotool run moves the pointer, waits 0.1 s and then clicks count times with 80 ms between
// clicks. A failure is also logged as a warning.
bool click(const QPoint &pos, int count, int button)
{
    QString error;
    runTool(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(pos.x()), QString::number(pos.y()),
             QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("click"),
             QStringLiteral("--repeat"), QString::number(count), QStringLiteral("--delay"),
             QStringLiteral("80"), QString::number(button)},
            &error);
    if (!error.isEmpty())
        qWarning("%s", qPrintable(error));
    return error.isEmpty();
}

// Row 799 is the bottom row of the 1280x800 screen that tst_twips expects of the harness.
bool movePointerAway()
{
    QString error;
    runTool(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("799")}, &error);
    return error.isEmpty();
}

// Captures the root window with ImageMagick's import and returns the tool's error text.
QString screenshot(const QString &path)
{
    QString error;
    runTool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}, &error);
    return error;
}

} // namespace XDesktop

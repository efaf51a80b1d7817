// Start at login: the XDG autostart entry that starts the program hidden in the tray.
#include "ui/desktop/autostart.h"

#include "ui/common/shelllog.h"
#include "ui/desktop/appinfo.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {
// An Exec argument with characters the desktop entry format reserves goes in double quotes, with ", `, $
// and \ escaped inside them.
QString quoteExecArgument(const QString &argument)
{
    // Any argument holding one of these characters is quoted whole, and a plain path such as
    // /usr/bin/tavrin is written as it stands.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool needsQuotes =
        std::any_of(argument.cbegin(), argument.cend(), [](QChar c) { return reserved.contains(c); });
    if (!needsQuotes)
        return argument;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

// The string level of a desktop entry value: a backslash is written twice.
QString escapeValue(const QString &value)
{
    // Runs after quoting, so each backslash in the program's path ends up as four in the file: a\b
    // is quoted as "a\\b" and written as "a\\\\b".
    QString escaped = value;
    return escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
}
} // namespace

QString Autostart::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

Autostart::Autostart(const QString &folder, const QString &program) : m_folder(folder), m_program(program) {}

// Named after the application id, so isEnabled and setEnabled find the file that was written.
QString Autostart::entryPath() const
{
    return m_folder + QLatin1Char('/') + AppInfo::applicationId() + QStringLiteral(".desktop");
}

QString Autostart::entryText() const
{
    // TryExec lets the session pass the entry over once the program has been removed.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=TAVRIN\n"
                          "Comment=Tells your contacts when you are at your computer\n"
                          "Icon=%1\n"
                          "Exec=%2 --tray\n"
                          "TryExec=%3\n"
                          "Terminal=false\n")
        .arg(AppInfo::applicationId(), escapeValue(quoteExecArgument(m_program)), escapeValue(m_program));
}

// A missing or unreadable entry is off. Only the two exact lines, after trimming, switch a present
// entry off, so Hidden=false still counts as on.
bool Autostart::isEnabled() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return false;
    }
    return true;
}

bool Autostart::setEnabled(bool enabled, QString *error)
{
    const QString path = entryPath();
    // Fills *error only when the caller gave one, and always returns false. The verb follows the
    // state that was asked for.
    const auto failWith = [&](const QString &reason) {
        if (error)
            *error = QObject::tr("The login start entry %1 cannot be %2: %3.")
                         .arg(QDir::toNativeSeparators(path),
                              enabled ? QObject::tr("written") : QObject::tr("removed"), reason);
        return false;
    };

    if (!enabled) {
        QFile file(path);
        // A missing entry is already off, so only a failed removal of a present file is an error.
        if (file.exists() && !file.remove())
            return failWith(file.errorString());
        qCDebug(lcShell) << "start at login off:" << path << "removed";
        return true;
    }

    // Creates missing parent folders too, and succeeds when the folder already exists.
    if (!QDir().mkpath(m_folder))
        return failWith(QObject::tr("its folder cannot be created"));
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves any earlier entry whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return failWith(file.errorString());
    // A failed write makes commit() fail, so the error is checked there rather than here.
    file.write(entryText().toUtf8());
    if (!file.commit())
        return failWith(file.errorString());
    qCDebug(lcShell) << "start at login on:" << path << "written";
    return true;
}

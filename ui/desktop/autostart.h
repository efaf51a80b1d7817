// Start at login: the XDG autostart entry that starts the program hidden in the tray.
#pragma once

#include <QString>

class Autostart
{
public:
    // $XDG_CONFIG_HOME/autostart, by default ~/.config/autostart.
    static QString defaultFolder();

    // The entry lives in folder and runs program (a name found in PATH or an absolute path) with --tray.
    explicit Autostart(const QString &folder = defaultFolder(),
                       const QString &program = QStringLiteral("tavrin"));

    QString entryPath() const;
    QString entryText() const;

    // An entry that the desktop's session settings switched off (Hidden=true) does not count.
    bool isEnabled() const;
    // Writes or removes the entry; false with *error naming the file and the reason.
    bool setEnabled(bool enabled, QString *error);

private:
    QString m_folder;
    QString m_program;
};

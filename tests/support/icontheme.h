// For tests of what is installed: an icon theme folder holding one icon, as an installation would leave it.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

namespace IconTheme {

// Writes <dataFolder>/icons/hicolor with its index and picture as <name>.png at 48 pixels; false on failure.
inline bool install(const QString &dataFolder, const QString &name, const QString &picture)
{
    const QString theme = dataFolder + QStringLiteral("/icons/hicolor");
    if (!QDir().mkpath(theme + QStringLiteral("/48x48/apps")))
        return false;
    QFile index(theme + QStringLiteral("/index.theme"));
    if (!index.open(QIODevice::WriteOnly) ||
        index.write("[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
                    "[48x48/apps]\nSize=48\nContext=Applications\nType=Threshold\n") < 0)
        return false;
    index.close();
    return QFile::copy(picture, theme + QStringLiteral("/48x48/apps/") + name + QStringLiteral(".png"));
}

} // namespace IconTheme

// Helpers for tests on the private X server of with-desktop: tray icon windows, their places, real clicks.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWindow>

#include <optional>

namespace XDesktop {

// True when with-desktop started this process (a private X server is there).
bool underHarness();

// True when with-desktop also started a tray host.
bool hasTrayHost();

// Runs an X command-line tool and returns its standard output; on failure sets *error.
QString runTool(const QString &program, const QStringList &arguments, QString *error = nullptr);

// The visible window of the tray host, or 0.
WId trayHostWindow();

// Windows of process pid (this process by default) that sit inside the tray host and are viewable.
QList<WId> trayIconWindows(qint64 pid = -1);

// Polls (running the event loop) until exactly one such window is laid out and still; returns it or 0.
WId waitForTrayIcon(qint64 pid = -1, int timeoutMs = 5000);

// Polls (running the event loop) until no such window is left.
bool waitForNoTrayIcon(qint64 pid = -1, int timeoutMs = 5000);

// Place and size of a window on the screen, or nothing when X does not know it.
std::optional<QRect> windowGeometry(WId window);

// Moves the pointer to pos and clicks the button (1 left, 3 right) count times, as a user would.
bool click(const QPoint &pos, int count = 1, int button = 1);

// Moves the pointer out of the way, to the bottom left corner.
bool movePointerAway();

// Saves a screenshot of the whole screen; empty error on success.
QString screenshot(const QString &path);

} // namespace XDesktop

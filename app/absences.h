// Sleep, the session lock, the screen saver and the network, as the desktop tells them, driving the core's
// absences and returns.
#pragma once

class LoginWatcher;
class NetworkWatcher;
class PresenceCore;
class ScreenSaverWatcher;
class Settings;

// How long sleep waits, at most, for farewells the system had no room for at once; the login manager lets a
// delay lock hold sleep back for five seconds by default.
constexpr int SleepFarewellWaitMs = 3000;

// The delay lock on sleep is held only while the goodbye before sleep is chosen, and let go only once the
// farewell has been handed to the system for every contact that can take it. Any of the watchers may be
// null.
void followAbsences(PresenceCore *core, Settings *settings, LoginWatcher *login,
                    ScreenSaverWatcher *screenSaver, NetworkWatcher *network);

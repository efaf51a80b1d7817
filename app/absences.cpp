// Sleep, the session lock, the screen saver and the network driving the core's absences and returns.
#include "app/absences.h"

#include "core/net/udpendpoint.h"
#include "core/presence/presencecore.h"
#include "core/settings/settings.h"
#include "ui/desktop/loginwatcher.h"
#include "ui/desktop/networkwatcher.h"
#include "ui/desktop/screensaverwatcher.h"

#include <QObject>

void followAbsences(PresenceCore *core, Settings *settings, LoginWatcher *login,
                    ScreenSaverWatcher *screenSaver, NetworkWatcher *network)
{
    using Absence = PresenceCore::Absence;
    if (login) {
        login->setHoldsSleepLock(settings->leaveWhileAsleep());
        QObject::connect(settings, &Settings::leaveWhileAsleepChanged, login,
                         &LoginWatcher::setHoldsSleepLock);
        // Direct: the watcher lets the lock go when this returns.
        QObject::connect(
            login, &LoginWatcher::aboutToSleep, core,
            [core] {
                if (core->leave(Absence::Asleep) > 0)
                    core->endpoint()->flush(SleepFarewellWaitMs);
            },
            Qt::DirectConnection);
        QObject::connect(login, &LoginWatcher::wokeUp, core, [core] { core->wokeUp(); });
        QObject::connect(login, &LoginWatcher::sessionLocked, core, [core] { core->leave(Absence::Locked); });
        QObject::connect(login, &LoginWatcher::sessionUnlocked, core,
                         [core] { core->comeBack(Absence::Locked); });
    }
    // The screen saver's lock is a source of its own: its end never ends the login manager's, nor the other
    // way round.
    if (screenSaver) {
        QObject::connect(screenSaver, &ScreenSaverWatcher::locked, core,
                         [core] { core->leave(Absence::ScreenLocked); });
        QObject::connect(screenSaver, &ScreenSaverWatcher::unlocked, core,
                         [core] { core->comeBack(Absence::ScreenLocked); });
    }
    if (network)
        QObject::connect(network, &NetworkWatcher::back, core, &PresenceCore::helloAgain);
}

// The user's choices that outlive a run: Alert Me, the options, notifications and the window's place.
#include "core/settings/settings.h"

#include "core/settings/windowplace.h"

#include <QSettings>

#include <algorithm>

namespace {
// Keys under which each choice is stored. The slash in the window place key makes QSettings file
// it as "place" inside a "window" group.
const QString AlertMeKey = QStringLiteral("alertMe");
const QString AnswerHellosKey = QStringLiteral("answerHellos");
const QString SayHelloAtStartKey = QStringLiteral("sayHelloAtStart");
const QString NotificationsKey = QStringLiteral("notifications");
const QString LeaveWhileAsleepKey = QStringLiteral("leaveWhileAsleep");
const QString LeaveWhileLockedKey = QStringLiteral("leaveWhileLocked");
const QString KeepFreshKey = QStringLiteral("keepFresh");
const QString FreshMinutesKey = QStringLiteral("freshMinutes");
const QString OnlyMyListKey = QStringLiteral("onlyMyList");
const QString VerifyContactsKey = QStringLiteral("verifyContacts");
const QString WindowPlaceKey = QStringLiteral("window/place");
} // namespace

// This constructor leaves m_file null, so value() and store() work on m_memory alone.
Settings::Settings(QObject *parent) : QObject(parent) {}

// The new object belongs to parent through QObject ownership. Organization and application are
// both named, so the file's location does not depend on what QApplication was told.
Settings *Settings::openUserSettings(QObject *parent)
{
    auto *settings = new Settings(parent);
    // Named here, not taken from the application's name, which is what desktops show.
    settings->m_file = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                   QStringLiteral("tavrin"), QStringLiteral("tavrin"));
    return settings;
}

Settings::~Settings() = default;

bool Settings::alertMe() const
{
    return value(AlertMeKey, false).toBool();
}

bool Settings::answerHellos() const
{
    return value(AnswerHellosKey, false).toBool();
}

bool Settings::sayHelloAtStart() const
{
    return value(SayHelloAtStartKey, false).toBool();
}

bool Settings::notifications() const
{
    return value(NotificationsKey, true).toBool();
}

bool Settings::leaveWhileAsleep() const
{
    return value(LeaveWhileAsleepKey, true).toBool();
}

bool Settings::leaveWhileLocked() const
{
    return value(LeaveWhileLockedKey, false).toBool();
}

bool Settings::keepFresh() const
{
    return value(KeepFreshKey, false).toBool();
}

int Settings::freshMinutes() const
{
    bool ok = false;
    // A stored text that is not a number fails toInt and gives the default. A number is brought
    // into range: a stored 0 reads as 1, and 90 reads as 60.
    const int minutes = value(FreshMinutesKey, FreshMinutesDefault).toInt(&ok);
    return ok ? std::clamp(minutes, FreshMinutesMin, FreshMinutesMax) : FreshMinutesDefault;
}

bool Settings::onlyMyList() const
{
    return value(OnlyMyListKey, false).toBool();
}

bool Settings::verifyContacts() const
{
    return value(VerifyContactsKey, true).toBool();
}

std::optional<QRect> Settings::windowPlace() const
{
    QVariant place = value(WindowPlaceKey, QVariant());
    // A stored value that cannot become a QRect yields no place, rather than a zero rectangle.
    if (!place.convert(QMetaType::fromType<QRect>()))
        return std::nullopt;
    // The file may hold any numbers: they are brought within reach before anything is computed with them.
    const QRect clamped = clampedPlace(place.toRect());
    // clampedPlace gives an empty rectangle when width or height is zero or less, for example a
    // stored right edge left of the left edge.
    if (clamped.isEmpty())
        return std::nullopt;
    return clamped;
}

QString Settings::fileName() const
{
    // Empty for the in-memory object, which has no file.
    return m_file ? m_file->fileName() : QString();
}

QString Settings::lastError() const
{
    if (!m_file)
        return QString();
    // QSettings::status() reflects the last sync(), which store() runs after every write, so this
    // describes the latest write.
    switch (m_file->status()) {
    case QSettings::NoError:
        return QString();
    case QSettings::AccessError:
        return tr("%1 cannot be written.").arg(m_file->fileName());
    case QSettings::FormatError:
        return tr("%1 is not a settings file.").arg(m_file->fileName());
    }
    // Reached for any status the switch does not name.
    return QString();
}

void Settings::setAlertMe(bool on)
{
    // The signal fires only when store() reports a change. The fallback passed here must equal the
    // getter's default. For example, with notifications never stored, setNotifications(true)
    // compares against the fallback true, writes nothing and emits nothing.
    if (store(AlertMeKey, on, false))
        emit alertMeChanged(on);
}

void Settings::setAnswerHellos(bool on)
{
    if (store(AnswerHellosKey, on, false))
        emit answerHellosChanged(on);
}

void Settings::setSayHelloAtStart(bool on)
{
    if (store(SayHelloAtStartKey, on, false))
        emit sayHelloAtStartChanged(on);
}

void Settings::setNotifications(bool on)
{
    if (store(NotificationsKey, on, true))
        emit notificationsChanged(on);
}

void Settings::setLeaveWhileAsleep(bool on)
{
    if (store(LeaveWhileAsleepKey, on, true))
        emit leaveWhileAsleepChanged(on);
}

void Settings::setLeaveWhileLocked(bool on)
{
    if (store(LeaveWhileLockedKey, on, false))
        emit leaveWhileLockedChanged(on);
}

void Settings::setKeepFresh(bool on)
{
    if (store(KeepFreshKey, on, false))
        emit keepFreshChanged(on);
}

void Settings::setFreshMinutes(int minutes)
{
    // Clamped before the comparison, so the stored value and the emitted value are always within
    // range. With 1 stored, setFreshMinutes(0) becomes 1 and emits nothing.
    minutes = std::clamp(minutes, FreshMinutesMin, FreshMinutesMax);
    if (store(FreshMinutesKey, minutes, FreshMinutesDefault))
        emit freshMinutesChanged(minutes);
}

void Settings::setOnlyMyList(bool on)
{
    if (store(OnlyMyListKey, on, false))
        emit onlyMyListChanged(on);
}

void Settings::setVerifyContacts(bool on)
{
    if (store(VerifyContactsKey, on, true))
        emit verifyContactsChanged(on);
}

void Settings::setWindowPlace(const QRect &place)
{
    // No signal exists for this choice, so store()'s result is not used. The invalid fallback
    // means the first place is always written.
    store(WindowPlaceKey, place, QVariant());
}

QVariant Settings::value(const QString &key, const QVariant &fallback) const
{
    // Reads the file when openUserSettings made this object, and the memory map otherwise.
    if (m_file)
        return m_file->value(key, fallback);
    return m_memory.value(key, fallback);
}

bool Settings::store(const QString &key, const QVariant &value, const QVariant &fallback)
{
    // The old value is converted to the new value's type before comparing. A value read back from
    // the file as another type, such as the text "true" for a bool, then still counts as
    // unchanged.
    QVariant old = this->value(key, fallback);
    // An invalid old value, meaning nothing was stored and the fallback was invalid, always counts
    // as a change.
    if (old.isValid() && old.convert(value.metaType()) && old == value)
        return false;
    if (m_file) {
        m_file->setValue(key, value);
        // Written at once, so that a program ended by a signal or a logout loses no choice.
        m_file->sync();
        // A failed write is only logged. The function still returns true, so callers emit their
        // change signal.
        if (m_file->status() != QSettings::NoError)
            qWarning("%s", qPrintable(lastError()));
    } else {
        // In memory, the map simply takes the value; there is nothing to sync or check.
        m_memory.insert(key, value);
    }
    return true;
}

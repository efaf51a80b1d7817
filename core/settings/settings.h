// The user's choices that outlive a run: Alert Me, the options, notifications and the window's place.
#pragma once

#include <QObject>
#include <QRect>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

class Settings : public QObject
{
    Q_OBJECT
public:
    // Kept in memory only: every choice starts at its default and nothing is written anywhere.
    explicit Settings(QObject *parent = nullptr);
    // Read from and written to the user's settings file under the application's organization and name.
    static Settings *openUserSettings(QObject *parent = nullptr);
    ~Settings() override;

    bool alertMe() const;
    bool answerHellos() const;
    bool sayHelloAtStart() const;
    bool notifications() const;
    // Goodbye before the computer sleeps; hello again after it wakes or its network comes back.
    bool leaveWhileAsleep() const;
    // Goodbye while the screen is locked, hello again when it is unlocked.
    bool leaveWhileLocked() const;
    // The hello repeated at an interval, and listed names that stop repeating taken as gone.
    bool keepFresh() const;
    // That interval in minutes, FreshMinutesMin to FreshMinutesMax.
    int freshMinutes() const;
    // Hellos and farewells taken only from the addresses of the contact list.
    bool onlyMyList() const;
    // Hellos and farewells from a contact whose key is pinned count only with a valid signed companion.
    bool verifyContacts() const;

    static constexpr int FreshMinutesMin = 1;
    static constexpr int FreshMinutesMax = 60;
    static constexpr int FreshMinutesDefault = 5;
    // The main window's last place: the top left of its frame and the size of its inside.
    std::optional<QRect> windowPlace() const;

    // Where the stored choices live, or empty when they are kept in memory.
    QString fileName() const;
    // The status of the last write; empty when it worked.
    QString lastError() const;

public slots:
    void setAlertMe(bool on);
    void setAnswerHellos(bool on);
    void setSayHelloAtStart(bool on);
    void setNotifications(bool on);
    void setLeaveWhileAsleep(bool on);
    void setLeaveWhileLocked(bool on);
    void setKeepFresh(bool on);
    void setFreshMinutes(int minutes);
    void setOnlyMyList(bool on);
    void setVerifyContacts(bool on);
    void setWindowPlace(const QRect &place);

signals:
    void alertMeChanged(bool on);
    void answerHellosChanged(bool on);
    void sayHelloAtStartChanged(bool on);
    void notificationsChanged(bool on);
    void leaveWhileAsleepChanged(bool on);
    void leaveWhileLockedChanged(bool on);
    void keepFreshChanged(bool on);
    void freshMinutesChanged(int minutes);
    void onlyMyListChanged(bool on);
    void verifyContactsChanged(bool on);

private:
    QVariant value(const QString &key, const QVariant &fallback) const;
    // True when the value changed from what was read before (the fallback when nothing was stored).
    bool store(const QString &key, const QVariant &value, const QVariant &fallback);

    std::unique_ptr<QSettings> m_file;
    QVariantMap m_memory;
};

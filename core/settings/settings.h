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
    void setWindowPlace(const QRect &place);

signals:
    void alertMeChanged(bool on);
    void answerHellosChanged(bool on);
    void sayHelloAtStartChanged(bool on);
    void notificationsChanged(bool on);

private:
    QVariant value(const QString &key, const QVariant &fallback) const;
    // True when the value changed from what was read before (the fallback when nothing was stored).
    bool store(const QString &key, const QVariant &value, const QVariant &fallback);

    std::unique_ptr<QSettings> m_file;
    QVariantMap m_memory;
};

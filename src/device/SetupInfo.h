#pragma once

#include <QString>
#include <mutex>

// The first-use wizard's and the join screens' answers. The screens write them on the main thread;
// the wizard's reboot wait reads them on its worker, hence the lock.
class SetupInfo
{
public:
    static SetupInfo *instance();

    QString ssid() const;
    void setSsid(const QString &ssid);
    QString password() const;
    void setPassword(const QString &password);
    QString apssid() const;
    void setApssid(const QString &apssid);
    QString appassword() const;
    void setAppassword(const QString &appassword);
    void clear();

private:
    SetupInfo() = default;
    // A copy of one answer, or a new value for it, under the lock.
    QString read(const QString &field) const;
    void write(QString &field, const QString &value);

    mutable std::mutex m_mutex;
    QString m_ssid;
    QString m_password;
    QString m_apssid;
    QString m_appassword;
};

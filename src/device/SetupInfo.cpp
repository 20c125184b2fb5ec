#include "device/SetupInfo.h"

SetupInfo *SetupInfo::instance()
{
    static SetupInfo *info = new SetupInfo;
    return info;
}

QString SetupInfo::ssid() const
{
    std::lock_guard lock(m_mutex);
    return m_ssid;
}

void SetupInfo::setSsid(const QString &ssid)
{
    std::lock_guard lock(m_mutex);
    m_ssid = ssid;
}

QString SetupInfo::password() const
{
    std::lock_guard lock(m_mutex);
    return m_password;
}

void SetupInfo::setPassword(const QString &password)
{
    std::lock_guard lock(m_mutex);
    m_password = password;
}

QString SetupInfo::apssid() const
{
    std::lock_guard lock(m_mutex);
    return m_apssid;
}

void SetupInfo::setApssid(const QString &apssid)
{
    std::lock_guard lock(m_mutex);
    m_apssid = apssid;
}

QString SetupInfo::appassword() const
{
    std::lock_guard lock(m_mutex);
    return m_appassword;
}

void SetupInfo::setAppassword(const QString &appassword)
{
    std::lock_guard lock(m_mutex);
    m_appassword = appassword;
}

void SetupInfo::clear()
{
    std::lock_guard lock(m_mutex);
    m_ssid.clear();
    m_password.clear();
    m_apssid.clear();
    m_appassword.clear();
}

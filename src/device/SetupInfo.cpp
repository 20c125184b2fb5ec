/*
 * Holds the setup answers in one shared object obtained through AppServices. Every getter and
 * setter goes through read or write, which take the mutex, so callers on different threads get
 * whole strings.
 */
#include "device/SetupInfo.h"

#include "platform/AppServices.h"

#include <memory>

SetupInfo *SetupInfo::instance()
{
    // The constructor is private, so the lambda calls new itself; std::make_unique could not reach
    // it.
    static const AppServices::Recipe<SetupInfo> recipe {
        [] { return std::unique_ptr<SetupInfo>(new SetupInfo); }};
    return AppServices::obtain(AppServices::SetupAnswers, recipe);
}

// The field comes in by reference so that it is copied under the lock; a by-value parameter would
// be copied before locking.
QString SetupInfo::read(const QString &field) const
{
    std::lock_guard lock(m_mutex);
    return field;
}

void SetupInfo::write(QString &field, const QString &value)
{
    std::lock_guard lock(m_mutex);
    field = value;
}

QString SetupInfo::ssid() const
{
    return read(m_ssid);
}

void SetupInfo::setSsid(const QString &ssid)
{
    write(m_ssid, ssid);
}

QString SetupInfo::password() const
{
    return read(m_password);
}

void SetupInfo::setPassword(const QString &password)
{
    write(m_password, password);
}

QString SetupInfo::apssid() const
{
    return read(m_apssid);
}

void SetupInfo::setApssid(const QString &apssid)
{
    write(m_apssid, apssid);
}

QString SetupInfo::appassword() const
{
    return read(m_appassword);
}

void SetupInfo::setAppassword(const QString &appassword)
{
    write(m_appassword, appassword);
}

// One lock spans all four fields, so no getter runs halfway through the clearing.
void SetupInfo::clear()
{
    std::lock_guard lock(m_mutex);
    m_ssid.clear();
    m_password.clear();
    m_apssid.clear();
    m_appassword.clear();
}

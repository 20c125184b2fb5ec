#pragma once

#include <QString>
#include <mutex>

// The application's one screen-saver inhibitor, shared by everything that must keep the screen
// awake (transfers, the slideshow, the firmware upgrade). Each acquire() needs one release();
// the screen saver is held off while the count is above zero. Silent without a screen saver.
class ScreenAwake
{
public:
    static ScreenAwake &shared();

    // Talks to `service` on the session bus (the freedesktop screen saver unless a test says otherwise).
    explicit ScreenAwake(const QString &service = QStringLiteral("org.freedesktop.ScreenSaver"),
        const QString &path = QStringLiteral("/org/freedesktop/ScreenSaver"));
    ~ScreenAwake();
    ScreenAwake(const ScreenAwake &) = delete;
    ScreenAwake &operator=(const ScreenAwake &) = delete;

    void acquire();
    // Never takes the count below zero.
    void release();
    int count() const;

private:
    void inhibit();
    void uninhibit();

    const QString m_service;
    const QString m_path;
    mutable std::mutex m_mutex;
    int m_count = 0;
    quint32 m_cookie = 0;
    bool m_inhibited = false;
};

// Holds the screen awake for its lifetime.
class ScreenAwakeHold
{
public:
    explicit ScreenAwakeHold(ScreenAwake &awake = ScreenAwake::shared()) : m_awake(awake)
    {
        m_awake.acquire();
    }
    ~ScreenAwakeHold() { m_awake.release(); }
    ScreenAwakeHold(const ScreenAwakeHold &) = delete;
    ScreenAwakeHold &operator=(const ScreenAwakeHold &) = delete;

private:
    ScreenAwake &m_awake;
};

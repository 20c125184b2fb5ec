/*
 * Counts the holders that want the screen kept on and turns the first and last of them into
 * Inhibit and UnInhibit calls on the session bus. The mutex stays locked during those calls, so
 * inhibit() and uninhibit() rely on their caller holding it and must not lock it themselves.
 */
#include "platform/ScreenAwake.h"

#include "platform/AppServices.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace {

const QString screenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");
// A screen saver that does not answer must not hold up a transfer or the main thread for long.
constexpr int callTimeoutMs = 2000;

} // namespace

ScreenAwake &ScreenAwake::shared()
{
    static const AppServices::Recipe<ScreenAwake> recipe {[] { return std::make_unique<ScreenAwake>(); }};
    return *AppServices::obtain(AppServices::ScreenAwake, recipe);
}

ScreenAwake::ScreenAwake(const QString &service, const QString &path) : m_service(service), m_path(path) { }

ScreenAwake::~ScreenAwake()
{
    std::lock_guard lock(m_mutex);
    if (m_inhibited)
        uninhibit();
}

void ScreenAwake::acquire()
{
    std::lock_guard lock(m_mutex);
    // Three acquires in a row send one Inhibit. If that call fails the count still rises, and the
    // next attempt comes only after the count has been back to 0.
    if (++m_count == 1)
        inhibit();
}

void ScreenAwake::release()
{
    std::lock_guard lock(m_mutex);
    if (m_count == 0)
        return;
    if (--m_count == 0 && m_inhibited)
        uninhibit();
}

int ScreenAwake::count() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

void ScreenAwake::inhibit()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(m_service, m_path, screenSaverInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("Zembrik Wireless") << QStringLiteral("Working with the reader");
    // The bus must not start a screen saver that is not already running.
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, callTimeoutMs);
    // An error or a timeout leaves m_inhibited false, so release() does not send back a cookie
    // that was never received.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    m_cookie = reply.arguments().constFirst().toUInt();
    m_inhibited = true;
}

void ScreenAwake::uninhibit()
{
    m_inhibited = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(m_service, m_path, screenSaverInterface, QStringLiteral("UnInhibit"));
    call << m_cookie;
    call.setAutoStartService(false);
    // No answer is needed, so the caller never waits for it.
    bus.send(call);
}

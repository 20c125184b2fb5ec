/*
 * Routes session-bus commands through the window before they reach the player, while the target
 * methods pass straight through to it. The player is held as a plain pointer and must outlive this
 * object.
 */
#include "shell/MusicRemoteControl.h"

#include "Shared/MediaPlayer/AudioPlayer.h"
#include "Shared/MediaPlayer/MprisService.h"
#include "shell/TouchWindow.h"

MusicRemoteControl::MusicRemoteControl(AudioPlayer *player, TouchWindow *window)
    : m_player(player), m_window(window), m_service(std::make_unique<MprisService>(player))
{
    m_window->setRemoteControlTarget(this);
    // The captured QPointer makes the handler answer false once the window is destroyed.
    m_service->setRemoteControlHandler([window = m_window](int subtype) {
        return window &&
            window->deliverRemoteControlEvent({RemoteControlEvent::Type::RemoteControl, subtype});
    });
}

MusicRemoteControl::~MusicRemoteControl()
{
    // The window may already be gone or have another target, which must stay registered.
    if (m_window && m_window->remoteControlTarget() == this)
        m_window->setRemoteControlTarget(nullptr);
}

bool MusicRemoteControl::registerService()
{
    return m_service->registerService();
}

void MusicRemoteControl::play()
{
    m_player->play();
}

void MusicRemoteControl::pause()
{
    m_player->pause();
}

void MusicRemoteControl::stop()
{
    m_player->stop();
}

void MusicRemoteControl::playOrPause()
{
    m_player->playOrPause();
}

void MusicRemoteControl::nextSong(bool byUser)
{
    m_player->nextSong(byUser);
}

void MusicRemoteControl::prevSong(bool byUser)
{
    m_player->prevSong(byUser);
}

int MusicRemoteControl::songCount() const
{
    return m_player->songCount();
}

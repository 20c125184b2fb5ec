#pragma once

#include "shell/RemoteControlTarget.h"

#include <QPointer>
#include <memory>

class AudioPlayer;
class MprisService;
class TouchWindow;

// Connects the music player to the main window's remote controls: the player is the window's
// target, and the player's session-bus service (lock screen, media keys of the desktop) hands
// its calls to the window, so that both follow the window's rules.
class MusicRemoteControl : public RemoteControlTarget
{
public:
    MusicRemoteControl(AudioPlayer *player, TouchWindow *window);
    ~MusicRemoteControl() override;

    // Takes the service's name on the session bus; false without a bus or when it is taken.
    bool registerService();
    MprisService *service() const { return m_service.get(); }

    void play() override;
    void pause() override;
    void stop() override;
    void playOrPause() override;
    void nextSong(bool byUser) override;
    void prevSong(bool byUser) override;
    int songCount() const override;

private:
    AudioPlayer *m_player;
    QPointer<TouchWindow> m_window;
    std::unique_ptr<MprisService> m_service;
};

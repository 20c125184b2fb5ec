#pragma once

// What the main window's remote-control events (media keys, lock screen, headset) drive:
// the music player implements it.
class RemoteControlTarget
{
public:
    virtual ~RemoteControlTarget() = default;

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void playOrPause() = 0;
    // `byUser`: the listener asked for it (as opposed to the end of a song).
    virtual void nextSong(bool byUser) = 0;
    virtual void prevSong(bool byUser) = 0;
    virtual int songCount() const = 0;
};

// One event from a remote control; only the remote-control type carries a meaningful subtype.
struct RemoteControlEvent
{
    enum class Type { Touches, Motion, RemoteControl };
    enum Subtype : int {
        None = 0,
        Play = 100,
        Pause = 101,
        Stop = 102,
        TogglePlayPause = 103,
        NextTrack = 104,
        PreviousTrack = 105,
        BeginSeekingBackward = 106,
        EndSeekingBackward = 107,
        BeginSeekingForward = 108,
        EndSeekingForward = 109,
    };

    Type type = Type::RemoteControl;
    int subtype = None;
};

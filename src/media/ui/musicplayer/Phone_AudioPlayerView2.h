#pragma once

#include <QPointer>
#include <QWidget>

class AlbumCoverView;
class GlowButton;
class QLabel;
class QSlider;
class ViewController;
class VolumeView;

// The now-playing screen's view. It keeps no playback state: every redraw reads the music player
// and every control calls it; it redraws when the player's notifications arrive.
class Phone_AudioPlayerView2 : public QWidget
{
    Q_OBJECT
public:
    explicit Phone_AudioPlayerView2(QWidget *parent = nullptr);
    ~Phone_AudioPlayerView2() override;

    ViewController *viewController() const { return m_viewController; }
    // Not owned; its title becomes "n of m".
    void setViewController(ViewController *controller) { m_viewController = controller; }

    void updateMediaInfo();
    void updateState();
    void updateShuffleButton();
    void updateRepeatButton();
    // The times and the slider, from the player's position and the song's length.
    void progressUpdated();

    void prevSong();
    void playSong();
    void nextSong();
    void setShuffleMode();
    void setRepeatMode();
    // The slider moved to `value` (of its range) by the user: the song seeks there.
    void changeProgress(int value);
    // Asks every observer of the player to redraw.
    void showAlbumCover();

    AlbumCoverView *albumImageView() const { return m_albumImageView; }
    QLabel *labelTitle() const { return m_labelTitle; }
    QLabel *labelArtist() const { return m_labelArtist; }
    QLabel *labelPlayedTime() const { return m_labelPlayedTime; }
    QLabel *labelRemainTime() const { return m_labelRemainTime; }
    GlowButton *buttonPrev() const { return m_buttonPrev; }
    GlowButton *buttonPlay() const { return m_buttonPlay; }
    GlowButton *buttonNext() const { return m_buttonNext; }
    QSlider *sliderProgress() const { return m_sliderProgress; }
    QWidget *placeholderBottom() const { return m_placeholderBottom; }
    GlowButton *buttonShuffle() const { return m_buttonShuffle; }
    GlowButton *buttonRepeat() const { return m_buttonRepeat; }
    VolumeView *volumeView() const { return m_volumeView; }

    // The slider's steps for the fraction 0 to 1.
    static constexpr int sliderSteps = 1000;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutSubviews();

    AlbumCoverView *m_albumImageView;
    QLabel *m_labelTitle;
    QLabel *m_labelArtist;
    QLabel *m_labelPlayedTime;
    QLabel *m_labelRemainTime;
    GlowButton *m_buttonPrev;
    GlowButton *m_buttonPlay;
    GlowButton *m_buttonNext;
    QSlider *m_sliderProgress;
    QWidget *m_placeholderBottom;
    GlowButton *m_buttonShuffle;
    GlowButton *m_buttonRepeat;
    VolumeView *m_volumeView;
    QPointer<ViewController> m_viewController;
};

/*
 * Shows the shared audio player's state and passes the user's input back to it. The constructor
 * builds the controls, observes three notifications and then reads the current state once. From
 * there state changes redraw the play button and the volume view, metadata changes redraw the
 * texts and the cover, and progress ticks redraw the times and the slider. The transport buttons
 * and the slider only command the player, while the shuffle and repeat buttons also save the new
 * mode and redraw themselves. Child positions are computed by hand in layoutSubviews, which has to
 * run again after the title or artist text changes.
 */
#include "media/ui/musicplayer/Phone_AudioPlayerView2.h"

#include "Shared/MediaPlayer/AudioPlayer.h"
#include "Shared/MediaPlayer/ImageHelpers.h"
#include "Shared/MediaPlayer/NowPlayingText.h"
#include "Shared/Setting/Setting.h"
#include "media/ui/musicplayer/AlbumCoverView.h"
#include "media/ui/musicplayer/GlowButton.h"
#include "media/ui/musicplayer/VolumeView.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QProxyStyle>
#include <QSlider>
#include <cmath>

namespace {

const QColor textColor(0x33, 0x33, 0x33);
const QColor timeColor(0x02, 0x5a, 0xbd);
const QColor highlightTint(0xc8, 0xc7, 0xcc);

// The size is set in pixels, so 14 means 14 logical pixels whatever the screen's point size.
QLabel *label(QWidget *parent, int pointSize, bool bold, const QColor &color, const QString &text = {})
{
    auto *result = new QLabel(text, parent);
    QFont font = result->font();
    font.setPixelSize(pointSize);
    font.setBold(bold);
    result->setFont(font);
    QPalette colors = result->palette();
    colors.setColor(QPalette::WindowText, color);
    result->setPalette(colors);
    return result;
}

// A transport button shows its image re-tinted while it is pressed.
void setTransportImage(GlowButton *button, const QString &name)
{
    const Image image = scaledImageNamed(name);
    button->setImages(name, image.bitmap, colored(image, highlightTint).bitmap);
}

// No highlighted image is passed, so GlowButton keeps the normal one while pressed and adds only
// its glow.
void setPlainImage(GlowButton *button, const QString &name)
{
    button->setImages(name, imageNamed(name));
}

// The widget's natural size, kept at least as wide as its text needs.
QSize naturalSize(QWidget *widget)
{
    // The larger width and the larger height are taken separately: 40 by 12 and 44 by 10 give 44
    // by 12.
    return widget->sizeHint().expandedTo(widget->minimumSizeHint());
}

// A click on the slider's track moves the knob there, as a finger on the track would, instead of
// stepping a page towards it.
class SeekSliderStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
        QStyleHintReturn *returnData) const override
    {
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

Phone_AudioPlayerView2::Phone_AudioPlayerView2(QWidget *parent)
    : QWidget(parent), m_albumImageView(new AlbumCoverView(this)), m_placeholderBottom(new QWidget(this))
{
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, Qt::white);
    setPalette(colors);
    m_placeholderBottom->setObjectName(QStringLiteral("placeholderBottom"));
    m_placeholderBottom->setAutoFillBackground(true);
    QPalette panel = m_placeholderBottom->palette();
    panel.setColor(QPalette::Window, QColor(0xf7, 0xf7, 0xf7));
    m_placeholderBottom->setPalette(panel);

    QWidget *box = m_placeholderBottom;
    m_labelTitle = label(box, 14, true, textColor);
    m_labelTitle->setAlignment(Qt::AlignCenter);
    m_labelArtist = label(box, 11, false, textColor);
    m_labelPlayedTime = label(box, 12, true, timeColor, QStringLiteral("00:00"));
    m_labelPlayedTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_labelRemainTime = label(box, 12, true, timeColor, QStringLiteral("-00:00"));
    m_sliderProgress = new QSlider(Qt::Horizontal, box);
    m_sliderProgress->setRange(0, sliderSteps);
    auto *sliderStyle = new SeekSliderStyle;
    // QWidget::setStyle does not take ownership, so the slider is made the parent and the style is
    // deleted along with it.
    sliderStyle->setParent(m_sliderProgress);
    m_sliderProgress->setStyle(sliderStyle);
    m_sliderProgress->setAccessibleName(tr("Progress"));
    m_buttonPrev = new GlowButton(box);
    m_buttonPlay = new GlowButton(box);
    m_buttonNext = new GlowButton(box);
    setTransportImage(m_buttonPrev, QStringLiteral("music_prev"));
    setTransportImage(m_buttonPlay, QStringLiteral("music_play"));
    setTransportImage(m_buttonNext, QStringLiteral("music_next"));
    m_buttonShuffle = new GlowButton(box);
    m_buttonRepeat = new GlowButton(box);
    m_volumeView = new VolumeView(box);

    connect(m_buttonPrev, &GlowButton::clicked, this, &Phone_AudioPlayerView2::prevSong);
    connect(m_buttonPlay, &GlowButton::clicked, this, &Phone_AudioPlayerView2::playSong);
    connect(m_buttonNext, &GlowButton::clicked, this, &Phone_AudioPlayerView2::nextSong);
    connect(m_buttonShuffle, &GlowButton::clicked, this, &Phone_AudioPlayerView2::setShuffleMode);
    connect(m_buttonRepeat, &GlowButton::clicked, this, &Phone_AudioPlayerView2::setRepeatMode);
    // Only the user's moves seek: the progress redraw sets the value with the signals blocked.
    connect(m_sliderProgress, &QSlider::valueChanged, this, &Phone_AudioPlayerView2::changeProgress);

    NotificationCenter *center = NotificationCenter::defaultCenter();
    center->addObserver(this, Notifications::APStateChanged, [this](const QVariant &) { updateState(); });
    center->addObserver(this, Notifications::APMetaDataUpdated, [this](const QVariant &) {
        // Queued, so the refresh runs from this object's event loop and not inside the post. Qt
        // drops the call if the view is destroyed first.
        QMetaObject::invokeMethod(this, &Phone_AudioPlayerView2::updateMediaInfo, Qt::QueuedConnection);
    });
    center->addObserver(
        this, Notifications::APAudioProgressChanged, [this](const QVariant &) { progressUpdated(); });

    // The observers report only later changes, so the present state is read here. These calls
    // touch the buttons, labels and volume view, so they must stay below the creation of all the
    // children.
    updateState();
    updateMediaInfo();
    updateRepeatButton();
    updateShuffleButton();
}

Phone_AudioPlayerView2::~Phone_AudioPlayerView2()
{
    // The observer callbacks capture this view, so they must not outlive it.
    NotificationCenter::defaultCenter()->removeObserver(this);
}

void Phone_AudioPlayerView2::updateState()
{
    AudioPlayer *player = AudioPlayer::sharedPlayer();
    // Both flags count: a player that reports playing and paused at once gets the play image, just
    // like a stopped one.
    const bool playing = player->playing() && !player->paused();
    setTransportImage(m_buttonPlay, playing ? QStringLiteral("music_pause") : QStringLiteral("music_play"));
    PlayerBackend *backend = player->player();
    // There may be no backend, in which case the volume view is given null. Asking again at each
    // state change lets the volume view follow a backend that has been replaced.
    m_volumeView->setAudioOutput(backend ? backend->audioOutput() : nullptr);
}

void Phone_AudioPlayerView2::updateMediaInfo()
{
    AudioPlayer *player = AudioPlayer::sharedPlayer();
    const MediaMetadataPtr metadata = player->metadata();
    // Metadata that has not been filled in yet is treated like none: the texts are emptied and the
    // placeholder is shown, until a later metadata notification brings the view back here.
    if (!metadata || !metadata->updated()) {
        m_labelTitle->clear();
        m_labelArtist->clear();
        m_albumImageView->showPlaceholder(imageNamed(QStringLiteral("Placeholder_v7_Music")));
        layoutSubviews();
        return;
    }
    const MediaMetadataFields fields = metadata->fields();
    m_labelTitle->setText(fields.title);
    // The owning screen sets the controller after building this view, so the constructor's own
    // refresh cannot set the title; the one started by showAlbumCover can. The index counts from
    // 0, so index 0 in a list of 12 reads "1 of 12".
    if (m_viewController)
        m_viewController->setTitle(
            QStringLiteral("%1 of %2").arg(player->playingIndex() + 1).arg(player->songCount()));
    m_labelArtist->setText(NowPlayingText::artistAndAlbum(fields.artist, fields.album));
    const QImage cover = player->albumCover();
    if (!cover.isNull())
        m_albumImageView->showCover(cover);
    else
        m_albumImageView->showPlaceholder(imageNamed(QStringLiteral("Placeholder_v7_Music")));
    // The title and artist labels are sized to their text and centred by their width, so new text
    // needs a new layout.
    layoutSubviews();
}

void Phone_AudioPlayerView2::progressUpdated()
{
    AudioPlayer *player = AudioPlayer::sharedPlayer();
    const double position = player->currentTime();
    const MediaMetadataPtr metadata = player->metadata();
    // Without metadata the duration counts as 0, and the remaining time and progress are worked
    // out from that.
    const double duration = metadata ? metadata->duration() : 0.0;
    m_labelPlayedTime->setText(NowPlayingText::playedTime(position));
    m_labelRemainTime->setText(NowPlayingText::remainingTime(position, duration));
    // A tick must not pull the knob away from the user's finger.
    if (m_sliderProgress->isSliderDown())
        return;
    // Without the blocker, setting the value would call changeProgress, and each tick would seek
    // the player to a rounded position.
    const QSignalBlocker blocker(m_sliderProgress);
    m_sliderProgress->setValue(int(std::lround(NowPlayingText::progress(position, duration) * sliderSteps)));
}

void Phone_AudioPlayerView2::prevSong()
{
    AudioPlayer::sharedPlayer()->prevSong(true);
}

void Phone_AudioPlayerView2::playSong()
{
    AudioPlayer::sharedPlayer()->playOrPause();
}

void Phone_AudioPlayerView2::nextSong()
{
    AudioPlayer::sharedPlayer()->nextSong(true);
}

// Runs for each value change made by the user. The slider keeps Qt's default tracking, so a drag
// seeks all along its way and not just on release.
void Phone_AudioPlayerView2::changeProgress(int value)
{
    AudioPlayer *player = AudioPlayer::sharedPlayer();
    const MediaMetadataPtr metadata = player->metadata();
    if (!metadata)
        return;
    // The cast matters: dividing as integers would give 0 for every value below sliderSteps. With
    // it, a knob halfway along a song of 240 seconds seeks to 120.
    player->seek(double(value) / sliderSteps * metadata->duration());
}

void Phone_AudioPlayerView2::setShuffleMode()
{
    AudioPlayer *player = AudioPlayer::sharedPlayer();
    player->setShuffleOn(!player->shuffleOn());
    // Read back from the player after the change, so the saved setting is the mode the player
    // really holds. It must be assigned before save is called.
    Setting::sharedInstance()->musicShuffleOn = player->shuffleOn();
    Setting::save();
    updateShuffleButton();
}

void Phone_AudioPlayerView2::setRepeatMode()
{
    AudioPlayer *player = AudioPlayer::sharedPlayer();
    // Each press moves on by one step from the player's present mode. As with shuffle, the setting
    // and the button image are then taken from the player.
    player->setRepeatType(NowPlayingText::nextRepeatType(player->repeatType()));
    Setting::sharedInstance()->musicRepeatType = player->repeatType();
    Setting::save();
    updateRepeatButton();
}

void Phone_AudioPlayerView2::updateShuffleButton()
{
    setPlainImage(m_buttonShuffle,
        AudioPlayer::sharedPlayer()->shuffleOn() ? QStringLiteral("music_shuffle_on")
                                                 : QStringLiteral("music_shuffle_off"));
}

void Phone_AudioPlayerView2::updateRepeatButton()
{
    switch (AudioPlayer::sharedPlayer()->repeatType()) {
    case AudioPlayer::RepeatAll:
        setPlainImage(m_buttonRepeat, QStringLiteral("music_repeat_all"));
        break;
    case AudioPlayer::RepeatOne:
        setPlainImage(m_buttonRepeat, QStringLiteral("music_repeat_one"));
        break;
    // Any mode other than the two above shows the "none" image, so a new repeat type would need
    // its own case here.
    default:
        setPlainImage(m_buttonRepeat, QStringLiteral("music_repeat_none"));
        break;
    }
}

// Refreshes by posting the notifications this view observes instead of calling its update methods.
// Other observers of the same two names can therefore react too.
void Phone_AudioPlayerView2::showAlbumCover()
{
    NotificationCenter *center = NotificationCenter::defaultCenter();
    center->post(Notifications::APMetaDataUpdated);
    center->post(Notifications::APStateChanged);
}

void Phone_AudioPlayerView2::resizeEvent(QResizeEvent *)
{
    layoutSubviews();
}

// Places the children from the view's size: a bottom panel 184 high holds the controls and the
// cover takes what is left above it. In a view 480 high the cover gets 296; below 184 it gets a
// height of 0. Positions of the controls are in the panel's coordinates, not the view's.
void Phone_AudioPlayerView2::layoutSubviews()
{
    const int w = width(), h = height();
    m_albumImageView->setGeometry(0, 0, w, std::max(0, h - 184));
    m_placeholderBottom->setGeometry(0, h - 184, w, 184);

    // The times and the slider centred on y = 22.
    const QSize played = naturalSize(m_labelPlayedTime);
    // The right edge stays at x = 44, so a wider time grows to the left, away from the slider,
    // which starts at 54.
    m_labelPlayedTime->setGeometry(
        44 - played.width(), 22 - played.height() / 2, played.width(), played.height());
    const QSize remain = naturalSize(m_labelRemainTime);
    m_labelRemainTime->setGeometry(w - 54, 22 - remain.height() / 2, remain.width(), remain.height());
    const int sliderHeight = m_sliderProgress->sizeHint().height();
    // The slider ends at w - 54, where the remaining time begins: in a width of 320 it runs from
    // 54 to 266.
    m_sliderProgress->setGeometry(54, 22 - sliderHeight / 2, std::max(0, w - 108), sliderHeight);

    const QSize title = naturalSize(m_labelTitle);
    m_labelTitle->setGeometry((w - title.width()) / 2, 48, title.width(), title.height());
    const QSize artist = naturalSize(m_labelArtist);
    m_labelArtist->setGeometry((w - artist.width()) / 2, 70, artist.width(), artist.height());

    // The play button is centred and its neighbours sit 48 to either side, which leaves 8 between
    // buttons 40 wide. In a width of 320 the three start at 92, 140 and 188.
    const int playX = (w - 40) / 2;
    m_buttonPlay->setGeometry(playX, 94, 40, 30);
    m_buttonNext->setGeometry(playX + 48, 94, 40, 30);
    m_buttonPrev->setGeometry(playX - 48, 94, 40, 30);
    m_buttonShuffle->setGeometry(26, 140, 40, 30);
    m_buttonRepeat->setGeometry(w - 66, 140, 40, 30);
    const int volumeHeight = m_volumeView->sizeHint().height();
    // The volume view fits between the shuffle and repeat buttons with 14 to spare on each side:
    // in a width of 320 they end at 66 and start at 254, and it spans 80 to 240.
    m_volumeView->setGeometry(80, 160 - volumeHeight / 2, std::max(0, w - 160), volumeHeight);
}

#pragma once

#include "Shared/MediaPlayer/PlayerBackend.h"
#include "Shared/Setting/ActionSheetBuilder.h"
#include "media/ui/videoplayer/SubtitleTrack.h"

#include <QList>
#include <QMediaPlayer>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

class BarButtonItem;
class QAudioOutput;
class Toolbar;
class VideoControlBar;
class VideoPlayPanel;
class VideoSurface;
class ViewController;

// The video player: the picture with its subtitle, the poster until playback starts, the player's
// controls, and the toolbar for sharing, copying, deleting and choosing subtitles.
class VideoPreviewView : public QWidget, public ActionSheetBuilderDelegate
{
    Q_OBJECT
public:
    // Toolbar entries: share, space, copy, space, delete, space, subtitles.
    static constexpr int SubtitleEntry = 6;
    // How far the arrow keys move.
    static constexpr double ArrowSeekSeconds = 10;

    explicit VideoPreviewView(QWidget *parent = nullptr);
    ~VideoPreviewView() override;

    void setViewController(ViewController *controller);

    // The list `items` and the entry to play; `subtitleUrls` is not used (the screen looks for the
    // subtitle files of the video's folder itself).
    void load(const QList<QUrl> &items, int index, const QList<QUrl> &subtitleUrls);
    void playAt(int index);
    // The poster's action: hides it and starts playback.
    void play();
    void pause();
    void togglePlayback();
    void seekTo(double seconds);
    void seekBy(double seconds);
    // Stops subtitles and playback (the screen is going).
    void close();
    // Subtitle file `index` of subItems(), or none for -1.
    void preloadSubtitle(int index);
    void setFullScreen(bool fullScreen);
    bool isFullScreen() const { return m_fullScreenWindow; }

    // Menus and their operations.
    void showSubtitles();
    ActionItemList subtitleMenuEntries();
    void didSelectActionItem(const ActionItemPtr &item, int index) override;
    void share();
    ActionItemList shareMenuEntries();
    void copy();
    void trash();
    void confimDelete(QObject *anchor);
    void showFileInfo();

    // What the screen shows, for its owner and tests.
    QList<QUrl> items() const { return m_items; }
    QList<QUrl> subItems() const { return m_subItems; }
    int index() const { return m_index; }
    QUrl currentItem() const { return m_items.value(m_index); }
    QMediaPlayer *player() const { return m_player; }
    VideoSurface *surface() const { return m_surface; }
    VideoPlayPanel *maskPanel() const { return m_maskPanel; }
    VideoControlBar *controls() const { return m_controls; }
    Toolbar *footer() const { return m_footer; }
    BarButtonItem *subtitleButton() const { return m_subtitleButton; }
    QWidget *playerView() const { return m_playerView; }
    QString subtitleText() const;
    // The subtitle file loaded now (empty when off or still loading).
    QUrl loadedSubtitle() const { return m_loadedSubtitle; }

signals:
    // The player could not open the video.
    void failedToOpen();
    // The item was deleted: the screen closes.
    void deleted();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolbar();
    void layoutPlayer();
    void updateSubtitleButtonState();
    void updateSubtitle(double time);
    void updateControls();
    void showControls();
    void playerFailed(QMediaPlayer::Error error, const QString &text);

    QList<QUrl> m_items;
    QList<QUrl> m_subItems;
    int m_index = 0;
    QPointer<ViewController> m_viewController;
    QWidget *m_playerView = nullptr;
    VideoSurface *m_surface = nullptr;
    VideoControlBar *m_controls = nullptr;
    VideoPlayPanel *m_maskPanel = nullptr;
    Toolbar *m_footer = nullptr;
    BarButtonItem *m_shareButton = nullptr;
    BarButtonItem *m_subtitleButton = nullptr;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    StreamRelay *m_relay = nullptr;
    SubtitleTrack m_track;
    QUrl m_loadedSubtitle;
    quint64 m_listing = 0; // the subtitle search whose answer is awaited
    QTimer m_hideControls;
    QPointer<QWidget> m_fullScreenWindow;
};

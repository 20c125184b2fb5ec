/*
 * Plays one entry of a list of videos and keeps picture, subtitle, controls and toolbar in step
 * with the player. load() leads to playAt(), which prepares the title, the subtitle search, the
 * poster and the source; playback begins only with play(). Frame times from the surface move the
 * subtitle, and the player's signals update the controls and report failures. For full screen the
 * player view moves into a window of its own and back, and m_fullScreenWindow tells which of the
 * two holds it.
 */
#include "media/ui/videoplayer/VideoPreviewView.h"

#include "Shared/MediaPlayer/AudioPlayer.h"
#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/MediaPlayer/SubtitleEngine.h"
#include "Shared/Setting/ActionItem.h"
#include "Shared/Setting/Setting.h"
#include "files/ShownFileDelete.h"
#include "files/ui/FileCommands.h"
#include "files/ui/cells/InfoBarView.h"
#include "media/ui/videoplayer/VideoControlBar.h"
#include "media/ui/videoplayer/VideoPlayPanel.h"
#include "media/ui/videoplayer/VideoPlayerRules.h"
#include "media/ui/videoplayer/VideoSurface.h"
#include "platform/Background.h"
#include "platform/Localization.h"
#include "platform/services/ShareEntries.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ScreenLogging.h"
#include "platform/ui/ScreenRouter.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WhiteBackground.h"

#include <QAudioOutput>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace {

// The controls hide after this long of playing without the pointer moving.
constexpr int controlsHideMs = 3000;

} // namespace

VideoPreviewView::VideoPreviewView(QWidget *parent)
    : QWidget(parent),
      m_playerView(new QWidget(this)),
      m_surface(new VideoSurface(m_playerView)),
      m_controls(new VideoControlBar(m_playerView)),
      m_maskPanel(new VideoPlayPanel(this)),
      m_footer(new Toolbar(this)),
      m_player(new QMediaPlayer(this)),
      m_audio(new QAudioOutput(this)),
      m_relay(new StreamRelay(this))
{
    setWhiteBackground(this);
    setFocusPolicy(Qt::StrongFocus);
    m_surface->setSubtitleFontSize(Setting::sharedInstance()->deviceIsiPad ? 24 : 14);
    // Tracking delivers pointer moves without a pressed button, which eventFilter() needs to bring
    // the controls back.
    m_surface->setMouseTracking(true);
    m_playerView->setMouseTracking(true);
    // The filter also sees the player view resize inside the full-screen window, when this view
    // gets no resize event of its own.
    m_playerView->installEventFilter(this);
    m_surface->installEventFilter(this);

    m_player->setAudioOutput(m_audio);
    m_player->setVideoSink(m_surface->videoSink());
    // A frame without a time arrives as -1, and the player's position, converted from
    // milliseconds, stands in for it.
    m_surface->setFrameHandler(
        [this](double time) { updateSubtitle(time >= 0 ? time : m_player->position() / 1000.0); });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        // Without pictures (a clip with sound only) the position moves the subtitle.
        if (m_surface->framesShown() == 0)
            updateSubtitle(position / 1000.0);
        updateControls();
    });
    connect(m_player, &QMediaPlayer::durationChanged, this, [this] { updateControls(); });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        m_controls->setPlaying(state == QMediaPlayer::PlayingState);
        showControls();
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, &VideoPreviewView::playerFailed);

    connect(m_controls, &VideoControlBar::playPauseClicked, this, &VideoPreviewView::togglePlayback);
    connect(m_controls, &VideoControlBar::seekRequested, this, &VideoPreviewView::seekTo);
    connect(
        m_controls, &VideoControlBar::fullScreenClicked, this, [this] { setFullScreen(!isFullScreen()); });
    m_hideControls.setSingleShot(true);
    m_hideControls.setInterval(controlsHideMs);
    // When the video is paused at the timeout, the controls stay. The timer runs once per start,
    // and the change back to playing starts it again through showControls(). Hiding the controls
    // also drops the inset, so the subtitle can use the space they covered.
    connect(&m_hideControls, &QTimer::timeout, this, [this] {
        if (m_player->playbackState() == QMediaPlayer::PlayingState) {
            m_controls->hide();
            m_surface->setBottomInset(0);
        }
    });

    m_maskPanel->addTarget(this, [this](VideoPlayPanel *) { play(); });
    buildToolbar();
}

VideoPreviewView::~VideoPreviewView()
{
    // Playback stops before the window is deleted, because in full screen the surface that
    // receives the frames is a descendant of that window. The window has no parent, so nothing
    // else would delete it along with this view.
    close();
    if (m_fullScreenWindow)
        delete m_fullScreenWindow.data();
}

void VideoPreviewView::setViewController(ViewController *controller)
{
    m_viewController = controller;
}

void VideoPreviewView::buildToolbar()
{
    m_subtitleButton = new BarButtonItem(
        iconNamed(QStringLiteral("tool_subtitle")), [this] { showSubtitles(); }, this);
    // Stays disabled until a search has found at least one subtitle file.
    m_subtitleButton->setEnabled(false);
    m_shareButton = FileCommands::setShareCopyDeleteTools(
        m_footer, this, [this] { share(); }, [this] { copy(); }, [this] { trash(); }, {m_subtitleButton});
}

void VideoPreviewView::load(const QList<QUrl> &items, int index, const QList<QUrl> &subtitleUrls)
{
    Q_UNUSED(subtitleUrls);
    m_items = items;
    m_subItems.clear();
    m_index = index;
    playAt(index);
}

void VideoPreviewView::playAt(int index)
{
    // The old track and its text go before the source changes, so cues of the previous video are
    // not shown over the new one.
    preloadSubtitle(-1);
    m_subtitleButton->setEnabled(false);
    m_index = index;
    const QUrl item = currentItem();
    if (m_viewController) {
        auto *title = new InfoBarView;
        // Each replacement takes the first marker still left, so index 1 of 5 items reads "2 of
        // 5". A translation has to keep both markers, position first and total second.
        QString text = localized("%d of %d");
        text.replace(text.indexOf(QLatin1String("%d")), 2, QString::number(index + 1));
        text.replace(text.indexOf(QLatin1String("%d")), 2, QString::number(m_items.size()));
        title->setTitle(text);
        // The bar centres a title view of a fixed size.
        title->setFixedSize(title->size());
        title->addTarget(this, [this](InfoBarView *) { showFileInfo(); });
        m_viewController->setTitleView(title);
    }
    MediaCenter::defaultCenter()->addMediaURLToDownloadQueue(item);

    // Numbers the search so that a late answer can be told apart. If playAt() runs again while
    // search 1 is still listing, m_listing becomes 2 and the answer to search 1 is dropped.
    const quint64 listing = ++m_listing;
    Background::run(
        this, [item] { return VideoPlayerRules::findSubtitleFiles(item); },
        [this, listing](std::optional<QList<QUrl>> found) {
            if (listing != m_listing)
                return;
            // An answer without a value counts as no files, which leaves the subtitle button
            // disabled.
            m_subItems = found.value_or(QList<QUrl>());
            updateSubtitleButtonState();
        });

    if (const std::optional<Image> thumbnail = Setting::sharedInstance()->getMediaThumbnail(item))
        m_maskPanel->setImage(thumbnail->bitmap);
    m_maskPanel->show();
    // This also resets the frame count, so the player's position moves the subtitle until the new
    // video delivers its first frame.
    m_surface->clearFrame();
    m_surface->setMessage({});

    // The platform player cannot send the reader's credentials: a loopback relay adds them.
    const AudioPlayer::StreamRequest request = AudioPlayer::streamRequest(item);
    QUrl source = request.url;
    // If the relay gives no valid URL, the player is still given the direct address.
    if (!request.authorization.isEmpty()) {
        const QUrl relayed = m_relay->relayUrl(request.url, request.authorization);
        if (relayed.isValid())
            source = relayed;
    }
    m_player->setSource(source);
    updateControls();
}

void VideoPreviewView::play()
{
    m_maskPanel->hide();
    m_player->play();
    // Takes the keyboard focus so that space and the arrow keys reach keyPressEvent().
    setFocus();
}

void VideoPreviewView::pause()
{
    m_player->pause();
}

void VideoPreviewView::togglePlayback()
{
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        pause();
    else
        play();
}

void VideoPreviewView::seekTo(double seconds)
{
    // The duration is 0 while it is unknown, and then only the lower limit applies. With 120
    // seconds known, a request for 130 goes to 120 and one for -5 goes to 0.
    const double duration = m_player->duration() / 1000.0;
    double target = std::max(0.0, seconds);
    if (duration > 0)
        target = std::min(target, duration);
    m_player->setPosition(qint64(target * 1000));
    updateControls();
}

void VideoPreviewView::seekBy(double seconds)
{
    seekTo(m_player->position() / 1000.0 + seconds);
}

void VideoPreviewView::close()
{
    // Has to stay harmless when repeated: the screen's destructor calls close(), and this view's
    // destructor calls it again.
    preloadSubtitle(-1);
    m_player->stop();
}

QString VideoPreviewView::subtitleText() const
{
    return m_surface->subtitleText();
}

void VideoPreviewView::updateSubtitleButtonState()
{
    m_subtitleButton->setEnabled(!m_subItems.isEmpty());
}

void VideoPreviewView::preloadSubtitle(int index)
{
    // The old subtitle disappears at once instead of staying up while the new file is read, and
    // loadedSubtitle() stays empty until the read succeeds.
    m_track.clear();
    m_loadedSubtitle.clear();
    m_surface->setSubtitleText({});
    SubtitleEngine *engine = SubtitleEngine::engine();
    // -1 means no subtitle, and any other index outside the list is treated the same way.
    if (index < 0 || index >= m_subItems.size()) {
        engine->loadSubtitleFileInBackground(QUrl());
        return;
    }
    // Read on the engine's worker; a later choice supersedes this one.
    const QUrl file = m_subItems.at(index);
    engine->loadSubtitleFileInBackground(file, this, [this, file](bool loaded) {
        if (!loaded) {
            // An unreadable or empty file shows nothing, without a message.
            qCWarning(lcMediaScreens) << "No subtitles from" << file.toDisplayString();
            return;
        }
        m_track.setCues(SubtitleEngine::engine()->subtitles());
        m_loadedSubtitle = file;
        // Shows the cue for the current position right away; a paused video may send no frame that
        // would do it.
        updateSubtitle(m_player->position() / 1000.0);
    });
}

void VideoPreviewView::updateSubtitle(double time)
{
    m_surface->setSubtitleText(m_track.isEmpty() ? QString() : m_track.textAt(time));
}

void VideoPreviewView::updateControls()
{
    m_controls->setTimes(m_player->position() / 1000.0, m_player->duration() / 1000.0);
}

void VideoPreviewView::showControls()
{
    m_controls->show();
    m_controls->raise();
    // The inset goes with the visible bar, so the subtitle moves above it. Starting a running
    // timer restarts it, so the hiding delay counts from the latest call.
    m_surface->setBottomInset(VideoControlBar::Height);
    m_hideControls.start();
}

void VideoPreviewView::playerFailed(QMediaPlayer::Error error, const QString &text)
{
    if (error == QMediaPlayer::NoError)
        return;
    qCWarning(lcMediaScreens) << "The video could not be played:" << currentItem().toDisplayString() << text;
    // The poster lies over the same box as the surface and would cover the message.
    m_maskPanel->hide();
    m_surface->setMessage(localized("The video cannot be played."));
    emit failedToOpen();
}

ActionItemList VideoPreviewView::subtitleMenuEntries()
{
    // "Turn Off" takes row 0, so subtitle file i sits in row i + 1. The entries carry no action of
    // their own; the choice comes back through didSelectActionItem().
    ActionItemList entries {ActionItem::actionItem(localized("Turn Off"), nullptr, nullptr, true)};
    for (const QUrl &file : std::as_const(m_subItems))
        entries << ActionItem::actionItem(file.fileName(), nullptr, nullptr);
    return entries;
}

void VideoPreviewView::showSubtitles()
{
    ActionSheetBuilder *builder = ActionSheetBuilder::builder();
    builder->setActionSheetBuilderDelegate(this);
    builder->presentActionSheetFromAnchor(m_subtitleButton, {}, subtitleMenuEntries(), localized("Subtitle"));
}

void VideoPreviewView::didSelectActionItem(const ActionItemPtr &, int index)
{
    // Undoes the shift made by the "Turn Off" row: row 0 gives -1 and switches subtitles off, row
    // 2 loads file 1.
    preloadSubtitle(index - 1);
}

ActionItemList VideoPreviewView::shareMenuEntries()
{
    // Captured by value below, so an entry shares the video the menu was built for even if the
    // current index changes meanwhile.
    const QUrl item = currentItem();
    ActionItemList entries;
    for (ShareEntry entry : VideoPlayerRules::shareEntries(item)) {
        entries << ActionItem::actionItem(shareEntryTitle(entry), this,
            [this, entry, item](QObject *) { shareWith(entry, {item}, m_shareButton); });
    }
    return entries;
}

void VideoPreviewView::share()
{
    ActionSheetBuilder *builder = ActionSheetBuilder::builder();
    // The share entries run their own actions. With this view as delegate, the chosen row would
    // also be taken for a subtitle choice.
    builder->setActionSheetBuilderDelegate(nullptr);
    builder->presentActionSheetFromAnchor(m_footer, {}, shareMenuEntries(), localized("Share to"));
}

void VideoPreviewView::copy()
{
    FileCommands::copyToPhone({currentItem()});
}

void VideoPreviewView::trash()
{
    FileCommands::askToDelete(m_footer, this, [this] { confimDelete(nullptr); });
}

void VideoPreviewView::confimDelete(QObject *)
{
    // A file that is still there stays on screen and in the library, and the user hears why.
    deleteShownFile(this, currentItem(), [this] { emit deleted(); });
}

void VideoPreviewView::showFileInfo()
{
    ViewController *from = m_viewController;
    if (!from)
        return;
    const PopoverAnchor anchor = Setting::sharedInstance()->deviceIsiPad
        ? PopoverAnchor::atTitle(from, QSize(320, 420))
        : PopoverAnchor();
    ScreenRouter::current()->showFileInfo(from, {}, currentItem(), anchor);
}

void VideoPreviewView::setFullScreen(bool fullScreen)
{
    // Besides saving work, this protects the leaving branch, which uses the window pointer without
    // a check. A repeated request to leave ends here.
    if (fullScreen == isFullScreen())
        return;
    if (fullScreen) {
        auto *window = new QWidget(nullptr, Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(currentItem().fileName(QUrl::FullyDecoded));
        window->installEventFilter(this);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        // Adding the view to the layout makes it a child of the window, and the layout sizes it
        // from then on.
        layout->addWidget(m_playerView);
        // Set before the window is shown, so that layoutPlayer(), run by the resize that follows,
        // already sees full screen and leaves the player view's geometry alone.
        m_fullScreenWindow = window;
        window->showFullScreen();
        window->setFocus();
    } else {
        QWidget *window = m_fullScreenWindow;
        // Cleared first, so that eventFilter() no longer holds back the window's close and
        // layoutPlayer() places the view again. The player view must be moved out before close(),
        // because the window deletes itself and its children on closing.
        m_fullScreenWindow.clear();
        m_playerView->setParent(this);
        // Changing the parent hides a widget and puts it on top of its new siblings, so the view
        // is shown again and the poster raised above it.
        m_playerView->show();
        m_maskPanel->raise();
        window->removeEventFilter(this);
        window->close();
        layoutPlayer();
        setFocus();
    }
    showControls();
}

void VideoPreviewView::resizeEvent(QResizeEvent *)
{
    m_footer->setGeometry(0, height() - Toolbar::Height, width(), Toolbar::Height);
    layoutPlayer();
}

void VideoPreviewView::layoutPlayer()
{
    const QRect box = VideoPlayerRules::videoBox(QSizeF(size())).toRect();
    // Setting the geometry can bring a resize event back here through eventFilter(). The second
    // pass sets the same rectangle, which causes no further resize, so this ends. Surface and
    // controls follow the player view's actual size in both modes.
    if (!isFullScreen())
        m_playerView->setGeometry(box);
    m_maskPanel->setGeometry(box);
    m_surface->setGeometry(m_playerView->rect());
    m_controls->setGeometry(
        0, m_playerView->height() - VideoControlBar::Height, m_playerView->width(), VideoControlBar::Height);
}

void VideoPreviewView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        togglePlayback();
        break;
    case Qt::Key_Left:
        seekBy(-ArrowSeekSeconds);
        break;
    case Qt::Key_Right:
        seekBy(ArrowSeekSeconds);
        break;
    case Qt::Key_Escape:
        // Outside full screen Escape is passed on, so a parent widget can handle it.
        if (!isFullScreen()) {
            QWidget::keyPressEvent(event);
            return;
        }
        setFullScreen(false);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    showControls();
    event->accept();
}

bool VideoPreviewView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        showControls();
        break;
    case QEvent::Resize:
        if (watched == m_playerView)
            layoutPlayer();
        break;
    case QEvent::KeyPress:
        // Keys reach the full-screen window, not this view.
        if (watched == m_fullScreenWindow) {
            // A key handled here comes back accepted and stops at the filter. One passed to
            // QWidget is ignored there, so the window still gets it.
            keyPressEvent(static_cast<QKeyEvent *>(event));
            return event->isAccepted();
        }
        break;
    case QEvent::Close:
        // Closing the full-screen window by the window manager brings the picture back.
        if (watched == m_fullScreenWindow) {
            event->ignore();
            // Leaving full screen closes the window and has it deleted, which must wait until its
            // current close event is finished. With this view as context, the call is dropped if
            // the view goes first.
            QTimer::singleShot(0, this, [this] { setFullScreen(false); });
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

/*
 * Fills the screen with the player view and offers sharing of the playing song. The constructor
 * saves the application's orientation mask before replacing it, and viewWillDisappear puts the
 * saved one back. Sharing looks the song up through currentItem, once to decide on the menu and
 * again when an entry is chosen.
 */
#include "media/ui/musicplayer/Phone_AudioPlayerVC.h"

#include "Shared/MediaPlayer/AudioPlayer.h"
#include "Shared/Setting/ActionSheetBuilder.h"
#include "Shared/Setting/Setting.h"
#include "media/ui/musicplayer/Phone_AudioPlayerView2.h"
#include "platform/Localization.h"
#include "platform/services/ShareEntries.h"
#include "platform/ui/ImageNamed.h"

namespace {

// The orientation mask that allows portrait only.
constexpr unsigned portraitOnly = 2;

} // namespace

Phone_AudioPlayerVC::Phone_AudioPlayerVC(QWidget *parent)
    : ViewController(parent),
      m_audioView(new Phone_AudioPlayerView2(this)),
      m_interfaceOrientation(Setting::sharedInstance()->supportedOrientation)
{
    m_audioView->setViewController(this);
    // A desktop window has no device to turn: the mask is what the rest of the application reads.
    Setting::sharedInstance()->supportedOrientation = portraitOnly;
    m_shareButton = new BarButtonItem(iconNamed(QStringLiteral("tool_share")), {}, this);
    m_shareButton->setObjectName(QStringLiteral("tool_share"));
    m_shareButton->setAction([this] { share(m_shareButton); });
    setRightBarButtonItem(m_shareButton);
}

Phone_AudioPlayerVC::~Phone_AudioPlayerVC() = default;

void Phone_AudioPlayerVC::resizeEvent(QResizeEvent *)
{
    m_audioView->setGeometry(rect());
}

void Phone_AudioPlayerVC::viewDidAppear(bool)
{
    // Has the view refresh itself through the notifications it observes, now that it is on screen
    // and knows its controller.
    m_audioView->showAlbumCover();
}

void Phone_AudioPlayerVC::viewWillDisappear(bool)
{
    Setting::sharedInstance()->supportedOrientation = m_interfaceOrientation;
}

QUrl Phone_AudioPlayerVC::currentItem() const
{
    const AudioPlayer *player = AudioPlayer::sharedPlayer();
    const QList<QUrl> items = player->items();
    const int index = player->playingIndex();
    // The player's index may be out of step with its list, so it is checked at both ends; an empty
    // URL tells the callers that there is no song.
    if (index < 0 || index >= items.size())
        return {};
    return items.at(index);
}

void Phone_AudioPlayerVC::share(QObject *sender)
{
    const QUrl item = currentItem();
    if (item.isEmpty())
        return;
    QList<ShareEntry> shown {ShareEntry::OpenIn, ShareEntry::Email};
    if (!item.isLocalFile())
        shown << ShareEntry::CopyURL;
    ActionItemList entries;
    for (ShareEntry entry : shown) {
        // Each for the song playing when it is chosen.
        entries << ActionItem::actionItem(shareEntryTitle(entry), this, [this, entry](QObject *anchor) {
            // The song can change or end while the menu is open; with none left, the choice does
            // nothing.
            if (const QUrl playing = currentItem(); !playing.isEmpty())
                shareWith(entry, {playing}, anchor);
        });
    }
    ActionSheetBuilder::builder()->presentActionSheetFromAnchor(
        sender, QRect(), entries, localized("Share to"));
}

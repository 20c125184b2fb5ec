#include "media/ui/musicplayer/Phone_AudioPlayerVC.h"

#include "Shared/MediaPlayer/AudioPlayer.h"
#include "Shared/Setting/ActionSheetBuilder.h"
#include "Shared/Setting/Setting.h"
#include "media/ui/musicplayer/Phone_AudioPlayerView2.h"
#include "platform/Localization.h"
#include "platform/services/ShareTargets.h"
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
    if (index < 0 || index >= items.size())
        return {};
    return items.at(index);
}

void Phone_AudioPlayerVC::share(QObject *sender)
{
    const QUrl item = currentItem();
    if (item.isEmpty())
        return;
    ActionItemList entries {
        ActionItem::actionItem(localized("Open in"), this, &Phone_AudioPlayerVC::openIn),
        ActionItem::actionItem(localized("Email"), this, &Phone_AudioPlayerVC::email),
    };
    if (!item.isLocalFile())
        entries.append(ActionItem::actionItem(localized("Copy URL"), this, &Phone_AudioPlayerVC::copyURL));
    ActionSheetBuilder::builder()->presentActionSheetFromAnchor(
        sender, QRect(), entries, localized("Share to"));
}

void Phone_AudioPlayerVC::openIn(QObject *anchor)
{
    const QUrl item = currentItem();
    if (!item.isEmpty())
        OpenInService::current()->openIn(item, anchor, QRect());
}

void Phone_AudioPlayerVC::email(QObject *)
{
    const QUrl item = currentItem();
    if (!item.isEmpty())
        MailService::current()->mailFiles({item});
}

void Phone_AudioPlayerVC::copyURL(QObject *)
{
    const QUrl item = currentItem();
    if (!item.isEmpty())
        CopyURLService::current()->copyURL(item);
}

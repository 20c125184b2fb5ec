/*
 * Puts the music player on D-Bus by translating in both directions. Incoming calls reach the two
 * adaptors, which pass button-like commands to deliverRemoteControlEvent and seeks to seekBy or
 * setPosition; these check the player's state before acting on it. In the other direction, the
 * player's signals trigger announce, which reads the current values back through the player
 * adaptor and sends them as a change signal. Times are seconds in the player and microseconds on
 * the bus. Nothing is announced until registerService has succeeded.
 */
#include "Shared/MediaPlayer/MprisService.h"

#include "Shared/MediaPlayer/AudioPlayer.h"
#include "Shared/Setting/Setting.h"

#include <QDBusMessage>

namespace {

const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString noTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

} // namespace

// The connection member needs some value before registration, so it starts under a name that
// serves only as a placeholder; registerService replaces it with the caller's connection.
MprisService::MprisService(AudioPlayer *player, QObject *parent)
    : QObject(parent), m_player(player), m_connection(QStringLiteral("zk-mpris-unconnected"))
{
    // The adaptors are children of the service, which owns and deletes them. They must exist
    // before registerObject runs, because ExportAdaptors exports the adaptors attached to the
    // object, and announce later finds the player adaptor with findChild.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    connect(m_player, &AudioPlayer::playbackStateChanged, this, [this] {
        announce({QStringLiteral("PlaybackStatus"), QStringLiteral("LoopStatus"), QStringLiteral("Shuffle")});
    });
    connect(m_player, &AudioPlayer::nowPlayingInfoChanged, this, [this] {
        announce({QStringLiteral("Metadata"), QStringLiteral("CanSeek")});
    });
    // Position is missing from the announced properties, so a jump is reported by this separate
    // signal. A seek to 2.5 seconds is sent as 2500000.
    connect(m_player, &AudioPlayer::seeked, this, [this](double seconds) {
        const auto position = qlonglong(seconds * 1e6);
        emit seeked(position);
        if (MprisPlayerAdaptor *adaptor = findChild<MprisPlayerAdaptor *>())
            emit adaptor->Seeked(position);
    });
}

MprisService::~MprisService()
{
    unregisterService();
}

bool MprisService::registerService(const QDBusConnection &connection, const QString &serviceName)
{
    // An earlier registration is dropped first, so a second call can change the bus or the name
    // without leaving the old one behind. It also means that a failed call leaves the service
    // unregistered, even if it was registered before.
    unregisterService();
    if (!connection.isConnected())
        return false;
    m_connection = connection;
    // The object is exported before the name is taken, so a client that reacts to the name
    // appearing already finds the object there.
    if (!m_connection.registerObject(objectPath, this, QDBusConnection::ExportAdaptors))
        return false;
    if (!m_connection.registerService(serviceName)) {
        // This export has to be undone here: m_registered is still false, so unregisterService
        // would return early and leave the object on the bus.
        m_connection.unregisterObject(objectPath);
        return false;
    }
    m_serviceName = serviceName;
    m_registered = true;
    return true;
}

void MprisService::unregisterService()
{
    // Makes repeated calls, and the one from the destructor, do nothing when there is no
    // registration to undo.
    if (!m_registered)
        return;
    m_connection.unregisterService(m_serviceName);
    m_connection.unregisterObject(objectPath);
    m_registered = false;
}

bool MprisService::remoteControlAllowed() const
{
    // The settings object may not exist yet; the video check is then skipped and only the song
    // count decides.
    const Setting *setting = Setting::existingInstance();
    if (setting && setting->playingVideo.load())
        return false;
    return m_player->songCount() > 0;
}

bool MprisService::deliverRemoteControlEvent(int subtype)
{
    // An installed handler decides alone, and remoteControlAllowed is not consulted here. Seeks do
    // not come this way: seekBy and setPosition apply that check themselves.
    if (m_handler)
        return m_handler(subtype);
    if (!remoteControlAllowed())
        return false;
    return applyRemoteControlEvent(m_player, subtype);
}

bool MprisService::canSeek() const
{
    return m_player->canPlay() && m_player->nowPlayingInfo().valid;
}

QString MprisService::currentTrackId() const
{
    if (!m_player->nowPlayingInfo().valid)
        return noTrack;
    // The ID is the song's place in the list, so index 3 ends in "Track/3". A negative index is
    // raised to 0 because a D-Bus object path may not contain a minus sign.
    return QStringLiteral("/org/zembrik/Wireless/Track/%1").arg(qMax(0, m_player->playingIndex()));
}

bool MprisService::seekBy(qlonglong offsetUs)
{
    if (!remoteControlAllowed() || !canSeek())
        return false;
    const double length = m_player->nowPlayingInfo().playbackDuration;
    // At 10 seconds an offset of -15000000 gives -5, which becomes a seek to 0. At 190 of 200
    // seconds, +15000000 gives 205 and skips to the next song. A length of 0 switches the end
    // check off.
    const double target = m_player->currentTime() + double(offsetUs) / 1e6;
    if (length > 0 && target > length) {
        m_player->nextSong(true);
        return true;
    }
    m_player->seek(qMax(0.0, target));
    return true;
}

bool MprisService::setPosition(const QString &trackId, qlonglong positionUs)
{
    // Comparing the track ID drops a late request that was meant for a song at another index.
    if (!remoteControlAllowed() || !canSeek() || trackId != currentTrackId() || positionUs < 0)
        return false;
    const double length = m_player->nowPlayingInfo().playbackDuration;
    const double target = double(positionUs) / 1e6;
    // A target past the end is refused here, whereas seekBy moves on to the next song. A target
    // exactly at the end is still passed to the player.
    if (length > 0 && target > length)
        return false;
    m_player->seek(target);
    return true;
}

// True means that the subtype was known and the player was called, not that playback changed. An
// unknown subtype leaves the player untouched.
bool MprisService::applyRemoteControlEvent(AudioPlayer *player, int subtype)
{
    switch (subtype) {
    case RemotePlay:
        player->play();
        return true;
    case RemotePause:
        player->pause();
        return true;
    case RemoteStop:
        player->stop();
        return true;
    case RemoteTogglePlayPause:
        player->playOrPause();
        return true;
    case RemoteNextTrack:
        player->nextSong(true);
        return true;
    case RemotePreviousTrack:
        player->prevSong(true);
        return true;
    default:
        return false;
    }
}

QString MprisService::playbackStatus() const
{
    // playing() has to be asked first: a paused song counts as "Paused" only while playing() is
    // still true, otherwise the answer is "Stopped".
    if (!m_player->playing())
        return QStringLiteral("Stopped");
    return m_player->paused() ? QStringLiteral("Paused") : QStringLiteral("Playing");
}

QString MprisService::loopStatus() const
{
    switch (m_player->repeatType()) {
    case AudioPlayer::RepeatAll:
        return QStringLiteral("Playlist");
    case AudioPlayer::RepeatOne:
        return QStringLiteral("Track");
    default:
        return QStringLiteral("None");
    }
}

QVariantMap MprisService::metadata() const
{
    const NowPlayingInfo &info = m_player->nowPlayingInfo();
    QVariantMap map;
    if (!info.valid) {
        // The path is wrapped in QDBusObjectPath so that it travels as a D-Bus object path and not
        // as a plain string.
        map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(noTrack)));
        return map;
    }
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(currentTrackId())));
    if (!info.title.isEmpty())
        map.insert(QStringLiteral("xesam:title"), info.title);
    // MPRIS defines the artist as a list of texts, so the single name is wrapped in one.
    if (!info.artist.isEmpty())
        map.insert(QStringLiteral("xesam:artist"), QStringList {info.artist});
    if (!info.albumTitle.isEmpty())
        map.insert(QStringLiteral("xesam:album"), info.albumTitle);
    // Sent as a 64-bit integer of microseconds: 3.5 seconds become 3500000.
    map.insert(QStringLiteral("mpris:length"), qlonglong(info.playbackDuration * 1e6));
    if (info.artworkUrl.isValid())
        map.insert(QStringLiteral("mpris:artUrl"), info.artworkUrl.toString(QUrl::FullyEncoded));
    return map;
}

void MprisService::announce(const QStringList &names)
{
    if (!m_registered)
        return;
    const MprisPlayerAdaptor *adaptor = findChild<MprisPlayerAdaptor *>();
    QVariantMap changed;
    // The names double as Qt property names of the adaptor, so they must match its Q_PROPERTY
    // declarations exactly; a name that does not match would give an invalid value.
    for (const QString &name : names)
        changed.insert(name, adaptor->property(name.toLatin1().constData()));
    // QtDBus does not send PropertiesChanged for adaptor properties by itself, so the message is
    // built by hand.
    QDBusMessage signal = QDBusMessage::createSignal(
        objectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    // The argument order is fixed by the standard interface: interface name, changed values, then
    // names that are merely invalidated. The last list is empty because the values are sent along.
    signal << playerInterface << changed << QStringList();
    m_connection.send(signal);
}

MprisRootAdaptor::MprisRootAdaptor(MprisService *service) : QDBusAbstractAdaptor(service) { }

QString MprisRootAdaptor::identity() const
{
    return Setting::localizedAppName();
}

QString MprisRootAdaptor::desktopEntry() const
{
    return QStringLiteral("zembrik-wireless");
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService *service)
    : QDBusAbstractAdaptor(service), m_service(service)
{ }

bool MprisPlayerAdaptor::shuffle() const
{
    return m_service->player()->shuffleOn();
}

// Read from the player at each request, since announce does not send the position.
qlonglong MprisPlayerAdaptor::position() const
{
    return qlonglong(m_service->player()->currentTime() * 1e6);
}

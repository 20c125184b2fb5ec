#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class AudioPlayer;

// The now-playing information and the remote controls of the music player on the session bus
// (MPRIS2). Its calls become remote-control events of the subtypes below, the same codes the main
// window handles.
class MprisService : public QObject
{
    Q_OBJECT
public:
    enum RemoteSubtype : int {
        RemotePlay = 100,
        RemotePause = 101,
        RemoteStop = 102,
        RemoteTogglePlayPause = 103,
        RemoteNextTrack = 104,
        RemotePreviousTrack = 105,
    };
    // Answers whether the event was acted upon.
    using RemoteControlHandler = std::function<bool(int subtype)>;

    static inline const QString defaultServiceName = QStringLiteral("org.mpris.MediaPlayer2.zembrik");
    static inline const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");

    explicit MprisService(AudioPlayer *player, QObject *parent = nullptr);
    ~MprisService() override;

    // Exports the object and takes the name; false without a bus or when the name is taken.
    bool registerService(const QDBusConnection &connection = QDBusConnection::sessionBus(),
        const QString &serviceName = defaultServiceName);
    void unregisterService();

    // The start-up code routes the events through the main window's mapping. Without a handler the
    // service applies the same rules itself: nothing while a video plays or the list is empty.
    void setRemoteControlHandler(RemoteControlHandler handler) { m_handler = std::move(handler); }
    bool deliverRemoteControlEvent(int subtype);
    // The mapping itself, for a player that passed the checks.
    static bool applyRemoteControlEvent(AudioPlayer *player, int subtype);

    // Remote seeking, under the same rules as the other remote controls and only while a song is
    // loaded: a relative move in microseconds (before the start: the start; past the end: the next
    // song), and an absolute one that counts only for the current track and within its length.
    bool seekBy(qlonglong offsetUs);
    bool setPosition(const QString &trackId, qlonglong positionUs);
    bool canSeek() const;
    QString currentTrackId() const;

    AudioPlayer *player() const { return m_player; }
    QString playbackStatus() const;
    QString loopStatus() const;
    QVariantMap metadata() const;

signals:
    // The position after a seek, in microseconds (the adaptor's "Seeked").
    void seeked(qlonglong positionUs);

private:
    void announce(const QStringList &names);
    bool remoteControlAllowed() const;

    AudioPlayer *m_player;
    RemoteControlHandler m_handler;
    QDBusConnection m_connection;
    QString m_serviceName;
    bool m_registered = false;
};

// org.mpris.MediaPlayer2
class MprisRootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(MprisService *service);

    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const;
    QString desktopEntry() const;
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise() { }
    void Quit() { }
};

// org.mpris.MediaPlayer2.Player
class MprisPlayerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QString LoopStatus READ loopStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(bool Shuffle READ shuffle)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ canControl)
    Q_PROPERTY(bool CanGoPrevious READ canControl)
    Q_PROPERTY(bool CanPlay READ canControl)
    Q_PROPERTY(bool CanPause READ canControl)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MprisPlayerAdaptor(MprisService *service);

    QString playbackStatus() const { return m_service->playbackStatus(); }
    QString loopStatus() const { return m_service->loopStatus(); }
    double rate() const { return 1.0; }
    bool shuffle() const;
    QVariantMap metadata() const { return m_service->metadata(); }
    double volume() const { return 1.0; }
    qlonglong position() const;
    bool canSeek() const { return m_service->canSeek(); }
    bool canControl() const { return true; }

public slots:
    void Play() { m_service->deliverRemoteControlEvent(MprisService::RemotePlay); }
    void Pause() { m_service->deliverRemoteControlEvent(MprisService::RemotePause); }
    void PlayPause() { m_service->deliverRemoteControlEvent(MprisService::RemoteTogglePlayPause); }
    void Stop() { m_service->deliverRemoteControlEvent(MprisService::RemoteStop); }
    void Next() { m_service->deliverRemoteControlEvent(MprisService::RemoteNextTrack); }
    void Previous() { m_service->deliverRemoteControlEvent(MprisService::RemotePreviousTrack); }
    void Seek(qlonglong offset) { m_service->seekBy(offset); }
    void SetPosition(const QDBusObjectPath &track, qlonglong position)
    {
        m_service->setPosition(track.path(), position);
    }
    void OpenUri(const QString &uri) { Q_UNUSED(uri); }

signals:
    void Seeked(qlonglong position);

private:
    MprisService *m_service;
};

/*
 * Plays one item at a time through QMediaPlayer and, for items that need an authorization, puts a
 * small HTTP relay in between. MediaPlayerBackend::setSource registers the target with StreamRelay
 * and gives the player the loopback URL it gets back. Every connection the player opens there gets
 * a RelayConnection, which reads the request head, looks up the token, sends the request on with
 * the credentials and pumps the reply back. The token table is the link between the two sides:
 * relayUrl fills it, forget empties it and entryForPath reads it. Everything is driven by signals,
 * without blocking on the network.
 */
#include "Shared/MediaPlayer/PlayerBackend.h"

#include "Shared/MediaPlayer/MediaExtractor.h"

#include <QAudioOutput>
#include <QDateTime>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Bounds the memory a client can take up by sending a request head that never ends.
constexpr qsizetype maxRequestHead = 16 * 1024;
constexpr qint64 chunkSize = 64 * 1024;
constexpr qint64 socketBacklog = 256 * 1024; // bytes queued towards the player before reading pauses
// Restarted by each upstream request and by reply data passed on, so it limits a silent stretch,
// not the whole transfer.
constexpr int upstreamWaitMs = 30000;
constexpr int maxRedirects = 5;

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
        a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(-1) == b.port(-1);
}

// One connection of the player: its request goes to the registered target, the reply comes back.
class RelayConnection : public QObject
{
public:
    // The connection is a child of its socket, so deleting the socket deletes it too, along with a
    // reply still parented to it. The timer starts at once, so a client that connects but sends no
    // complete request is dropped as well.
    RelayConnection(QTcpSocket *socket, const StreamRelay *relay, QNetworkAccessManager *network)
        : QObject(socket), m_socket(socket), m_relay(relay), m_network(network)
    {
        m_idle.setSingleShot(true);
        m_idle.setInterval(upstreamWaitMs);
        connect(&m_idle, &QTimer::timeout, this, [this] { fail(); });
        connect(m_socket, &QTcpSocket::readyRead, this, [this] { readRequest(); });
        connect(m_socket, &QTcpSocket::bytesWritten, this, [this] { pump(); });
        connect(m_socket, &QTcpSocket::disconnected, this, [this] {
            dropReply();
            // Deletion is deferred because this runs inside a signal of the very socket being
            // deleted.
            m_socket->deleteLater();
        });
        m_idle.start();
    }

private:
    void readRequest()
    {
        // One request is served per connection; later input is read and thrown away so that it
        // does not pile up in the socket.
        if (m_requested) {
            m_socket->readAll();
            return;
        }
        // TCP may deliver the head in pieces, so it is collected until the blank line that ends
        // it.
        m_head += m_socket->readAll();
        const qsizetype end = m_head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_head.size() > maxRequestHead)
                m_socket->abort();
            return;
        }
        m_requested = true;
        const QList<QByteArray> lines = m_head.left(end).split('\n');
        // "GET /<token>/song.mp3 HTTP/1.1" splits into method, path and version. value() yields an
        // empty text for a missing part, so a malformed line finds no entry and ends in 404.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        m_method = requestLine.value(0);
        const std::optional<StreamRelay::Entry> entry = m_relay->entryForPath(requestLine.value(1));
        if (!entry || (m_method != "GET" && m_method != "HEAD")) {
            respondAndClose(entry ? "405 Method Not Allowed" : "404 Not Found", {});
            return;
        }
        // A copy, so a later forget() refuses new requests but leaves this running transfer its
        // target and credentials.
        m_entry = *entry;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            // Range and If-Range are passed on because seeking depends on them. The player's other
            // headers, Host among them, describe the loopback connection and are dropped.
            if (name == "range" || name == "if-range")
                m_forwarded.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        startRequest(m_entry.target);
    }

    // Used for the first request and again for each redirect followed. `m_url` remembers the
    // current hop so that a relative Location can be resolved against it.
    void startRequest(const QUrl &url)
    {
        m_url = url;
        QNetworkRequest request(url);
        // Redirects must surface in sendHead, which decides on the credentials; automatic
        // following would take that decision away.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        // Without an explicit value Qt asks for compression and unpacks the body itself, and then
        // Content-Length and Content-Range would no longer match the bytes relayed.
        request.setRawHeader("Accept-Encoding", "identity");
        if (!m_entry.authorization.isEmpty())
            request.setRawHeader("Authorization", m_entry.authorization);
        for (const auto &header : std::as_const(m_forwarded))
            request.setRawHeader(header.first, header.second);
        m_reply = m_method == "HEAD" ? m_network->head(request) : m_network->get(request);
        m_reply->setParent(this);
        // A bounded buffer makes Qt stop reading from the host once 256 KiB wait here, so a slow
        // player slows down the download instead of filling memory.
        m_reply->setReadBufferSize(4 * chunkSize);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { sendHead(); });
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { pump(); });
        connect(m_reply, &QNetworkReply::finished, this, [this] { finished(); });
        m_idle.start();
    }

    void sendHead()
    {
        // Reached from metaDataChanged and from finished, so it has to tolerate repeated calls;
        // the player gets one head per connection.
        if (m_headSent || !m_reply)
            return;
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // No HTTP status has arrived. finished() answers for a request that ends this way.
        if (status == 0)
            return;
        if (status >= 300 && status < 400 && m_reply->hasRawHeader("Location")) {
            // The Location is read before dropReply, which gives up the reply it comes from. A 3xx
            // without a Location, such as 304, is relayed below like any other status.
            const QUrl location = m_url.resolved(QUrl::fromEncoded(m_reply->rawHeader("Location")));
            dropReply();
            // Within the reader the relay follows with the credentials; elsewhere the player goes on
            // its own, without them.
            if (sameOrigin(location, m_entry.target) && ++m_redirects <= maxRedirects)
                startRequest(location);
            else
                respondAndClose(QByteArray::number(status) + " Found", {{"Location", location.toEncoded()}});
            return;
        }
        m_headSent = true;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' +
            m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray() + "\r\n";
        // Only headers that describe the content are copied. Transfer-Encoding must stay out
        // because Qt has already removed the chunking; without a Content-Length the closing
        // connection marks the end of the body.
        for (const char *name :
            {"Content-Type", "Content-Length", "Content-Range", "Accept-Ranges", "Last-Modified", "ETag"}) {
            if (m_reply->hasRawHeader(name))
                head += QByteArray(name) + ": " + m_reply->rawHeader(name) + "\r\n";
        }
        head += "Connection: close\r\n\r\n";
        m_socket->write(head);
    }

    // Moves body data from the reply to the socket. It runs when the host delivers and when the
    // player has taken bytes, so a transfer paused by a full backlog resumes by itself. Until the
    // head is sent it does nothing, which keeps the body behind the head.
    void pump()
    {
        if (!m_reply || !m_headSent)
            return;
        while (m_reply->bytesAvailable() > 0 && m_socket->bytesToWrite() < socketBacklog)
            m_socket->write(m_reply->read(chunkSize));
        // The wait bound covers the reader, not a player that stopped reading (a pause).
        if (m_socket->bytesToWrite() >= socketBacklog)
            m_idle.stop();
        else if (!m_reply->isFinished())
            m_idle.start();
        // A finished reply may still hold data while the backlog is full; bytesWritten then calls
        // pump again until it is empty. disconnectFromHost sends what is queued before it closes.
        if (m_reply->isFinished() && m_reply->bytesAvailable() == 0)
            m_socket->disconnectFromHost();
    }

    void finished()
    {
        if (!m_reply)
            return;
        m_idle.stop();
        // A refused connection, for example, finishes without a status: sendHead then has nothing
        // to send and the player gets a 502.
        if (!m_headSent) {
            sendHead();
            if (!m_headSent) {
                if (m_reply)
                    respondAndClose("502 Bad Gateway", {});
                return;
            }
        }
        pump();
    }

    void dropReply()
    {
        // abort() emits finished() synchronously. Clearing the member and disconnecting first
        // keeps that signal from re-entering finished() for a reply being given up.
        if (QNetworkReply *reply = std::exchange(m_reply, nullptr)) {
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
    }

    void fail()
    {
        dropReply();
        // Once a head is out, no other status can be sent, so the connection is cut off and the
        // player does not take the partial body for a regular end.
        if (!m_headSent)
            respondAndClose("504 Gateway Timeout", {});
        else
            m_socket->abort();
    }

    void respondAndClose(const QByteArray &status, const QList<QPair<QByteArray, QByteArray>> &headers)
    {
        m_idle.stop();
        // Marks the answer as given, so that no second head can follow this one.
        m_headSent = true;
        QByteArray head = "HTTP/1.1 " + status + "\r\n";
        for (const auto &header : headers)
            head += header.first + ": " + header.second + "\r\n";
        head += "Content-Length: 0\r\nConnection: close\r\n\r\n";
        m_socket->write(head);
        m_socket->disconnectFromHost();
    }

    QTcpSocket *m_socket;
    const StreamRelay *m_relay;
    QNetworkAccessManager *m_network;
    // Single shot; its timeout leads to fail().
    QTimer m_idle;
    QByteArray m_head;
    bool m_requested = false;
    bool m_headSent = false;
    QByteArray m_method;
    StreamRelay::Entry m_entry;
    QList<QPair<QByteArray, QByteArray>> m_forwarded;
    QUrl m_url;
    QNetworkReply *m_reply = nullptr;
    int m_redirects = 0;
};

// Maps QMediaPlayer's signals to the simpler PlayerBackend states. Loaded and failed are kept as
// flags because the media status moves on during playback, to buffering or end of media.
class MediaPlayerBackend final : public PlayerBackend
{
public:
    MediaPlayerBackend()
    {
        m_player.setAudioOutput(&m_output);
        QObject::connect(&m_player, &QMediaPlayer::mediaStatusChanged, &m_player,
            [this](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
                    m_loaded = true;
                else if (status == QMediaPlayer::InvalidMedia)
                    m_failed = true;
                else if (status == QMediaPlayer::EndOfMedia)
                    notifyEndOfItem();
            });
        QObject::connect(&m_player, &QMediaPlayer::errorOccurred, &m_player,
            [this](QMediaPlayer::Error error, const QString &) {
                if (error != QMediaPlayer::NoError)
                    m_failed = true;
            });
    }

    void setSource(const QUrl &url, const QByteArray &authorization) override
    {
        // Cleared before the player gets the new source, since it may report a status while
        // setSource is still running, and that report must count for the new item.
        m_loaded = false;
        m_failed = false;
        // The previous item's token ends here, so at most one target is registered at a time for
        // this player.
        if (m_relayed.isValid()) {
            m_relay.forget(m_relayed);
            m_relayed.clear();
        }
        QUrl source = url;
        // An item without credentials goes to the player directly and does not touch the relay.
        if (!authorization.isEmpty()) {
            m_relayed = m_relay.relayUrl(url, authorization);
            source = m_relayed;
        }
        m_localSource = url.isLocalFile();
        // Setting the same URL again would be a no-op: a replayed song needs a fresh item.
        if (m_player.source() == source)
            m_player.setSource(QUrl());
        m_player.setSource(source);
    }
    QAudioOutput *audioOutput() override { return &m_output; }
    void play() override { m_player.play(); }
    void pause() override { m_player.pause(); }
    // The fraction is dropped before the conversion to milliseconds: 12.7 seeks to 12000.
    void seek(double seconds) override { m_player.setPosition(qint64(seconds) * 1000); }
    double currentTime() const override { return m_player.position() / 1000.0; }
    double duration() const override { return m_player.duration() / 1000.0; }

    Status status() const override
    {
        // Failure wins over loaded, so an item that breaks during playback reports Failed until
        // the next setSource.
        if (m_failed)
            return Status::Failed;
        // Like the platform's item status, "ready" sticks once the item has loaded.
        return m_loaded ? Status::ReadyToPlay : Status::Unknown;
    }

    // The player's own tags come first. For a local file that FFmpeg can open, a second set
    // follows, with the artwork as raw bytes instead of a decoded image. The file is read anew on
    // each call.
    QList<PlayerTagSet> metadataFormats() const override
    {
        const QMediaMetaData data = m_player.metaData();
        PlayerTagSet tags;
        tags.title = data.stringValue(QMediaMetaData::Title);
        tags.artist = data.stringValue(QMediaMetaData::ContributingArtist);
        // The album artist stands in only when the track names no contributing artist.
        if (tags.artist.isEmpty())
            tags.artist = data.stringValue(QMediaMetaData::AlbumArtist);
        tags.album = data.stringValue(QMediaMetaData::AlbumTitle);
        // The backend folds the year and release-date keys into one date.
        const QDateTime date = data.value(QMediaMetaData::Date).toDateTime();
        // Only the year is passed on: 1999-05-12 gives "1999".
        if (date.isValid())
            tags.releaseDate = QString::number(date.date().year());
        tags.artworkImage = data.value(QMediaMetaData::CoverArtImage).value<QImage>();
        if (tags.artworkImage.isNull())
            tags.artworkImage = data.value(QMediaMetaData::ThumbnailImage).value<QImage>();
        QList<PlayerTagSet> formats {tags};
        // The backend drops a bare ID3 year; a local file is read again with FFmpeg, which keeps it
        // (a stream is not: that read would block the main thread on the network).
        if (m_localSource) {
            const MediaExtraction extraction = MediaExtractor::extract(m_player.source());
            if (extraction.opened) {
                PlayerTagSet ffmpeg;
                ffmpeg.title = extraction.title;
                ffmpeg.artist = extraction.artist;
                ffmpeg.album = extraction.album;
                ffmpeg.id3Year = extraction.year;
                ffmpeg.artworkData = extraction.artworkData;
                formats.append(ffmpeg);
            }
        }
        return formats;
    }

private:
    // The relay and the output outlive the player that uses them.
    StreamRelay m_relay;
    QAudioOutput m_output;
    QMediaPlayer m_player;
    QUrl m_relayed;
    bool m_localSource = false;
    bool m_loaded = false;
    bool m_failed = false;
};

} // namespace

std::unique_ptr<PlayerBackend> createMediaPlayerBackend()
{
    return std::make_unique<MediaPlayerBackend>();
}

StreamRelay::StreamRelay(QObject *parent) : QObject(parent)
{
    // One manager serves all connections. As a child object it is destroyed after the member
    // `m_server`, whose sockets take their connections and replies with them, so no reply outlives
    // its manager.
    auto *network = new QNetworkAccessManager(this);
    connect(&m_server, &QTcpServer::newConnection, this, [this, network] {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            new RelayConnection(socket, this, network);
    });
}

StreamRelay::~StreamRelay() = default;

QUrl StreamRelay::relayUrl(const QUrl &target, const QByteArray &authorization)
{
    // Loopback only, and an unguessable token: other local users cannot borrow the credentials.
    if (!m_server.isListening() && !m_server.listen(QHostAddress::LocalHost, 0))
        return {};
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    // Four 32-bit words make 16 bytes, or 32 hex digits. Hex needs no escaping in a path, so the
    // token comes back unchanged in the request line.
    const QByteArray token = QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex();
    m_entries.insert(token, {target, authorization});
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_server.serverPort());
    // The item's name stays last so that the player can still guess the type from it.
    url.setPath(QLatin1Char('/') + QString::fromLatin1(token) + QLatin1Char('/') +
            target.fileName(QUrl::FullyEncoded),
        QUrl::TolerantMode);
    return url;
}

void StreamRelay::forget(const QUrl &relayUrl)
{
    // The path "/<token>/<name>" splits into an empty section 0, the token and the name, hence
    // section 1. An unknown token or an empty URL removes nothing.
    m_entries.remove(relayUrl.path().section(QLatin1Char('/'), 1, 1).toLatin1());
}

std::optional<StreamRelay::Entry> StreamRelay::entryForPath(const QByteArray &path) const
{
    // Only the token is compared; the name after it is ignored. A path without a leading slash
    // gives an empty token, which relayUrl never registers.
    const QByteArray token = path.startsWith('/') ? path.mid(1).split('/').value(0) : QByteArray();
    const auto it = m_entries.constFind(token);
    if (it == m_entries.cend())
        return std::nullopt;
    return *it;
}

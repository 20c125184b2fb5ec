#pragma once

#include "Shared/HTTP/CredentialCache.h"
#include "Shared/MediaPlayer/AudioPlayer.h"
#include "Shared/Setting/Setting.h"
#include "platform/AppPaths.h"
#include "platform/CredentialStore.h"
#include "platform/NotificationCenter.h"
#include "support/ScopedServices.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

// A platform player that does what it is told and records it.
class FakeBackend : public PlayerBackend
{
public:
    void setSource(const QUrl &url, const QByteArray &authorization) override
    {
        sources.append(url);
        authorizations.append(authorization);
        position = 0;
    }
    void play() override { ++plays; }
    void pause() override { ++pauses; }
    void seek(double seconds) override
    {
        seeks.append(seconds);
        position = seconds;
    }
    double currentTime() const override { return position; }
    double duration() const override { return length; }
    Status status() const override { return state; }
    QList<PlayerTagSet> metadataFormats() const override
    {
        ++tagReads;
        if (throwOnTags)
            throw std::runtime_error("damaged tags");
        return formats;
    }
    void finishItem() { notifyEndOfItem(); }

    QList<QUrl> sources;
    QList<QByteArray> authorizations;
    QList<double> seeks;
    int plays = 0;
    int pauses = 0;
    mutable int tagReads = 0;
    double position = 0;
    double length = 0;
    Status state = Status::Unknown;
    QList<PlayerTagSet> formats;
    bool throwOnTags = false;
};

// The media library as the player sees it: records by URL, the saves, and the worker hand-off.
class FakeLibrary : public AudioPlayerLibrary
{
public:
    MediaMetadataPtr metadataForURL(const QUrl &itemUrl) override
    {
        MediaMetadataPtr &record = records[itemUrl];
        if (!record)
            record = std::make_shared<MediaMetadata>(itemUrl.path());
        return record;
    }
    void saveMetadata(const QUrl &itemUrl, bool force) override { saves.append({itemUrl, force}); }
    // The same flag protocol as the media library's worker.
    bool deferPlayWhileProcessing() override
    {
        if (processing)
            Setting::sharedInstance()->waitForPlayingAudio = true;
        return processing;
    }
    void setAudioPlayerHooks(std::function<bool()> isPlaying, std::function<void()> play) override
    {
        isPlayingHook = std::move(isPlaying);
        playHook = std::move(play);
    }
    // What the worker does when it has read its item.
    void finishProcessing()
    {
        processing = false;
        if (Setting::sharedInstance()->waitForPlayingAudio.exchange(false) && playHook)
            playHook();
    }

    QHash<QUrl, MediaMetadataPtr> records;
    QList<QPair<QUrl, bool>> saves;
    bool processing = false;
    std::function<bool()> isPlayingHook;
    std::function<void()> playHook;
};

// Counts the posts of the player's three notifications.
class NotificationCounter : public QObject
{
public:
    NotificationCounter()
    {
        for (const char *name : {"APStateChangedNotification", "APMetaDataUpdatedNotification",
                 "APAudioProgressChangedNotification"}) {
            const QString key = QString::fromLatin1(name);
            NotificationCenter::defaultCenter()->addObserver(
                this, key, [this, key](const QVariant &) { ++counts[key]; });
        }
    }
    int state() const { return counts.value(QStringLiteral("APStateChangedNotification")); }
    int meta() const { return counts.value(QStringLiteral("APMetaDataUpdatedNotification")); }
    int progress() const { return counts.value(QStringLiteral("APAudioProgressChangedNotification")); }
    void reset() { counts.clear(); }

    QHash<QString, int> counts;
};

// Every test gets its own documents folder, a fresh Setting, a fake library and a player whose
// platform player is a FakeBackend (created on the first start, like the real one).
class PlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_services.emplace(m_root.path(), &m_store);
        docs = m_services->documents();
        library = std::make_shared<FakeLibrary>();
        AudioPlayer::setFactoriesForTesting(
            [this] {
                auto fake = std::make_unique<FakeBackend>();
                backend = fake.get();
                return fake;
            },
            library);
        player = AudioPlayer::sharedPlayer();
    }

    void TearDown() override
    {
        m_services.reset();
        AudioPlayer::setFactoriesForTesting({}, {});
        CredentialCache::clear();
    }

    // Local songs inside the documents folder: "song0.mp3" ...
    QList<QUrl> songs(int count) const
    {
        QList<QUrl> urls;
        for (int i = 0; i < count; ++i)
            urls.append(QUrl::fromLocalFile(docs + QStringLiteral("/Music/song%1.mp3").arg(i)));
        return urls;
    }

    // Starts song `index` of a list of `count` songs.
    void startAt(int count, int index)
    {
        player->setItems(songs(count));
        player->setPlayingIndex(index);
        player->play();
        ASSERT_NE(backend, nullptr);
    }

    static void drainEvents()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    QTemporaryDir m_root;
    MemoryCredentialStore m_store;
    std::optional<ScopedServices> m_services;
    QString docs;
    std::shared_ptr<FakeLibrary> library;
    FakeBackend *backend = nullptr;
    AudioPlayer *player = nullptr;
};

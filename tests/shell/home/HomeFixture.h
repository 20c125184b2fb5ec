#pragma once

#include "Shared/MediaPlayer/AudioPlayer.h"
#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/Setting/Setting.h"
#include "platform/AppPaths.h"
#include "platform/CredentialStore.h"
#include "shell/home/HomeCallPoints.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A fresh documents folder and settings object, an in-memory keychain and empty call points.
class HomeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_docs = m_root.filePath(QStringLiteral("Documents"));
        QDir().mkpath(m_docs);
        AppPaths::setDocumentsOverride(m_docs);
        AppPaths::setTemporaryOverride(m_root.filePath(QStringLiteral("tmp")));
        CredentialStore::setCurrent(&m_credentials);
        // Phone unless a test says otherwise.
        Setting::setTabletIdiom(false);
        Setting::resetForTesting();
        Setting::sharedInstance()->setServerItem(nullptr);
        HomeCallPoints::reset();
    }
    void TearDown() override
    {
        HomeCallPoints::reset();
        // The media scan a detection starts must end before the settings it reads go.
        MediaCenter::resetForTesting();
        AudioPlayer::resetForTesting();
        Setting::resetForTesting();
        Setting::setTabletIdiom(true);
        CredentialStore::setCurrent(nullptr);
        AppPaths::setDocumentsOverride({});
        AppPaths::setTemporaryOverride({});
    }

    QString docs() const { return m_docs; }

    QTemporaryDir m_root;
    QString m_docs;
    MemoryCredentialStore m_credentials;
};

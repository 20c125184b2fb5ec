#pragma once

#include "../../ShellFixture.h"
#include "Shared/MediaPlayer/AudioPlayer.h"
#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/Setting/Setting.h"
#include "platform/AppPaths.h"
#include "platform/CredentialStore.h"
#include "shell/ui/home/HomeCallPoints.h"

#include <gtest/gtest.h>

// The shell's fresh folders and settings object, plus an in-memory keychain and empty call points.
class HomeFixture : public ShellFixture
{
protected:
    void SetUp() override
    {
        CredentialStore::setCurrent(&m_credentials);
        // Phone unless a test says otherwise.
        Setting::setTabletIdiom(false);
        ShellFixture::SetUp();
        Setting::sharedInstance()->setServerItem(nullptr);
        HomeCallPoints::reset();
    }
    void TearDown() override
    {
        HomeCallPoints::reset();
        // The media scan a detection starts ends with the process objects, before the settings go.
        ShellFixture::TearDown();
        Setting::setTabletIdiom(true);
        CredentialStore::setCurrent(nullptr);
    }

    MemoryCredentialStore m_credentials;
};

#pragma once

#include "../../ShellFixture.h"
#include "Shared/MediaPlayer/AudioPlayer.h"
#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/Setting/Setting.h"
#include "platform/AppPaths.h"
#include "platform/CredentialStore.h"
#include "shell/ShellRouter.h"
#include "support/RecordingRouter.h"

#include <gtest/gtest.h>

// The shell's fresh folders and settings object, plus an in-memory keychain and a recording router.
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
        // Screens are recorded; explorers open for real, as the shell wires them.
        m_shellRouter = std::make_unique<ShellRouter>([] { return nullptr; });
        m_router = std::make_unique<RecordingRouter>();
        m_router->forwardFoldersTo(m_shellRouter.get());
    }
    void TearDown() override
    {
        m_router.reset();
        m_shellRouter.reset();
        // The media scan a detection starts ends with the process objects, before the settings go.
        ShellFixture::TearDown();
        Setting::setTabletIdiom(true);
        CredentialStore::setCurrent(nullptr);
    }

    MemoryCredentialStore m_credentials;
    std::unique_ptr<ShellRouter> m_shellRouter;
    std::unique_ptr<RecordingRouter> m_router;
};

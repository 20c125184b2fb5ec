#pragma once

#include "Shared/Setting/Setting.h"
#include "platform/AppPaths.h"
#include "shell/RemoteControlTarget.h"
#include "support/ScopedServices.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

// A fresh documents folder and private temporary folder, with the process objects built on them.
class ShellFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // Built here and not with the fixture, as the services need the path of a folder known to
        // be valid.
        m_services.emplace(m_root.path());
        m_docs = m_services->documents();
        QDir().mkpath(m_docs);
    }
    void TearDown() override { m_services.reset(); }

    QString docs() const { return m_docs; }
    // Forms a path in the temporary folder; the file itself is left for the test to create.
    QString outside(const QString &name) const { return m_root.filePath(name); }

    // Declared first and so destroyed last: the folder is still there while the services end.
    QTemporaryDir m_root;
    std::optional<ScopedServices> m_services;
    QString m_docs;
};

// Records the player operations that remote-control events run.
class RecordingTarget : public RemoteControlTarget
{
public:
    void play() override { calls << QStringLiteral("play"); }
    void pause() override { calls << QStringLiteral("pause"); }
    void stop() override { calls << QStringLiteral("stop"); }
    void playOrPause() override { calls << QStringLiteral("playOrPause"); }
    // The flag is written as a number, so a call with true reads "nextSong:1" and one with false
    // "nextSong:0".
    void nextSong(bool byUser) override { calls << QStringLiteral("nextSong:%1").arg(byUser); }
    void prevSong(bool byUser) override { calls << QStringLiteral("prevSong:%1").arg(byUser); }
    int songCount() const override { return songs; }

    QStringList calls;
    // Not zero by default, because the window drops events for a target without songs.
    int songs = 3;
};

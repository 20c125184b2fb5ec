#pragma once

#include "Shared/Setting/Setting.h"
#include "platform/AppPaths.h"
#include "shell/RemoteControlTarget.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A fresh documents folder and private temporary folder, with the settings object built on them.
class ShellFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_docs = m_root.filePath(QStringLiteral("Documents"));
        QDir().mkpath(m_docs);
        AppPaths::setDocumentsOverride(m_docs);
        AppPaths::setTemporaryOverride(m_root.filePath(QStringLiteral("tmp")));
        Setting::resetForTesting();
    }
    void TearDown() override
    {
        Setting::resetForTesting();
        AppPaths::setDocumentsOverride({});
        AppPaths::setTemporaryOverride({});
    }

    QString docs() const { return m_docs; }
    QString outside(const QString &name) const { return m_root.filePath(name); }

    QTemporaryDir m_root;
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
    void nextSong(bool byUser) override { calls << QStringLiteral("nextSong:%1").arg(byUser); }
    void prevSong(bool byUser) override { calls << QStringLiteral("prevSong:%1").arg(byUser); }
    int songCount() const override { return songs; }

    QStringList calls;
    int songs = 3;
};

#pragma once

#include "support/PushedScreenTest.h"
#include "support/TestSupport.h"

#include "Shared/Setting/Setting.h"
#include "files/FileOpener.h"
#include "media/ui/videoplayer/VideoPreviewVC.h"
#include "media/ui/videoplayer/VideoPreviewView.h"
#include "platform/Background.h"
#include "platform/RecordingAlertPresenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WindowHost.h"

#include <QProcess>
#include <QStandardPaths>
#include <memory>

// A player screen pushed over a root screen in a shown window, with recorded alerts, menus and
// hand-overs.
class VideoScreenTest : public PushedScreenTest
{
protected:
    void TearDown() override
    {
        closeWindow();
        m_services.reset();
        PushedScreenTest::TearDown();
    }

    // A session as a tap on a video starts it.
    static VideoSession tapSession()
    {
        FileOpenPlan plan;
        plan.kind = FileOpenPlan::Kind::Video;
        return FileOpener::start(plan);
    }

    VideoPreviewVC *open(const QList<QUrl> &items, int index, const QSize &size = QSize(768, 600))
    {
        showRoot(size);
        m_vc = new VideoPreviewVC(tapSession());
        m_nav->pushViewController(m_vc, false);
        m_vc->load(items, index, {});
        return m_vc;
    }
    VideoPreviewView &view() { return *m_vc->previewView(); }

    // Waits for the subtitle search of the shown video.
    void waitForSearch() { Background::waitForIdle(); }

    QUrl docUrl(const QString &relative) const
    {
        return QUrl::fromLocalFile(m_docs + QLatin1Char('/') + relative);
    }

    QPointer<VideoPreviewVC> m_vc;
};

namespace VideoFixture {

inline bool haveFfmpeg()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}

// A silent H.264 clip of `seconds` at 25 frames per second on a dark picture; false when ffmpeg fails.
inline bool makeClip(const QString &path, double seconds, const QString &size = QStringLiteral("320x180"))
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("color=c=0x203050:s=%1:r=25:d=%2").arg(size).arg(seconds), QStringLiteral("-c:v"),
            QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
            QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-movflags"),
            QStringLiteral("+faststart"), path});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
        ffmpeg.exitCode() == 0;
}

} // namespace VideoFixture

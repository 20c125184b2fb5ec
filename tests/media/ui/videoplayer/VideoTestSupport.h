#pragma once

#include "support/HttpTestSupport.h"
#include "support/RecordingRouter.h"
#include "support/RecordingSheetPresenter.h"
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
class VideoScreenTest : public HttpTest
{
protected:
    void SetUp() override
    {
        HttpTest::SetUp();
        m_alerts.install();
        ActionSheetPresenter::setCurrent(&m_sheets);
        m_router = std::make_unique<RecordingRouter>();
        m_docs = Setting::sharedInstance()->docPath;
    }
    void TearDown() override
    {
        m_host.reset();
        Background::waitForIdle();
        m_services.reset();
        m_router.reset();
        ActionSheetPresenter::setCurrent(nullptr);
        AlertPresenter::setCurrent(nullptr);
        HttpTest::TearDown();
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
        m_root = new ViewController;
        m_nav = new NavigationController(m_root);
        m_host = std::make_unique<WindowHost>();
        m_host->setRootViewController(m_nav);
        m_host->resize(size);
        m_host->show();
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

    RecordingAlertPresenter m_alerts;
    RecordingSheetPresenter m_sheets;
    std::unique_ptr<RecordingRouter> m_router;
    std::unique_ptr<WindowHost> m_host;
    QPointer<ViewController> m_root;
    QPointer<NavigationController> m_nav;
    QPointer<VideoPreviewVC> m_vc;
    QString m_docs;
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

/*
 * Hosts the player view edge to edge and ties it to the navigation stack: it pauses the video when
 * the screen is left and pops the screen once the item is deleted. A failure to open ends the held
 * session while the screen itself stays.
 */
#include "media/ui/videoplayer/VideoPreviewVC.h"

#include "media/ui/videoplayer/VideoPreviewView.h"
#include "platform/ui/NavigationController.h"

#include <QVBoxLayout>

VideoPreviewVC::VideoPreviewVC(VideoSession session, QWidget *parent)
    : ViewController(parent), m_previewView(new VideoPreviewView(this)), m_session(std::move(session))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_previewView);
    m_previewView->setViewController(this);
    setHidesBottomBarWhenPushed(true);
    connect(m_previewView, &VideoPreviewView::failedToOpen, this, [this] { m_session.end(); });
    connect(m_previewView, &VideoPreviewView::deleted, this, [this] {
        if (NavigationController *navigation = navigationController())
            navigation->popViewController(true);
    });
}

VideoPreviewVC::~VideoPreviewVC()
{
    // The view is a child widget, destroyed by the base class after m_session is already gone, so
    // playback is stopped here while the session still exists.
    m_previewView->close();
}

void VideoPreviewVC::load(const QList<QUrl> &items, int index, const QList<QUrl> &subtitleUrls)
{
    m_previewView->load(items, index, subtitleUrls);
}

void VideoPreviewVC::viewWillAppear(bool)
{
    m_previewView->setFocus();
}

void VideoPreviewVC::viewWillDisappear(bool)
{
    // Popped, or covered by another screen (the phone's file information): the video pauses and
    // nothing resumes it by itself.
    NavigationController *navigation = navigationController();
    // While this screen is still on top of its stack, playback goes on.
    if (!navigation || navigation->topViewController() != this)
        m_previewView->pause();
}

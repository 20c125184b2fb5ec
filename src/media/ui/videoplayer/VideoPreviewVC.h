#pragma once

#include "files/FileOpener.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QUrl>

class VideoPreviewView;

// The video player screen. It keeps the session of the tap that opened it: the media queue and
// the remote controls stay off while the screen exists, and come back when it goes or the video
// cannot be opened.
class VideoPreviewVC : public ViewController
{
    Q_OBJECT
public:
    explicit VideoPreviewVC(VideoSession session = {}, QWidget *parent = nullptr);
    ~VideoPreviewVC() override;

    void load(const QList<QUrl> &items, int index, const QList<QUrl> &subtitleUrls);
    VideoPreviewView *previewView() const { return m_previewView; }
    bool holdsSession() const { return m_session.isActive(); }

protected:
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    VideoPreviewView *m_previewView = nullptr;
    VideoSession m_session;
};

#pragma once

#include "platform/ui/ViewController.h"

class VideoView;

// The "Videos" screen: every video the media library knows, read again at each appearance and
// whenever the library has loaded the reader's media.
class VideoVC : public ViewController
{
    Q_OBJECT
public:
    explicit VideoVC(QWidget *parent = nullptr);
    ~VideoVC() override;

    VideoView *videoView() const { return m_videoView; }
    void allMediaLoaded();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    VideoView *m_videoView = nullptr;
};

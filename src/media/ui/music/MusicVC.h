#pragma once

#include "platform/ui/ViewController.h"

class MusicView;

// The "Music" screen: every song the media library knows, in rows. It reads the library at every
// appearance and whenever the library has loaded a reader's files.
class MusicVC : public ViewController
{
    Q_OBJECT
public:
    explicit MusicVC(QWidget *parent = nullptr);
    ~MusicVC() override;

    MusicView *musicView() const { return m_musicView; }
    void allMediaLoaded();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    MusicView *m_musicView = nullptr;
};

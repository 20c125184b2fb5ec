#pragma once

#include "platform/ui/ViewController.h"

class BarButtonItem;
class Phone_AudioPlayerView2;

// The now-playing screen: the song the music player plays, with its controls and a share menu.
// It locks the application to portrait from its creation until it goes away.
class Phone_AudioPlayerVC : public ViewController
{
    Q_OBJECT
public:
    explicit Phone_AudioPlayerVC(QWidget *parent = nullptr);
    ~Phone_AudioPlayerVC() override;

    Phone_AudioPlayerView2 *audioView() const { return m_audioView; }
    // The orientation mask the application had when the screen was created.
    unsigned interfaceOrientation() const { return m_interfaceOrientation; }

    // The share menu of the playing song, from the bar button.
    void share(QObject *sender);

protected:
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The playing entry of the playlist; empty when the index is past its end.
    QUrl currentItem() const;

    Phone_AudioPlayerView2 *m_audioView;
    BarButtonItem *m_shareButton;
    unsigned m_interfaceOrientation;
};

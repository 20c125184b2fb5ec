#pragma once

#include "media/ui/photoviewer/PagedPhotoView.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class Toolbar;
class BarButtonItem;
class ViewController;

// The photo viewer screen's view: the paged viewer filling it, the bottom toolbar (share, play,
// copy, delete) and the gestures. A click shows or hides the controls and stops a slideshow, a
// double-click zooms; Left and Right page, Space plays, Escape brings the controls back.
class Phone_PhotoView : public QWidget, public PagedPhotoViewDelegate
{
    Q_OBJECT
public:
    explicit Phone_PhotoView(QWidget *parent = nullptr);
    ~Phone_PhotoView() override;

    PagedPhotoView *photoView() const { return m_photoView; }
    Toolbar *toolbar() const { return m_toolbar; }
    ViewController *viewController() const { return m_viewController; }
    void setViewController(ViewController *controller) { m_viewController = controller; }

    void load(const QList<QUrl> &items, int index, bool slideShow);
    void setControlHidden(bool hidden);
    bool controlsHidden() const { return m_controlsHidden; }
    void photoDisplayed() override;
    const QList<QUrl> &items() const { return m_photoView->items(); }
    // The URL of the photo on screen, empty when there is none.
    QUrl selectedUrl() const;

    void onTapped();
    void onDoubleTapped();
    void share();
    void play();
    void copy();
    void trash();
    void confimDelete(QObject *anchor);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    PagedPhotoView *m_photoView = nullptr;
    Toolbar *m_toolbar = nullptr;
    QPointer<ViewController> m_viewController;
    bool m_controlsHidden = false;
};

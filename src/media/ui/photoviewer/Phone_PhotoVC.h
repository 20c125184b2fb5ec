#pragma once

#include "platform/ui/BlueTitleViewController.h"

#include <QList>
#include <QUrl>

class Phone_PhotoView;

// The photo viewer screen: a list of photos full screen, one at a time, titled with the photo's
// name and position. The opener pushes it and then calls load() or slideShow(); the photos are put
// up once the screen has appeared.
class Phone_PhotoVC : public BlueTitleViewController
{
    Q_OBJECT
public:
    explicit Phone_PhotoVC(QWidget *parent = nullptr);
    ~Phone_PhotoVC() override;

    Phone_PhotoView *photoView() const { return m_photoView; }
    void load(const QList<QUrl> &items, int index);
    void slideShow(const QList<QUrl> &items);

    bool prefersStatusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool hidden) { m_statusBarHidden = hidden; }

protected:
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void showItems();

    Phone_PhotoView *m_photoView = nullptr;
    bool m_translucent = false;
    bool m_barHidden = false;
    QList<QUrl> m_photoItems;
    bool m_hasItems = false;
    int m_photoIndex = 0;
    bool m_sliding = false;
    bool m_statusBarHidden = false;
    bool m_appeared = false;
};

#pragma once

#include <QImage>
#include <QWidget>

// The now-playing screen's cover: a cover scaled to fit with its aspect kept, or a placeholder at
// its own size in the middle, on the view's background colour.
class AlbumCoverView : public QWidget
{
    Q_OBJECT
public:
    explicit AlbumCoverView(QWidget *parent = nullptr);

    void showCover(const QImage &cover);
    void showPlaceholder(const QImage &placeholder);
    QImage image() const { return m_image; }
    bool showsCover() const { return m_fit; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    bool m_fit = false;
};

#pragma once

#include <QWidget>

class QLabel;

// The reader-status banner: "connecting" while a search runs, "not connected" (with a Search link)
// once a search ended without a reader. The home screen shows it, and so does an explorer of a
// reader folder whose listing the reader no longer answers.
class DeviceStatusView : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceStatusView(QWidget *parent = nullptr);

    bool unavailable() const { return m_unavailable; }
    // true: not connected; false: connecting.
    void setUnavailable(bool unavailable);
    // 158 pt when not connected, 102 pt when connecting.
    int preferredHeight() const { return m_unavailable ? 158 : 102; }
    QSize sizeHint() const override { return {320, preferredHeight()}; }

    QString titleText() const;
    QString messageText() const;

signals:
    // A tap anywhere on the banner.
    void tapped();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutSubviews();

    bool m_unavailable = true;
    QLabel *m_image = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    QLabel *m_search = nullptr;
};

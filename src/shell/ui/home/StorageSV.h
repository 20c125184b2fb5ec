#pragma once

#include <QWidget>

class QLabel;

// A section header of the home screen: the title (upper-cased), a subtitle and "SEE ALL".
// A touch that begins inside the "SEE ALL" frame posts "StorageSeeAllNotification" with `index`.
class StorageSV : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Height = 40;

    explicit StorageSV(QWidget *parent = nullptr);

    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    void setTitle(const QString &title);
    QString title() const;
    void setSubtitle(const QString &subtitle);
    // Enables the "SEE ALL" label.
    void setAvailable(bool available);
    bool available() const { return m_available; }
    // Shows or hides "SEE ALL".
    void enableSeeAll(bool enable);
    bool seeAllShown() const { return m_seeAllShown; }
    QRect seeAllFrame() const;

    QSize sizeHint() const override { return {320, Height}; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutSubviews();

    int m_index = 0;
    bool m_available = false;
    bool m_seeAllShown = false;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_seeAll = nullptr;
};

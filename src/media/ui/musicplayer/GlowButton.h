#pragma once

#include <QAbstractButton>
#include <QImage>

// An image button that glows while it is pressed, drawing its highlighted image then when it has
// one.
class GlowButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit GlowButton(QWidget *parent = nullptr);

    // `highlighted` may be null. `name` is the image's name, kept for tests and accessibility.
    void setImages(const QString &name, const QImage &normal, const QImage &highlighted = {});
    QString imageName() const { return m_name; }
    QSize sizeHint() const override { return {40, 30}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    QImage m_normal;
    QImage m_highlighted;
};

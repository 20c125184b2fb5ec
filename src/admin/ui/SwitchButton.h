#pragma once

#include <QAbstractButton>

// An on/off switch, green while on.
class SwitchButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SwitchButton(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {40, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

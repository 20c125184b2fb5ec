#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;

// A navigation title: the title and an information icon; a tap asks the target to act.
class InfoBarView : public QWidget
{
    Q_OBJECT
public:
    using Action = std::function<void(InfoBarView *sender)>;

    explicit InfoBarView(QWidget *parent = nullptr);

    // The target is not kept alive; the action runs 0.3 s after a tap, only while it lives.
    void addTarget(QObject *target, Action action);
    QString title() const;
    // Sets the text and fits the view to it.
    void setTitle(const QString &title);
    // (title width + 2 + icon width) x the greater height, at the origin.
    void sizeToFit();
    void tapped();

    QLabel *labelTitle() const { return m_labelTitle; }
    QLabel *buttonInfo() const { return m_buttonInfo; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutParts();

    QLabel *m_labelTitle = nullptr;
    QLabel *m_buttonInfo = nullptr;
    QPointer<QObject> m_target;
    Action m_action;
    bool m_pressed = false;
};

#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QProgressBar;
class SetupVC1;

// The wizard's waiting screen: sends the answers in one command, then counts the reader's
// restart down before the wizard closes.
class RebootView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Steps = 30;
    // Tests shorten the one-second steps.
    static void setStepMs(int ms);

    explicit RebootView(QWidget *parent = nullptr);

    SetupVC1 *viewController() const { return m_viewController; }
    void setViewController(SetupVC1 *controller) { m_viewController = controller; }

    void updateDeviceInfo();
    void updateProgress(double fraction);
    void close();

    double progress() const;
    QString statusText() const;

signals:
    // The reader answered the command (accepted or not).
    void answered(bool accepted);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void commandEnded(bool accepted);
    void step();

    QPointer<SetupVC1> m_viewController;
    QLabel *m_imageView;
    QLabel *m_line1;
    QLabel *m_line2;
    QLabel *m_labelStatus;
    QProgressBar *m_pv;
    QWidget *m_place1;
    QTimer m_timer;
    int m_step = 0;
};

#pragma once

#include "admin/FirmwareUpload.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

class QLabel;
class QProgressBar;
class UpgradeVC;

// Uploads the reader's firmware image, reboots the reader and waits for it with a progress bar.
// The blocking steps run on one worker; the waits are timers on the main thread, so quitting
// never waits for them.
class UpgradeView : public QWidget
{
    Q_OBJECT
public:
    // The waits: 100 steps while the reader reboots, and the pause before the screen closes.
    struct Timing
    {
        int rebootStepMs = 1800;
        int rebootSteps = 100;
        int closeDelayMs = 2000;
    };
    // Tests shorten the waits.
    static void setTiming(const Timing &timing);

    explicit UpgradeView(QWidget *parent = nullptr);
    ~UpgradeView() override;

    UpgradeVC *viewController() const { return m_viewController; }
    void setViewController(UpgradeVC *controller) { m_viewController = controller; }

    void startUpgrade(int apiLevel, const QString &readerAddress);
    void updateProgress(double fraction);
    void disableCancel();
    // Stops the upload and closes the screen at once.
    void cancel();
    // Closes the screen after the close delay.
    void delayReboot();

    bool cancelled() const { return m_cancelled; }
    QString statusText() const;
    double progress() const;

signals:
    // The upgrade reached its end (a failure text or the end of the reboot wait).
    void finished(FirmwareUpload::Result result);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setStatus(const char *text);
    void uploadEnded(FirmwareUpload::Result result);
    void rebootStep();
    void holdScreenAwake(bool hold);

    QPointer<UpgradeVC> m_viewController;
    QLabel *m_labelStatus = nullptr;
    QProgressBar *m_pv = nullptr;
    bool m_cancelled = false;
    std::shared_ptr<FirmwareUpload> m_upload;
    QTimer m_rebootTimer;
    int m_rebootStep = 0;
    bool m_awake = false;
};

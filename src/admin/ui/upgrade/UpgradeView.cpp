/*
 * Runs a firmware upgrade in two stages that share one progress bar. A worker uploads the image
 * and its result arrives in uploadEnded(), which shows a failure text or starts the timer that
 * fills the bar during the reboot. Both ways emit finished() and, after a pause, close the screen
 * through cancel(). After an early cancel the late upload result is dropped without a signal.
 */
#include "admin/ui/upgrade/UpgradeView.h"

#include "admin/ui/upgrade/UpgradeVC.h"
#include "platform/Background.h"
#include "platform/Localization.h"
#include "platform/ScreenAwake.h"

#include <QLabel>
#include <QProgressBar>

namespace {

// Shared by all views: intervals are read when a wait starts, the step count on each tick.
UpgradeView::Timing timing;

} // namespace

void UpgradeView::setTiming(const Timing &value)
{
    timing = value;
}

UpgradeView::UpgradeView(QWidget *parent)
    : QWidget(parent), m_labelStatus(new QLabel(this)), m_pv(new QProgressBar(this))
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    QFont font = m_labelStatus->font();
    font.setPixelSize(12);
    m_labelStatus->setFont(font);
    m_labelStatus->setStyleSheet(QStringLiteral("color: #333333;"));
    m_labelStatus->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_labelStatus->setWordWrap(true);
    m_labelStatus->setObjectName(QStringLiteral("labelStatus"));
    m_pv->setRange(0, 1000);
    m_pv->setValue(0);
    m_pv->setTextVisible(false);
    m_pv->setFixedHeight(4);
    m_pv->setObjectName(QStringLiteral("pv"));
    setStatus("Uploading firmware...");
    m_rebootTimer.setInterval(timing.rebootStepMs);
    connect(&m_rebootTimer, &QTimer::timeout, this, &UpgradeView::rebootStep);
}

UpgradeView::~UpgradeView()
{
    // A screen that goes away mid-upload stops the upload; the worker cleans up on its own.
    if (m_upload)
        m_upload->cancel();
    holdScreenAwake(false);
}

void UpgradeView::startUpgrade(int apiLevel, const QString &readerAddress)
{
    // Shared with the worker's lambda, so the upload object outlives this view or the reset in
    // uploadEnded() while run() is still going.
    m_upload = std::make_shared<FirmwareUpload>(apiLevel, readerAddress);
    // A report that arrives after the view is gone finds a null guard and is dropped.
    QPointer<UpgradeView> guard(this);
    // The progress reports arrive on the main thread.
    auto progress = [guard](double fraction) {
        if (guard)
            guard->updateProgress(fraction);
    };
    Background::run(
        this, [upload = m_upload, progress] { return upload->run(progress); },
        [this](std::optional<FirmwareUpload::Result> result) {
            uploadEnded(result.value_or(FirmwareUpload::Result::UploadFailed));
        });
}

void UpgradeView::uploadEnded(FirmwareUpload::Result result)
{
    m_upload.reset();
    // cancel() has already dismissed the screen.
    if (m_cancelled)
        return;
    switch (result) {
    case FirmwareUpload::Result::ImageMissing:
        setStatus("Firmware file is corrupted or missing!");
        break;
    case FirmwareUpload::Result::NoVolume:
        setStatus("No USB Disk or SD card inserted!");
        break;
    case FirmwareUpload::Result::UploadFailed:
        setStatus("Failed to upload firmware file to Zembrik Wireless!");
        break;
    case FirmwareUpload::Result::RebootFailed:
        setStatus("Zembrik Wireless did not restart. Please restart it to complete the firmware update.");
        break;
    case FirmwareUpload::Result::Rebooting:
        holdScreenAwake(true);
        disableCancel();
        setStatus("Waiting for Zembrik to reboot. It may take 3-5 minutes to complete firmware update.");
        m_rebootStep = 0;
        // Set again because setTiming() may have run since the constructor.
        m_rebootTimer.setInterval(timing.rebootStepMs);
        m_rebootTimer.start();
        // Returns instead of breaking: finished() and the closing pause have to wait for the last
        // rebootStep().
        return;
    }
    emit finished(result);
    delayReboot();
}

void UpgradeView::rebootStep()
{
    ++m_rebootStep;
    // The first tick moves the bar back from the upload's level to the start. With the defaults,
    // 100 ticks of 1800 ms take 180 s, and tick 25 gives 0.25, or 250 of 1000.
    updateProgress(double(m_rebootStep) / timing.rebootSteps);
    if (m_rebootStep < timing.rebootSteps)
        return;
    m_rebootTimer.stop();
    holdScreenAwake(false);
    emit finished(FirmwareUpload::Result::Rebooting);
    delayReboot();
}

void UpgradeView::updateProgress(double fraction)
{
    m_pv->setValue(qBound(0, qRound(fraction * 1000), 1000));
}

double UpgradeView::progress() const
{
    return m_pv->value() / 1000.0;
}

QString UpgradeView::statusText() const
{
    return m_labelStatus->text();
}

void UpgradeView::disableCancel()
{
    if (m_viewController)
        m_viewController->disableCancel();
}

void UpgradeView::cancel()
{
    // Also the normal way out after delayReboot(), so cancelled() becomes true after a finished
    // upgrade as well.
    m_cancelled = true;
    if (m_upload)
        m_upload->cancel();
    if (m_viewController)
        m_viewController->dismiss(true);
    // Cleared so that a second call, such as a delayed one after the user's Cancel, does not
    // dismiss the screen again.
    m_viewController.clear();
}

void UpgradeView::delayReboot()
{
    QTimer::singleShot(timing.closeDelayMs, this, [this] { cancel(); });
}

void UpgradeView::setStatus(const char *text)
{
    m_labelStatus->setText(localized(text));
    // The label's height depends on how the new text wraps, so the layout is redone; the handler
    // never reads its event, which allows the null.
    resizeEvent(nullptr);
}

void UpgradeView::holdScreenAwake(bool hold)
{
    // Keeps acquire() and release() paired, so the destructor can release without knowing whether
    // a hold is active.
    if (hold == m_awake)
        return;
    m_awake = hold;
    if (hold)
        ScreenAwake::shared().acquire();
    else
        ScreenAwake::shared().release();
}

void UpgradeView::resizeEvent(QResizeEvent *)
{
    // A view 400 wide gets a bar of 360 and a label of 240; below 40 or 160 the width stops at 0
    // instead of going negative.
    m_pv->setGeometry(20, 100, qMax(0, width() - 40), m_pv->height());
    const int labelWidth = qMax(0, width() - 160);
    m_labelStatus->setGeometry(80, 120, labelWidth, m_labelStatus->heightForWidth(labelWidth));
}

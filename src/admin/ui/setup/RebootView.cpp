/*
 * Sends the wizard's answers to the reader and shows a progress bar while the reader restarts.
 * updateDeviceInfo() starts the command in the background and commandEnded() receives the answer.
 * A refusal shows a message and closes the wizard, while an acceptance starts a timer whose ticks
 * call step(). The bar measures elapsed time only: nothing asks the reader whether it is back.
 * After the last step, close() dismisses the wizard through the view controller, which has to be
 * set beforehand.
 */
#include "admin/ui/setup/RebootView.h"

#include "Shared/Setting/Setting.h"
#include "admin/ui/setup/SetupVC1.h"
#include "device/Configuration.h"
#include "platform/Background.h"
#include "platform/Localization.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"

#include <QLabel>
#include <QProgressBar>

namespace {

// Shared by all RebootViews and read when a countdown starts, so a change does not affect one
// already running. With 1000 ms and 30 steps the wait is 30 seconds.
int stepMs = 1000;
constexpr int kStripHeight = 26;
constexpr int kPanelHeight = 250;

QLabel *textLabel(const QString &text, bool bold, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(12);
    font.setBold(bold);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

} // namespace

void RebootView::setStepMs(int ms)
{
    stepMs = ms;
}

// Members are initialised in the order they are declared, and m_place1 is declared after the
// labels and the bar. Those therefore start as null and are created in the body, once the panel
// can be their parent.
RebootView::RebootView(QWidget *parent)
    : QWidget(parent),
      m_imageView(new QLabel(this)),
      m_line1(nullptr),
      m_line2(nullptr),
      m_labelStatus(nullptr),
      m_pv(nullptr),
      m_place1(new QWidget(this))
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xe5, 0xe5, 0xe5));
    setPalette(palette);
    m_place1->setAutoFillBackground(true);
    palette.setColor(QPalette::Window, Qt::white);
    m_place1->setPalette(palette);
    // The rule names the panel's object name so that the border lines are drawn on the panel
    // alone; a bare QWidget rule would also reach the labels inside it.
    m_place1->setStyleSheet(QStringLiteral("QWidget#place1 { border-top: 1px solid #cccccc; "
                                           "border-bottom: 1px solid #cccccc; }"));
    m_place1->setObjectName(QStringLiteral("place1"));
    // Moved into the panel because resizeEvent() places the image in the panel's coordinates.
    m_imageView->setParent(m_place1);
    m_imageView->setPixmap(QPixmap::fromImage(imageNamed(QStringLiteral("reboot_warning"))));
    m_line1 = textLabel(
        localized("Please wait while the Zembrik Wireless is being updated with your new settings."), true,
        m_place1);
    const QString device = Setting::sharedInstance()->deviceIsiPad ? localized("iPad") : localized("iPhone");
    m_line2 = textLabel(
        localized(
            "After the upgrade, please connect to the updated network in the Wi-Fi settings on your %@.")
            .replace(QLatin1String("%@"), device),
        false, m_place1);
    m_labelStatus = textLabel(localized("UPDATING..."), false, m_place1);
    m_labelStatus->setAlignment(Qt::AlignHCenter);
    m_labelStatus->setStyleSheet(QStringLiteral("color: #9f9f9f;"));
    m_labelStatus->setObjectName(QStringLiteral("labelStatus"));
    m_pv = new QProgressBar(m_place1);
    m_pv->setRange(0, Steps);
    m_pv->setValue(0);
    m_pv->setTextVisible(false);
    m_pv->setFixedHeight(4);
    connect(&m_timer, &QTimer::timeout, this, &RebootView::step);
}

void RebootView::updateDeviceInfo()
{
    // Saved before the command goes out, so firstUse stays false whatever the reader answers.
    Setting::sharedInstance()->firstUse = false;
    Setting::save();
    // The optional may come back empty; that counts as a refusal.
    Background::run(
        this, [] { return Configuration::defaultConfiguration()->easySetup(); },
        [this](std::optional<bool> accepted) { commandEnded(accepted.value_or(false)); });
}

void RebootView::commandEnded(bool accepted)
{
    // Emitted for both outcomes, before the message, the closing or the countdown.
    emit answered(accepted);
    if (!accepted) {
        // The reader keeps its old settings: nothing to wait for.
        Setting::showMessage(localized("The Zembrik Wireless did not take your new settings. You can change "
                                       "them later in Settings."),
            localized("Error"));
        close();
        return;
    }
    m_step = 0;
    m_timer.setInterval(stepMs);
    m_timer.start();
}

void RebootView::step()
{
    // Tick 15 sets the bar to half. Tick 30 fills it, stops the timer so that no further tick
    // arrives, and closes the wizard.
    ++m_step;
    updateProgress(double(m_step) / Steps);
    if (m_step < Steps)
        return;
    m_timer.stop();
    close();
}

void RebootView::updateProgress(double fraction)
{
    // Rounding keeps a quotient just under a whole step from losing that step. A fraction of 0.5
    // gives 15, and 1.2 would give 36 but is held at 30.
    m_pv->setValue(qBound(0, qRound(fraction * Steps), Steps));
}

// Read back from the bar, so it is a multiple of 1/30: after updateProgress(0.52) the bar stands
// at 16 and this returns about 0.533.
double RebootView::progress() const
{
    return double(m_pv->value()) / Steps;
}

QString RebootView::statusText() const
{
    return m_labelStatus->text();
}

void RebootView::close()
{
    // The QPointer turns null when the controller is destroyed, and then there is nothing to
    // dismiss.
    if (m_viewController) {
        if (NavigationController *navigation = m_viewController->navigationController())
            navigation->dismiss(true);
    }
}

void RebootView::resizeEvent(QResizeEvent *)
{
    const int w = width();
    m_place1->setGeometry(0, kStripHeight, w, kPanelHeight);
    const QSize image = imagePointSize(imageNamed(QStringLiteral("reboot_warning"))).toSize();
    m_imageView->setGeometry((w - image.width()) / 2, 16, image.width(), image.height());
    // The texts follow the image's height while the status and the bar hang from the panel's
    // bottom. With an image 60 points high the lines take 88 to 136 and 140 to 188, and the status
    // starts at 202. A much taller image would push the lines into the status text.
    const int textTop = 16 + image.height() + 12;
    m_line1->setGeometry(20, textTop, w - 40, 48);
    m_line2->setGeometry(20, textTop + 52, w - 40, 48);
    m_labelStatus->setGeometry(20, kPanelHeight - 48, w - 40, 18);
    m_pv->setGeometry(20, kPanelHeight - 20, w - 40, 4);
}

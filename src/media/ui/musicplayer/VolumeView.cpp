/*
 * Ties a slider and a menu button to one QAudioOutput, in both directions. User input goes through
 * the slider's and the menu actions' handlers to the output; the output's change signals come back
 * through showVolume and updateRoutes, so changes made elsewhere show too. setAudioOutput swaps
 * the output and refreshes both controls, and null leaves them disabled.
 */
#include "media/ui/musicplayer/VolumeView.h"

#include "platform/ui/ImageNamed.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMenu>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <cmath>

VolumeView::VolumeView(QWidget *parent)
    : QWidget(parent),
      m_slider(new QSlider(Qt::Horizontal, this)),
      m_route(new QToolButton(this)),
      m_devices(new QMediaDevices(this))
{
    m_slider->setRange(0, 100);
    m_slider->setAccessibleName(tr("Volume"));
    m_route->setIcon(iconNamed(QStringLiteral("music_route")));
    m_route->setIconSize(QSize(24, 24));
    m_route->setAutoRaise(true);
    m_route->setAccessibleName(tr("Audio output"));
    m_route->setPopupMode(QToolButton::InstantPopup);
    m_route->setMenu(new QMenu(m_route));
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        if (m_output)
            m_output->setVolume(float(value) / 100.0f);
    });
    connect(m_route->menu(), &QMenu::aboutToShow, this, &VolumeView::updateRoutes);
    connect(m_devices, &QMediaDevices::audioOutputsChanged, this, &VolumeView::updateRoutes);
    setAudioOutput(nullptr);
}

VolumeView::~VolumeView() = default;

void VolumeView::setAudioOutput(QAudioOutput *output)
{
    // Null passes this test, so the constructor's call with null still reaches the lines that
    // disable the controls.
    if (output == m_output && output)
        return;
    if (m_output)
        disconnect(m_output, nullptr, this, nullptr);
    m_output = output;
    if (m_output) {
        connect(m_output, &QAudioOutput::volumeChanged, this, &VolumeView::showVolume);
        connect(m_output, &QAudioOutput::deviceChanged, this, &VolumeView::updateRoutes);
    }
    m_slider->setEnabled(m_output);
    m_route->setEnabled(m_output);
    showVolume();
    updateRoutes();
}

void VolumeView::showVolume()
{
    // Blocked so that showing a volume doesn't write it back rounded: 0.554 shows as 55, and the
    // slider's handler would then set the output to 0.55.
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(m_output ? int(std::lround(m_output->volume() * 100.0f)) : 0);
}

void VolumeView::updateRoutes()
{
    QMenu *menu = m_route->menu();
    menu->clear();
    const QAudioDevice current = m_output ? m_output->device() : QAudioDevice();
    for (const QAudioDevice &device : QMediaDevices::audioOutputs()) {
        QAction *action = menu->addAction(device.description());
        action->setCheckable(true);
        action->setChecked(device == current);
        // The device is captured by value, since the loop's variable is gone by the time an entry
        // is picked.
        connect(action, &QAction::triggered, this, [this, device] {
            if (m_output)
                m_output->setDevice(device);
        });
    }
}

QSize VolumeView::sizeHint() const
{
    return {200, std::max(m_slider->sizeHint().height(), 30)};
}

void VolumeView::resizeEvent(QResizeEvent *)
{
    const int side = 30;
    m_route->setGeometry(width() - side, (height() - side) / 2, side, side);
    const int sliderHeight = m_slider->sizeHint().height();
    // At a width of 200 the button spans 170 to 200 and the slider 0 to 164, leaving a gap of 6.
    m_slider->setGeometry(0, (height() - sliderHeight) / 2, std::max(0, width() - side - 6), sliderHeight);
}

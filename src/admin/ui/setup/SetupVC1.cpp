#include "admin/ui/setup/SetupVC1.h"

#include "admin/ui/setup/RebootView.h"
#include "admin/ui/setup/SetupVC2.h"
#include "admin/ui/setup/SetupView1.h"
#include "device/SetupInfo.h"
#include "platform/Localization.h"
#include "platform/ui/NavigationController.h"

#include <QLineEdit>
#include <QVBoxLayout>

SetupVC1::SetupVC1(QWidget *parent)
    : ViewController(parent),
      m_view(new SetupView1(this)),
      m_next(new BarButtonItem(
          localized("Next"), [this] { nextStep(); }, this))
{
    // Answers of an earlier run never go out with this one.
    SetupInfo::instance()->clear();
    setTitle(localized("Setup"));
    m_view->setViewController(this);
    m_next->setStyle(BarButtonItem::Style::Plain);
    m_next->setEnabled(false);
    setRightBarButtonItem(m_next);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // The wizard has no way out but through its last step.
    setCloseRequestHandler([] {});
}

SetupVC1::~SetupVC1() = default;

RebootView *SetupVC1::rebootView() const
{
    return m_rebootView;
}

void SetupVC1::viewDidAppear(bool animated)
{
    Q_UNUSED(animated);
    // Typing starts in the step's first field.
    if (m_view->isVisible())
        m_view->txtName()->setFocus();
}

void SetupVC1::nextStep()
{
    if (m_view->nextStep())
        showStep2();
}

void SetupVC1::showStep2()
{
    if (NavigationController *navigation = navigationController())
        navigation->pushViewController(new SetupVC2, true);
}

void SetupVC1::setNextEnabled(bool enabled)
{
    m_next->setEnabled(enabled);
}

void SetupVC1::reboot()
{
    setRightBarButtonItem(nullptr);
    m_view->hide();
    m_rebootView = new RebootView(this);
    m_rebootView->setViewController(this);
    // The layout hands back the step's old item.
    delete layout()->replaceWidget(m_view, m_rebootView);
    m_rebootView->show();
    m_rebootView->updateDeviceInfo();
}

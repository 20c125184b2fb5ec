/*
 * Runs the wizard's password screen and ends the wizard. The Finish button goes through
 * nextStep(), where the view checks and stores the password, while skipping calls finish()
 * directly. finish() then either dismisses the wizard or hands over to the first screen, which
 * sends the answers.
 */
#include "admin/ui/setup/SetupVC2.h"

#include "admin/SetupRules.h"
#include "admin/ui/setup/SetupVC1.h"
#include "admin/ui/setup/SetupView2.h"
#include "platform/Localization.h"
#include "platform/ui/NavigationController.h"

#include <QLineEdit>
#include <QVBoxLayout>

SetupVC2::SetupVC2(QWidget *parent)
    : ViewController(parent),
      m_view(new SetupView2(this)),
      m_finish(new BarButtonItem(
          localized("Finish"), [this] { nextStep(); }, this))
{
    setTitle(localized("Setup"));
    // Done after m_finish exists, because the view's text changes call setFinishEnabled() through
    // this pointer.
    m_view->setViewController(this);
    m_finish->setStyle(BarButtonItem::Style::Plain);
    m_finish->setEnabled(false);
    setRightBarButtonItem(m_finish);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // The empty handler makes a close request do nothing.
    setCloseRequestHandler([] {});
}

SetupVC2::~SetupVC2() = default;

void SetupVC2::viewDidAppear(bool animated)
{
    Q_UNUSED(animated);
    // Typing starts in the step's first field.
    if (m_view->isVisible())
        m_view->txtPassword1()->setFocus();
}

void SetupVC2::nextStep()
{
    if (m_view->nextStep())
        finish();
}

void SetupVC2::setFinishEnabled(bool enabled)
{
    m_finish->setEnabled(enabled);
}

void SetupVC2::finish()
{
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    // False means there is nothing to send, so no waiting screen is needed.
    if (!SetupRules::finishWizard()) {
        navigation->dismiss(true);
        return;
    }
    auto *first = qobject_cast<SetupVC1 *>(navigation->rootViewController());
    if (!first)
        return;
    // The waiting screen is put in place while the first screen is still covered; the pop without
    // animation then reveals it directly, and the name step is not seen again.
    first->reboot();
    navigation->popToViewController(first, false);
}

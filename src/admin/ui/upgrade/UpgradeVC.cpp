/*
 * Hosts the upgrade view and starts the upgrade as soon as that view exists; Cancel and closing
 * the window both end in the view's cancel() until the view itself takes the button away.
 */
#include "admin/ui/upgrade/UpgradeVC.h"

#include "Shared/Setting/Setting.h"
#include "admin/ui/upgrade/UpgradeView.h"
#include "platform/Localization.h"

#include <QVBoxLayout>

UpgradeVC::UpgradeVC(QWidget *parent) : ViewController(parent)
{
    setTitle(localized("Upgrade"));
    setRightBarButtonItem(BarButtonItem::system(BarButtonItem::SystemItem::Cancel, [this] { onCancel(); }));
    // Closing the sheet's window is the Cancel button while there is one.
    setCloseRequestHandler([this] {
        if (rightBarButtonItem())
            onCancel();
    });
}

UpgradeVC::~UpgradeVC() = default;

void UpgradeVC::viewDidLoad()
{
    m_view = new UpgradeView(this);
    m_view->setViewController(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    const ServerItemPtr reader = Setting::sharedInstance()->serverItem();
    // Without a current reader the upgrade still starts, with API level 1 and an empty name.
    m_view->startUpgrade(reader ? reader->apiLevel : 1, reader ? reader->name : QString());
}

void UpgradeVC::onCancel()
{
    if (m_view)
        m_view->cancel();
}

void UpgradeVC::disableCancel()
{
    // Deletion waits for the event loop; the null item set below makes the close handler ignore
    // requests.
    if (BarButtonItem *cancel = rightBarButtonItem())
        cancel->deleteLater();
    setRightBarButtonItem(nullptr);
}

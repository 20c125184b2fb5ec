/*
 * Hosts one NewFileExplorerView and ties it to the life of a screen. Appearing refreshes the view
 * and registers five notifications, one handled by the controller and four by the view;
 * disappearing removes the same five. An explorer covered by another screen therefore does not
 * react to them, and it lists its folder again when it returns.
 */
#include "files/ui/explorer/NewFileExplorerVC.h"

#include "files/ui/explorer/NewFileExplorerView.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenRouter.h"
#include "platform/ui/SideBarButtons.h"

#include <QVBoxLayout>

namespace {
const QString sideBarName = Notifications::SideBarViewAction;
const QString mediaCachedName = Notifications::MediaCached;
const QString refreshName = Notifications::RefreshContentOfDirectory;
const QString transferName = Notifications::FileStartTransferring;
const QString openInName = Notifications::FileOpenIn;
} // namespace

NewFileExplorerVC::NewFileExplorerVC(QWidget *parent)
    : ViewController(parent), m_fileExplorerView(new NewFileExplorerView(this))
{
    m_fileExplorerView->setViewController(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_fileExplorerView);
}

NewFileExplorerVC::~NewFileExplorerVC()
{
    // The handlers capture raw pointers to this controller and its view. Both registrations are
    // dropped here, while the view still exists, because the base destructor deletes it later.
    NotificationCenter::defaultCenter()->removeObserver(this);
    NotificationCenter::defaultCenter()->removeObserver(m_fileExplorerView);
}

QUrl NewFileExplorerVC::url() const
{
    return m_fileExplorerView->url();
}

void NewFileExplorerVC::setUrl(const QUrl &url)
{
    m_fileExplorerView->setUrl(url);
}

void NewFileExplorerVC::openIncomingURL(const QUrl &fileUrl)
{
    m_fileExplorerView->openIncomingURL(fileUrl);
}

void NewFileExplorerVC::viewDidLoad()
{
    m_fileExplorerView->reload();
}

void NewFileExplorerVC::viewWillAppear(bool animated)
{
    Q_UNUSED(animated);
    // Runs on every appearance, not just the first, so changes made while another screen was on
    // top are picked up.
    m_fileExplorerView->updateData();
    m_fileExplorerView->reload();
    NotificationCenter *center = NotificationCenter::defaultCenter();
    NewFileExplorerView *view = m_fileExplorerView;
    center->addObserver(
        this, sideBarName, [this](const QVariant &object) { sideBarActionChanged(object.toInt()); });
    // Registered under the view and not under this controller, so removal has to name the view as
    // well.
    center->addObserver(
        view, mediaCachedName, [view](const QVariant &object) { view->mediaCached(object.toUrl()); });
    // Whatever folder the notification names: the visible explorer re-lists its own.
    center->addObserver(view, refreshName, [view](const QVariant &) { view->reload(); });
    center->addObserver(view, transferName, [view](const QVariant &) { view->fileStartTransferring(); });
    center->addObserver(
        view, openInName, [view](const QVariant &object) { view->fileOpenIn(object.toUrl()); });
    setSideBarButtons(this);
}

void NewFileExplorerVC::viewWillDisappear(bool animated)
{
    Q_UNUSED(animated);
    NotificationCenter *center = NotificationCenter::defaultCenter();
    // This list must mirror the registrations in viewWillAppear. A name left out here would keep
    // reaching the hidden explorer and would be registered again at the next appearance. Removing
    // by name leaves other registrations of the two objects alone.
    center->removeObserver(this, sideBarName);
    for (const QString &name : {mediaCachedName, refreshName, transferName, openInName})
        center->removeObserver(m_fileExplorerView, name);
}

void NewFileExplorerVC::sideBarActionChanged(int action)
{
    // The action code is passed on unchanged, with this controller as the screen to start from.
    ScreenRouter::current()->followSideBarAction(this, action);
}

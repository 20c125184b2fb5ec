/*
 * Wraps the storage list as the first level of the chooser, keeping the type and the local-only
 * flag in the view. Cancel and a close request share FileSelectExplorerVC::cancelLevel with the
 * folder levels, so leaving works alike at every depth.
 */
#include "files/ui/chooser/FileSelectHomeVC.h"

#include "files/ui/chooser/FileSelectExplorerVC.h"
#include "files/ui/chooser/FileSelectHomeView.h"

#include <QVBoxLayout>

FileSelectHomeVC::FileSelectHomeVC(QWidget *parent)
    : BlueTitleViewController(parent), m_view(new FileSelectHomeView(this))
{
    m_view->setViewController(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->reloadData();
    updateCancelItem();
    setCloseRequestHandler([this] { onCancel(); });
}

FileSelectHomeVC::~FileSelectHomeVC() = default;

int FileSelectHomeVC::type() const
{
    return m_view->type();
}

void FileSelectHomeVC::setType(int type)
{
    m_view->setType(type);
    // Whether Cancel is shown depends on the type just set.
    updateCancelItem();
}

bool FileSelectHomeVC::localOnly() const
{
    return m_view->localOnly();
}

void FileSelectHomeVC::setLocalOnly(bool localOnly)
{
    m_view->setLocalOnly(localOnly);
}

void FileSelectHomeVC::onCancel()
{
    FileSelectExplorerVC::cancelLevel(this, type());
}

void FileSelectHomeVC::viewWillAppear(bool animated)
{
    Q_UNUSED(animated);
    // Runs at each appearance, so a storage that became available or went away while a folder
    // level was on top is shown correctly on return.
    m_view->reloadData();
}

void FileSelectHomeVC::updateCancelItem()
{
    if (FileSelectExplorerVC::showsCancel(type()))
        setRightBarButtonItem(
            BarButtonItem::system(BarButtonItem::SystemItem::Cancel, [this] { onCancel(); }));
    else
        setRightBarButtonItem(nullptr);
}

/*
 * Hosts a FileInfoView that fills the controller, hands it the stored URL and entry once the
 * screen loads, then lets it fetch whatever is missing.
 */
#include "files/ui/info/FileInfoVC.h"

#include "files/ui/info/FileInfoView.h"
#include "platform/Localization.h"

FileInfoVC::FileInfoVC(QWidget *parent) : ViewController(parent), m_view(new FileInfoView(this))
{
    m_view->setViewController(this);
    setPreferredContentSize(QSize(320, 420));
}

FileInfoVC::~FileInfoVC() = default;

void FileInfoVC::viewDidLoad()
{
    ViewController::viewDidLoad();
    setTitle(localized("File Info"));
    // load() comes last because it does nothing without a URL or once an entry is set.
    m_view->setUrl(m_url);
    m_view->setFileItem(m_fileItem);
    m_view->load();
}

void FileInfoVC::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    m_view->setGeometry(rect());
}

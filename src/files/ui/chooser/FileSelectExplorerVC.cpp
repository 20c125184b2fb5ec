/*
 * Wraps one folder view in a navigation level and forwards the folder, mode and type to it, so the
 * view holds the only copy of that state. A new level is filled in by pushLevel, takes its title
 * and starts its listing in viewWillAppear, and pushes its children through the view. Cancel and a
 * close request both end in cancelLevel, which the root level uses too.
 */
#include "files/ui/chooser/FileSelectExplorerVC.h"

#include "Shared/Setting/Setting.h"
#include "files/ui/chooser/FileSelectExplorerView.h"
#include "platform/Localization.h"
#include "platform/NotificationNames.h"
#include "platform/ui/NavigationController.h"

#include <QDir>
#include <QVBoxLayout>

FileSelectExplorerVC::FileSelectExplorerVC(QWidget *parent)
    : BlueTitleViewController(parent), m_view(new FileSelectExplorerView(this))
{
    m_view->setViewController(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setCloseRequestHandler([this] { doneAction(); });
}

FileSelectExplorerVC::~FileSelectExplorerVC() = default;

QUrl FileSelectExplorerVC::url() const
{
    return m_view->url();
}

// Stores the folder without listing it; after the first appearance, new rows need a call to the
// view's refreshAction.
void FileSelectExplorerVC::setUrl(const QUrl &url)
{
    m_view->setUrl(url);
}

bool FileSelectExplorerVC::copyOnly() const
{
    return m_view->copyOnly();
}

void FileSelectExplorerVC::setCopyOnly(bool copyOnly)
{
    m_view->setCopyOnly(copyOnly);
}

int FileSelectExplorerVC::selectionType() const
{
    return m_view->selectionType();
}

void FileSelectExplorerVC::setSelectionType(int type)
{
    m_view->setSelectionType(type);
    // The button depends on the type, so it is set or removed again at each change of type.
    if (showsCancel(type))
        setRightBarButtonItem(
            BarButtonItem::system(BarButtonItem::SystemItem::Cancel, [this] { doneAction(); }));
    else
        setRightBarButtonItem(nullptr);
}

void FileSelectExplorerVC::doneAction()
{
    cancelLevel(this, selectionType());
}

bool FileSelectExplorerVC::showsCancel(int type)
{
    return !(type == SelectionTypeImportPhotos && Setting::sharedInstance()->deviceIsiPad);
}

void FileSelectExplorerVC::cancelLevel(ViewController *level, int type)
{
    // A null level skips the dismissal, but the cancel is still posted.
    if (type == SelectionTypeImportPhotos && level)
        level->dismiss(true);
    Setting::postNotificationOnMainThread(Notifications::FileSelectCancel);
}

QString FileSelectExplorerVC::titleForUrl(const QUrl &url)
{
    QString path = url.path(QUrl::FullyDecoded);
    const bool root = path.isEmpty() || path == QLatin1String("/");
    if (root && url.scheme() == QLatin1String("webdav")) {
        const ServerItemPtr reader = Setting::sharedInstance()->getWebDAVItem();
        return reader ? reader->title : QString();
    }
    // The last path part becomes the title, so "/a/b/" is first cut to "/a/b" and gives "b".
    // Without the cut the text after the last slash would be empty.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (url.isLocalFile() && QDir::cleanPath(path) == QDir::cleanPath(Setting::sharedInstance()->docPath))
        return localized("Zembrik App");
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

FileSelectExplorerVC *FileSelectExplorerVC::pushLevel(ViewController *from, const QUrl &url, bool copyOnly,
    int type, ImagePickerDelegate *delegate, const QVariant &imageUrls)
{
    NavigationController *navigation = from ? from->navigationController() : nullptr;
    // Checked before the level is created, so a null return leaves nothing behind.
    if (!navigation)
        return nullptr;
    auto *level = new FileSelectExplorerVC;
    level->setCopyOnly(copyOnly);
    level->setSelectionType(type);
    // The folder must be known before the push, since viewWillAppear reads it for both the title
    // and the listing.
    level->setUrl(url);
    level->setImagePickerDelegate(delegate);
    level->setImageUrls(imageUrls);
    level->setPrompt(from->prompt());
    navigation->pushViewController(level, true);
    return level;
}

void FileSelectExplorerVC::viewWillAppear(bool animated)
{
    Q_UNUSED(animated);
    const QString title = titleForUrl(url());
    if (!title.isEmpty())
        setTitle(title);
    // Listed at the first appearance only; coming back from a child level keeps the rows already
    // there.
    if (!m_inited) {
        m_inited = true;
        m_view->refreshAction();
    }
}

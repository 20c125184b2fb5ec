/*
 * Turns clicks, keys and toolbar buttons into calls on the paged viewer, and the viewer's reports
 * into the screen's title. One flag for the controls drives the status bar, the navigation bar,
 * the toolbar and the background together. The actions on a photo look up the selected URL when
 * they run, so they follow the paging. Deleting goes through a confirmation and a background task,
 * and the list changes once the server has confirmed.
 */
#include "media/ui/photoviewer/Phone_PhotoView.h"

#include "Shared/HTTP/WebDAVClient.h"
#include "Shared/MediaPlayer/MediaCenter.h"
#include "Shared/Setting/ActionSheetBuilder.h"
#include "Shared/Setting/Setting.h"
#include "files/FileHandle.h"
#include "media/ui/photoviewer/Phone_PhotoVC.h"
#include "platform/Background.h"
#include "platform/Localization.h"
#include "platform/NotificationNames.h"
#include "platform/services/ShareEntries.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenLogging.h"
#include "platform/ui/Toolbar.h"

#include <QKeyEvent>

Phone_PhotoView::Phone_PhotoView(QWidget *parent)
    : QWidget(parent), m_photoView(new PagedPhotoView(this)), m_toolbar(new Toolbar(this))
{
    setFocusPolicy(Qt::StrongFocus);
    m_photoView->setPagedViewDelegate(this);
    m_photoView->tapped = [this] { onTapped(); };
    m_photoView->doubleTapped = [this] { onDoubleTapped(); };
    m_toolbar->setTranslucent(true);
    m_toolbar->setTintColor(QColor(0x02, 0x5a, 0xbd));
    // Builds one toolbar button from an image name and a member function. The action is captured
    // by value because the lambda outlives this call.
    const auto button = [this](const char *image, void (Phone_PhotoView::*action)()) {
        auto *item = new BarButtonItem(
            iconNamed(QString::fromLatin1(image)), [this, action] { (this->*action)(); }, this);
        item->setStyle(BarButtonItem::Style::Plain);
        return item;
    };
    m_toolbar->setItems({button("tool_share", &Phone_PhotoView::share), BarButtonItem::flexibleSpace(this),
        button("tool_play", &Phone_PhotoView::play), BarButtonItem::flexibleSpace(this),
        button("tool_copy", &Phone_PhotoView::copy), BarButtonItem::flexibleSpace(this),
        button("tool_trash", &Phone_PhotoView::trash)});
    // The keys belong to the viewer, not to whichever button was clicked last.
    for (QWidget *child : m_toolbar->findChildren<QWidget *>())
        child->setFocusPolicy(Qt::NoFocus);
}

Phone_PhotoView::~Phone_PhotoView()
{
    // The paged viewer is a child widget, destroyed by the QWidget base after this part of the
    // object is gone. Clearing the delegate keeps it from calling back into a half-destroyed view.
    m_photoView->setPagedViewDelegate(nullptr);
}

void Phone_PhotoView::load(const QList<QUrl> &items, int index, bool slideShow)
{
    // The list has to be loaded first, as play() starts from the photo on screen.
    m_photoView->load(items, index);
    if (slideShow)
        m_photoView->play();
}

QUrl Phone_PhotoView::selectedUrl() const
{
    const int index = m_photoView->selectedIndex();
    const QList<QUrl> &list = m_photoView->items();
    // The index is -1 before anything is loaded, so it is checked against both ends of the list.
    return index >= 0 && index < list.size() ? list.at(index) : QUrl();
}

void Phone_PhotoView::setControlHidden(bool hidden)
{
    m_controlsHidden = hidden;
    if (auto *controller = qobject_cast<Phone_PhotoVC *>(m_viewController.data()))
        controller->setStatusBarHidden(hidden);
    m_photoView->setBackgroundColor(hidden ? Qt::black : Qt::white);
    // The view can be used without a controller, and a controller without a navigation stack; the
    // toolbar and background still change then.
    if (m_viewController) {
        if (NavigationController *navigation = m_viewController->navigationController())
            navigation->setNavigationBarHidden(hidden, true);
    }
    m_toolbar->setVisible(!hidden);
}

void Phone_PhotoView::photoDisplayed()
{
    const int index = m_photoView->selectedIndex();
    const QList<QUrl> &list = m_photoView->items();
    if (m_viewController) {
        // The index counts from 0 and the title from 1: index 2 in a list of 5 reads "3 of 5".
        m_viewController->setTitle(
            localized("%1(%2 of %3)").arg(m_photoView->title()).arg(index + 1).arg(list.size()));
    }
    if (index >= 0 && index < list.size())
        MediaCenter::defaultCenter()->metadataForURL(list.at(index));
}

void Phone_PhotoView::onTapped()
{
    // A visible toolbar passes true and so hides the controls, a hidden one passes false and shows
    // them. isHidden() reports the toolbar's own state, even while a parent widget is not shown.
    setControlHidden(!m_toolbar->isHidden());
    m_photoView->stop();
}

void Phone_PhotoView::onDoubleTapped()
{
    m_photoView->autoZoom();
}

void Phone_PhotoView::share()
{
    ActionItemList entries;
    for (ShareEntry entry : {ShareEntry::Facebook, ShareEntry::Twitter, ShareEntry::Email,
             ShareEntry::CameraRoll, ShareEntry::OpenIn}) {
        // Each for the photo on screen when it is chosen.
        entries << ActionItem::actionItem(shareEntryTitle(entry), this, [this, entry](QObject *anchor) {
            if (const QUrl url = selectedUrl(); !url.isEmpty())
                shareWith(entry, {url}, anchor);
        });
    }
    ActionSheetBuilder *builder = ActionSheetBuilder::builder();
    builder->setActionSheetBuilderDelegate(nullptr);
    builder->presentActionSheetFromAnchor(m_toolbar, {}, entries, localized("Share to"));
}

void Phone_PhotoView::play()
{
    setControlHidden(true);
    m_photoView->play();
}

void Phone_PhotoView::copy()
{
    // Taken when the button is pressed, so the copy task keeps this photo even if the user pages
    // on.
    const QUrl url = selectedUrl();
    if (url.isEmpty())
        return;
    auto task = std::make_shared<FileTask>();
    task->action = FileTaskActionCopy;
    task->items = {url};
    FileHandle::instance()->addFileTask(task);
}

void Phone_PhotoView::trash()
{
    // Nothing is deleted here; confimDelete() runs when the user picks the entry.
    ActionSheetBuilder *builder = ActionSheetBuilder::builder();
    builder->setActionSheetBuilderDelegate(nullptr);
    builder->presentActionSheetFromAnchor(m_toolbar, {},
        {ActionItem::actionItem(localized("Delete"), this, &Phone_PhotoView::confimDelete, true)},
        localized("Are you sure?"));
}

void Phone_PhotoView::confimDelete(QObject *)
{
    // The photo on screen now is the one deleted, whatever the user pages to meanwhile.
    const QUrl url = selectedUrl();
    if (url.isEmpty())
        return;
    // The first function captures the URL by value and touches no member of the view, so it does
    // not depend on the widget. What needs the widget waits for the second function, which
    // receives the result.
    Background::run(
        this,
        [url] {
            WebDAVClient client;
            const bool deleted = client.deleteItem(url);
            MediaCenter::defaultCenter()->removeMetadataAtPath({url});
            Setting::postNotificationOnMainThread(Notifications::RefreshContentOfDirectory, QVariant(url));
            return deleted;
        },
        [this, url](std::optional<bool> deleted) {
            // An empty result counts as a failure, just like false.
            if (!deleted || !*deleted) {
                // A failed delete leaves the photo where it is, without a message.
                qCWarning(lcMediaScreens) << "Photo not deleted:" << url.toDisplayString();
                return;
            }
            // Removed by URL and not by index, since the user may have paged elsewhere during the
            // delete.
            m_photoView->removeItem(url);
            if (m_photoView->items().size() >= 2 || !m_viewController)
                return;
            NavigationController *navigation = m_viewController->navigationController();
            // The delete takes time, and another screen may have been pushed or this one closed
            // meanwhile. Without the check on the top controller the pop would take away the wrong
            // screen.
            if (navigation && navigation->topViewController() == m_viewController)
                navigation->popViewController(true);
        });
}

void Phone_PhotoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_photoView->geometry() != rect()) {
        // Must come before setGeometry(): the position is worked out from the old size, which is
        // lost once the geometry changes.
        m_photoView->recalculateContentOffset();
        m_photoView->setGeometry(rect());
    }
    m_toolbar->setGeometry(0, height() - Toolbar::Height, width(), Toolbar::Height);
    // The toolbar overlaps the bottom of the paged viewer, so it has to stay above it in the
    // stacking order.
    m_toolbar->raise();
}

void Phone_PhotoView::keyPressEvent(QKeyEvent *event)
{
    // Shortcuts with Ctrl, Shift or the like are left to others. The keypad modifier is let
    // through because macOS sets it on the arrow keys.
    if (event->modifiers() != Qt::NoModifier && event->modifiers() != Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
        m_photoView->prev();
        break;
    case Qt::Key_Right:
        m_photoView->next();
        break;
    case Qt::Key_Space:
        play();
        break;
    case Qt::Key_Escape:
        // Escape works in two steps: with the controls hidden it shows them and stops the
        // slideshow; with them shown the key is ignored, so that it travels on to the parent
        // widget.
        if (!m_controlsHidden) {
            event->ignore();
            return;
        }
        setControlHidden(false);
        m_photoView->stop();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

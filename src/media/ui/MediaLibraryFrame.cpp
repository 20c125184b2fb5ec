/*
 * Stacks a library's parts from the bottom edge upwards and restacks them whenever layout() runs:
 * on construction, on a transfer notification, and when the owning view is resized. Each bar takes
 * its height off `bottom`, and what is left above goes to the content.
 */
#include "media/ui/MediaLibraryFrame.h"

#include "Shared/Setting/Setting.h"
#include "files/ui/FileTransferView.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/ui/Toolbar.h"

MediaLibraryFrame::MediaLibraryFrame(QWidget *view, QWidget *content, Toolbar *footer)
    : QObject(view),
      m_view(view),
      m_content(content),
      m_footer(footer),
      m_transferBar(new FileTransferView(view))
{
    m_transferBar->hide();
    // The start and the end of a transfer are both posted under this name; inTransferring tells them apart.
    NotificationCenter::defaultCenter()->addObserver(
        this, Notifications::FileStartTransferring, [this](const QVariant &) { layout(); });
    layout();
}

void MediaLibraryFrame::layout()
{
    const int w = m_view->width();
    int bottom = m_view->height() - Toolbar::Height;
    m_footer->setGeometry(0, bottom, w, Toolbar::Height);
    if (Setting::sharedInstance()->inTransferring) {
        const int h = m_transferBar->sizeThatFits(QSize(w, 0)).height();
        bottom -= h;
        m_transferBar->setGeometry(0, bottom, w, h);
        m_transferBar->show();
        m_transferBar->raise();
    } else {
        m_transferBar->hide();
    }
    // In a view shorter than its bars `bottom` falls below zero, so the content gets height 0
    // instead of a negative one.
    m_content->setGeometry(0, 0, w, qMax(0, bottom));
}

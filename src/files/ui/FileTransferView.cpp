#include "files/ui/FileTransferView.h"

#include "Shared/Setting/Setting.h"
#include "files/FileHandle.h"
#include "platform/Alerts.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"

#include <QMouseEvent>
#include <QProgressBar>

FileTransferView::FileTransferView(QWidget *parent) : QWidget(parent), m_progressView(new QProgressBar(this))
{
    m_progressView->setRange(0, 1000);
    m_progressView->setValue(0);
    m_progressView->setTextVisible(false);
    m_progressView->setFixedHeight(4);
    m_progressView->setStyleSheet(QStringLiteral("QProgressBar { background: white; border: none; }"
                                                 "QProgressBar::chunk { background: rgb(34, 116, 215); }"));
    NotificationCenter::defaultCenter()->addObserver(
        this, Notifications::FileTransferInProgress, [this](const QVariant &) { onFileTransferring(); });
    layoutSubviews();
}

FileTransferView::~FileTransferView()
{
    NotificationCenter::defaultCenter()->removeObserver(this);
}

QSize FileTransferView::sizeThatFits(const QSize &size) const
{
    return {size.width(), m_progressView->sizeHint().height()};
}

QSize FileTransferView::sizeHint() const
{
    return sizeThatFits({width(), 0});
}

void FileTransferView::layoutSubviews()
{
    m_progressView->setGeometry(0, 0, width(), m_progressView->height());
}

void FileTransferView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void FileTransferView::onFileTransferring()
{
    const float progress = qBound(0.0f, Setting::sharedInstance()->transferredProgress.load(), 1.0f);
    m_progressView->setValue(int(progress * 1000.0f + 0.5f));
}

void FileTransferView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Only a single tap asks; the release that ends a double click is not one.
    m_secondClick = true;
    event->accept();
}

void FileTransferView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (m_secondClick) {
        m_secondClick = false;
        return;
    }
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        onCancel();
}

void FileTransferView::onCancel()
{
    AlertPresenter::current()->showConfirmation(0, localized("Tip"), localized("Do you want to cancel?"),
        {localized("No"), localized("Yes")}, this, [](int, int index) {
            if (index == 1)
                FileHandle::instance()->setTransferCancelled(true);
        });
}

/*
 * Shows a bold white title with an icon to its right, and runs a stored action shortly after a
 * left click. Changing the title resizes the view to fit, and each resize centres both parts
 * vertically again. Press and release are combined into a tap, which starts the delayed action.
 */
#include "files/ui/cells/InfoBarView.h"

#include "platform/ui/ImageNamed.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

InfoBarView::InfoBarView(QWidget *parent)
    : QWidget(parent), m_labelTitle(new QLabel(this)), m_buttonInfo(new QLabel(this))
{
    QPalette palette = m_labelTitle->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_labelTitle->setPalette(palette);
    QFont font = m_labelTitle->font();
    font.setBold(true);
    m_labelTitle->setFont(font);
    m_buttonInfo->setPixmap(QPixmap::fromImage(imageNamed(QStringLiteral("file_detail"))));
    m_labelTitle->adjustSize();
    m_buttonInfo->adjustSize();
    sizeToFit();
}

void InfoBarView::addTarget(QObject *target, Action action)
{
    // Only one target is held; a second call replaces the first.
    m_target = target;
    m_action = std::move(action);
}

QString InfoBarView::title() const
{
    return m_labelTitle->text();
}

void InfoBarView::setTitle(const QString &title)
{
    m_labelTitle->setText(title);
    sizeToFit();
}

void InfoBarView::sizeToFit()
{
    m_labelTitle->adjustSize();
    m_buttonInfo->adjustSize();
    const QSize t = m_labelTitle->size();
    const QSize i = m_buttonInfo->size();
    // A title of 80 x 20 and an icon of 22 x 22 give 104 x 22. This also moves the view to its
    // parent's origin, so position it afterwards.
    setGeometry(0, 0, t.width() + 2 + i.width(), std::max(t.height(), i.height()));
    // Needed even when the overall size is unchanged, as then no resize event follows.
    layoutParts();
}

void InfoBarView::layoutParts()
{
    const QSize t = m_labelTitle->size();
    const QSize i = m_buttonInfo->size();
    m_labelTitle->move(0, (height() - t.height()) / 2);
    m_buttonInfo->move(t.width() + 2, (height() - i.height()) / 2);
}

void InfoBarView::tapped()
{
    if (!m_target || !m_action)
        return;
    QPointer<InfoBarView> self(this);
    Action action = m_action;
    // The target as context cancels the call if it is destroyed, and self guards against the view
    // going first. The copied action is unaffected by a later addTarget.
    QTimer::singleShot(300, m_target.data(), [self, action] {
        if (self)
            action(self);
    });
}

void InfoBarView::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void InfoBarView::mouseReleaseEvent(QMouseEvent *event)
{
    const bool tap =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tap)
        tapped();
}

void InfoBarView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

/*
 * Lays out three labels on a grey strip by hand and turns a press on the right-hand one into a
 * notification that carries the strip's index. There is no layout object, so each text change and
 * each resize must run layoutSubviews again to keep the labels in place. Whether the right-hand
 * label is enabled and whether it is visible are two separate states, set by setAvailable and
 * enableSeeAll.
 */
#include "shell/ui/home/StorageSV.h"

#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

StorageSV::StorageSV(QWidget *parent) : QWidget(parent)
{
    m_title = new QLabel(this);
    QFont bold = m_title->font();
    bold.setPixelSize(10);
    bold.setBold(true);
    m_title->setFont(bold);
    m_subtitle = new QLabel(this);
    QFont small = m_subtitle->font();
    small.setPixelSize(9);
    m_subtitle->setFont(small);
    m_subtitle->setStyleSheet(QStringLiteral("color: #3f3f3f;"));
    m_seeAll = new QLabel(localized("SEE ALL"), this);
    QFont seeAll = m_seeAll->font();
    seeAll.setPixelSize(10);
    m_seeAll->setFont(seeAll);
    m_seeAll->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_seeAll->hide();
    // Sets the grey colour and the flag together, so that both agree before the first caller
    // speaks.
    setAvailable(false);
}

void StorageSV::setTitle(const QString &title)
{
    m_title->setText(title.toUpper());
    layoutSubviews();
}

QString StorageSV::title() const
{
    // Gives back the upper-cased text, not the string that setTitle received.
    return m_title->text();
}

void StorageSV::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    layoutSubviews();
}

void StorageSV::setAvailable(bool available)
{
    m_available = available;
    m_seeAll->setEnabled(available);
    m_seeAll->setStyleSheet(
        available ? QStringLiteral("color: #025abd;") : QStringLiteral("color: #b0b0b0;"));
}

void StorageSV::enableSeeAll(bool enable)
{
    m_seeAllShown = enable;
    m_seeAll->setVisible(enable);
}

QRect StorageSV::seeAllFrame() const
{
    return m_seeAll->geometry();
}

void StorageSV::layoutSubviews()
{
    const QSize title = m_title->sizeHint();
    m_title->setGeometry(16, height() - 10 - title.height(), title.width(), title.height());
    const QSize subtitle = m_subtitle->sizeHint();
    // The subtitle starts 6 pixels after the title and shares its lower edge. QRect's right() and
    // bottom() name the last pixel inside, hence each + 1: with height 40 and a title 12 high, the
    // title spans 18 to 29 and both texts end at 30.
    m_subtitle->setGeometry(m_title->geometry().right() + 1 + 6,
        m_title->geometry().bottom() + 1 - subtitle.height(), subtitle.width(), subtitle.height());
    const int seeAllWidth = m_seeAll->sizeHint().width();
    m_seeAll->setGeometry(width() - 16 - seeAllWidth, 8, seeAllWidth, 32);
}

void StorageSV::mousePressEvent(QMouseEvent *event)
{
    // The frame counts even while the label is hidden.
    if (seeAllFrame().contains(event->position().toPoint()))
        NotificationCenter::defaultCenter()->post(Notifications::StorageSeeAll, m_index);
    QWidget::mousePressEvent(event);
}

void StorageSV::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void StorageSV::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xe5, 0xe5, 0xe5));
}

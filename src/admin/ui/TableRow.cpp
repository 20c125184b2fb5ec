/*
 * Lays out one table row and paints its background and accessory by hand. The constructor places
 * image, labels, trailing controls and a blank strip from left to right; paintEvent draws the
 * chevron or checkmark in that strip. Setters either change the labels or put a caller's widget in
 * their place, and the mouse handlers turn a press and release into tapped().
 */
#include "admin/ui/TableRow.h"

#include "Shared/Setting/Utilities.h"
#include "platform/ui/ImageNamed.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QColor named(const char *hex, const QColor &fallback)
{
    return colorWithString(QString::fromLatin1(hex)).value_or(fallback);
}

QFont pointFont(int pixels)
{
    QFont font;
    font.setPixelSize(pixels);
    return font;
}

// Width of the strip kept free at the right. The constructor reserves it and paintEvent centres
// the accessory in it, so both must use the same value.
constexpr int AccessoryWidth = 24;

} // namespace

TableRow::TableRow(bool subtitle, QWidget *parent)
    : QFrame(parent),
      m_layout(new QHBoxLayout(this)),
      m_image(new QLabel(this)),
      m_text(new QLabel(this)),
      m_detail(new QLabel(this)),
      m_trailing(new QHBoxLayout)
{
    setFixedHeight(Height);
    m_layout->setContentsMargins(15, 0, 8, 0);
    m_layout->setSpacing(8);
    m_image->hide();
    m_layout->addWidget(m_image);
    m_text->setFont(pointFont(14));
    m_detail->setFont(pointFont(subtitle ? 10 : 14));
    QPalette text = m_text->palette();
    text.setColor(QPalette::WindowText, named("333333", Qt::darkGray));
    m_text->setPalette(text);
    QPalette detail = m_detail->palette();
    detail.setColor(QPalette::WindowText, named("999999", Qt::gray));
    m_detail->setPalette(detail);
    if (subtitle) {
        auto *labels = new QVBoxLayout;
        labels->setSpacing(0);
        labels->addStretch();
        labels->addWidget(m_text);
        labels->addWidget(m_detail);
        labels->addStretch();
        m_layout->addLayout(labels, 1);
    } else {
        // The stretch gives the text all spare width, which pushes the detail to the right edge.
        m_layout->addWidget(m_text, 1);
        m_detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_layout->addWidget(m_detail);
    }
    m_trailing->setSpacing(6);
    m_layout->addLayout(m_trailing);
    m_layout->addSpacing(AccessoryWidth);
}

void TableRow::setText(const QString &text)
{
    m_text->setText(text);
}

void TableRow::setDetail(const QString &detail)
{
    m_detail->setText(detail);
    // An empty detail is hidden so that it takes up no space or layout gap; in the subtitle style
    // the text then centres vertically alone.
    m_detail->setVisible(!detail.isEmpty());
}

void TableRow::setCentred(bool centred)
{
    m_text->setAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    // Without centring, the detail keeps the horizontal alignment it has now, because that differs
    // between the two styles: right in a plain row, default in a subtitle row.
    m_detail->setAlignment(
        (centred ? Qt::AlignHCenter : (m_detail->alignment() & Qt::AlignHorizontal_Mask)) | Qt::AlignVCenter);
}

void TableRow::setImage(const QImage &image)
{
    m_image->setVisible(!image.isNull());
    // A null image only hides the label, and the layout closes the gap.
    if (image.isNull())
        return;
    m_image->setPixmap(QPixmap::fromImage(image));
}

void TableRow::setAccessory(Accessory accessory)
{
    m_accessory = accessory;
    update();
}

void TableRow::addTrailing(QWidget *widget)
{
    // Reparenting hands ownership to the row and hides the widget, hence the show() below.
    widget->setParent(this);
    m_trailing->addWidget(widget, 0, Qt::AlignVCenter);
    widget->show();
}

void TableRow::setContent(QWidget *widget)
{
    // The labels are hidden, not deleted, so the setters and accessors still have valid pointers.
    m_image->hide();
    m_text->hide();
    m_detail->hide();
    widget->setParent(this);
    m_layout->insertWidget(0, widget, 1);
    widget->show();
}

void TableRow::setLabelledField(const QString &label, QWidget *field, int fieldX)
{
    m_text->setText(label);
    // Left margin, label and spacing add up to fieldX: for 100 the label gets 100 - 15 - 8 = 77
    // pixels. This needs a plain row, where the text sits directly in m_layout, and no image.
    m_text->setFixedWidth(fieldX - m_layout->contentsMargins().left() - m_layout->spacing());
    m_layout->setStretchFactor(m_text, 0);
    m_detail->hide();
    field->setParent(this);
    m_layout->insertWidget(m_layout->indexOf(m_text) + 1, field, 1);
    field->show();
}

void TableRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
    QFrame::mousePressEvent(event);
}

void TableRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the row cancels the tap, so a press can be taken back by dragging away.
    const bool tap = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    update();
    QFrame::mouseReleaseEvent(event);
    // Emitted last, with no member used afterwards, so a directly connected slot finds the pressed
    // state already reset.
    if (tap)
        emit tapped();
}

void TableRow::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_pressed && m_selectable ? QColor(0xd9, 0xd9, 0xd9) : Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    // The middle of the reserved strip, left of the layout's 8-pixel right margin: in a row 320
    // wide and 44 high this is (300, 22).
    const QPointF centre(width() - 8 - AccessoryWidth / 2.0, height() / 2.0);
    if (m_accessory == Accessory::Disclosure) {
        painter.setPen(QPen(QColor(0xc7, 0xc7, 0xcc), 2));
        painter.drawPolyline(
            QList<QPointF> {centre + QPointF(-3, -6), centre + QPointF(3, 0), centre + QPointF(-3, 6)});
    } else if (m_accessory == Accessory::Checkmark) {
        painter.setPen(QPen(named("025abd", Qt::blue), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(
            QList<QPointF> {centre + QPointF(-6, 0), centre + QPointF(-2, 5), centre + QPointF(6, -6)});
    }
    QFrame::paintEvent(event);
}

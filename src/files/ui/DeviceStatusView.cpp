/*
 * Draws a white connection banner that switches between a "not connected" state, with warning
 * image, title, instructions and search label, and a "connecting" state with just an image and one
 * centred line. The state flag is the shared input: the text builders and the geometry code both
 * read it, so it has to be set before either runs. Switching state restyles the labels and then
 * positions them by hand, without a Qt layout, and each resize repeats the positioning. A mouse
 * release inside the banner is reported through a signal in both states.
 */
#include "files/ui/DeviceStatusView.h"

#include "Shared/Setting/Setting.h"
#include "platform/Localization.h"
#include "platform/ui/ImageNamed.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int BlockWidth = 288;

// Falls back to "iPhone" when no settings instance exists yet.
QString deviceWord()
{
    const Setting *setting = Setting::existingInstance();
    return setting && setting->deviceIsiPad ? QStringLiteral("iPad") : QStringLiteral("iPhone");
}

// The size is applied in pixels, and color is bare hex digits because the style sheet adds the
// "#".
QLabel *makeLabel(QWidget *parent, int points, bool bold, const char *color)
{
    auto *label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(points);
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #%1; background: transparent;").arg(QLatin1String(color)));
    return label;
}

// Rich text with the line spacing of the banner's paragraphs.
QString spaced(const QString &text)
{
    // Escaping keeps characters such as "<" or "&" in a translation from being read as markup.
    return QStringLiteral("<div style=\"line-height: 140%;\">%1</div>").arg(text.toHtmlEscaped());
}

} // namespace

DeviceStatusView::DeviceStatusView(QWidget *parent) : QWidget(parent)
{
    m_image = new QLabel(this);
    m_title = makeLabel(this, 11, true, "333333");
    m_message = makeLabel(this, 11, false, "353535");
    m_search = makeLabel(this, 14, false, "025abd");
    m_search->setText(localized("Search"));
    m_search->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_message->setWordWrap(true);
    // Comes last because it dereferences all four labels.
    setUnavailable(true);
}

QString DeviceStatusView::titleText() const
{
    if (!m_unavailable)
        return localized("Connecting to Zembrik Wireless Reader");
    // The device word goes in after the lookup, so one translation key serves both devices.
    return localized("Your %@ is currently not connected to the Zembrik Wireless Reader.")
        .replace(QLatin1String("%@"), deviceWord());
}

QString DeviceStatusView::messageText() const
{
    if (!m_unavailable)
        return {};
    return localized(
        "Please make sure the unit is fully powered on, then go to the Wi-Fi settings on your %@ "
        "and select the Zembrik Wireless network.")
        .replace(QLatin1String("%@"), deviceWord());
}

void DeviceStatusView::setUnavailable(bool unavailable)
{
    m_unavailable = unavailable;
    const QImage image = imageNamed(unavailable ? QStringLiteral("warning") : QStringLiteral("setup_wifi"));
    m_image->setPixmap(QPixmap::fromImage(image));
    // layoutSubviews() only moves the image and reads its size, so the size must be set before
    // that call.
    m_image->resize(imagePointSize(image).toSize());
    if (unavailable) {
        QFont font = m_title->font();
        font.setPixelSize(11);
        font.setBold(true);
        m_title->setFont(font);
        m_title->setStyleSheet(QStringLiteral("color: #333333; background: transparent;"));
        m_title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_title->setWordWrap(true);
        m_title->setText(spaced(titleText()));
        m_message->setText(spaced(messageText()));
    } else {
        // The same label serves both states, so each branch must set every property the other one
        // changes.
        QFont font = m_title->font();
        font.setPixelSize(14);
        font.setBold(false);
        m_title->setFont(font);
        m_title->setStyleSheet(QStringLiteral("color: #999999; background: transparent;"));
        m_title->setAlignment(Qt::AlignCenter);
        m_title->setWordWrap(false);
        m_title->setText(titleText());
    }
    m_message->setVisible(unavailable);
    m_search->setVisible(unavailable);
    layoutSubviews();
    updateGeometry();
    update();
}

void DeviceStatusView::layoutSubviews()
{
    // At width 320, left is 16: the warning title then spans 52 to 304, ending flush with the
    // 288-wide block. Below 288, left turns negative and both sides are cut off.
    const int left = (width() - BlockWidth) / 2;
    if (!m_unavailable) {
        m_image->move(left + (BlockWidth - m_image->width()) / 2, 20);
        m_title->setGeometry(left - 16, 68, BlockWidth + 32, m_title->sizeHint().height());
        return;
    }
    const int titleHeight = m_title->heightForWidth(252);
    m_title->setGeometry(left + 36, 22, 252, titleHeight);
    // Lines up the bottom edges of image and title, however many lines the title wraps to.
    m_image->move(left, 22 + titleHeight - m_image->height());
    const int messageHeight = m_message->heightForWidth(BlockWidth);
    m_message->setGeometry(left, 76, BlockWidth, messageHeight);
    // Follows the message with an 8 pixel gap: a message 60 high puts this label at 144.
    m_search->setGeometry(left, 76 + messageHeight + 8, BlockWidth, m_search->sizeHint().height());
}

void DeviceStatusView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void DeviceStatusView::mouseReleaseEvent(QMouseEvent *event)
{
    // The whole banner is the target, not just the search label; a release outside it emits
    // nothing.
    if (rect().contains(event->position().toPoint()))
        emit tapped();
    QWidget::mouseReleaseEvent(event);
}

void DeviceStatusView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

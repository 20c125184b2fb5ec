/*
 * Shows one filter choice as a check mark and a title, and flips the mark on a single left tap. A
 * change of title, mark or size ends in layoutParts, which places both labels again. The sheet
 * reads the result through checked() when it is confirmed.
 */
#include "media/ui/filter/FilterOptionButton.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/WindowHost.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

// Prefers the key host's window, then the application's active window. With neither, a fixed blue
// is used.
QColor keyWindowTintColor()
{
    QWidget *window = nullptr;
    if (WindowHost *host = WindowHost::keyHost())
        window = host->window();
    if (!window)
        window = QApplication::activeWindow();
    return window ? window->palette().color(QPalette::Highlight) : QColor(0x02, 0x5a, 0xbd);
}

FilterOptionButton::FilterOptionButton(QWidget *parent)
    : Toolbar(parent), m_ivCheck(new QLabel(this)), m_labelTitle(new QLabel(this))
{
    // Rows and the button are 43 points high, not a toolbar's 44.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    setBarTintColor(QColor(0xf7, 0xf7, 0xf7));
    setTintColor(Qt::white);
    QFont font;
    font.setBold(true);
    font.setPixelSize(16);
    m_labelTitle->setFont(font);
    QPalette palette = m_labelTitle->palette();
    palette.setColor(QPalette::WindowText, keyWindowTintColor());
    m_labelTitle->setPalette(palette);
    // Both labels let the mouse through, so a tap on the mark or the title lands on the row.
    m_ivCheck->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_labelTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    // m_checked is already false; the call is there to load the unchecked image and place the
    // labels.
    setChecked(false);
}

QString FilterOptionButton::title() const
{
    return m_labelTitle->text();
}

void FilterOptionButton::setTitle(const QString &title)
{
    m_labelTitle->setText(title);
    layoutParts();
}

void FilterOptionButton::setChecked(bool checked)
{
    m_checked = checked;
    m_ivCheck->setPixmap(QPixmap::fromImage(
        imageNamed(checked ? QStringLiteral("file_check_on") : QStringLiteral("file_check_off"))));
    layoutParts();
}

void FilterOptionButton::layoutParts()
{
    m_ivCheck->adjustSize();
    m_labelTitle->adjustSize();
    // The mark starts 60 left of the middle whatever the title's length, so marks line up from row
    // to row. At width 304 it starts at 92, and with a mark 20 wide the title starts at 92 + 20 +
    // 10 = 122.
    const int checkX = width() / 2 - 60;
    m_ivCheck->move(checkX, (height() - m_ivCheck->height()) / 2);
    m_labelTitle->move(checkX + m_ivCheck->width() + 10, (height() - m_labelTitle->height()) / 2);
}

void FilterOptionButton::resizeEvent(QResizeEvent *event)
{
    Toolbar::resizeEvent(event);
    layoutParts();
}

void FilterOptionButton::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void FilterOptionButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_secondTap = true;
    event->accept();
}

void FilterOptionButton::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // The flag is read and then cleared, so the next tap counts again. A double tap toggles once,
    // on its first release.
    const bool single = !m_secondTap;
    m_secondTap = false;
    if (single && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        setChecked(!m_checked);
}

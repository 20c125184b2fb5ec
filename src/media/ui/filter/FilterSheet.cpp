/*
 * Slides a panel of checkable rows and a confirm button up from the bottom edge over a dimmed
 * host. A sheet is created with its options and action, shown once, and then dismissed, which also
 * deletes it; m_state keeps these steps in order. A single value, m_progress, runs from 0 (hidden)
 * to 1 (shown), and positions and dimming are derived from it. Confirming hands the checked row
 * indices to the action and then dismisses, while a tap outside only dismisses.
 */
#include "media/ui/filter/FilterSheet.h"

#include "media/ui/filter/FilterButton.h"
#include "media/ui/filter/FilterOptionButton.h"
#include "platform/ui/WindowHost.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {

// The panel clips its rows to rounded corners; the 1-point gaps show its own background.
class RoundedPanel : public QWidget
{
public:
    explicit RoundedPanel(QWidget *parent) : QWidget(parent)
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(0xc8, 0xc7, 0xcc));
        setPalette(p);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // With no options the panel has height 0, and there is no outline to cut a mask from.
        if (!size().isEmpty())
            setMask(roundedMask(size(), 4));
    }
};

// Only the position moves; the size is taken from `a`, as the hidden and shown rectangles are
// equally large. From y 600 to 400 at t 0.25 gives 550.
QRectF lerp(const QRectF &a, const QRectF &b, qreal t)
{
    return QRectF(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, a.width(), a.height());
}

QRect pixelRect(const QRectF &r)
{
    return QRect(qRound(r.x()), qRound(r.y()), qRound(r.width()), qRound(r.height()));
}

// Prefers the key host's root screen, then the host itself, then the active window. The result is
// null when there is none of these.
QWidget *keyRootView()
{
    if (WindowHost *host = WindowHost::keyHost()) {
        if (ViewController *root = host->rootViewController())
            return root;
        return host;
    }
    return QApplication::activeWindow();
}

} // namespace

// Works upwards from the bottom edge when shown. With RowHeight 43, three rows and a height of
// 600, the panel is 43 * 3 + 2 = 131 high, the button sits at 600 - 8 - 43 = 549 and the panel at
// 549 - 8 - 131 = 410. Hidden, the panel starts at 600 and the button at 739, both just below the
// edge.
FilterSheetGeometry FilterSheetGeometry::compute(const QSizeF &size, int count, bool shown)
{
    FilterSheetGeometry g;
    const qreal w = size.width();
    const qreal h = size.height();
    const qreal panelHeight = count > 0 ? RowHeight * count + (count - 1) : 0;
    const qreal x = (w - Width) / 2;
    if (shown) {
        g.button = QRectF(x, h - 8 - RowHeight, Width, RowHeight);
        g.panel = QRectF(x, g.button.y() - 8 - panelHeight, Width, panelHeight);
        g.backdropAlpha = 0.3;
    } else {
        g.panel = QRectF(x, h, Width, panelHeight);
        g.button = QRectF(x, h + panelHeight + 8, Width, RowHeight);
    }
    // Rows are relative to the panel and step by one more than their height, which leaves the
    // gaps: 0, 44, 88 for three rows.
    for (int i = 0; i < count; ++i)
        g.rows.append(QRectF(0, (RowHeight + 1) * i, Width, RowHeight));
    return g;
}

FilterSheet::FilterSheet(QWidget *parent) : QWidget(parent)
{
    m_contentView = new RoundedPanel(this);
    m_confirmButton = new FilterButton(this);
    m_confirmButton->setFilterSheet(this);
    hide();
}

FilterSheet::~FilterSheet()
{
    if (m_host)
        m_host->removeEventFilter(this);
}

FilterSheet *FilterSheet::filterSheetWithOptions(const QStringList &options, QObject *target, Action action)
{
    // Owned by the key window's root screen until it is shown (and removed with it when never shown).
    auto *sheet = new FilterSheet(keyRootView());
    sheet->m_options = options;
    sheet->addTarget(target, std::move(action));
    return sheet;
}

void FilterSheet::addTarget(QObject *target, Action action)
{
    m_target = target;
    m_action = std::move(action);
}

void FilterSheet::showWithSelectedItems(const QList<int> &selectedItems, QWidget *host)
{
    // A second call would add every row again.
    if (m_state != State::Created)
        return;
    if (!host)
        host = keyRootView();
    for (int i = 0; i < m_options.size(); ++i) {
        auto *row = new FilterOptionButton(m_contentView);
        row->setTitle(m_options.at(i));
        row->setChecked(selectedItems.contains(i));
        row->show();
        m_rows.append(row);
    }
    m_state = State::Shown;
    if (host) {
        m_host = host;
        // Changing the parent hides a widget, so show() has to come after this.
        setParent(host);
        // Lets the sheet follow the host's size through eventFilter.
        host->installEventFilter(this);
        setGeometry(host->rect());
    }
    // Puts the parts below the edge before the sheet becomes visible, so they do not flash at
    // another place first.
    applyGeometry(0);
    show();
    raise();
    animate(1, [] {});
}

void FilterSheet::onConfirmed()
{
    if (!m_target || !m_action)
        return;
    // Indices come out in row order: with the first and third rows checked, the action gets 0 and
    // 2. An empty list is passed on too.
    QList<int> checked;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i)->checked())
            checked.append(i);
    }
    m_action(checked);
    dismiss();
}

void FilterSheet::dismiss(std::function<void()> completion)
{
    // A call while the sheet is already leaving does nothing, and its completion is not run.
    if (m_state == State::Dismissing)
        return;
    m_state = State::Dismissing;
    animate(0, [this, completion = std::move(completion)] {
        hide();
        if (m_host)
            m_host->removeEventFilter(this);
        setParent(nullptr);
        // Deferred because this runs inside a signal of the animation, which is a child of the
        // sheet and would be destroyed with it.
        deleteLater();
        if (completion)
            completion();
    });
}

void FilterSheet::animate(qreal to, std::function<void()> finished)
{
    // An animation stopped before its end does not emit finished, so its callback is dropped. The
    // new one starts from m_progress: a dismissal at 0.4 runs from 0.4 to 0 without a jump.
    if (m_animation)
        m_animation->stop();
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(200);
    animation->setStartValue(m_progress);
    animation->setEndValue(to);
    connect(animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { applyGeometry(value.toReal()); });
    connect(animation, &QVariantAnimation::finished, this, [this, to, finished = std::move(finished)] {
        applyGeometry(to);
        finished();
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void FilterSheet::applyGeometry(qreal progress)
{
    // Stored because painting, resizing and the next animation all start from it.
    m_progress = progress;
    const QSizeF s = size();
    const FilterSheetGeometry hidden = FilterSheetGeometry::compute(s, int(m_rows.size()), false);
    const FilterSheetGeometry shown = FilterSheetGeometry::compute(s, int(m_rows.size()), true);
    m_contentView->setGeometry(pixelRect(lerp(hidden.panel, shown.panel, progress)));
    m_confirmButton->setGeometry(pixelRect(lerp(hidden.button, shown.button, progress)));
    // Rows keep their place inside the panel and travel with it, so the progress plays no part
    // here.
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows.at(i)->setGeometry(pixelRect(shown.rows.at(i)));
    update();
}

void FilterSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The dimming follows the slide: at progress 0.5 the alpha is 255 * 0.3 * 0.5 = 38.25, rounded
    // to 38.
    p.fillRect(rect(), QColor(0, 0, 0, qRound(255 * 0.3 * m_progress)));
}

void FilterSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the panel in place for the new size (rotation, window resize).
    applyGeometry(m_progress);
}

void FilterSheet::mousePressEvent(QMouseEvent *event)
{
    // Accepted so that the press does not pass through to the host underneath.
    event->accept();
}

void FilterSheet::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Taps during the closing animation are ignored.
    if (m_state != State::Shown)
        return;
    const QRectF panel = m_contentView->geometry();
    // The area reaches from the panel's top down to the sheet's bottom edge, so a tap in the gaps
    // around the button does not dismiss.
    const QRectF inside(panel.topLeft(), QPointF(panel.left() + FilterSheetGeometry::Width, height()));
    if (!inside.contains(event->position()))
        dismiss();
}

bool FilterSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        setGeometry(m_host->rect());
    // The event is passed on, so the host still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

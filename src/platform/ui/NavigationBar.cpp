/*
 * Draws the bar above a screen and fills it from that screen's navigation item. showItem() first
 * gives back or retires the widgets of the screen shown before, through clearItems(), then sets up
 * the prompt, back button, title and bar items of the new one. Screens, items and their widgets
 * are held in QPointers, as they can be deleted while the bar still refers to them. Back input
 * ends in goBack(), which only emits backRequested and leaves the popping to the receiver. An
 * invalid colour means that the palette or style decides.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/Localization.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

NavigationBar::NavigationBar(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_prompt = new QLabel(this);
    m_prompt->setAlignment(Qt::AlignCenter);
    m_prompt->setFixedHeight(PromptHeight);
    m_prompt->hide();
    column->addWidget(m_prompt);

    auto *rowWidget = new QWidget(this);
    rowWidget->setFixedHeight(Height);
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(4);

    // Both sides get the same width so that the title sits in the middle of the bar.
    m_leftBox = new QWidget(rowWidget);
    auto *leftRow = new QHBoxLayout(m_leftBox);
    leftRow->setContentsMargins(0, 0, 0, 0);
    leftRow->setSpacing(4);
    m_rightBox = new QWidget(rowWidget);
    auto *rightRow = new QHBoxLayout(m_rightBox);
    rightRow->setContentsMargins(0, 0, 0, 0);
    rightRow->setSpacing(4);

    m_back = new QToolButton(m_leftBox);
    m_back->setObjectName(QStringLiteral("zkBackButton"));
    m_back->setAutoRaise(true);
    m_back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_back->hide();
    connect(m_back, &QToolButton::clicked, this, &NavigationBar::goBack);
    leftRow->addWidget(m_back);
    // Bar items get a nested layout, so they can be added without regard to the back button or to
    // the stretch that keeps the group at the left edge.
    m_left = new QHBoxLayout;
    m_left->setSpacing(4);
    leftRow->addLayout(m_left);
    leftRow->addStretch(1);
    m_right = new QHBoxLayout;
    m_right->setSpacing(4);
    // The stretch comes first on this side, pushing the items to the right edge when the box is
    // wider than they need.
    rightRow->addStretch(1);
    rightRow->addLayout(m_right);

    m_center = new QHBoxLayout;
    m_title = new QLabel(rowWidget);
    m_title->setAlignment(Qt::AlignCenter);
    // The title's own width is ignored, so a long title cannot widen the bar and gets just the
    // space between the side boxes.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_center->addWidget(m_title);

    row->addWidget(m_leftBox);
    row->addLayout(m_center, 1);
    row->addWidget(m_rightBox);
    column->addWidget(rowWidget);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Needs the back button and both labels to exist, so it runs last.
    applyColors();
}

NavigationBar::~NavigationBar() = default;

void NavigationBar::setBarTintColor(const QColor &color)
{
    m_barTint = color;
    update();
}

void NavigationBar::setTintColor(const QColor &color)
{
    // Bar items receive the tint in showItem(), which NavigationController runs again after this
    // call.
    m_tint = color;
    applyColors();
}

void NavigationBar::setTitleTextColor(const QColor &color)
{
    m_titleColor = color;
    applyColors();
}

void NavigationBar::setTranslucent(bool translucent)
{
    m_translucent = translucent;
    update();
}

namespace {

// The back chevron, drawn in the bar's tint.
QIcon chevron(const QColor &tint)
{
    // 24 by 40 pixels at ratio 2, so the coordinates below are in a 12 by 20 point space.
    QPixmap pixmap(QSize(12, 20) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tint, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(9, 3), QPointF(3, 10), QPointF(9, 17)}));
    return QIcon(pixmap);
}

} // namespace

void NavigationBar::applyColors()
{
    m_back->setIcon(chevron(m_tint.isValid() ? m_tint : palette().color(QPalette::ButtonText)));
    // An empty sheet removes a colour set earlier and returns the labels to the style's own.
    const QString title =
        m_titleColor.isValid() ? QStringLiteral("color: %1;").arg(m_titleColor.name()) : QString();
    m_title->setStyleSheet(title);
    m_prompt->setStyleSheet(title);
    m_back->setStyleSheet(m_tint.isValid()
            ? QStringLiteral("QToolButton { color: %1; border: none; }").arg(m_tint.name())
            : QString());
}

void NavigationBar::clearItems()
{
    // Custom widgets go back to the controller they came from (or away with it when it is gone);
    // buttons may be cleared from their own click handler, so they are retired later.
    for (const auto &w : std::as_const(m_itemWidgets)) {
        if (!w)
            continue;
        w->hide();
        bool custom = false;
        // A widget counts as custom while a living item still names it as its custom view, so this
        // must run before m_items is cleared.
        for (const auto &item : std::as_const(m_items))
            if (item && item->kind() == BarButtonItem::Kind::Custom && item->customView() == w)
                custom = true;
        if (custom)
            w->setParent(m_shownFor ? static_cast<QWidget *>(m_shownFor.data()) : nullptr);
        // Ordinary buttons are always deleted; a custom view is deleted only when its screen is
        // gone and nobody is left to take it back.
        if (!custom || !m_shownFor)
            w->deleteLater();
    }
    for (const auto &item : std::as_const(m_items))
        if (item)
            item->setWidget(nullptr);
    m_itemWidgets.clear();
    m_items.clear();
    // The title view follows the same rule as custom items: back to its screen, or deleted when
    // the screen no longer exists.
    if (m_titleView) {
        m_center->removeWidget(m_titleView);
        m_titleView->hide();
        if (m_shownFor)
            m_titleView->setParent(m_shownFor);
        else
            m_titleView->deleteLater();
        m_titleView = nullptr;
    }
}

void NavigationBar::showItem(ViewController *top, ViewController *previous)
{
    // Must come before m_shownFor changes, because the old widgets are handed back to the screen
    // it still names.
    clearItems();
    m_shownFor = top;
    const QString prompt = top ? top->prompt() : QString();
    m_prompt->setText(prompt);
    m_prompt->setVisible(!prompt.isEmpty());
    // 44 without a prompt, 44 + 30 = 74 with one; sizeHint() arrives at the same heights.
    setFixedHeight(Height + (prompt.isEmpty() ? 0 : PromptHeight));

    const QList<BarButtonItem *> left = top ? top->leftBarButtonItems() : QList<BarButtonItem *> {};
    // Left items take the place of the back button, and the root screen has no previous one to go
    // back to.
    const bool showBack = top && previous && !top->hidesBackButton() && left.isEmpty();
    m_back->setText(previous && !previous->title().isEmpty() ? previous->title() : localized("Back"));
    m_back->setVisible(showBack);

    if (top && top->titleView()) {
        m_titleView = top->titleView();
        m_titleView->setParent(this);
        m_center->addWidget(m_titleView);
        m_titleView->show();
        m_title->hide();
    } else {
        m_title->setText(top ? top->title() : QString());
        m_title->show();
    }

    auto place = [this](BarButtonItem *item, QHBoxLayout *layout, bool atFront) {
        QWidget *w = createBarButtonWidget(item, m_tint, layout == m_left ? m_leftBox : m_rightBox);
        // An item without a widget is left out of both lists, which are otherwise filled in step.
        if (!w)
            return;
        // Inserting at the front reverses the order: items A and B end up as B, A from left to
        // right.
        if (atFront)
            layout->insertWidget(0, w);
        else
            layout->addWidget(w);
        w->show();
        m_itemWidgets.append(w);
        m_items.append(item);
    };
    for (BarButtonItem *item : left)
        place(item, m_left, false);
    // The first right item sits at the edge, the following ones to its left.
    if (top)
        for (BarButtonItem *item : top->rightBarButtonItems())
            place(item, m_right, true);
    // The hints depend on the contents, not on the minimum set last time, so the sides can shrink
    // again. With 80 on the left and 30 on the right, both get 80.
    const int side = qMax(m_leftBox->sizeHint().width(), m_rightBox->sizeHint().width());
    m_leftBox->setMinimumWidth(side);
    m_rightBox->setMinimumWidth(side);
}

bool NavigationBar::goBack()
{
    // isHidden() looks at the widget's own hidden flag, so going back also works before the window
    // is on screen. False means that no back step was available and nothing was emitted.
    if (isHidden() || m_back->isHidden() || !m_back->isEnabled())
        return false;
    emit backRequested();
    return true;
}

QString NavigationBar::titleText() const
{
    return m_title->text();
}

QString NavigationBar::promptText() const
{
    return m_prompt->isHidden() ? QString() : m_prompt->text();
}

QWidget *NavigationBar::titleWidget() const
{
    // Once a custom title view is destroyed its QPointer is null and the label serves as the
    // anchor again.
    return m_titleView ? m_titleView.data() : static_cast<QWidget *>(m_title);
}

QSize NavigationBar::sizeHint() const
{
    // The controller's layout takes the bar's height from here, so the prompt's visibility must be
    // set before it runs.
    return {QWidget::sizeHint().width(), Height + (m_prompt->isHidden() ? 0 : PromptHeight)};
}

void NavigationBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), barBackgroundColor(this, m_barTint, m_translucent));
    p.setPen(palette().color(QPalette::Mid));
    // Drawn after the fill, which would otherwise cover this separator line.
    p.drawLine(rect().bottomLeft(), rect().bottomRight());
}

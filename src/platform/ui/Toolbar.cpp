/*
 * Turns bar button items into widgets and lays them out in a row of fixed height. setItems and
 * setTintColor both end in rebuild, which empties the layout and asks createBarButtonWidget for a
 * widget for each live item. A later change to an item skips that path and only refreshes its
 * existing button through updateButton. Custom views survive a rebuild and are placed again, while
 * buttons and spaces are replaced. The background colour and translucency matter only when
 * painting, so their setters just ask for a repaint.
 */
#include "platform/ui/Toolbar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace {

QString buttonStyle(BarButtonItem *item, const QColor &tint)
{
    QString css = QStringLiteral("QToolButton { border: none; padding: 4px 8px; background: transparent;");
    if (tint.isValid())
        css += QStringLiteral(" color: %1;").arg(tint.name());
    if (item->style() == BarButtonItem::Style::Done)
        css += QStringLiteral(" font-weight: bold;");
    // The tests add up: a Done item gets both the bold text and the border, a Plain one gets
    // neither.
    if (item->style() != BarButtonItem::Style::Plain)
        css += QStringLiteral(" border: 1px solid %1; border-radius: 4px;")
                   .arg(tint.isValid() ? tint.name() : QStringLiteral("palette(mid)"));
    css += QStringLiteral(" } QToolButton:disabled { color: palette(mid); }");
    return css;
}

// Bars draw a button's image as a template: every visible pixel in the bar's tint, keeping its alpha,
// so one image serves a white navigation bar item and a blue toolbar item alike.
QIcon tinted(const QIcon &icon, const QColor &tint)
{
    // An invalid tint means "leave the image alone", so the icon keeps its own colours.
    if (icon.isNull() || !tint.isValid())
        return icon;
    QIcon result;
    for (const QSize &size : icon.availableSizes()) {
        QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        // SourceIn scales the fill by the alpha already in the image: with an opaque red tint, a
        // pixel of alpha 128 turns red and stays at alpha 128.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRect(QPoint(0, 0), image.size()), tint);
        p.end();
        result.addPixmap(QPixmap::fromImage(image));
    }
    return result;
}

void updateButton(QToolButton *button, BarButtonItem *item, const QColor &tint)
{
    button->setText(item->title());
    button->setIcon(tinted(item->icon(), tint));
    button->setIconSize(QSize(Toolbar::IconSize, Toolbar::IconSize));
    // An image wins over the title, which then survives only as the tooltip.
    button->setToolButtonStyle(item->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    button->setToolTip(item->icon().isNull() ? QString() : item->title());
    button->setEnabled(item->isEnabled());
    button->setStyleSheet(buttonStyle(item, tint));
}

} // namespace

// Returns null only for a custom item that has no view, and callers must skip it then. Buttons and
// custom views are recorded on the item with setWidget; spaces are not.
QWidget *createBarButtonWidget(BarButtonItem *item, const QColor &tint, QWidget *parent)
{
    switch (item->kind()) {
    case BarButtonItem::Kind::FlexibleSpace:
    case BarButtonItem::Kind::FixedSpace: {
        auto *space = new QWidget(parent);
        space->setFixedWidth(item->kind() == BarButtonItem::Kind::FixedSpace ? item->width() : 0);
        if (item->kind() == BarButtonItem::Kind::FlexibleSpace)
            space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // setFixedWidth pinned both limits, so they are set again here: a flexible space may range
        // from 0 up to Qt's maximum, a fixed space of width 20 from 0 to 20.
        space->setMinimumWidth(0);
        space->setMaximumWidth(
            item->kind() == BarButtonItem::Kind::FixedSpace ? item->width() : QWIDGETSIZE_MAX);
        return space;
    }
    case BarButtonItem::Kind::Custom: {
        QWidget *view = item->customView();
        if (!view)
            return nullptr;
        view->setParent(parent);
        // setParent hides a widget, so it has to be shown again.
        view->show();
        item->setWidget(view);
        return view;
    }
    case BarButtonItem::Kind::Button:
        break;
    }
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    updateButton(button, item, tint);
    // The click connection belongs to the button and does not end with the item; the guard turns a
    // click after the item's death into nothing.
    QPointer<BarButtonItem> guard(item);
    QObject::connect(button, &QToolButton::clicked, button, [guard] {
        if (guard)
            guard->trigger();
    });
    // Qt drops this connection when either the item or the button is destroyed, so both captured
    // pointers are live whenever it runs. The tint is captured by value, which is why a new tint
    // needs a rebuild.
    QObject::connect(
        item, &BarButtonItem::changed, button, [button, item, tint] { updateButton(button, item, tint); });
    item->setWidget(button);
    return button;
}

Toolbar::Toolbar(QWidget *parent) : QWidget(parent)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(8, 0, 8, 0);
    m_layout->setSpacing(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(Height);
}

Toolbar::~Toolbar() = default;

QList<BarButtonItem *> Toolbar::items() const
{
    QList<BarButtonItem *> out;
    for (const auto &item : m_items)
        if (item)
            out.append(item);
    return out;
}

void Toolbar::setItems(const QList<BarButtonItem *> &items)
{
    // Items leaving the bar forget their widget before the list is replaced; buttons and custom
    // views that stay are recorded anew by rebuild.
    for (const auto &old : std::as_const(m_items))
        if (old && old->widget() && !items.contains(old.data()))
            old->setWidget(nullptr);
    m_items.clear();
    for (BarButtonItem *item : items)
        if (item)
            m_items.append(item);
    rebuild();
}

void Toolbar::rebuild()
{
    // Buttons may be rebuilt from their own click handler: retire them later, never at once.
    while (QLayoutItem *entry = m_layout->takeAt(0)) {
        if (QWidget *w = entry->widget()) {
            w->hide();
            // A custom view is only hidden, because customView() hands out the same widget at the
            // next rebuild.
            const bool hostedView = m_hosted.contains(w);
            if (!hostedView)
                w->deleteLater();
        }
        // takeAt passes ownership of the layout entry to the caller; deleting the entry does not
        // delete its widget.
        delete entry;
    }
    for (const auto &item : std::as_const(m_items)) {
        if (!item)
            continue;
        QWidget *w = createBarButtonWidget(item, m_tint, this);
        if (!w)
            continue;
        if (item->kind() == BarButtonItem::Kind::Custom && !m_hosted.contains(w))
            m_hosted.append(w);
        // Only flexible spaces get a stretch factor, so two of them with 100 free points take 50
        // each.
        m_layout->addWidget(w, item->kind() == BarButtonItem::Kind::FlexibleSpace ? 1 : 0);
        w->show();
    }
}

void Toolbar::setTintColor(const QColor &color)
{
    m_tint = color;
    rebuild();
}

void Toolbar::setBarTintColor(const QColor &color)
{
    m_barTint = color;
    update();
}

void Toolbar::setTranslucent(bool translucent)
{
    m_translucent = translucent;
    update();
}

QSize Toolbar::sizeHint() const
{
    return {QWidget::sizeHint().width(), Height};
}

void Toolbar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), barBackgroundColor(this, m_barTint, m_translucent));
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(rect().topLeft(), rect().topRight());
}

QColor barBackgroundColor(const QWidget *bar, const QColor &barTint, bool translucent)
{
    QColor color = barTint.isValid() ? barTint : bar->palette().color(QPalette::Window);
    // Replaces whatever alpha the colour had: 215 of 255 is about 84% opaque.
    if (translucent)
        color.setAlpha(215);
    return color;
}

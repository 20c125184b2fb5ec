/*
 * Holds the state of one bar entry and announces changes to it. The factories fill in the fields
 * that belong to the kind of a new item; afterwards the setters for title, icon, style and enabled
 * state emit changed(), and trigger() runs the action. Setters that can compare skip the signal
 * when the value stays the same.
 */
#include "platform/ui/BarButtonItem.h"

#include "platform/Localization.h"

BarButtonItem::BarButtonItem(Kind kind, QObject *parent) : QObject(parent), m_kind(kind) { }

BarButtonItem::BarButtonItem(const QString &title, Action action, QObject *parent)
    : QObject(parent), m_title(title), m_action(std::move(action))
{ }

BarButtonItem::BarButtonItem(const QIcon &icon, Action action, QObject *parent)
    : QObject(parent), m_icon(icon), m_action(std::move(action))
{ }

BarButtonItem::~BarButtonItem() = default;

BarButtonItem *BarButtonItem::flexibleSpace(QObject *parent)
{
    return new BarButtonItem(Kind::FlexibleSpace, parent);
}

BarButtonItem *BarButtonItem::fixedSpace(int width, QObject *parent)
{
    auto *item = new BarButtonItem(Kind::FixedSpace, parent);
    item->m_width = width;
    return item;
}

BarButtonItem *BarButtonItem::custom(QWidget *view, QObject *parent)
{
    auto *item = new BarButtonItem(Kind::Custom, parent);
    item->m_customView = view;
    return item;
}

// Builds a titled button and then overrides its style: Done and Save get Style::Done, the others
// Bordered. The field is set directly, since nothing can be connected to the new item's changed()
// yet.
BarButtonItem *BarButtonItem::system(SystemItem which, Action action, QObject *parent)
{
    QString title;
    Style style = Style::Bordered;
    switch (which) {
    case SystemItem::Cancel:
        title = localized("Cancel");
        break;
    case SystemItem::Done:
        title = localized("Done");
        style = Style::Done;
        break;
    case SystemItem::Edit:
        title = localized("Edit");
        break;
    case SystemItem::Save:
        title = localized("Save");
        style = Style::Done;
        break;
    case SystemItem::Add:
        title = QStringLiteral("+");
        break;
    case SystemItem::Refresh:
        title = localized("Refresh");
        break;
    }
    auto *item = new BarButtonItem(title, std::move(action), parent);
    item->m_style = style;
    return item;
}

void BarButtonItem::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit changed();
}

// QIcon has no equality operator, so each call emits changed(), even with the same icon.
void BarButtonItem::setIcon(const QIcon &icon)
{
    m_icon = icon;
    emit changed();
}

void BarButtonItem::setStyle(Style style)
{
    if (m_style == style)
        return;
    m_style = style;
    emit changed();
}

void BarButtonItem::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit changed();
}

// Calling an empty std::function would throw, so an item without an action returns first, as
// spaces and custom views do.
void BarButtonItem::trigger()
{
    if (!m_enabled || m_kind != Kind::Button || !m_action)
        return;
    // The action may replace (and so release) this item: run a copy.
    const Action action = m_action;
    action();
}

#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

// One button of a navigation bar or a toolbar: a text or an icon with an action, a flexible or
// fixed space, or a custom widget. Bars render items and follow their changes; an item may show in
// one bar at a time, and widget() is the button currently showing it (an anchor for popovers/menus).
class BarButtonItem : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Button, FlexibleSpace, FixedSpace, Custom };
    enum class Style { Plain, Bordered, Done };
    enum class SystemItem { Cancel, Done, Edit, Save, Add, Refresh };
    using Action = std::function<void()>;

    BarButtonItem(const QString &title, Action action, QObject *parent = nullptr);
    BarButtonItem(const QIcon &icon, Action action, QObject *parent = nullptr);
    ~BarButtonItem() override;

    static BarButtonItem *flexibleSpace(QObject *parent = nullptr);
    static BarButtonItem *fixedSpace(int width, QObject *parent = nullptr);
    // Hosts `view` in the bar (the bar reparents it while it shows the item).
    static BarButtonItem *custom(QWidget *view, QObject *parent = nullptr);
    // A standard button with its localized text ("Cancel", "Done", ...).
    static BarButtonItem *system(SystemItem item, Action action, QObject *parent = nullptr);

    Kind kind() const { return m_kind; }
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QIcon icon() const { return m_icon; }
    void setIcon(const QIcon &icon);
    Style style() const { return m_style; }
    void setStyle(Style style);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int width() const { return m_width; }
    QWidget *customView() const { return m_customView; }
    // Free-form tag the owning screen may use to tell its items apart.
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    void setAction(Action action) { m_action = std::move(action); }
    // Runs the action as a tap would (nothing for a disabled item).
    void trigger();

    // The widget showing this item right now, or nullptr when no bar shows it.
    QWidget *widget() const { return m_widget; }
    void setWidget(QWidget *widget) { m_widget = widget; }

signals:
    void changed();

private:
    explicit BarButtonItem(Kind kind, QObject *parent);

    Kind m_kind = Kind::Button;
    QString m_title;
    QIcon m_icon;
    Style m_style = Style::Plain;
    bool m_enabled = true;
    int m_width = 0;
    int m_tag = 0;
    QPointer<QWidget> m_customView;
    QPointer<QWidget> m_widget;
    Action m_action;
};

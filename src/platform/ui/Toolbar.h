#pragma once

#include "platform/ui/BarButtonItem.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;

// A horizontal bar of BarButtonItems (44 points high): the navigation controller's bottom toolbar
// and the screens' own footers. Flexible spaces share the free width.
class Toolbar : public QWidget
{
    Q_OBJECT
public:
    explicit Toolbar(QWidget *parent = nullptr);
    ~Toolbar() override;

    static constexpr int Height = 44;
    // Bar button images are shown in a square of this many points (larger ones are scaled down).
    static constexpr int IconSize = 24;

    QList<BarButtonItem *> items() const;
    void setItems(const QList<BarButtonItem *> &items);

    QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor &color);
    QColor barTintColor() const { return m_barTint; }
    void setBarTintColor(const QColor &color);
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool translucent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    QHBoxLayout *m_layout = nullptr;
    QList<QPointer<BarButtonItem>> m_items;
    QList<QPointer<QWidget>> m_hosted;
    QColor m_tint;
    QColor m_barTint;
    bool m_translucent = false;
};

// Builds the widget showing `item` inside a bar, tinted with `tint` (shared by the bars).
QWidget *createBarButtonWidget(BarButtonItem *item, const QColor &tint, QWidget *parent);

// A bar's background: `barTint` (the window colour when invalid), partly see-through when translucent.
QColor barBackgroundColor(const QWidget *bar, const QColor &barTint, bool translucent);

#pragma once

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ViewController.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class QLabel;
class QHBoxLayout;
class QToolButton;

// The bar at the top of a NavigationController: an optional prompt line above a row with the back
// button (or the left items), the title (or title view) and the right items.
class NavigationBar : public QWidget
{
    Q_OBJECT
public:
    explicit NavigationBar(QWidget *parent = nullptr);
    ~NavigationBar() override;

    static constexpr int Height = 44;
    static constexpr int PromptHeight = 30;

    QColor barTintColor() const { return m_barTint; }
    void setBarTintColor(const QColor &color);
    QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor &color);
    QColor titleTextColor() const { return m_titleColor; }
    void setTitleTextColor(const QColor &color);
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool translucent);

    // Shows `top`'s navigation item; `previous` (may be null) names the back button.
    void showItem(ViewController *top, ViewController *previous);

    QToolButton *backButton() const { return m_back; }
    // What a tap on the back item does (backRequested), while the bar shows one; every desktop back
    // input comes here too.
    bool goBack();
    QString titleText() const;
    QString promptText() const;
    // The widget showing the title (label or custom title view): an anchor for popovers.
    QWidget *titleWidget() const;

    QSize sizeHint() const override;

signals:
    void backRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyColors();
    void clearItems();

    QLabel *m_prompt = nullptr;
    QToolButton *m_back = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_leftBox = nullptr;
    QWidget *m_rightBox = nullptr;
    QHBoxLayout *m_left = nullptr;
    QHBoxLayout *m_right = nullptr;
    QHBoxLayout *m_center = nullptr;
    QPointer<QWidget> m_titleView;
    QPointer<ViewController> m_shownFor;
    QList<QPointer<QWidget>> m_itemWidgets;
    QList<QPointer<BarButtonItem>> m_items;
    QColor m_barTint;
    QColor m_tint;
    QColor m_titleColor;
    bool m_translucent = false;
};

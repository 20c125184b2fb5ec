#pragma once

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>
#include <functional>

class FilterButton;
class FilterOptionButton;
class QVariantAnimation;

// Where the sheet's panel, rows and "OK" button go for a sheet of `size` with `count` options,
// shown or hidden below the bottom edge (points; rows are in the panel's coordinates).
struct FilterSheetGeometry
{
    QRectF panel;
    QRectF button;
    QList<QRectF> rows;
    qreal backdropAlpha = 0;

    static constexpr qreal Width = 290;
    static constexpr qreal RowHeight = 43;
    static FilterSheetGeometry compute(const QSizeF &size, int count, bool shown);
};

// A modal multi-choice panel that slides up over a dimmed backdrop; "OK" reports the indices of
// the checked rows. It lives in its host while shown and deletes itself once dismissed.
class FilterSheet : public QWidget
{
    Q_OBJECT
public:
    using Action = std::function<void(const QList<int> &checkedIndices)>;

    // A new sheet; it shows nothing yet. The target is not kept alive.
    static FilterSheet *filterSheetWithOptions(const QStringList &options, QObject *target, Action action);
    ~FilterSheet() override;

    void addTarget(QObject *target, Action action);
    QStringList options() const { return m_options; }

    // Builds the rows (checking those whose index is listed; others are ignored) and slides the sheet
    // up over the key window's root screen, or over `host` when one is given.
    void showWithSelectedItems(const QList<int> &selectedItems, QWidget *host = nullptr);
    // With a target and an action: reports the checked indices, ascending, then dismisses.
    void onConfirmed();
    // Slides the sheet away, removes it and then runs `completion`.
    void dismiss(std::function<void()> completion = {});

    QWidget *contentView() const { return m_contentView; }
    FilterButton *confirmButton() const { return m_confirmButton; }
    QList<FilterOptionButton *> optionButtons() const { return m_rows; }
    // True from showing until a dismissal starts.
    bool isShown() const { return m_state == State::Shown; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FilterSheet(QWidget *parent);
    enum class State { Created, Shown, Dismissing };

    void applyGeometry(qreal progress);
    void animate(qreal to, std::function<void()> finished);

    QStringList m_options;
    QPointer<QObject> m_target;
    Action m_action;
    QWidget *m_contentView = nullptr;
    FilterButton *m_confirmButton = nullptr;
    QList<FilterOptionButton *> m_rows;
    QPointer<QWidget> m_host;
    QPointer<QVariantAnimation> m_animation;
    State m_state = State::Created;
    qreal m_progress = 0; // 0 hidden, 1 shown
};

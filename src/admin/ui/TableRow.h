#pragma once

#include <QFrame>
#include <QImage>

class QHBoxLayout;
class QLabel;

// One row of a grouped table: an image, the text, the detail (beside it, or under it in the
// subtitle style), trailing controls and an accessory (disclosure chevron or checkmark).
class TableRow : public QFrame
{
    Q_OBJECT
public:
    enum class Accessory { None, Disclosure, Checkmark };
    static constexpr int Height = 44;

    explicit TableRow(bool subtitle, QWidget *parent = nullptr);

    QLabel *textLabel() const { return m_text; }
    QLabel *detailLabel() const { return m_detail; }
    void setText(const QString &text);
    void setDetail(const QString &detail);
    void setCentred(bool centred);
    void setImage(const QImage &image);
    void setAccessory(Accessory accessory);
    Accessory accessory() const { return m_accessory; }
    // A selectable row is highlighted while pressed. Every row reports its taps.
    void setSelectable(bool selectable) { m_selectable = selectable; }
    bool isSelectable() const { return m_selectable; }
    // Controls at the right, before the accessory, in the order added.
    void addTrailing(QWidget *widget);
    // A widget that fills the row instead of the labels (an edit field).
    void setContent(QWidget *widget);
    // The text as a label of fixed width and `field` filling the rest, starting `fieldX` from the left.
    void setLabelledField(const QString &label, QWidget *field, int fieldX);

signals:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_layout = nullptr;
    QLabel *m_image = nullptr;
    QLabel *m_text = nullptr;
    QLabel *m_detail = nullptr;
    QHBoxLayout *m_trailing = nullptr;
    Accessory m_accessory = Accessory::None;
    bool m_selectable = false;
    bool m_pressed = false;
};

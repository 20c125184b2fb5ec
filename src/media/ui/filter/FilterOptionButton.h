#pragma once

#include "platform/ui/Toolbar.h"

class QLabel;

// One checkable row of the filter sheet, on a bar background: the check mark and the title.
class FilterOptionButton : public Toolbar
{
    Q_OBJECT
public:
    explicit FilterOptionButton(QWidget *parent = nullptr);

    QString title() const;
    void setTitle(const QString &title);
    bool checked() const { return m_checked; }
    void setChecked(bool checked);

    QLabel *ivCheck() const { return m_ivCheck; }
    QLabel *labelTitle() const { return m_labelTitle; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void layoutParts();

    QLabel *m_ivCheck = nullptr;
    QLabel *m_labelTitle = nullptr;
    bool m_checked = false;
    // Set by the second press of a double tap, whose release must not toggle again.
    bool m_secondTap = false;
};

// The tint of the key window, when it has one.
QColor keyWindowTintColor();

#pragma once

#include "platform/ui/Toolbar.h"

#include <QPointer>

class FilterSheet;
class QLabel;

// The filter sheet's "OK" button, on a bar background with rounded corners.
class FilterButton : public Toolbar
{
    Q_OBJECT
public:
    explicit FilterButton(QWidget *parent = nullptr);

    void setFilterSheet(FilterSheet *sheet) { m_filterSheet = sheet; }
    FilterSheet *filterSheet() const { return m_filterSheet; }
    QLabel *labelTitle() const { return m_labelTitle; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_labelTitle = nullptr;
    QPointer<FilterSheet> m_filterSheet;
    bool m_secondTap = false;
};

// A mask that rounds a widget's corners with `radius`.
QRegion roundedMask(const QSize &size, int radius);

/*
 * Stacks sections in a scroll area, each a box widget holding a header caption, a rows layout and
 * an optional footer. m_sections keeps the boxes and rows in display order, so its indices are the
 * ones callers pass in and rowTapped sends out. Rows all come from makeRow, which wires their taps
 * to that signal.
 */
#include "admin/ui/GroupedTableView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setContentsMargins(15, 14, 15, 6);
    QFont font = label->font();
    font.setPixelSize(13);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x6d, 0x6d, 0x72));
    label->setPalette(palette);
    return label;
}

} // namespace

GroupedTableView::GroupedTableView(QWidget *parent)
    : QScrollArea(parent), m_content(new QWidget), m_layout(new QVBoxLayout(m_content))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, QColor(0xef, 0xef, 0xf4));
    m_content->setAutoFillBackground(true);
    m_content->setPalette(ground);
    m_layout->setContentsMargins(0, 0, 0, 20);
    m_layout->setSpacing(0);
    // The trailing stretch keeps a short table at the top; addSection relies on it being the last
    // item.
    m_layout->addStretch();
    setWidget(m_content);
}

void GroupedTableView::clear()
{
    // Deleting a box also deletes its captions and rows, so row pointers handed out earlier are
    // dead after this. The stretch stays in the layout.
    for (const Section &section : std::as_const(m_sections))
        delete section.box;
    m_sections.clear();
}

int GroupedTableView::addSection(const QString &header, const QString &footer)
{
    Section section;
    section.box = new QWidget(m_content);
    auto *box = new QVBoxLayout(section.box);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // An empty header still gets its caption, whose margins keep the gap above the section.
    box->addWidget(caption(header.toUpper(), section.box));
    section.rows = new QVBoxLayout;
    // The one-pixel gap lets the grey ground show through as a separator line between rows.
    section.rows->setSpacing(1);
    box->addLayout(section.rows);
    if (!footer.isEmpty())
        box->addWidget(caption(footer, section.box));
    // Goes in just before the stretch: with two sections present the count is 3, so the third
    // lands at index 2.
    m_layout->insertWidget(m_layout->count() - 1, section.box);
    m_sections.append(section);
    return int(m_sections.size()) - 1;
}

TableRow *GroupedTableView::makeRow(int section, bool subtitle)
{
    // The index is not checked here; both callers check it first.
    Section &s = m_sections[section];
    auto *cell = new TableRow(subtitle, s.box);
    // Read before the append, so the first row gets 0.
    const int index = int(s.cells.size());
    // Queued: a tap may rebuild the table, which must not delete the row inside its own mouse event.
    connect(
        cell, &TableRow::tapped, this, [this, section, index] { emit rowTapped(section, index); },
        Qt::QueuedConnection);
    s.rows->addWidget(cell);
    s.cells.append(cell);
    return cell;
}

TableRow *GroupedTableView::addRow(int section, bool subtitle)
{
    if (section < 0 || section >= m_sections.size())
        return nullptr;
    return makeRow(section, subtitle);
}

int GroupedTableView::rowCount(int section) const
{
    return section >= 0 && section < m_sections.size() ? int(m_sections[section].cells.size()) : 0;
}

TableRow *GroupedTableView::row(int section, int row) const
{
    if (section < 0 || section >= m_sections.size())
        return nullptr;
    // value() gives nullptr for a row outside the list, matching the answer for an unknown
    // section.
    return m_sections[section].cells.value(row);
}

QList<TableRow *> GroupedTableView::resetSection(int section, int count, bool subtitle)
{
    if (section < 0 || section >= m_sections.size())
        return {};
    Section &s = m_sections[section];
    qDeleteAll(s.cells);
    // Must be emptied before makeRow runs, which numbers new rows from the list's size; otherwise
    // taps would report indices continuing after the deleted rows.
    s.cells.clear();
    QList<TableRow *> made;
    for (int i = 0; i < count; ++i)
        made.append(makeRow(section, subtitle));
    return made;
}

void GroupedTableView::setSectionHidden(int section, bool hidden)
{
    if (section >= 0 && section < m_sections.size())
        m_sections[section].box->setVisible(!hidden);
}

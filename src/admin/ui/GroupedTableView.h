#pragma once

#include "admin/ui/TableRow.h"

#include <QList>
#include <QScrollArea>

class QVBoxLayout;

// A grouped table: sections with a header, rows and an optional footer, on a light grey ground.
// Screens rebuild it whenever their data change; taps arrive with the row's section and index.
class GroupedTableView : public QScrollArea
{
    Q_OBJECT
public:
    explicit GroupedTableView(QWidget *parent = nullptr);

    void clear();
    // Answers the new section's index.
    int addSection(const QString &header, const QString &footer = {});
    TableRow *addRow(int section, bool subtitle = false);
    int sectionCount() const { return int(m_sections.size()); }
    int rowCount(int section) const;
    TableRow *row(int section, int row) const;
    void setSectionHidden(int section, bool hidden);
    // Replaces the rows of one section with `count` new ones (the others keep theirs).
    QList<TableRow *> resetSection(int section, int count, bool subtitle = false);

signals:
    void rowTapped(int section, int row);

private:
    struct Section
    {
        QWidget *box = nullptr;
        QVBoxLayout *rows = nullptr;
        QList<TableRow *> cells;
    };
    TableRow *makeRow(int section, bool subtitle);

    QWidget *m_content = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QList<Section> m_sections;
};

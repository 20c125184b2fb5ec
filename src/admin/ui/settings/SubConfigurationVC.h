#pragma once

#include "device/AccessPoint.h"
#include "platform/ui/ViewController.h"

#include <QStringList>
#include <memory>

class GroupedTableView;

// A one-choice list: the Wi-Fi channel ("channel"), the auto-shutdown time ("shutdown_time") or the
// security kind of a network being added ("status", which sets `accessPoint`).
class SubConfigurationVC : public ViewController
{
    Q_OBJECT
public:
    SubConfigurationVC(const QString &configurationName, const QString &configurationValue,
        const QStringList &list, std::shared_ptr<AccessPoint> accessPoint = {}, QWidget *parent = nullptr);

    QString configurationValue() const { return m_value; }
    // The row with the checkmark, -1 for none.
    int checkedRow() const;
    void selectRow(int row);
    GroupedTableView *tableView() const { return m_table; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void reloadChecks();
    void finish(int row, const QString &value);

    GroupedTableView *m_table = nullptr;
    QString m_name;
    QString m_value;
    QStringList m_list;
    std::shared_ptr<AccessPoint> m_accessPoint;
};

/*
 * Declares a form screen that keeps one AccessPoint of its own beside a name field, a password
 * field, a security switch and a join button, and hands these out through plain getters.
 */
#pragma once

#include "device/AccessPoint.h"
#include "platform/ui/ViewController.h"

#include <memory>

class BarButtonItem;
class GroupedTableView;
class QLineEdit;
class SwitchButton;

// Joins an upstream network by name ("Other Network").
class CFGAddNetworkVC : public ViewController
{
    Q_OBJECT
public:
    explicit CFGAddNetworkVC(QWidget *parent = nullptr);

    const AccessPoint &accessPoint() const { return *m_accessPoint; }
    QLineEdit *textSSID() const { return m_name; }
    QLineEdit *textPassword() const { return m_password; }
    SwitchButton *securitySwitch() const { return m_switch; }
    BarButtonItem *joinButton() const { return m_join; }
    GroupedTableView *tableView() const { return m_table; }
    void onJoinNetwork();
    void onSecurityChanged(bool on);
    // The row "Security": the list of kinds, which sets this screen's network.
    void showSecurityList();

protected:
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void reloadTable();
    void updateJoin();

    GroupedTableView *m_table = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_password = nullptr;
    SwitchButton *m_switch = nullptr;
    BarButtonItem *m_join = nullptr;
    // Made together with the screen, so accessPoint() has an object to dereference from the start.
    // Being shared, code that holds a copy of the pointer edits the same network and keeps it
    // alive.
    std::shared_ptr<AccessPoint> m_accessPoint = std::make_shared<AccessPoint>();
};

#pragma once

#include "device/AccessPoint.h"
#include "platform/ui/ViewController.h"

class BarButtonItem;
class GroupedTableView;
class QLineEdit;

// The password of a secured upstream network; joining remembers it once the reader took it.
class CFGPasswordVC : public ViewController
{
    Q_OBJECT
public:
    explicit CFGPasswordVC(const AccessPoint &accessPoint, QWidget *parent = nullptr);

    QLineEdit *textPassword() const { return m_field; }
    BarButtonItem *joinButton() const { return m_join; }
    void onJoinNetwork();

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    GroupedTableView *m_table = nullptr;
    QLineEdit *m_field = nullptr;
    BarButtonItem *m_join = nullptr;
    AccessPoint m_accessPoint;
};

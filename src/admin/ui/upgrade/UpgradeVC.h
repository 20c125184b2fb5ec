#pragma once

#include "platform/ui/ViewController.h"

class UpgradeView;

// The firmware upgrade screen: it starts the upgrade as soon as it is shown and closes by itself.
class UpgradeVC : public ViewController
{
    Q_OBJECT
public:
    explicit UpgradeVC(QWidget *parent = nullptr);
    ~UpgradeVC() override;

    UpgradeView *upgradeView() const { return m_view; }
    void onCancel();
    // Removes the Cancel button: the reader is about to reboot.
    void disableCancel();

protected:
    void viewDidLoad() override;

private:
    UpgradeView *m_view = nullptr;
};

#pragma once

#include "platform/ui/ViewController.h"

class SetupView2;

// The wizard's second screen: the password step, which ends the wizard.
class SetupVC2 : public ViewController
{
    Q_OBJECT
public:
    explicit SetupVC2(QWidget *parent = nullptr);
    ~SetupVC2() override;

    SetupView2 *setupView() const { return m_view; }

    void nextStep();
    void setFinishEnabled(bool enabled);
    // The end of the step, finished or skipped: closes the wizard, or shows the waiting screen
    // when there is something to send.
    void finish();

protected:
    void viewDidAppear(bool animated) override;

private:
    SetupView2 *m_view;
    BarButtonItem *m_finish;
};

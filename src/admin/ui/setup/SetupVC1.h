#pragma once

#include "platform/ui/ViewController.h"

#include <QPointer>

class RebootView;
class SetupView1;

// The wizard's first screen: the name step, and later the waiting screen in its place.
class SetupVC1 : public ViewController
{
    Q_OBJECT
public:
    explicit SetupVC1(QWidget *parent = nullptr);
    ~SetupVC1() override;

    SetupView1 *setupView() const { return m_view; }
    RebootView *rebootView() const;

    void nextStep();
    void showStep2();
    void setNextEnabled(bool enabled);
    // Shows the waiting screen in place of the step and starts sending the answers.
    void reboot();

protected:
    void viewDidAppear(bool animated) override;

private:
    SetupView1 *m_view;
    QPointer<RebootView> m_rebootView;
    BarButtonItem *m_next;
};

#pragma once

#include "admin/ui/setup/SetupStepView.h"

#include <QPointer>

class SetupVC1;

// Step 1: the reader's new name (SSID).
class SetupView1 : public SetupStepView
{
    Q_OBJECT
public:
    explicit SetupView1(QWidget *parent = nullptr);

    SetupVC1 *viewController() const { return m_viewController; }
    void setViewController(SetupVC1 *controller) { m_viewController = controller; }
    QLineEdit *txtName() const { return m_txtName; }

    // Stores the name; false (with a message) when it cannot be sent.
    bool nextStep();
    void onSkip();
    void textChanged();

private:
    QPointer<SetupVC1> m_viewController;
    QLineEdit *m_txtName;
};

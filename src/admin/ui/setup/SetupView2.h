#pragma once

#include "admin/ui/setup/SetupStepView.h"

#include <QPointer>

class SetupVC2;

// Step 2: a WPA2 password for the reader's network, typed twice.
class SetupView2 : public SetupStepView
{
    Q_OBJECT
public:
    explicit SetupView2(QWidget *parent = nullptr);

    SetupVC2 *viewController() const { return m_viewController; }
    void setViewController(SetupVC2 *controller) { m_viewController = controller; }
    QLineEdit *txtPassword1() const { return m_txtPassword1; }
    QLineEdit *txtPassword2() const { return m_txtPassword2; }

    // Stores the password; false (with a message) when the two differ or the reader cannot take it.
    bool nextStep();
    void onSkip();
    void textChanged();

private:
    QPointer<SetupVC2> m_viewController;
    QLineEdit *m_txtPassword1;
    QLineEdit *m_txtPassword2;
};

#pragma once

#include <QWidget>

// The wizard's step dots: one circle per step, filled up to the current one.
class SetupIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit SetupIndicator(QWidget *parent = nullptr);

    int totalSteps() const { return m_totalSteps; }
    void setTotalSteps(int steps);
    int currentStep() const { return m_currentStep; }
    void setCurrentStep(int step);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_totalSteps = 2;
    int m_currentStep = 1;
};

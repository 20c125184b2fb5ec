#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class SetupIndicator;

// What both wizard steps show: the step dots, a panel with the step's title and explanation, a
// caption over a panel of labelled fields, and "Skip This Step" below it.
class SetupStepView : public QWidget
{
    Q_OBJECT
public:
    SetupStepView(int step, const QString &title, const QString &explanation, const QString &caption,
        QWidget *parent = nullptr);

    SetupIndicator *indicator() const { return m_indicator; }
    QPushButton *skipButton() const { return m_btnSkip; }

protected:
    // A secure or plain field in a new 52-point row of the field panel, with an optional label.
    QLineEdit *addField(const QString &label, const QString &placeholder, bool secure);
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Row
    {
        QLabel *label;
        QLineEdit *field;
    };
    SetupIndicator *m_indicator;
    QWidget *m_place1;
    QLabel *m_line1;
    QLabel *m_line2;
    QLabel *m_caption;
    QWidget *m_place2;
    QList<Row> m_rows;
    QList<QWidget *> m_borders;
    QPushButton *m_btnSkip;
};

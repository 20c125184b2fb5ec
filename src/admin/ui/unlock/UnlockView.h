#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The passcode overlay of a locked USB drive, laid over the drive's row on the home screen.
class UnlockView : public QWidget
{
    Q_OBJECT
public:
    explicit UnlockView(QWidget *parent = nullptr);

    QLineEdit *txtPassword() const { return m_txtPassword; }
    QPushButton *btnUnlock() const { return m_btnUnlock; }

    void textChanged();
    void unlock();
    void onFail();

signals:
    // The reader answered a passcode.
    void verified(bool accepted);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLineEdit *m_txtPassword;
    QPushButton *m_btnUnlock;
    QLabel *m_ivIcon;
};

#pragma once

#include "Shared/HTTP/LoginPrompt.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

// The reader's login pop-up: its title and message, one secure field with the "Password for …"
// placeholder and a clear button, "Cancel" and "Connect". The answer is given once; closing the
// window or Escape is "Cancel". withdraw() closes it without an answer.
class LoginPromptDialog : public QDialog
{
    Q_OBJECT
public:
    LoginPromptDialog(const LoginPrompt::Request &request, LoginPrompt::Answer answer, QWidget *parent);
    ~LoginPromptDialog() override;

    static constexpr const char *ObjectName = "zkLoginPrompt";

    const LoginPrompt::Request &request() const { return m_request; }
    QLineEdit *passwordField() const { return m_field; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *connectButton() const { return m_connect; }
    // Closes without answering (the request stopped waiting).
    void withdraw();

protected:
    void reject() override;

private:
    void deliver(bool connect);

    LoginPrompt::Request m_request;
    LoginPrompt::Answer m_answer;
    QLineEdit *m_field = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_connect = nullptr;
};

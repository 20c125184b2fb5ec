#pragma once

#include "platform/services/ProgressAlert.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>

// The download progress as a window-modal dialog opened without blocking: a status of two lines,
// a bar and Cancel.
class ProgressAlertDialog : public ProgressAlert
{
public:
    explicit ProgressAlertDialog(QWidget *parent = nullptr);
    ~ProgressAlertDialog() override;

    void show(const QString &title, std::function<void()> cancel) override;
    void update(const QString &status, double progress) override;
    void dismiss() override;

    // The dialog while it is up (tests).
    QDialog *dialog() const { return m_dialog; }
    static constexpr const char *ObjectName = "zkProgressAlert";

private:
    QPointer<QWidget> m_parent;
    QPointer<QDialog> m_dialog;
    QPointer<QLabel> m_status;
    QPointer<QProgressBar> m_bar;
};
